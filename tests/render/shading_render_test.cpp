// Shadings, patterns and soft masks through the renderer: what cannot be
// built, gray families, and content that refers to itself.
#include <gtest/gtest.h>

#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"
#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using huecheck::test::TRenderTestDoc;

namespace {

// PDF user space has 72 units to the inch, so at 72 DPI one page unit is one pixel and the tests
// can use page coordinates as pixel positions.
TPDFRenderer& Render(TPDFRenderer& R, TPDFDictionary* Page) {
  R.FDPI = 72;
  R.FPageDict = Page;
  R.Render();
  return R;
}

// Page coordinates count y from the bottom, while bitmap rows are counted from the top. With a
// bitmap 100 rows high, Y = 5 reads row 94.
TRGB At(TPDFRenderer& R, int X, int Y) { return R.Bitmap().GetPixel(X, R.Bitmap().Height() - 1 - Y); }

const TRGB White{255, 255, 255};

}  // namespace

TEST(ShadingRender, ShadingThatCannotBeBuiltPaintsNothingAndIsReported) {
  TRenderTestDoc Doc;
  TPDFDictionary* Page = Doc.Page(
      "0 1 0 rg 0 0 10 10 re f /Sh sh",
      "/Resources << /Shading << /Sh << /ShadingType 3 /ColorSpace /Pattern /Coords [100 50 0 100 50 30] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] >> >> >> >>");
  TPDFRenderer R;
  Render(R, Page);
  // This is the centre of both circles, well inside the outer radius of 30, so a shading that was
  // drawn would colour it.
  EXPECT_EQ(At(R, 100, 50), White);
  // The green square comes before sh in the content, so it shows that the page did run and that
  // the failed shading left earlier paint alone.
  EXPECT_EQ(At(R, 5, 5), (TRGB{0, 255, 0}));
  EXPECT_NE(R.ErrorDesc().find("Shading /Sh not drawn: unsupported colour space"), std::string::npos)
      << R.ErrorDesc();
}

// Runs one axial shading through each gray-based colour space. The Separation case turns the ramp
// round, since its tint function maps tint t to gray 1 - t.
TEST(ShadingRender, GrayFamiliesBuildGrayPaint) {
  const char* Spaces[] = {
      "/DeviceGray",
      "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
      "[/ICCBased 5 0 R]",
      "[/Indexed /DeviceGray 255 6 0 R]",
      "[/Separation /Black /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>]",
  };
  for (const char* Space : Spaces) {
    SCOPED_TRACE(Space);
    TRenderTestDoc Doc;
    Doc.AddStream(5, "<< /N 1 >>", "");
    std::string Ramp;
    for (int I = 0; I < 256; ++I) Ramp += char(I);
    Doc.AddStream(6, "<< >>", Ramp);
    // An Indexed space takes palette indexes, not fractions, so its function has to run from 20 to
    // 230 where the others run from 0.1 to 0.9.
    const bool Indexed = std::string(Space).find("Indexed") != std::string::npos;
    TPDFDictionary* Page = Doc.Page(
        "/Sh sh", std::string("/Resources << /Shading << /Sh << /ShadingType 2 /ColorSpace ") + Space +
                      " /Coords [0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [" +
                      (Indexed ? "20" : "0.1") + "] /C1 [" + (Indexed ? "230" : "0.9") + "] >> >> >> >>");
    TPDFRenderer R;
    Render(R, Page);
    EXPECT_TRUE(R.ErrorDesc().empty()) << R.ErrorDesc();
    int Painted = 0;
    for (int X = 0; X < 200; X += 7) {
      const TRGB P = At(R, X, 50);
      EXPECT_TRUE(P.R == P.G && P.G == P.B) << X << ": " << int(P.R) << " " << int(P.G) << " " << int(P.B);
      Painted += !(P == White);
    }
    // White also has equal components and would pass the gray check on an empty page. The loop
    // takes 29 samples (0, 7, ... 196), and more than 20 of them must be painted.
    EXPECT_GT(Painted, 20);
  }
}

