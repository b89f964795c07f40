// An image mask painted while the fill colour is a pattern: the stencil is
// filled with the pattern (shading or tiling), as MuPDF and Poppler draw it,
// for image XObjects and inline images alike. A peer that is not installed
// is left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "PeerRaster.h"
#include "cli/ClassifyPage.h"
#include "tests/support/PdfWriter.h"

using namespace huecheck;
using namespace huecheck::test;

namespace {

int Distance(const TRGB& A, const TRGB& B) {
  return std::max({std::abs(A.R - B.R), std::abs(A.G - B.G), std::abs(A.B - B.B)});
}

}  // namespace

TEST(PatternImageMaskPeers, StencilIsFilledWithThePattern) {
  // A 2 x 2 stencil that paints everywhere (samples 0 with the default Decode).
  const std::string Stencil(2, '\0');
  const std::map<int, std::string> Extra = {
      {5, "<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
          "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"},
      {6, Stream("0 0.8 0 rg 0 0 10 10 re f", std::string(" ") + "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                       "/YStep 10 /Resources << >>")},
      {7, Stream(Stencil, std::string(" ") + "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /BitsPerComponent 1")},
  };
  struct {
    const char* Pattern;
    TRGB Middle;  // about the colour at the page's centre
  } Patterns[] = {{"/Shade", {128, 0, 127}}, {"/Tile", {0, 204, 0}}};
  const std::string Draws[] = {"q 100 0 0 100 50 50 cm /M Do Q",
                               "q 100 0 0 100 50 50 cm BI /W 2 /H 2 /IM true /BPC 1 ID " + Stencil + "\nEI Q"};
  TTempDir D;
  for (const auto& P : Patterns) {
    for (const std::string& Draw : Draws) {
      SCOPED_TRACE(std::string(P.Pattern) + (Draw.find("BI") != std::string::npos ? " inline" : " XObject"));
      const std::string Pdf = D.File("mask.pdf");
      WriteFile(Pdf, MakePdf({{"/Pattern cs " + std::string(P.Pattern) + " scn " + Draw,
                               "<< /Pattern << /Shade 5 0 R /Tile 6 0 R >> /XObject << /M 7 0 R >> >>", 200, 200}},
                             Extra));
      TPDFEngine Engine;
      ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
      const TBitmap24 Ours = OurRaster(Engine, 1);
      const TRGB Middle = Ours.GetPixel(50, 50);
      EXPECT_LE(Distance(Middle, P.Middle), 8) << int(Middle.R) << " " << int(Middle.G) << " " << int(Middle.B);
      EXPECT_TRUE(ThumbnailHasColour(Ours, 128, 10));
      TBitmap24 Peer;
      if (HaveMutool()) {
        ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
        EXPECT_LE(Distance(Peer.GetPixel(50, 50), P.Middle), 8) << "MuPDF";
      }
      if (HavePdftoppm()) {
        ASSERT_TRUE(PopplerRaster(Pdf, 1, Peer));
        EXPECT_LE(Distance(Peer.GetPixel(50, 50), P.Middle), 8) << "Poppler";
      }
    }
  }
}
