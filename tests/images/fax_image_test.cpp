// CCITT and JBIG2 images through the image decoder and on rendered pages:
// BlackIs1 and Decode, Columns other than Width, the two values mapped
// through the image's own colour space, stencils in the fill colour, masks
// of other images, inline /CCF images, damaged data and reduced decoding.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "images/JBIG2TestUtil.h"
#include "pdf/render/PDFRenderer.h"

using namespace huecheck;
using namespace huecheck::imagetest;
using namespace huecheck::faxtest;
using huecheck::test::TRenderTestDoc;

namespace {

const TRGB Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0};

// 16 x 4: the left half black, the right half white.
TBilevel LeftBlack(int W = 16, int H = 4) {
  TBilevel B{W, H, std::vector<uint8_t>(((size_t(W) + 7) / 8) * size_t(H), 0)};
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W / 2; ++X) B.Set(X, Y);
  return B;
}

std::string Dict(int W, int H, const std::string& Filter, const std::string& Extra) {
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
         " /BitsPerComponent 1 /Filter " + Filter + " " + Extra + " >>";
}

// A JBIG2 stream whose page is B, coded as one MMR generic region.
std::string JBIG2Of(const TBilevel& B) {
  using namespace jbig2test;
  return Segment(0, 48, PageInfo(uint32_t(B.W), uint32_t(B.H))) + MMRRegion(1, B, 0, 0);
}

}  // namespace

TEST(FaxImage, BlackIs1AndDecodeOnGrayImages) {
  const std::string G4 = TiffEncode(LeftBlack(), COMPRESSION_CCITTFAX4);
  struct Case {
    std::string Parms, Extra;
    TRGB Left, Right;
  } Cases[] = {
      {"", "", Black, White},
      {"/BlackIs1 true", "", White, Black},
      {"", "/Decode [1 0]", White, Black},
      {"/BlackIs1 true", "/Decode [1 0]", Black, White},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Parms + " " + C.Extra);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, Dict(16, 4, "/CCITTFaxDecode", "/ColorSpace /DeviceGray /DecodeParms << /K -1 /Columns 16 " + C.Parms + " >> " + C.Extra), G4);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_FALSE(D.FLoadException);
    EXPECT_EQ(D.Bitmap().GetPixel(2, 1), C.Left);
    EXPECT_EQ(D.Bitmap().GetPixel(12, 3), C.Right);
  }
}

TEST(FaxImage, ColumnsOtherThanTheWidth) {
  // 16 columns coded, 12 shown: the left 12; 8 coded, 12 shown: the rest
  // of each row white.
  TRenderTestDoc Doc;
  TPDFImageDecoder D;
  TBilevel Right = LeftBlack(16, 2);
  for (int Y = 0; Y < 2; ++Y) Right.Set(11, Y);
  LoadImage(D, Doc, Dict(12, 2, "/CCITTFaxDecode", "/ColorSpace /DeviceGray /DecodeParms << /K -1 /Columns 16 >>"),
            TiffEncode(Right, COMPRESSION_CCITTFAX4));
  ASSERT_TRUE(D.FValidImage);
  EXPECT_EQ(D.Bitmap().Width(), 12);
  EXPECT_EQ(D.Bitmap().GetPixel(11, 0), Black);
  EXPECT_EQ(D.Bitmap().GetPixel(9, 1), White);

  TPDFImageDecoder E;
  LoadImage(E, Doc, Dict(12, 2, "/CCITTFaxDecode", "/ColorSpace /DeviceGray /DecodeParms << /K -1 /Columns 8 >>"),
            TiffEncode(LeftBlack(8, 2), COMPRESSION_CCITTFAX4));
  ASSERT_TRUE(E.FValidImage);
  EXPECT_EQ(E.Bitmap().GetPixel(3, 1), Black);
  EXPECT_EQ(E.Bitmap().GetPixel(10, 1), White);
}

