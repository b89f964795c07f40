// Shadings: reading a shading dictionary (or stream) into the painter's paint.
//
//   TPDFShadingBuild B{ColorManager, Budget};
//   B.Scale = device pixels per shading-space unit;   // sampling of type 1
//   std::string Why;
//   if (!BuildShadingPaint(ShadingObj, B, Paint, Why)) ...  // Why says what is wrong
//
// All seven shading types build paint: function-based (1) is sampled into an
// image; axial (2) and radial (3) become gradients whose colour stops are the
// function sampled over the Domain, with Extend honoured; free-form and
// lattice triangle meshes (4, 5) and Coons and tensor patch meshes (6, 7)
// become mesh patches. Colours go through the shading's colour space to RGB
// (gray families stay exactly gray). BBox and Background are recorded; the
// caller drops the background for sh, which ignores it.
//
// Shading data are untrusted: sample, patch and triangle counts are bounded,
// mesh data that end early give what they hold, and the work is charged to
// the page's budget.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/color/ColorSpace.h"
#include "pdf/paint/PatternPaint.h"
#include "pdf/syntax/WorkBudget.h"

namespace huecheck {

class TPDFObject;

// Colour components of a shading to RGB 0..1.
class TPDFShadingColor {
 public:
  // False when the space cannot colour a shading (Pattern, unknown names).
  bool Load(TPDFObject* Space, TPDFColorManager& CM);
  int Components() const { return FComponents; }
  void ToRGB(const double* In, double* RGB);

 private:
  TPDFColorFamily FFamily = cfUnknown;
  int FComponents = 0;
  std::unique_ptr<TPDFColorSpace> FSpace;
  TPDFColorManager* FColorManager = nullptr;
};

// A shading's colour function: one function of Inputs inputs and at least
// Outputs outputs, or an array of Outputs one-output functions.
class TPDFShadingFunction {
 public:
  bool Load(TPDFObject* Source, int Outputs);
  bool Present() const { return !FFunctions.empty(); }
  void Run(const double* In, size_t InCount, double* Out) const;
  int Steps() const;

 private:
  std::vector<std::unique_ptr<TPDFFunction>> FFunctions;
  int FOutputs = 0;
};

struct TPDFShadingBuild {
  // Mesh patches and triangles kept from one shading (after subdivision).
  static constexpr size_t MaxPatches = 100000;
  // Samples of a function-based shading per side.
  static constexpr int MaxSamples = 128;
  // Colour stops of a gradient.
  static constexpr int MaxStops = 256;

  TPDFColorManager& ColorManager;
  TPDFWorkBudget& Budget;
  double Scale = 1.0;  // device pixels per shading-space unit
};

// Fills Paint (kind, coordinates, stops, patches or image, extend, box and
// background) from the shading; false with Why when it cannot be built.
// Throws only EPDFWorkBudget.
bool BuildShadingPaint(TPDFObject* Shading, TPDFShadingBuild& Build, TPatternPaint& Paint, std::string& Why);

}  // namespace huecheck
