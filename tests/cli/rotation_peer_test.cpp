// Page rotation beside the peers: the corner a mark at the page's top-left
// lands in on our raster, Poppler's and MuPDF's (a peer that is not
// installed is left out).
#include <gtest/gtest.h>

#include <string>

#include "PeerRaster.h"
#include "tests/support/PdfWriter.h"

using namespace huecheck;
using namespace huecheck::test;

namespace {

// The corners of B that are red, comma-separated.
std::string RedCorners(const TBitmap24& B) {
  const struct {
    const char* Name;
    int X, Y;
  } Corners[] = {{"top-left", 2, 2},
                 {"top-right", B.Width() - 3, 2},
                 {"bottom-left", 2, B.Height() - 3},
                 {"bottom-right", B.Width() - 3, B.Height() - 3}};
  std::string Red;
  for (const auto& K : Corners) {
    const TRGB C = B.GetPixel(K.X, K.Y);
    if (C.R > 200 && C.G < 60 && C.B < 60) Red += (Red.empty() ? "" : ", ") + std::string(K.Name);
  }
  return Red;
}

}  // namespace

TEST(RotationPeers, MarkLandsInTheCornerThePeersShow) {
  const bool Poppler = HavePdftoppm(), MuPDF = HaveMutool();
  if (!Poppler && !MuPDF) GTEST_SKIP() << "neither pdftoppm nor mutool installed";
  struct {
    const char* Rotate;
    bool MuPDFAgrees;  // MuPDF rounds a value between multiples of 90 to the nearest
  } Cases[] = {{"0", true}, {"90", true}, {"180", true}, {"270", true}, {"-90", true}, {"45", false}};
  TTempDir D;
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string("/Rotate ") + C.Rotate);
    const std::string Pdf = D.File(std::string("rotate") + C.Rotate + ".pdf");
    WriteFile(Pdf, MakePdf({{"1 0 0 rg 0 90 10 10 re f", "<< >>", 200, 100, std::string("/Rotate ") + C.Rotate}}));
    TPDFEngine Engine;
    ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
    const TBitmap24 Ours = OurRaster(Engine, 1);
    const std::string Corner = RedCorners(Ours);
    EXPECT_FALSE(Corner.empty());
    TBitmap24 Peer;
    if (Poppler) {
      ASSERT_TRUE(PopplerRaster(Pdf, 1, Peer));
      EXPECT_EQ(Ours.Width(), Peer.Width());
      EXPECT_EQ(RedCorners(Peer), Corner) << "Poppler";
    }
    if (MuPDF && C.MuPDFAgrees) {
      ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
      EXPECT_EQ(Ours.Width(), Peer.Width());
      EXPECT_EQ(RedCorners(Peer), Corner) << "MuPDF";
    }
  }
}
