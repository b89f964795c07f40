// Soft masks from the graphics state: the parsed mask dictionary, and the
// coverage plane made from its rendered group.
//
//   TSoftMaskParams M(ColorManager);
//   M.Populate(SMaskDict);                  // S, BC, TR; G is rendered by the caller
//   ... render G over the device pixels the clip reaches, on a transparent surface ...
//   auto Plane = M.BuildPlane(GroupSurface, X, Y, BackdropRGB);
//
// Luminosity masks composite the group over the backdrop colour (BC in the
// group's colour space, black by default) and take the luminosity of the
// result, so that where the group paints nothing (also outside its box) the
// mask is the backdrop's luminosity; alpha masks take the group's coverage.
// The transfer function TR then maps each value.
#pragma once

#include <memory>
#include <vector>

#include "pdf/color/ColorManager.h"
#include "pdf/color/PDFFunction.h"
#include "pdf/paint/AlphaPlane.h"
#include "pdf/paint/CairoBinding.h"

namespace huecheck {

class TPDFObject;
class TPDFDictionary;

enum TSoftMaskType { ptAlpha, ptLuminosity };

class TSoftMaskParams {
 public:
  void Populate(TPDFDictionary* Source);
  TSoftMaskType SoftmaskType() const { return FSoftmaskType; }
  // The transfer function applied to Input (Input itself without one).
  double GetFunctionValue(double Input) const;
  double GetBCArray(int Index) const {
    return Index >= 0 && size_t(Index) < FBCArray.size() ? FBCArray[size_t(Index)] : 0.0;
  }
  int GetBCLength() const { return int(FBCArray.size()); }
  // The coverage plane of the rendered group (premultiplied ARGB, placed
  // with its pixel (0, 0) on device pixel (X, Y)); Backdrop is the BC colour
  // as RGB 0..1.
  std::shared_ptr<TPDFMaskPlane> BuildPlane(cairo_surface_t* Group, int X, int Y, const double Backdrop[3]) const;

  TPDFDictionary* FSource = nullptr;

 private:
  TSoftMaskType FSoftmaskType = ptAlpha;
  std::unique_ptr<TPDFFunction> FPDFFunction;
  std::vector<double> FBCArray;
};

}  // namespace huecheck
