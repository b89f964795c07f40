/*
 * Moves pixels between 0x00RRGGBB words and little-endian BMP bytes, and resamples one raster onto
 * another. The sizing constructor and the BMP loader both go through SetSize, whose limit check
 * therefore guards their allocations. Loading checks the header and the data length before it
 * touches the raster, so a file refused with EBitmapError leaves the old pixels in place.
 */
#include "pdf/paint/Bitmap24.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace huecheck {

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Bytes go out lowest first whatever the host's byte order: 54 becomes 36 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t White = 0x00FFFFFF;

}  // namespace

TBitmap24::TBitmap24(int Width, int Height) { SetSize(Width, Height); }

void TBitmap24::SetSize(int Width, int Height) {
  if (Width < 0 || Height < 0) throw EBitmapError("Invalid bitmap size");
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 and pass.
  if (uint64_t(Width) * uint64_t(Height) > MaxPixels)
    throw EBitmapError("Bitmap too large: " + std::to_string(Width) + " x " +
                       std::to_string(Height));
  // The sizes change only after the allocation succeeds.
  FPixels.assign(size_t(Width) * size_t(Height), White);
  FWidth = Width;
  FHeight = Height;
}

void TBitmap24::Fill(TRGB C) {
  std::fill(FPixels.begin(), FPixels.end(),
            (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | uint32_t(C.B));
}

void TBitmap24::SaveToBMP(std::vector<uint8_t>& Out, int32_t PixelsPerMetre) const {
  // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and takes 16.
  const size_t rowBytes = (size_t(FWidth) * 3 + 3) & ~size_t(3);
  const size_t imageSize = rowBytes * size_t(FHeight);
  const size_t fileSize = 54 + imageSize;
  // Zeroing first covers the row padding and the header fields not set below, compression among
  // them.
  Out.assign(fileSize, 0);
  Out[0] = 'B';
  Out[1] = 'M';
  // Fits 32 bits, since a padded row takes at most 4 bytes per pixel and MaxPixels is 2^28.
  Put32(Out, 2, uint32_t(fileSize));
  Put32(Out, 10, 54);
  Put32(Out, 14, 40);
  Put32(Out, 18, uint32_t(FWidth));
  Put32(Out, 22, uint32_t(FHeight));
  Put16(Out, 26, 1);
  Put16(Out, 28, 24);
  Put32(Out, 34, uint32_t(imageSize));
  Put32(Out, 38, uint32_t(PixelsPerMetre));
  Put32(Out, 42, uint32_t(PixelsPerMetre));
  for (int y = 0; y < FHeight; ++y) {
    // A positive height in the header means bottom-up rows, so row 0 lands last.
    uint8_t* dst = Out.data() + 54 + size_t(FHeight - 1 - y) * rowBytes;
    const uint32_t* src = FPixels.data() + size_t(y) * size_t(FWidth);
    for (int x = 0; x < FWidth; ++x) {
      uint32_t v = src[x];
      dst[0] = uint8_t(v);
      dst[1] = uint8_t(v >> 8);
      dst[2] = uint8_t(v >> 16);
      dst += 3;
    }
  }
}

void TBitmap24::LoadFromBMP(const uint8_t* Data, size_t Size) {
  if (Size == 0) {
    FWidth = FHeight = 0;
    FPixels.clear();
    return;
  }
  if (Size < 2 || Data[0] != 'B' || Data[1] != 'M') throw EBitmapError("Bitmap image is not valid");
  if (Size < 54) throw EBitmapError("Bitmap image is truncated");
  const uint32_t offBits = Get32(Data + 10);
  const uint32_t hdrSize = Get32(Data + 14);
  if (hdrSize < 40) throw EBitmapError("Unsupported bitmap header");
  const int32_t w = int32_t(Get32(Data + 18));
  const int32_t hRaw = int32_t(Get32(Data + 22));
  const uint16_t bpp = Get16(Data + 28);
  const uint32_t compression = Get32(Data + 30);
  if ((bpp != 24 && bpp != 32) || compression != 0)
    throw EBitmapError("Unsupported bitmap format");
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (w < 0 || hRaw == INT32_MIN) throw EBitmapError("Invalid bitmap size");
  const bool topDown = hRaw < 0;
  const int32_t h = topDown ? -hRaw : hRaw;
  const size_t bytesPP = bpp / 8;
  const size_t rowBytes = (size_t(w) * bytesPP + 3) & ~size_t(3);
  // Testing offBits first keeps the unsigned Size - offBits from wrapping.
  if (offBits > Size || uint64_t(rowBytes) * uint64_t(h) > Size - offBits)
    throw EBitmapError("Bitmap image is truncated");
  SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = Data + offBits + size_t(topDown ? y : h - 1 - y) * rowBytes;
    uint32_t* dst = FPixels.data() + size_t(y) * size_t(w);
    // In 32-bit data the step skips each pixel's fourth byte, leaving the word's top byte 0.
    for (int x = 0; x < w; ++x, src += bytesPP)
      dst[x] = (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[0]);
  }
}

void TBitmap24::StretchFrom(const TBitmap24& Src) {
  if (Src.Empty() || Empty()) return;
  // Source columns are the same for every row, so they are worked out once. Stretching 2 pixels to
  // 4 gives 0, 0, 1, 1; as x < FWidth, the result stays below Src.FWidth.
  std::vector<size_t> cols(static_cast<size_t>(FWidth));
  for (int x = 0; x < FWidth; ++x) cols[size_t(x)] = size_t(uint64_t(x) * uint64_t(Src.FWidth) / uint64_t(FWidth));
  for (int y = 0; y < FHeight; ++y) {
    const size_t sy = size_t(uint64_t(y) * uint64_t(Src.FHeight) / uint64_t(FHeight));
    const uint32_t* srow = Src.FPixels.data() + sy * size_t(Src.FWidth);
    uint32_t* drow = FPixels.data() + size_t(y) * size_t(FWidth);
    for (int x = 0; x < FWidth; ++x) drow[x] = srow[cols[size_t(x)]];
  }
}

}  // namespace huecheck
