// An image with a soft mask of its own, drawn while the graphics state has a
// soft mask: the image's mask replaces the state's for that image, as MuPDF
// and Poppler draw it (a peer that is not installed is left out).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PeerRaster.h"
#include "cli/ClassifyPage.h"
#include "tests/support/PdfWriter.h"

using namespace huecheck;
using namespace huecheck::test;

TEST(ImageSoftMaskPeers, AnImagesOwnSoftMaskReplacesTheStates) {
  // The state's mask is the luminosity of an empty group on a black
  // backdrop: it hides everything it masks.
  std::string Pixels;
  for (int I = 0; I < 4; ++I) Pixels += std::string("\xff\x00\x00", 3);
  const std::string Image = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8";
  std::map<int, std::string> Extra = {
      {5, "<< /GS1 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >> >>"},
      {6, Stream("", std::string(" ") + "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS "
                       "/DeviceRGB >>")},
      {7, Stream(Pixels, std::string(" ") + Image + " /SMask 9 0 R")},
      {8, Stream(Pixels, std::string(" ") + Image)},
      {9, Stream(std::string(4, '\xff'), std::string(" ") + "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8")},
  };
  struct {
    const char* Image;
    bool Colour;  // the image shows
  } Cases[] = {{"/Own", true}, {"/Plain", false}};
  TTempDir D;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Image);
    const std::string Pdf = D.File("mask.pdf");
    WriteFile(Pdf, MakePdf({{std::string("/GS1 gs q 100 0 0 100 50 50 cm ") + C.Image + " Do Q",
                             "<< /ExtGState 5 0 R /XObject << /Own 7 0 R /Plain 8 0 R >> >>", 200, 200}},
                           Extra));
    TPDFEngine Engine;
    ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
    const TBitmap24 Ours = OurRaster(Engine, 1);
    const TRGB Middle = Ours.GetPixel(50, 50);
    EXPECT_EQ(Middle.R, 255);
    EXPECT_EQ(Middle.G, C.Colour ? 0 : 255);
    EXPECT_EQ(ThumbnailHasColour(Ours, 128, 10), C.Colour);
    TBitmap24 Peer;
    if (HaveMutool()) {
      ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
      EXPECT_EQ(ThumbnailHasColour(Peer, 128, 10), C.Colour) << "MuPDF";
    }
    if (HavePdftoppm()) {
      ASSERT_TRUE(PopplerRaster(Pdf, 1, Peer));
      EXPECT_EQ(ThumbnailHasColour(Peer, 128, 10), C.Colour) << "Poppler";
    }
  }
}
