// An 8-bit coverage raster: 255 paints fully, 0 leaves the page untouched.
//
// Used as the alpha channel of an image (soft masks, explicit masks) and as a
// stencil painted in one colour. Rows are top-down and padded to a multiple
// of 4 bytes, cairo's A8 layout, so the painter reads it without a copy.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

class TAlphaPlane {
 public:
  TAlphaPlane() = default;
  // A Width x Height plane filled with Value; throws EBitmapError when too large.
  TAlphaPlane(int Width, int Height, uint8_t Value = 255) { SetSize(Width, Height, Value); }

  void SetSize(int Width, int Height, uint8_t Value = 255) {
    if (Width < 0 || Height < 0 || uint64_t(Width) * uint64_t(Height) > TBitmap24::MaxPixels)
      throw EBitmapError("Invalid mask size");
    FWidth = Width;
    FHeight = Height;
    FStride = (Width + 3) & ~3;
    FData.assign(size_t(FStride) * size_t(Height), Value);
  }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Stride() const { return FStride; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  uint8_t Get(int X, int Y) const { return FData[size_t(Y) * size_t(FStride) + size_t(X)]; }
  void Set(int X, int Y, uint8_t V) { FData[size_t(Y) * size_t(FStride) + size_t(X)] = V; }
  uint8_t* Row(int Y) { return FData.data() + size_t(Y) * size_t(FStride); }
  const uint8_t* Row(int Y) const { return FData.data() + size_t(Y) * size_t(FStride); }
  uint8_t* Data() { return FData.data(); }
  const uint8_t* Data() const { return FData.data(); }

 private:
  int FWidth = 0, FHeight = 0, FStride = 0;
  std::vector<uint8_t> FData;
};

// A soft mask in device pixels: Alpha covers the raster's pixels from (X, Y)
// on; outside it nothing is painted.
struct TPDFMaskPlane {
  TAlphaPlane Alpha;
  int X = 0, Y = 0;
};

}  // namespace huecheck
