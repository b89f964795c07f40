#include "pdf/images/PDFICCTransform.h"

#include <lcms2.h>

#include <bit>
#include <cstring>
#include <vector>

namespace huecheck {

std::shared_ptr<TPDFICCTransform> TPDFICCTransform::Create(std::string_view Profile) {
  if (Profile.size() < 128 || Profile.size() > 0x7FFFFFFF) return nullptr;
  cmsHPROFILE In = cmsOpenProfileFromMem(Profile.data(), cmsUInt32Number(Profile.size()));
  if (!In) return nullptr;
  cmsHTRANSFORM T = nullptr;
  if (cmsGetColorSpace(In) == cmsSigRgbData) {
    cmsHPROFILE Out = cmsCreate_sRGBProfile();
    // Pixel words 0x00RRGGBB: bytes B, G, R, X in memory on little-endian machines.
    const cmsUInt32Number Format = std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;
    if (Out) T = cmsCreateTransform(In, Format, Out, Format, INTENT_PERCEPTUAL, 0);
    if (Out) cmsCloseProfile(Out);
  }
  cmsCloseProfile(In);
  if (!T) return nullptr;
  return std::shared_ptr<TPDFICCTransform>(new TPDFICCTransform(T));
}

TPDFICCTransform::~TPDFICCTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform)); }

void TPDFICCTransform::Apply(TBitmap24& Raster) const {
  const int W = Raster.Width();
  std::vector<uint8_t> Neutral(size_t(W > 0 ? W : 0));
  for (int Y = 0; Y < Raster.Height(); ++Y) {
    uint32_t* Row = Raster.Data() + size_t(Y) * size_t(W);
    for (int X = 0; X < W; ++X) {
      const uint32_t P = Row[X];
      Neutral[size_t(X)] = ((P >> 16) & 0xFF) == (P & 0xFF) && ((P >> 8) & 0xFF) == (P & 0xFF);
    }
    cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), Row, Row, cmsUInt32Number(W));
    // A neutral pixel stays neutral: the conversion's rounding may split the
    // channels by a step, which would make gray scans look coloured.
    for (int X = 0; X < W; ++X) {
      const uint32_t P = Row[X] & 0xFFFFFF;
      if (Neutral[size_t(X)]) {
        const uint32_t G = (((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF) + 1) / 3;
        Row[X] = G * 0x010101u;
      } else {
        Row[X] = P;
      }
    }
  }
}

}  // namespace huecheck