TEST(ShadingRender, PatternsAndMasksThatReferToThemselvesEnd) {
  TRenderTestDoc Doc;
  // A cell that fills with its own pattern, and a mask whose group sets the
  // mask again.
  Doc.AddStream(5, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                   "/Resources << /Pattern << /P 5 0 R >> >> >>",
                "1 0 0 rg 0 0 5 5 re f /Pattern cs /P scn 0 0 10 10 re f");
  Doc.AddStream(6, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >> "
                   "/Resources << /ExtGState << /M << /SMask << /S /Alpha /G 6 0 R >> >> >> >> >>",
                "/M gs 0 0 200 100 re f");
  // The pattern covers the left half and the masked blue the right half. The mask is set only
  // after the pattern fill, so each self-reference is tested on its own pixels.
  TPDFDictionary* Page = Doc.Page(
      "/Pattern cs /P scn 0 0 100 100 re f /M gs 0 0 1 rg 100 0 100 100 re f",
      "/Resources << /Pattern << /P 5 0 R >> /ExtGState << /M << /SMask << /S /Alpha /G 6 0 R >> >> >> >>");
  TPDFRenderer R;
  Render(R, Page);
  EXPECT_EQ(At(R, 2, 2), (TRGB{255, 0, 0}));    // the cell itself
  EXPECT_EQ(At(R, 7, 7), White);                 // its own pattern inside paints nothing
  EXPECT_EQ(At(R, 150, 50), (TRGB{0, 0, 255}));  // the mask group is opaque black: alpha 1
}

// The fill spans 200,000 by 100,000 cells, far too many to paint one by one. Blue covers half of
// each cell and white shows through the rest, so red and green average 127.5 while blue stays at
// 255.
TEST(ShadingRender, TinyCellsOverALargeAreaPaintTheirAverage) {
  TRenderTestDoc Doc;
  Doc.AddStream(5, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.001 0.001] /XStep 0.001 "
                   "/YStep 0.001 >>",
                "0 0 1 rg 0 0 0.0005 0.001 re f");
  TPDFDictionary* Page = Doc.Page("/Pattern cs /P scn 0 0 200 100 re f",
                                  "/Resources << /Pattern << /P 5 0 R >> >>");
  TPDFRenderer R;
  Render(R, Page);
  const TRGB P = At(R, 100, 50);
  EXPECT_NEAR(P.R, 128, 3);
  EXPECT_NEAR(P.G, 128, 3);
  EXPECT_EQ(P.B, 255);
}

TEST(ShadingRender, SmallCellsKeepTheirShareAndTheirStripes) {
  // Cells of 3 device pixels are drawn finer, then filtered down: a blue
  // stripe over a third of each cell paints a third of the blue at both ends
  // of a wide fill, and the stripes are still there, not averaged away.
  TRenderTestDoc Doc;
  Doc.AddStream(5, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3 3] /XStep 3 /YStep 3 >>",
                "0 0 1 rg 0 0 1 3 re f");
  TPDFDictionary* Page = Doc.Page("/Pattern cs /P scn 0 0 300 90 re f", "/Resources << /Pattern << /P 5 0 R >> >>");
  TPDFRenderer R;
  Render(R, Page);
  // Averages red over a block of 30 x 30 pixels, which is exactly 10 x 10 cells. Whole cells keep
  // the mean independent of where the stripe falls within a cell.
  auto Mean = [&](int X0) {
    double Sum = 0;
    for (int Y = 30; Y < 60; ++Y)
      for (int X = X0; X < X0 + 30; ++X) Sum += At(R, X, Y).R;
    return Sum / 900;
  };
  // Red is 0 in the blue third and 255 in the rest, which gives 170.
  EXPECT_NEAR(Mean(30), 255.0 * 2 / 3, 4);
  EXPECT_NEAR(Mean(240), Mean(30), 2);
  // Three neighbouring pixels are one full period. Fully averaged cells would read about 170 in
  // all three, a spread near 0, which the last check rejects.
  for (int X0 : {30, 240}) {
    int Lo = 255, Hi = 0;
    for (int X = X0; X < X0 + 3; ++X) {
      // Blue and white both have full blue, so only the red channel can show the stripes.
      EXPECT_EQ(At(R, X, 45).B, 255);
      Lo = std::min(Lo, int(At(R, X, 45).R));
      Hi = std::max(Hi, int(At(R, X, 45).R));
    }
    EXPECT_GT(Hi - Lo, 150) << X0;
  }
}
