// Blend modes drawn through a page: an opaque backdrop, then a fill under an
// ExtGState with /BM, and the pixel checked against the blend functions
// written out here on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "pdf/paint/Painter.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"
#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using huecheck::test::TRenderTestDoc;

namespace {

using TColour = std::array<double, 3>;  // r, g, b in 0..1

// --- The blend functions B(Cb, Cs), backdrop first --------------------------

// Multiply where the source is dark, screen where it is light.
double HardLightOf(double Cb, double Cs) {
  return Cs <= 0.5 ? Cb * 2 * Cs : Cb + (2 * Cs - 1) - Cb * (2 * Cs - 1);
}

double SoftLightOf(double Cb, double Cs) {
  if (Cs <= 0.5) return Cb - (1 - 2 * Cs) * Cb * (1 - Cb);
  const double D = Cb <= 0.25 ? ((16 * Cb - 12) * Cb + 4) * Cb : std::sqrt(Cb);
  return Cb + (2 * Cs - 1) * (D - Cb);
}

double ColorDodgeOf(double Cb, double Cs) {
  if (Cb == 0) return 0;
  if (Cs >= 1) return 1;
  return std::min(1.0, Cb / (1 - Cs));
}

double ColorBurnOf(double Cb, double Cs) {
  if (Cb == 1) return 1;
  if (Cs <= 0) return 0;
  return 1 - std::min(1.0, (1 - Cb) / Cs);
}

TColour Separable(const TColour& Cb, const TColour& Cs, const std::function<double(double, double)>& B) {
  return {B(Cb[0], Cs[0]), B(Cb[1], Cs[1]), B(Cb[2], Cs[2])};
}

// The non-separable modes work on luminosity and saturation.
double Lum(const TColour& C) { return 0.3 * C[0] + 0.59 * C[1] + 0.11 * C[2]; }

TColour ClipColor(TColour C) {
  const double L = Lum(C);
  const double N = std::min({C[0], C[1], C[2]}), X = std::max({C[0], C[1], C[2]});
  if (N < 0)
    for (double& V : C) V = L + (V - L) * L / (L - N);
  if (X > 1)
    for (double& V : C) V = L + (V - L) * (1 - L) / (X - L);
  return C;
}

TColour SetLum(const TColour& C, double L) {
  const double D = L - Lum(C);
  return ClipColor({C[0] + D, C[1] + D, C[2] + D});
}

double Sat(const TColour& C) { return std::max({C[0], C[1], C[2]}) - std::min({C[0], C[1], C[2]}); }

// The largest component becomes S, the smallest 0, the middle one keeps its
// place between them.
TColour SetSat(const TColour& C, double S) {
  int Min = 0, Mid = 1, Max = 2;
  if (C[Min] > C[Mid]) std::swap(Min, Mid);
  if (C[Mid] > C[Max]) std::swap(Mid, Max);
  if (C[Min] > C[Mid]) std::swap(Min, Mid);
  TColour Out{0, 0, 0};
  if (C[Max] > C[Min]) {
    Out[Mid] = (C[Mid] - C[Min]) * S / (C[Max] - C[Min]);
    Out[Max] = S;
  }
  return Out;
}

struct TMode {
  const char* Name;
  std::function<TColour(const TColour&, const TColour&)> Blend;
};

const TMode Modes[] = {
    {"Normal", [](const TColour&, const TColour& Cs) { return Cs; }},
    {"Multiply", [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, [](double B, double S) { return B * S; }); }},
    {"Screen",
     [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, [](double B, double S) { return B + S - B * S; }); }},
    // Hard light with the roles of backdrop and source exchanged.
    {"Overlay",
     [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, [](double B, double S) { return HardLightOf(S, B); }); }},
    {"Darken",
     [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, [](double B, double S) { return std::min(B, S); }); }},
    {"Lighten",
     [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, [](double B, double S) { return std::max(B, S); }); }},
    {"ColorDodge", [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, ColorDodgeOf); }},
    {"ColorBurn", [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, ColorBurnOf); }},
    {"HardLight", [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, HardLightOf); }},
    {"SoftLight", [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, SoftLightOf); }},
    {"Difference",
     [](const TColour& Cb, const TColour& Cs) { return Separable(Cb, Cs, [](double B, double S) { return std::fabs(B - S); }); }},
    {"Exclusion",
     [](const TColour& Cb, const TColour& Cs) {
       return Separable(Cb, Cs, [](double B, double S) { return B + S - 2 * B * S; });
     }},
    {"Hue", [](const TColour& Cb, const TColour& Cs) { return SetLum(SetSat(Cs, Sat(Cb)), Lum(Cb)); }},
    {"Saturation", [](const TColour& Cb, const TColour& Cs) { return SetLum(SetSat(Cb, Sat(Cs)), Lum(Cb)); }},
    {"Color", [](const TColour& Cb, const TColour& Cs) { return SetLum(Cs, Lum(Cb)); }},
    {"Luminosity", [](const TColour& Cb, const TColour& Cs) { return SetLum(Cb, Lum(Cs)); }},
};

