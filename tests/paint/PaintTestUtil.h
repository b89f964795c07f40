// Helpers shared by the painter tests: a painter bound to a small white
// raster, rectangle paths and colour checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "pdf/paint/Painter.h"

namespace huecheck::painttest {

constexpr uint32_t Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Black = 0, White = 0xFFFFFF;

inline TRGB RGB(uint32_t C) { return {uint8_t(C), uint8_t(C >> 8), uint8_t(C >> 16)}; }

// A painter drawing onto its own W x H white raster.
struct TPage {
  TBitmap24 Bitmap;
  TPainter Painter;
  TPage(int W, int H, const TPDFPainterOptions& S = TPDFPainterOptions()) : Bitmap(W, H) {
    Painter.Attach(Bitmap, S);
    Painter.SetCurrentMatrix(TAffineMatrix::Identity());
  }
  TRGB At(int X, int Y) {
    Painter.Flush();
    return Bitmap.GetPixel(X, Y);
  }
  void Rect(double X0, double Y0, double X1, double Y1) {
    Painter.BeginPath();
    Painter.MoveTo(X0, Y0);
    Painter.AddLineToPath(X1, Y0);
    Painter.AddLineToPath(X1, Y1);
    Painter.AddLineToPath(X0, Y1);
    Painter.ClosePath();
  }
  void FillRect(double X0, double Y0, double X1, double Y1, uint32_t Color) {
    Rect(X0, Y0, X1, Y1);
    Painter.SetFillColor(Color);
    Painter.FillPath();
  }
  void ClipRect(double X0, double Y0, double X1, double Y1) {
    Rect(X0, Y0, X1, Y1);
    Painter.SetClippingPath(pfWinding);
    Painter.NullPath();
  }
  int CountNot(uint32_t Color) {
    Painter.Flush();
    int n = 0;
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x)
        if (!(Bitmap.GetPixel(x, y) == RGB(Color))) ++n;
    return n;
  }
};

inline bool Near(TRGB A, TRGB B, int Tol) {
  return std::abs(A.R - B.R) <= Tol && std::abs(A.G - B.G) <= Tol && std::abs(A.B - B.B) <= Tol;
}

}  // namespace huecheck::painttest

namespace huecheck {
inline std::ostream& operator<<(std::ostream& Os, const TRGB& C) {
  return Os << "(" << int(C.R) << "," << int(C.G) << "," << int(C.B) << ")";
}
}  // namespace huecheck
