// The image decoder's routes for CCITT fax and JBIG2 images: both codecs
// give rows of bits, whose two sample values are mapped through the image's
// colour space, painted in the fill colour (image masks) or taken as mask
// coverage (masks of other images).
#include <algorithm>
#include <bit>
#include <cmath>

#include "pdf/images/CCITTFaxDecoder.h"
#include "pdf/images/JBIG2Decoder.h"
#include "pdf/images/PDFImageDecoder.h"
#include "pdf/syntax/WorkBudget.h"

namespace huecheck {

bool TPDFImageDecoder::TwoColours(uint32_t& C0, uint32_t& C1) {
  const double D0 = FDecode.size() >= 2 ? FDecode[0] : 0.0, D1 = FDecode.size() >= 2 ? FDecode[1] : 1.0;
  const int N = FSpace ? std::clamp(FSpace->ComponentCount(), 1, TPDFColorSpace::MaxComponents) : 1;
  const auto Colour = [&](double V) -> uint32_t {
    std::vector<uint8_t> In(size_t(N), 0);
    uint8_t RGB[3];
    switch (FFamily) {
      case cfIndexed:
        if (!FSpace) break;
        In[0] = uint8_t(std::clamp(std::lround(V), 0L, 255L));
        FSpace->GetColorRow(In.data(), 1, RGB);
        return uint32_t(RGB[0]) << 16 | uint32_t(RGB[1]) << 8 | RGB[2];
      case cfSeparation:
      case cfDeviceN:
        // A tint, as the first component of a DeviceN space.
        if (!FSpace) break;
        In[0] = uint8_t(std::lround(std::clamp(V, 0.0, 1.0) * 255));
        FSpace->GetColorRow(In.data(), 1, RGB);
        return uint32_t(RGB[0]) << 16 | uint32_t(RGB[1]) << 8 | RGB[2];
      default:
        break;
    }
    // Gray, and spaces a one-bit fax picture cannot fill: the value as gray.
    return uint32_t(std::lround(std::clamp(V, 0.0, 1.0) * 255)) * 0x010101u;
  };
  C0 = Colour(D0);
  C1 = Colour(D1);
  return true;
}

template <class TRowFn>
void TPDFImageDecoder::PaintBilevel(int SourceWidth, bool OneSample, TRowFn&& Row) {
  ChooseReduction();
  const int RW = FRasterWidth, RH = FRasterHeight, F = FReduction;
  const bool Mask = FImageMask;
  const bool Stencil = FImageMask && !FChildMask;
  // An image mask paints its 0 samples, or its 1 samples with Decode [1 0].
  const bool PaintOne = DecodeInverts();
  uint32_t C0 = 0, C1 = 0xFFFFFF;
  if (!Mask) TwoColours(C0, C1);
  if (Stencil) FMaskPlane.SetSize(RW, RH, 0);
  else FBitmap.SetSize(RW, RH);
  FInversionApplied = true;

  const int W = std::min(SourceWidth, FWidth);
  std::vector<uint32_t> Ones(static_cast<size_t>(RW));
  for (int RY = 0; RY < RH; ++RY) {
    std::fill(Ones.begin(), Ones.end(), 0u);
    const int Y0 = RY * F, Y1 = std::min(Y0 + F, FHeight);
    for (int Y = Y0; Y < Y1; ++Y) {
      const uint8_t* R = Row(Y);
      if (!R) continue;
      for (int I = 0; I * 8 < W; ++I) {
        uint8_t B = R[I];
        if (!B) continue;
        const int X0 = I * 8, XL = std::min(X0 + 7, W - 1);
        if (XL < X0 + 7) B &= uint8_t(0xFF << (X0 + 7 - XL));
        if (X0 / F == XL / F) {
          Ones[size_t(X0 / F)] += uint32_t(std::popcount(B));
        } else {
          for (int K = 0; K < 8; ++K)
            if (B >> (7 - K) & 1) ++Ones[size_t((X0 + K) / F)];
        }
      }
    }
    uint8_t* Alpha = Stencil ? FMaskPlane.Row(RY) : nullptr;
    uint32_t* Out = Stencil ? nullptr : FBitmap.Data() + size_t(RY) * size_t(RW);
    for (int RX = 0; RX < RW; ++RX) {
      const uint32_t N = uint32_t(std::min(F, FWidth - RX * F)) * uint32_t(Y1 - Y0);
      const uint32_t S1 = OneSample ? Ones[size_t(RX)] : N - Ones[size_t(RX)];  // samples of value 1
      if (Mask) {
        const uint32_t Painted = PaintOne ? S1 : N - S1;
        const uint8_t A = uint8_t((uint64_t(Painted) * 255 + N / 2) / N);
        if (Stencil) Alpha[RX] = A;
        else Out[RX] = uint32_t(A) * 0x010101u;
        continue;
      }
      uint32_t Pixel = 0;
      for (int Shift = 0; Shift <= 16; Shift += 8) {
        const uint64_t A = C0 >> Shift & 0xFF, B = C1 >> Shift & 0xFF;
        Pixel |= uint32_t((A * (N - S1) + B * S1 + N / 2) / N) << Shift;
      }
      Out[RX] = Pixel;
    }
  }
  FValidImage = true;
}

void TPDFImageDecoder::DecodeCCITT() {
  if (FBitsPerComponent > 1) return;  // fax data are one bit per pixel
  TCCITTFaxDecoder D(FCCITTParams, FImageData);
  if (WorkBudget) WorkBudget->SpendSamples(uint64_t(std::max(D.Width(), 0)) * uint64_t(FHeight));
  std::vector<uint8_t> Buf(D.RowBytes());
  bool More = true;
  // Bit 1 is black: sample 1 when BlackIs1, else sample 0.
  PaintBilevel(D.Width(), FCCITTParams.BlackIs1, [&](int) -> const uint8_t* {
    More = More && D.NextRow(Buf.data());
    return More ? Buf.data() : nullptr;
  });
  if (D.RowsDecoded() == 0) {
    // Nothing decodable: the image is dropped with an error text.
    FValidImage = false;
    FBitmap = TBitmap24();
    FMaskPlane = TAlphaPlane();
    FLoadException = true;
  }
}

void TPDFImageDecoder::DecodeJBIG2() {
  // The page is never decoded larger than the image shows.
  TJBIG2Limits Limits;
  Limits.MaxWidth = FWidth;
  Limits.MaxHeight = FHeight;
  TJBIG2Decoder J;
  if (!J.LoadFromByteArray(FImageData, FJBIG2Globals, Limits)) {
    FLoadException = true;
    return;
  }
  if (WorkBudget) WorkBudget->SpendSamples(uint64_t(J.Width()) * uint64_t(J.Height()));
  // A black (1) page pixel is sample 0, as the filter delivers it.
  PaintBilevel(J.Width(), false, [&](int Y) -> const uint8_t* { return Y < J.Height() ? J.Row(Y) : nullptr; });
}

}  // namespace huecheck