TRGB ToPixel(const TColour& C) {
  auto Byte = [](double V) { return uint8_t(std::lround(std::clamp(V, 0.0, 1.0) * 255)); };
  return {Byte(C[0]), Byte(C[1]), Byte(C[2])};
}

int Distance(TRGB A, TRGB B) { return std::max({std::abs(A.R - B.R), std::abs(A.G - B.G), std::abs(A.B - B.B)}); }

// Colour operands for rg of a colour given in bytes.
std::string Operands(const TRGB& C) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.6f %.6f %.6f", C.R / 255.0, C.G / 255.0, C.B / 255.0);
  return Text;
}

TColour Unit(const TRGB& C) { return {C.R / 255.0, C.G / 255.0, C.B / 255.0}; }

}  // namespace

TEST(BlendModes, EachModeBlendsBackdropAndSourceByItsFunction) {
  // Two backdrop and source pairs; each gives all sixteen modes results
  // apart from one another (checked below), and the second reaches the
  // other branches: a dodge and a burn that do not saturate, the soft light
  // of a dark backdrop, and a hue that needs clipping.
  const struct {
    TRGB Backdrop, Source;
  } Pairs[] = {{{204, 102, 102}, {102, 255, 153}}, {{204, 34, 136}, {136, 187, 187}}};
  constexpr int Tolerance = 2;
  for (const auto& Pair : Pairs) {
    const TColour Cb = Unit(Pair.Backdrop), Cs = Unit(Pair.Source);
    for (const TMode& Mode : Modes) {
      SCOPED_TRACE(std::string(Mode.Name) + " of source " + Operands(Pair.Source) + " over " + Operands(Pair.Backdrop));
      const TRGB Want = ToPixel(Mode.Blend(Cb, Cs));
      // The pair tells this mode from every other: a renderer that blends by
      // another mode's function misses by more than the tolerance.
      for (const TMode& Other : Modes) {
        if (&Other == &Mode) continue;
        EXPECT_GT(Distance(Want, ToPixel(Other.Blend(Cb, Cs))), 2 * Tolerance) << Other.Name;
      }

      TRenderTestDoc Doc;
      auto* Page = Doc.Page(Operands(Pair.Backdrop) + " rg 0 0 100 100 re f /G gs " + Operands(Pair.Source) +
                                " rg 25 25 50 50 re f",
                            "/Resources << /ExtGState << /G << /BM /" + std::string(Mode.Name) + " >> >> >>", 100,
                            100);
      TPDFRenderer R;
      R.FDPI = 72;
      R.FPageDict = Page;
      R.Render();
      const TRGB Backdrop = R.Bitmap().GetPixel(10, 10), Got = R.Bitmap().GetPixel(50, 50);
      EXPECT_LE(Distance(Backdrop, Pair.Backdrop), Tolerance);
      EXPECT_LE(Distance(Got, Want), Tolerance) << "got " << int(Got.R) << " " << int(Got.G) << " " << int(Got.B)
                                                << ", want " << int(Want.R) << " " << int(Want.G) << " " << int(Want.B);
    }
  }
}

// Painting under a blend mode goes through pixman's general combiners, about
// twenty times slower a pixel than a plain fill: its area is charged to the
// work budget BlendAreaCost times over, so that a page of a few hundred
// thousand blended page-sized fills ends at the budget in seconds, not after
// a minute. Clips are charged as before, whatever the blend mode.
TEST(BlendModes, BlendedPaintIsChargedAsTheSlowerPaintItIs) {
  uint64_t AreaUnits = 0;
  auto Spent = [&](const std::string& GraphicsState, const char* Paint) {
    TRenderTestDoc Doc;
    std::string Content = "/GS gs 0.5 g";
    for (int K = 0; K < 100; ++K) Content += std::string(" 0 0 200 200 re ") + Paint;
    auto* Page = Doc.Page(Content, "/Resources << /ExtGState << /GS " + GraphicsState + " >> >>", 200, 200);
    TPDFRenderer R;
    R.FDPI = 72;
    R.FPageDict = Page;
    R.Render();
    EXPECT_EQ(R.ErrorDesc(), "");
    AreaUnits = uint64_t(R.Bitmap().Width()) * uint64_t(R.Bitmap().Height()) / 256;
    return R.Budget().Spent();
  };
  const uint64_t Plain = Spent("<< /ca 0.5 >>", "f");
  const uint64_t Blended = Spent("<< /ca 0.5 /BM /Multiply >>", "f");
  ASSERT_GT(AreaUnits, 100u);
  EXPECT_GE(Blended - Plain, 100 * AreaUnits * (TPainter::BlendAreaCost - 1));
  EXPECT_EQ(Spent("<< /BM /Multiply >>", "W n"), Spent("<< >>", "W n"));
}
