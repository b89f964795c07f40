#include "pdf/images/PDFICCTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace huecheck {

namespace {

// The transforms made lately on this thread, by profile. Most files carry
// one of a few common profiles (sRGB, Adobe RGB, ...), and making the
// transform costs far more than applying it to a small image; a run over a
// folder keeps them from file to file. Each thread keeps its own, so none is
// shared between threads.
class TRecentTransforms {
 public:
  static constexpr size_t MaxEntries = 16;
  static constexpr size_t MaxProfileBytes = size_t(1) << 20;  // larger ones are not kept

  // True, with the transform made for Profile in Out (nullptr: the profile
  // was unusable), when one is kept.
  bool Find(std::string_view Profile, std::shared_ptr<TPDFICCTransform>& Out) {
    for (size_t i = 0; i < FEntries.size(); ++i) {
      if (FEntries[i].Profile != Profile) continue;
      Out = FEntries[i].Transform;
      // The most recent first: a folder's usual profile is found at once.
      std::rotate(FEntries.begin(), FEntries.begin() + std::ptrdiff_t(i), FEntries.begin() + std::ptrdiff_t(i) + 1);
      return true;
    }
    return false;
  }
  void Keep(std::string_view Profile, const std::shared_ptr<TPDFICCTransform>& Transform) {
    if (Profile.size() > MaxProfileBytes) return;
    if (FEntries.size() == MaxEntries) FEntries.pop_back();
    FEntries.insert(FEntries.begin(), TEntry{std::string(Profile), Transform});
  }

 private:
  struct TEntry {
    std::string Profile;
    std::shared_ptr<TPDFICCTransform> Transform;  // nullptr: the profile is unusable
  };
  std::vector<TEntry> FEntries;
};

thread_local TRecentTransforms RecentTransforms;

}  // namespace

std::shared_ptr<TPDFICCTransform> TPDFICCTransform::Create(std::string_view Profile) {
  std::shared_ptr<TPDFICCTransform> Made;
  if (RecentTransforms.Find(Profile, Made)) return Made;
  Made = Make(Profile);
  RecentTransforms.Keep(Profile, Made);
  return Made;
}

std::shared_ptr<TPDFICCTransform> TPDFICCTransform::Make(std::string_view Profile) {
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