TEST(FaxImage, TwoValuesMappedThroughTheColourSpace) {
  const TBilevel B = LeftBlack();
  struct Case {
    const char* Name;
    std::string Space;
    TRGB Left, Right;
  } Cases[] = {
      // Black (sample 0) is tint 0 of the spot colour, white tint 1.
      {"Separation", "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >>]",
       {0, 0, 255}, Red},
      {"Indexed", "[/Indexed /DeviceRGB 1 <00FF00FF0000>]", {0, 255, 0}, Red},
      {"Indexed over CMYK", "[/Indexed /DeviceCMYK 1 <00000000FF000000>]", White, {0, 0, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (bool JBIG2 : {false, true}) {
      SCOPED_TRACE(JBIG2 ? "JBIG2" : "CCITT");
      TRenderTestDoc Doc;
      TPDFImageDecoder D;
      LoadImage(D, Doc,
                Dict(16, 4, JBIG2 ? "/JBIG2Decode" : "/CCITTFaxDecode",
                     "/ColorSpace " + C.Space + (JBIG2 ? "" : " /DecodeParms << /K -1 /Columns 16 >>")),
                JBIG2 ? JBIG2Of(B) : TiffEncode(B, COMPRESSION_CCITTFAX4));
      ASSERT_TRUE(D.FValidImage);
      const TRGB L = D.Bitmap().GetPixel(2, 1), R = D.Bitmap().GetPixel(12, 1);
      if (std::string(C.Name) == "Indexed over CMYK") {
        EXPECT_EQ(L, White);  // entry 0: no ink
        EXPECT_GT(R.G, 100);  // entry 1: cyan
        EXPECT_LT(R.R, 100);
      } else {
        EXPECT_EQ(L, C.Left);
        EXPECT_EQ(R, C.Right);
      }
    }
  }
}

TEST(FaxImage, DamagedDataKeepsItsRowsAndGarbageIsDropped) {
  const TBilevel B = RandomBitmap(200, 80, 21);
  const std::string G4 = TiffEncode(B, COMPRESSION_CCITTFAX4);
  TRenderTestDoc Doc;
  TPDFImageDecoder D;
  LoadImage(D, Doc, Dict(200, 80, "/CCITTFaxDecode", "/ColorSpace /DeviceGray /DecodeParms << /K -1 /Columns 200 >>"),
            G4.substr(0, G4.size() / 2));
  ASSERT_TRUE(D.FValidImage);
  EXPECT_FALSE(D.FLoadException);
  int Wrong = 0;
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 200; ++X) Wrong += (D.Bitmap().GetPixel(X, Y) == Black) != B.Get(X, Y);
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(D.Bitmap().GetPixel(100, 79), White);

  for (const char* Filter : {"/CCITTFaxDecode", "/JBIG2Decode"}) {
    TPDFImageDecoder G;
    LoadImage(G, Doc, Dict(8, 8, Filter, "/ColorSpace /DeviceGray"), std::string(20, '\0'));
    EXPECT_FALSE(G.FValidImage) << Filter;
    EXPECT_TRUE(G.FLoadException) << Filter;
  }
}

TEST(FaxImage, ReducedDecodingKeepsTheShareOfBlack) {
  // A 1000 x 1000 checkerboard of single pixels drawn over 50 x 50 device
  // pixels: decoded at 1/10, every raster pixel mid gray.
  TBilevel B{1000, 1000, std::vector<uint8_t>(125 * 1000, 0)};
  for (int Y = 0; Y < 1000; ++Y)
    for (int X = (Y & 1); X < 1000; X += 2) B.Set(X, Y);
  TRenderTestDoc Doc;
  TPDFImageDecoder D;
  LoadImage(D, Doc, Dict(1000, 1000, "/CCITTFaxDecode", "/ColorSpace /DeviceGray /DecodeParms << /K -1 /Columns 1000 >>"),
            TiffEncode(B, COMPRESSION_CCITTFAX4), 50, 50);
  ASSERT_TRUE(D.FValidImage);
  EXPECT_EQ(D.Reduction(), 10);
  EXPECT_EQ(D.Bitmap().Width(), 100);
  const TRGB P = D.Bitmap().GetPixel(40, 60);
  EXPECT_NEAR(P.R, 128, 1);
}

namespace {

struct TPageRun {
  TRenderTestDoc Doc;
  TPDFRenderer R;
  void Render(const std::string& Content, const std::string& Resources = "/XObject << /Im 3 0 R >>") {
    R.FDPI = 72;
    R.FPageDict = Doc.Page(Content, "/Resources << " + Resources + " >>");
    R.Render();
  }
  TRGB At(int X, int Y) { return R.Bitmap().GetPixel(X, R.Bitmap().Height() - 1 - Y); }
};

}  // namespace

TEST(FaxImage, ImageMasksPaintTheFillColour) {
  // A JBIG2 image mask and a CCITT one, painted red over 160 x 80 points:
  // the black half red, the rest of the page white.
  const TBilevel B = LeftBlack();
  for (bool JBIG2 : {false, true}) {
    SCOPED_TRACE(JBIG2 ? "JBIG2" : "CCITT");
    TPageRun P;
    P.Doc.AddStream(3,
                    Dict(16, 4, JBIG2 ? "/JBIG2Decode" : "/CCITTFaxDecode",
                         std::string("/ImageMask true") + (JBIG2 ? " /Decode [1 0]" : " /DecodeParms << /K -1 /Columns 16 >>")),
                    JBIG2 ? JBIG2Of(B) : TiffEncode(B, COMPRESSION_CCITTFAX4));
    P.Render("1 0 0 rg q 160 0 0 80 20 10 cm /Im Do Q");
    EXPECT_TRUE(P.R.ErrorDesc().empty()) << P.R.ErrorDesc();
    // JBIG2 with Decode [1 0] paints its 1 samples, the white half.
    EXPECT_EQ(P.At(40, 50), JBIG2 ? White : Red);
    EXPECT_EQ(P.At(160, 50), JBIG2 ? Red : White);
    EXPECT_EQ(P.At(5, 5), White);
  }
}

TEST(FaxImage, InlineCCFImageAndFaxSoftMask) {
  const TBilevel B = LeftBlack();
  TPageRun P;
  // An inline Group 3 image (K 0) in a red-on-white Indexed space.
  const std::string G3 = TiffEncode(B, COMPRESSION_CCITTRLE);
  P.Render("q 160 0 0 80 20 10 cm BI /W 16 /H 4 /BPC 1 /CS [/I /RGB 1 <FF0000FFFFFF>] /F /CCF /DP << /K 0 /Columns 16 "
           "/EncodedByteAlign true >> ID " +
               G3 + " EI Q",
           "");
  EXPECT_TRUE(P.R.ErrorDesc().empty()) << P.R.ErrorDesc();
  EXPECT_EQ(P.At(40, 50), Red);
  EXPECT_EQ(P.At(160, 50), White);

  // A red image whose soft mask is a CCITT image: only the white half of
  // the mask shows it.
  TPageRun Q;
  Q.Doc.AddStream(4, Dict(16, 4, "/CCITTFaxDecode", "/ColorSpace /DeviceGray /DecodeParms << /K -1 /Columns 16 >>"),
                  TiffEncode(B, COMPRESSION_CCITTFAX4));
  Q.Doc.AddStream(3, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                     "/SMask 4 0 R >>",
                  std::string("\xFF\x00\x00", 3));
  Q.Render("q 160 0 0 80 20 10 cm /Im Do Q");
  EXPECT_EQ(Q.At(40, 50), White);
  EXPECT_EQ(Q.At(160, 50), Red);
}
