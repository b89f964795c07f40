// Blend modes over an empty backdrop: the page and every isolated group start
// transparent, so a blended fill where nothing was painted before shows its
// own colour, as MuPDF and Poppler draw it; over painted content (or inside
// a non-isolated group over it) it blends. A peer that is not installed is
// left out.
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

bool Near(const TRGB& A, int R, int G, int B, int Slack) {
  return std::abs(A.R - R) <= Slack && std::abs(A.G - G) <= Slack && std::abs(A.B - B) <= Slack;
}

}  // namespace

TEST(BlendBackdropPeers, BlendedFillOverNothingShowsItsOwnColour) {
  const char* Modes[] = {"SoftLight",  "Screen",     "Lighten",    "Overlay", "ColorDodge", "ColorBurn",
                         "Hue",        "Saturation", "Color",      "Difference", "Exclusion", "Luminosity",
                         "Multiply",   "HardLight",  "Darken"};
  // Where: on the page itself, or in an isolated group over a gray page.
  enum { onPage, inIsolatedGroup } Places[] = {onPage, inIsolatedGroup};
  TTempDir D;
  for (const char* Mode : Modes) {
    for (const auto Place : Places) {
      SCOPED_TRACE(std::string(Mode) + (Place == onPage ? " on the page" : " in an isolated group"));
      const std::string State = "<< /G1 << /BM /" + std::string(Mode) + " >> >>";
      std::string Pdf = D.File("blend.pdf");
      if (Place == onPage) {
        WriteFile(Pdf, MakePdf({{"/G1 gs 0.9 0.2 0.1 rg 20 20 160 160 re f", "<< /ExtGState " + State + " >>", 200,
                                 200}}));
      } else {
        const std::map<int, std::string> Extra = {
            {5, Stream("/G1 gs 0.9 0.2 0.1 rg 0 0 100 100 re f", std::string(" ") + "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /I true "
                             ">> /Resources << /ExtGState " +
                                 State + " >>")}};
        WriteFile(Pdf, MakePdf({{"0.5 g 0 0 200 200 re f q 1 0 0 1 50 50 cm /Fm Do Q", "<< /XObject << /Fm 5 0 R >> >>",
                                 200, 200}},
                               Extra));
      }
      TPDFEngine Engine;
      ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
      const TBitmap24 Ours = OurRaster(Engine, 1);
      EXPECT_TRUE(Near(Ours.GetPixel(50, 50), 229, 51, 25, 2))
          << int(Ours.GetPixel(50, 50).R) << " " << int(Ours.GetPixel(50, 50).G) << " "
          << int(Ours.GetPixel(50, 50).B);
      EXPECT_TRUE(ThumbnailHasColour(Ours, 128, 10));
      TBitmap24 Peer;
      if (HaveMutool()) {
        ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
        EXPECT_TRUE(Near(Peer.GetPixel(50, 50), 229, 51, 25, 2)) << "MuPDF";
      }
      if (HavePdftoppm()) {
        ASSERT_TRUE(PopplerRaster(Pdf, 1, Peer));
        EXPECT_TRUE(Near(Peer.GetPixel(50, 50), 229, 51, 25, 2)) << "Poppler";
      }
    }
  }
}

TEST(BlendBackdropPeers, BlendedFillOverPaintedContentStillBlends) {
  // Screen and Difference of (0.9 0.2 0.1) over 0.5 gray, on the page and in
  // a non-isolated group, which sees the page below it.
  struct {
    const char* Mode;
    int R, G, B;
  } Cases[] = {{"Screen", 242, 153, 140}, {"Difference", 102, 76, 102}};
  TTempDir D;
  for (const auto& C : Cases) {
    const std::string State = "<< /G1 << /BM /" + std::string(C.Mode) + " >> >>";
    const std::map<int, std::string> Extra = {
        {5, Stream("/G1 gs 0.9 0.2 0.1 rg 0 0 100 100 re f", std::string(" ") + "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> "
                         "/Resources << /ExtGState " +
                             State + " >>")}};
    const std::string Pages[] = {"0.5 g 0 0 200 200 re f /G1 gs 0.9 0.2 0.1 rg 20 20 160 160 re f",
                                 "0.5 g 0 0 200 200 re f q 1 0 0 1 50 50 cm /Fm Do Q"};
    for (const std::string& Content : Pages) {
      SCOPED_TRACE(std::string(C.Mode) + ": " + Content);
      const std::string Pdf = D.File("over.pdf");
      WriteFile(Pdf, MakePdf({{Content, "<< /ExtGState " + State + " /XObject << /Fm 5 0 R >> >>", 200, 200}}, Extra));
      TPDFEngine Engine;
      ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
      const TRGB Ours = OurRaster(Engine, 1).GetPixel(50, 50);
      EXPECT_TRUE(Near(Ours, C.R, C.G, C.B, 3)) << int(Ours.R) << " " << int(Ours.G) << " " << int(Ours.B);
      TBitmap24 Peer;
      if (HaveMutool()) {
        ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
        EXPECT_TRUE(Near(Peer.GetPixel(50, 50), C.R, C.G, C.B, 3)) << "MuPDF";
      }
    }
  }
}
