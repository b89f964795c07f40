// A glyph outline placed in device space, the one way the text code turns a
// shape into path segments: the painter's path when glyphs are filled as a
// path, a small coverage mask when they are drawn from the glyph mask cache.
// Both take the same segments, so both draw the same shape.
//
// Curves that span only a few device pixels (text at the checker's 36 dpi)
// become one to three straight pieces along the curve, which is much faster
// to fill than curves; the pieces stay within a fraction of a pixel of the
// curve.
//
// Sink has MoveTo(x, y), AddLineToPath(x, y), AddBezierToPath(ax, ay, bx, by,
// x, y) and ClosePath(), device coordinates.
#pragma once

#include <cmath>

#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/RecordedPath.h"

namespace huecheck {

template <class TSink>
void AppendGlyphOutline(TSink& Sink, const TRecordedPath& Shape, const TAffineMatrix& M) {
  double X = 0, Y = 0;  // current point, device space
  for (const TRecordedPath::TCommand& C : Shape.Commands()) {
    switch (C.Command) {
      case TRecordedPath::scMoveTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        Sink.MoveTo(X, Y);
        break;
      case TRecordedPath::scLineTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        Sink.AddLineToPath(X, Y);
        break;
      case TRecordedPath::scBezierTo:
      case TRecordedPath::scQBezierTo: {
        double AX, AY, BX, BY, EX, EY;
        M.Apply(C.V[0], C.V[1], AX, AY);
        if (C.Command == TRecordedPath::scBezierTo) {
          M.Apply(C.V[2], C.V[3], BX, BY);
          M.Apply(C.V[4], C.V[5], EX, EY);
        } else {
          M.Apply(C.V[2], C.V[3], EX, EY);
          // The quadratic raised to a cubic.
          BX = EX + 2.0 / 3.0 * (AX - EX);
          BY = EY + 2.0 / 3.0 * (AY - EY);
          AX = X + 2.0 / 3.0 * (AX - X);
          AY = Y + 2.0 / 3.0 * (AY - Y);
        }
        const double Len = std::fabs(AX - X) + std::fabs(AY - Y) + std::fabs(BX - AX) + std::fabs(BY - AY) +
                           std::fabs(EX - BX) + std::fabs(EY - BY);
        if (Len > 12) {
          Sink.AddBezierToPath(AX, AY, BX, BY, EX, EY);
        } else {
          const int N = Len < 2 ? 1 : Len < 6 ? 2 : 3;
          for (int i = 1; i < N; ++i) {
            const double T = double(i) / N, U = 1 - T;
            const double B0 = U * U * U, B1 = 3 * U * U * T, B2 = 3 * U * T * T, B3 = T * T * T;
            Sink.AddLineToPath(B0 * X + B1 * AX + B2 * BX + B3 * EX, B0 * Y + B1 * AY + B2 * BY + B3 * EY);
          }
          Sink.AddLineToPath(EX, EY);
        }
        X = EX;
        Y = EY;
        break;
      }
      case TRecordedPath::scClosePath: Sink.ClosePath(); break;
      default: break;
    }
  }
}

}  // namespace huecheck
