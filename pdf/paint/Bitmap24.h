// A true-colour page raster: 8 bits each of red, green and blue per pixel.
//
// Pixels are stored one 32-bit word each as 0x00RRGGBB in native byte order,
// rows top-down with no padding: exactly cairo's RGB24 image layout, so the
// painter draws straight into the raster without a copy. Conversion to the
// 24-bit BMP form happens only when the raster is written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace huecheck {

struct TRGB {
  uint8_t R = 255, G = 255, B = 255;
  bool operator==(const TRGB&) const = default;
};

class EBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBitmap24 {
 public:
  // The largest raster we agree to allocate (2^28 pixels, 1 GiB of words).
  static constexpr uint64_t MaxPixels = uint64_t(1) << 28;

  TBitmap24() = default;
  // A Width x Height raster filled white; throws EBitmapError when too large.
  TBitmap24(int Width, int Height);

  void SetSize(int Width, int Height);  // re-creates the raster, white
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  TRGB GetPixel(int X, int Y) const {
    uint32_t v = FPixels[size_t(Y) * size_t(FWidth) + size_t(X)];
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  }
  void SetPixel(int X, int Y, TRGB C) {
    FPixels[size_t(Y) * size_t(FWidth) + size_t(X)] =
        (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | uint32_t(C.B);
  }
  void Fill(TRGB C);

  // Raw access in cairo's RGB24 layout (stride = Width * 4 bytes).
  uint32_t* Data() { return FPixels.data(); }
  const uint32_t* Data() const { return FPixels.data(); }
  int Stride() const { return FWidth * 4; }

  // BMP file: 24 bits per pixel, bottom-up rows padded to 4 bytes, header of
  // 54 bytes; PixelsPerMetre goes into both resolution fields.
  void SaveToBMP(std::vector<uint8_t>& Out, int32_t PixelsPerMetre = 0) const;
  // Reads the uncompressed 24- and 32-bit BMP variants (bottom-up or top-down).
  // An empty buffer gives an empty 0 x 0 raster; data not starting with "BM"
  // or otherwise unreadable throws EBitmapError.
  void LoadFromBMP(const uint8_t* Data, size_t Size);
  void LoadFromBMP(const std::vector<uint8_t>& Buf) { LoadFromBMP(Buf.data(), Buf.size()); }

  // Nearest-neighbour stretch of the whole of Src onto the rectangle
  // (0,0)-(Width,Height) of this raster, replacing its pixels: destination
  // pixel (x, y) copies source (floor(x*W/Width), floor(y*H/Height)).
  // An empty source draws nothing.
  void StretchFrom(const TBitmap24& Src);

 private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint32_t> FPixels;
};

}  // namespace huecheck
