// An image smaller than a device pixel beside the peers: it paints the pixel
// it falls in, so a page whose only colour is such an image reads as colour,
// as MuPDF and Poppler draw it (a peer that is not installed is left out).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "PeerRaster.h"
#include "cli/ClassifyPage.h"
#include "tests/support/PdfWriter.h"

using namespace huecheck;
using namespace huecheck::test;

TEST(TinyImagePeers, AnImageUnderAPixelIsColourLikeThePeersShowIt) {
  TTempDir D;
  // A 2 x 2 red image 1.9 pt wide (0.95 pixel at 36 dpi); at 101.04 and
  // 101.08 pt it covers no pixel centre, at 100 pt it covers one.
  for (const double At : {100.0, 101.04, 101.08}) {
    SCOPED_TRACE(At);
    char Cm[64];
    std::snprintf(Cm, sizeof Cm, "q 1.9 0 0 1.9 %.2f %.2f cm /Im1 Do Q", At, At);
    const std::map<int, std::string> Extra = {
        {5, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Length 12 >>\nstream\n" +
                std::string("\xff\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00", 12) + "\nendstream"}};
    const std::string Pdf = D.File("tiny.pdf");
    WriteFile(Pdf, MakePdf({{Cm, "<< /XObject << /Im1 5 0 R >> >>", 200, 200}}, Extra));
    TPDFEngine Engine;
    ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
    const TBitmap24 Ours = OurRaster(Engine, 1);
    // The pixel it falls in (device y runs down) is the image's red.
    const double Middle = (At + 0.95) / 2;
    const TRGB C = Ours.GetPixel(int(Middle), Ours.Height() - 1 - int(Middle));
    EXPECT_EQ(C.R, 255);
    EXPECT_EQ(C.G, 0);
    EXPECT_TRUE(ThumbnailHasColour(Ours, 128, 10));
    TBitmap24 Peer;
    if (HaveMutool()) {
      ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
      EXPECT_TRUE(ThumbnailHasColour(Peer, 128, 10)) << "MuPDF";
    }
    if (HavePdftoppm()) {
      ASSERT_TRUE(PopplerRaster(Pdf, 1, Peer));
      EXPECT_TRUE(ThumbnailHasColour(Peer, 128, 10)) << "Poppler";
    }
  }
}
