/*
 * Turns a mask dictionary's settings and an already rendered group into a plane of 8-bit mask
 * values. Populate has to run before BuildPlane, which uses the mask type and transfer function it
 * stored. BuildPlane takes its backdrop from the argument and not from FBCArray, so the caller
 * converts those components to RGB first.
 */
#include "pdf/render/PDFSoftMask.h"

#include <algorithm>
#include <cmath>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

void TSoftMaskParams::Populate(TPDFDictionary* Source) {
  FSource = Source;
  if (!Source) return;
  const std::string S = Source->GetName("S");
  FSoftmaskType = S == "Luminosity" ? ptLuminosity : ptAlpha;
  if (FSoftmaskType == ptLuminosity)
    if (auto* BC = Source->GetArray("BC")) {
      const int N = std::min(BC->GetCount(), 32);
      FBCArray.assign(size_t(N), 0.0);
      // An entry that is not a finite number stays 0, so later components keep their index.
      for (int i = 0; i < N; ++i)
        if (auto* V = PDFCast<TPDFNumeric>(BC->GetItemFollow(i)); V && std::isfinite(V->AsDouble()))
          FBCArray[size_t(i)] = V->AsDouble();
    }
  TPDFObject* TR = Source->Get("TR");
  // A name such as Identity loads no function, and GetFunctionValue then returns its input.
  if (TR && (TR->IsDictionary() || PDFCast<TPDFStream>(TR))) {
    FPDFFunction = TPDFFunction::FunctionFactory(TR);
    if (FPDFFunction && (FPDFFunction->InputCount() > 1 || FPDFFunction->OutputCount() != 1)) FPDFFunction.reset();
  }
}

double TSoftMaskParams::GetFunctionValue(double Input) const {
  if (!FPDFFunction) return Input;
  double Y[TPDFFunction::MaxValues];
  FPDFFunction->RunFunction(&Input, 1, Y, 1);
  return Y[0];
}

std::shared_ptr<TPDFMaskPlane> TSoftMaskParams::BuildPlane(cairo_surface_t* Group, int X, int Y,
                                                        const double Backdrop[3]) const {
  auto Plane = std::make_shared<TPDFMaskPlane>();
  Plane->X = X;
  Plane->Y = Y;
  // The early returns give a plane that has its position but no pixels.
  if (!Group || cairo_surface_get_type(Group) != CAIRO_SURFACE_TYPE_IMAGE) return Plane;
  cairo_surface_flush(Group);
  const int W = cairo_image_surface_get_width(Group), H = cairo_image_surface_get_height(Group);
  const int Stride = cairo_image_surface_get_stride(Group);
  const unsigned char* Data = cairo_image_surface_get_data(Group);
  if (!Data || W <= 0 || H <= 0) return Plane;
  // Each value through the transfer function once.
  uint8_t Lut[256];
  for (int i = 0; i < 256; ++i) Lut[i] = UnitToByte(GetFunctionValue(i / 255.0));
  Plane->Alpha.SetSize(W, H, 0);
  const bool Lum = FSoftmaskType == ptLuminosity;
  const double BR = std::clamp(Backdrop[0], 0.0, 1.0) * 255, BG = std::clamp(Backdrop[1], 0.0, 1.0) * 255,
               BB = std::clamp(Backdrop[2], 0.0, 1.0) * 255;
  for (int y = 0; y < H; ++y) {
    const auto* Row = reinterpret_cast<const uint32_t*>(Data + size_t(y) * size_t(Stride));
    uint8_t* Out = Plane->Alpha.Row(y);
    for (int x = 0; x < W; ++x) {
      const uint32_t V = Row[x];
      const double A = double(V >> 24);
      if (!Lum) {
        Out[x] = Lut[V >> 24];
        continue;
      }
      // Premultiplied group over the backdrop, then its luminosity.
      const double Rest = 1 - A / 255;
      // The group's colour already carries its alpha, so only the backdrop is scaled. Over white,
      // pixel 0x80400000 has Rest 127/255, giving R = 64 + 127 = 191 and G = B = 127; L is 146.2,
      // which selects Lut[146].
      const double R = double((V >> 16) & 0xFF) + Rest * BR, G = double((V >> 8) & 0xFF) + Rest * BG,
                   B = double(V & 0xFF) + Rest * BB;
      // The clamp keeps the table index within 0..255 even if a colour exceeds its alpha.
      const double L = std::clamp(0.3 * R + 0.59 * G + 0.11 * B, 0.0, 255.0);
      Out[x] = Lut[int(std::nearbyint(L))];
    }
  }
  return Plane;
}

}  // namespace huecheck
