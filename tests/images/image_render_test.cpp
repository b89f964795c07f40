// Images on rendered pages: placement through the current matrix, masks in
// the painter, inline images, the per-render cache, load failures and ICC
// profiles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <set>

#include "ImageTestUtil.h"
#include "pdf/render/PDFRenderer.h"

using namespace huecheck;
using namespace huecheck::imagetest;
using huecheck::test::TRenderTestDoc;

namespace {

const TRGB White{255, 255, 255}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255};

// Renders a 200 x 100 point page at 72 dpi whose resources name image 3 /Im.
struct TPageRun {
  TRenderTestDoc Doc;
  TPDFRenderer R;
  explicit TPageRun(const TRenderSettings& S = TRenderSettings()) : R(S) {}
  void Render(const std::string& Content) {
    R.FDPI = 72;
    R.FPageDict = Doc.Page(Content, "/Resources << /XObject << /Im 3 0 R >> >>");
    R.Render();
  }
  // Pixel at user-space point (x, y).
  TRGB At(int X, int Y) { return R.Bitmap().GetPixel(X, R.Bitmap().Height() - 1 - Y); }
};

std::string ICCProfile(cmsHPROFILE P) {
  cmsUInt32Number Size = 0;
  cmsSaveProfileToMem(P, nullptr, &Size);
  std::string Out(Size, '\0');
  cmsSaveProfileToMem(P, Out.data(), &Size);
  cmsCloseProfile(P);
  return Out;
}

}  // namespace

