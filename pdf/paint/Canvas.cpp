/*
 * Replays a recorded path by turning each command into a call on the canvas's virtual operations;
 * Mat moves only the points, and the canvas's current matrix is left as it was.
 */
#include "pdf/paint/Canvas.h"

namespace huecheck {

void TCanvas::DrawShape(const TRecordedPath& Shape, const TAffineMatrix& Mat) {
  double x[3], y[3];
  for (const TRecordedPath::TCommand& c : Shape.Commands()) {
    // Maps all three point pairs up front; each case then reads only those it needs: one for a
    // line, two for a quadratic curve, three for a Bezier.
    for (int i = 0; i < 3; ++i) Mat.Apply(c.V[2 * i], c.V[2 * i + 1], x[i], y[i]);
    switch (c.Command) {
      case TRecordedPath::scBeginPath: BeginPath(); break;
      case TRecordedPath::scMoveTo: MoveTo(x[0], y[0]); break;
      case TRecordedPath::scLineTo: AddLineToPath(x[0], y[0]); break;
      case TRecordedPath::scBezierTo: AddBezierToPath(x[0], y[0], x[1], y[1], x[2], y[2]); break;
      case TRecordedPath::scQBezierTo: AddQBezierToPath(x[0], y[0], x[1], y[1]); break;
      case TRecordedPath::scClosePath: ClosePath(); break;
      case TRecordedPath::scStroke: StrokePath(); break;
      case TRecordedPath::scFill: FillPath(); break;
      case TRecordedPath::scStrokeAndFill: StrokeAndFillPath(); break;
      default: break;
    }
  }
}

}  // namespace huecheck
