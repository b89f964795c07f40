// Colour management of decoded images with lcms2: an embedded RGB ICC
// profile applied to a 24-bit raster, converting it to sRGB.
//
//   auto T = TPDFICCTransform::Create(ProfileBytes);   // nullptr when unusable
//   if (T) T->Apply(Raster);
//
// Only RGB profiles are applied: the raster is RGB by the time colour
// management runs, so a gray or CMYK profile does not describe its pixels.
// A transform is immutable once made; the renderer hands the last one on
// from image to image, and each thread keeps the transforms of the last few
// profiles it met, so that a common profile is parsed once per run and
// thread. A transform is used by the thread that made it.
#pragma once

#include <memory>
#include <string_view>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

class TPDFICCTransform {
 public:
  static std::shared_ptr<TPDFICCTransform> Create(std::string_view Profile);
  ~TPDFICCTransform();
  TPDFICCTransform(const TPDFICCTransform&) = delete;
  TPDFICCTransform& operator=(const TPDFICCTransform&) = delete;

  void Apply(TBitmap24& Raster) const;

 private:
  static std::shared_ptr<TPDFICCTransform> Make(std::string_view Profile);
  explicit TPDFICCTransform(void* Transform) : FTransform(Transform) {}
  void* FTransform;  // cmsHTRANSFORM
};

}  // namespace huecheck