TEST(ImageRender, PlacedThroughTheCurrentMatrix) {
  TPageRun P;
  // 2 x 2: red, green over blue, white; drawn at (20, 10), 100 x 50.
  P.Doc.AddStream(3, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                  std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
  P.Render("q 100 0 0 50 20 10 cm /Im Do Q");
  EXPECT_EQ(P.At(40, 50), Red);    // upper left of the image
  EXPECT_EQ(P.At(100, 50), Green); // upper right
  EXPECT_EQ(P.At(40, 20), Blue);   // lower left
  EXPECT_EQ(P.At(100, 20), White);
  EXPECT_EQ(P.At(10, 5), White);   // outside
  EXPECT_TRUE(P.R.ErrorDesc().empty());

  // A flipped matrix turns it upside down.
  TPageRun Q;
  Q.Doc.AddStream(3, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                  std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
  Q.Render("q 100 0 0 -50 20 60 cm /Im Do Q");
  EXPECT_EQ(Q.At(40, 20), Red);
  EXPECT_EQ(Q.At(40, 50), Blue);
}

TEST(ImageRender, StencilColourKeyAndSoftMaskOnThePage) {
  // Stencil: 0 samples take the fill colour, 1 samples leave the page.
  {
    TPageRun P;
    P.Doc.AddStream(3, "<< /Subtype /Image /Width 2 /Height 1 /ImageMask true >>", "\x40");
    P.Render("0 1 0 rg q 100 0 0 50 0 0 cm /Im Do Q");
    EXPECT_EQ(P.At(25, 25), Green);
    EXPECT_EQ(P.At(75, 25), White);
  }
  // Colour key: near-white pixels let the red background through.
  {
    TPageRun P;
    P.Doc.AddStream(3, "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [250 255 250 255 250 255] >>",
                    std::string("\xFC\xFD\xFE\x00\x00\xFF", 6));
    P.Render("1 0 0 rg 0 0 200 100 re f q 100 0 0 50 0 0 cm /Im Do Q");
    EXPECT_EQ(P.At(25, 25), Red);
    EXPECT_EQ(P.At(75, 25), Blue);
  }
  // Soft mask of another size: half transparent over the right half.
  {
    TPageRun P;
    P.Doc.AddStream(4, "<< /Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string("\xFF\xFF\x80\x80", 4));
    P.Doc.AddStream(3, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 4 0 R >>",
                    std::string("\x00\x00\xFF", 3));
    P.Render("q 100 0 0 50 0 0 cm /Im Do Q");
    EXPECT_EQ(P.At(10, 25), Blue);
    const TRGB Half = P.At(90, 25);
    EXPECT_NEAR(Half.R, 127, 3);
    EXPECT_EQ(Half.B, 255);
  }
}

TEST(ImageRender, InlineImagesAndLoadFailures) {
  TPageRun P;
  // A CMYK JPEG that is not one fails to load: the text is set, the rest of
  // the page still renders.
  P.Doc.AddStream(3, "<< /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode >>",
                  "garbage");
  P.Render("/Im Do q 100 0 0 50 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID FF0000 0000FF> EI Q");
  EXPECT_EQ(P.R.ErrorDesc(), "Error rendering image");
  EXPECT_EQ(P.At(25, 25), Red);
  EXPECT_EQ(P.At(75, 25), Blue);
}

TEST(ImageRender, CachedImageIsDecodedAgainWhenDrawnLarger) {
  TPageRun P;
  std::string Ramp;
  for (int X = 0; X < 1000; ++X) Ramp += char(X / 4);
  P.Doc.AddStream(3, "<< /Subtype /Image /Width 1000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", Ramp);
  // Small first (reduced), then across the page: the second needs detail.
  P.Render("q 10 0 0 10 0 0 cm /Im Do Q q 200 0 0 50 0 50 cm /Im Do Q");
  std::set<int> Levels;
  for (int X = 0; X < 200; ++X) Levels.insert(P.At(X, 75).R);
  EXPECT_GT(Levels.size(), 150u);
}

TEST(ImageRender, ICCProfilesAppliedUnlessIgnored) {
  // sRGB: neutral pixels stay exactly neutral, colours stay close.
  const std::string SRGB = ICCProfile(cmsCreate_sRGBProfile());
  // A wide-gamut RGB profile (primaries far outside sRGB): pure green moves.
  cmsCIExyY D65{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE Wide{{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
  cmsToneCurve* Gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* Curves[3] = {Gamma, Gamma, Gamma};
  const std::string WideProfile = ICCProfile(cmsCreateRGBProfile(&D65, &Wide, Curves));
  cmsFreeToneCurve(Gamma);

  const std::string Pixels("\x80\x80\x80\x00\xC0\x00", 6);
  auto Run = [&](const std::string& Profile, bool Ignore) {
    TRenderSettings S;
    S.IgnoreICCProfiles = Ignore;
    auto P = std::make_unique<TPageRun>(S);
    P->Doc.AddStream(5, "<< /N 3 >>", Profile);
    P->Doc.AddStream(3, "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace [/ICCBased 5 0 R] /BitsPerComponent 8 >>", Pixels);
    P->Render("q 100 0 0 50 0 0 cm /Im Do Q");
    return std::make_pair(P->At(25, 25), P->At(75, 25));
  };
  auto [Gray, Green] = Run(SRGB, false);
  EXPECT_TRUE(Gray.R == Gray.G && Gray.G == Gray.B);
  EXPECT_NEAR(Gray.G, 128, 2);
  EXPECT_NEAR(Green.G, 192, 3);
  auto [WideGray, WideGreen] = Run(WideProfile, false);
  EXPECT_TRUE(WideGray.R == WideGray.G && WideGray.G == WideGray.B);
  EXPECT_GT(std::abs(WideGreen.G - 192), 20);  // a wide-gamut green is a stronger sRGB green
  // Transforms are kept from image to image by profile: each profile gets its own again.
  EXPECT_EQ(Run(SRGB, false), std::make_pair(Gray, Green));
  EXPECT_EQ(Run(WideProfile, false), std::make_pair(WideGray, WideGreen));
  auto [PlainGray, PlainGreen] = Run(WideProfile, true);
  EXPECT_EQ(PlainGray, TRGB(128, 128, 128));
  EXPECT_EQ(PlainGreen, TRGB(0, 192, 0));
}
