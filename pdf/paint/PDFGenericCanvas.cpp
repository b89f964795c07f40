/*
 * Replays a recorded shape through the canvas's own path and paint calls, in recorded order, after
 * mapping its points to the target space with the given matrix.
 */
#include "pdf/paint/PDFGenericCanvas.h"

namespace huecheck {

void TPDFGenericCanvas::DrawShape(const TPDFGenericShape& Shape, const TPDFXForm& Mat) {
  double x[3], y[3];
  for (const TPDFGenericShape::TCommand& c : Shape.Commands()) {
    // All three pairs are mapped before the command is known, so V needs six readable values even
    // for commands that use one point or none.
    for (int i = 0; i < 3; ++i) Mat.Apply(c.V[2 * i], c.V[2 * i + 1], x[i], y[i]);
    switch (c.Command) {
      case TPDFGenericShape::scBeginPath: BeginPath(); break;
      case TPDFGenericShape::scMoveTo: MoveTo(x[0], y[0]); break;
      case TPDFGenericShape::scLineTo: AddLineToPath(x[0], y[0]); break;
      case TPDFGenericShape::scBezierTo: AddBezierToPath(x[0], y[0], x[1], y[1], x[2], y[2]); break;
      case TPDFGenericShape::scQBezierTo: AddQBezierToPath(x[0], y[0], x[1], y[1]); break;
      case TPDFGenericShape::scClosePath: ClosePath(); break;
      case TPDFGenericShape::scStroke: StrokePath(); break;
      case TPDFGenericShape::scFill: FillPath(); break;
      case TPDFGenericShape::scStrokeAndFill: StrokeAndFillPath(); break;
      default: break;
    }
  }
}

}  // namespace huecheck
