// The JPEG and JPEG 2000 routes: colour, CMYK handling, scaling into the
// declared raster, reduced decoding and damaged data.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "pdf/images/Jpeg2000Bitmap.h"
#include "pdf/images/PDFJPEGImage.h"
#include "pdf/syntax/FlateFilter.h"

using namespace huecheck;
using namespace huecheck::imagetest;
using huecheck::test::TRenderTestDoc;

namespace {

bool Near(TRGB A, TRGB B, int Tol = 3) {
  return std::abs(A.R - B.R) <= Tol && std::abs(A.G - B.G) <= Tol && std::abs(A.B - B.B) <= Tol;
}

std::string ImageDict(int W, int H, const std::string& Space, const std::string& Filter, const std::string& Extra = "") {
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
         " /ColorSpace " + Space + " /BitsPerComponent 8 /Filter " + Filter + " " + Extra + " >>";
}

// Left half one colour, right half another.
std::vector<uint8_t> Halves(int W, int H, const std::vector<uint8_t>& L, const std::vector<uint8_t>& R) {
  std::vector<uint8_t> Out;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Out.insert(Out.end(), (X < W / 2 ? L : R).begin(), (X < W / 2 ? L : R).end());
  return Out;
}

}  // namespace

TEST(ImageJPEG, GrayRGBProgressiveAndStrayLineFeed) {
  struct Case {
    const char* Name;
    std::string Data, Space;
    TRGB Left, Right;
  } Cases[] = {
      {"gray", EncodeJPEG(16, 8, 1, Halves(16, 8, {40}, {200})), "/DeviceGray", {40, 40, 40}, {200, 200, 200}},
      {"rgb", EncodeJPEG(16, 8, 3, Halves(16, 8, {255, 0, 0}, {0, 0, 255})), "/DeviceRGB", {255, 0, 0}, {0, 0, 255}},
      {"progressive", EncodeJPEG(16, 8, 3, Halves(16, 8, {0, 255, 0}, {255, 255, 0}), true), "/DeviceRGB", {0, 255, 0},
       {255, 255, 0}},
      {"line feed first", "\n" + EncodeJPEG(16, 8, 1, Halves(16, 8, {0}, {255})), "/DeviceGray", {0, 0, 0}, {255, 255, 255}},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.Name);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, ImageDict(16, 8, T.Space, "/DCTDecode"), T.Data);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_TRUE(Near(D.Bitmap().GetPixel(2, 4), T.Left, 6));
    EXPECT_TRUE(Near(D.Bitmap().GetPixel(13, 4), T.Right, 6));
  }
}

TEST(ImageJPEG, CMYKRoutesFollowTheDecodeArray) {
  // Stored 255 everywhere: inverted on the CMYK route (C = M = Y = K = 0,
  // white); with Decode [1 0 ...] the usual reading of Adobe CMYK (white too);
  // stored 0 gives black on both.
  const std::string White = EncodeJPEG(8, 8, 4, Solid(8, 8, {255, 255, 255, 255}));
  const std::string Ink = EncodeJPEG(8, 8, 4, Solid(8, 8, {0, 255, 255, 255}));  // inverted: full cyan
  TPDFSimpleColorManager CM;
  const TPDFRGBColor C = CM.CMYK2RGB({1, 0, 0, 0});
  const TRGB Cyan{UnitToByte(C.Red), UnitToByte(C.Green), UnitToByte(C.Blue)};
  struct Case {
    std::string Data, Extra;
    TRGB Want;
  } Cases[] = {
      {White, "", {255, 255, 255}},
      {White, "/Decode [0 1 0 1 0 1 0 1]", {255, 255, 255}},
      {White, "/Decode [1 0 1 0 1 0 1 0]", {255, 255, 255}},
      {Ink, "", Cyan},
      {Ink, "/Decode [1 0 1 0 1 0 1 0]", {0, 255, 255}},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.Extra);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, ImageDict(8, 8, "/DeviceCMYK", "/DCTDecode", T.Extra), T.Data);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_TRUE(Near(D.Bitmap().GetPixel(4, 4), T.Want, 4));
  }
}

TEST(ImageJPEG, DrawnScaledIntoTheDeclaredRaster) {
  TRenderTestDoc Doc;
  TPDFImageDecoder D;
  LoadImage(D, Doc, ImageDict(400, 200, "/DeviceRGB", "/DCTDecode"),
            EncodeJPEG(200, 100, 3, Halves(200, 100, {255, 0, 0}, {0, 0, 255})));
  ASSERT_TRUE(D.FValidImage);
  EXPECT_EQ(D.Bitmap().Width(), 400);
  EXPECT_EQ(D.Bitmap().Height(), 200);
  EXPECT_TRUE(Near(D.Bitmap().GetPixel(190, 150), {255, 0, 0}, 8));
  EXPECT_TRUE(Near(D.Bitmap().GetPixel(210, 150), {0, 0, 255}, 8));
}

TEST(ImageJPEG, FlateThenJPEGAndScaledDecoding) {
  const std::string J = EncodeJPEG(256, 256, 3, Halves(256, 256, {255, 0, 0}, {0, 0, 255}));
  TRenderTestDoc Doc;
  TPDFImageDecoder D;
  // Drawn over 32 x 32 device pixels: libjpeg decodes at 1/4 (64 x 64).
  LoadImage(D, Doc, ImageDict(256, 256, "/DeviceRGB", "[/FlateDecode /DCTDecode]"), FlateEncode(J), 32, 32);
  ASSERT_TRUE(D.FValidImage);
  EXPECT_EQ(D.Reduction(), 4);
  EXPECT_EQ(D.Bitmap().Width(), 64);
  EXPECT_TRUE(Near(D.Bitmap().GetPixel(10, 10), {255, 0, 0}, 8));
  EXPECT_TRUE(Near(D.Bitmap().GetPixel(54, 54), {0, 0, 255}, 8));
}

TEST(ImageJPEG, DamagedAndHostileData) {
  // Red on top, noise below (so that the scan data outweigh the tables).
  std::vector<uint8_t> Pixels = Solid(64, 64, {255, 0, 0});
  for (size_t I = Pixels.size() / 4; I < Pixels.size(); ++I) Pixels[I] = uint8_t(I * 2654435761u >> 13);
  const std::string Good = EncodeJPEG(64, 64, 3, Pixels);
  // Truncated: the rows that arrived are drawn.
  {
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, ImageDict(64, 64, "/DeviceRGB", "/DCTDecode"), Good.substr(0, Good.size() * 2 / 3));
    ASSERT_TRUE(D.FValidImage);
    EXPECT_TRUE(Near(D.Bitmap().GetPixel(5, 2), {255, 0, 0}, 8));
  }
  // Not a JPEG: nothing drawn; on the CMYK route that is a load failure.
  for (const char* Space : {"/DeviceRGB", "/DeviceCMYK"}) {
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, ImageDict(8, 8, Space, "/DCTDecode"), "not a jpeg at all");
    EXPECT_FALSE(D.FValidImage);
    EXPECT_EQ(D.FLoadException, std::string(Space) == "/DeviceCMYK");
  }
  // A header declaring 65500 x 65500 pixels in a few hundred bytes.
  {
    std::string Huge = Good.substr(0, 400);
    const size_t SOF = Huge.find("\xFF\xC0");
    ASSERT_NE(SOF, std::string::npos);
    Huge[SOF + 5] = Huge[SOF + 7] = char(0xFF);
    Huge[SOF + 6] = Huge[SOF + 8] = char(0xDC);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, ImageDict(65500, 65500, "/DeviceRGB", "/DCTDecode"), Huge, 300, 300);
    EXPECT_LE(uint64_t(D.Bitmap().Width()) * uint64_t(D.Bitmap().Height()), TPDFImageDecoder::MaxRasterPixels);
  }
}

TEST(ImageJPX, CodestreamsFilesSubsamplingAndPrecision) {
  // A raw codestream (FF 4F FF 51) of 4 x 2 RGB.
  {
    std::vector<TJ2KComponent> C(3);
    for (int I = 0; I < 8; ++I) {
      C[0].Values.push_back(I < 4 ? 255 : 0);
      C[1].Values.push_back(0);
      C[2].Values.push_back(I < 4 ? 0 : 255);
    }
    const std::string J = EncodeJ2KChecked(4, 2, C);
    ASSERT_EQ(J.substr(0, 4), std::string("\xFF\x4F\xFF\x51", 4));
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode >>", J);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.Bitmap().GetPixel(1, 0), TRGB(255, 0, 0));
    EXPECT_EQ(D.Bitmap().GetPixel(2, 1), TRGB(0, 0, 255));
  }
  // A JP2 file, 12-bit gray: 4095 is 255, 0 is 0; no /ColorSpace needed.
  {
    TJ2KComponent G;
    G.Prec = 12;
    G.Values = {4095, 0, 2048, 4095};
    const std::string J = EncodeJ2KChecked(2, 2, {G}, true, OPJ_CLRSPC_GRAY);
    ASSERT_EQ(J.substr(0, 8), std::string("\x00\x00\x00\x0C\x6A\x50\x20\x20", 8));
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 2 /Height 2 /Filter /JPXDecode >>", J);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.Bitmap().GetPixel(0, 0), TRGB(255, 255, 255));
    EXPECT_EQ(D.Bitmap().GetPixel(1, 0), TRGB(0, 0, 0));
    EXPECT_EQ(D.Bitmap().GetPixel(0, 1), TRGB(127, 127, 127));  // 2048 * 255 / 4095
  }
  // 4:2:0: one chroma sample fills its 2 x 2 block.
  {
    TJ2KComponent Y, U, V;
    Y.Values.assign(16, 100);
    U.Dx = U.Dy = V.Dx = V.Dy = 2;
    U.Values = {10, 20, 30, 40};
    V.Values = {50, 60, 70, 80};
    const std::string J = EncodeJ2KChecked(4, 4, {Y, U, V});
    TJpeg2000Bitmap B;
    B.LoadFromBytes(J);
    ASSERT_EQ(B.Channels(), 3);
    EXPECT_EQ(B.Pixel(1, 1)[1], 10);
    EXPECT_EQ(B.Pixel(2, 0)[1], 20);
    EXPECT_EQ(B.Pixel(3, 3)[2], 80);
    EXPECT_EQ(B.Pixel(0, 2)[2], 70);
  }
  // CMYK: four components through the colour manager.
  {
    std::vector<TJ2KComponent> C(4);
    C[0].Values = {255};
    C[1].Values = {0};
    C[2].Values = {0};
    C[3].Values = {0};
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /JPXDecode >>",
              EncodeJ2KChecked(1, 1, C));
    ASSERT_TRUE(D.FValidImage);
    TPDFSimpleColorManager CM;
    const TPDFRGBColor Want = CM.CMYK2RGB({1, 0, 0, 0});
    EXPECT_EQ(D.Bitmap().GetPixel(0, 0), TRGB(UnitToByte(Want.Red), UnitToByte(Want.Green), UnitToByte(Want.Blue)));
  }
}

TEST(ImageJPX, IndexedReducedAndBrokenData) {
  // Indexed over RGB: the decoded gray is the palette index, clamped to hival.
  {
    TJ2KComponent I;
    I.Values = {0, 1, 5, 0};
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 8 /Filter /JPXDecode >>",
              EncodeJ2KChecked(2, 2, {I}));
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.Bitmap().GetPixel(0, 0), TRGB(255, 0, 0));
    EXPECT_EQ(D.Bitmap().GetPixel(1, 0), TRGB(0, 255, 0));
    EXPECT_EQ(D.Bitmap().GetPixel(0, 1), TRGB(0, 255, 0));
  }
  // 128 x 128 drawn over 16 x 16 device pixels: resolution level 2 (32 x 32).
  {
    TJ2KComponent G;
    for (int Y = 0; Y < 128; ++Y)
      for (int X = 0; X < 128; ++X) G.Values.push_back(X < 64 ? 0 : 255);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 128 /Height 128 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode >>",
              EncodeJ2KChecked(128, 128, {G}), 16, 16);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.Bitmap().Width(), 32);
    EXPECT_TRUE(Near(D.Bitmap().GetPixel(4, 4), {0, 0, 0}, 8));
    EXPECT_TRUE(Near(D.Bitmap().GetPixel(28, 4), {255, 255, 255}, 8));
  }
  // Unknown signatures and damaged codestreams are left undrawn, no failure.
  TJ2KComponent G;
  G.Values.assign(64 * 64, 77);
  const std::string J = EncodeJ2KChecked(64, 64, {G});
  for (const std::string& Data : {std::string("GIF89a"), J.substr(0, 60), J.substr(0, J.size() / 2)}) {
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode >>", Data);
    EXPECT_FALSE(D.FLoadException);
  }
}

TEST(ImageJPX, HugeSingleTileStaysWithinTheMemoryBudget) {
  // A small codestream whose header claims one tile of N x N: the decoder
  // would keep a record per code-block of the whole tile at any resolution
  // level, so a tile too large for the memory budget is refused before
  // decoding, and a large one that fits is decoded reduced.
  TJ2KComponent G;
  G.Values.assign(256 * 256, 100);
  const std::string Small = EncodeJ2K(256, 256, {G}, false, OPJ_CLRSPC_GRAY, 0, 6);
  ASSERT_FALSE(Small.empty());
  auto Claiming = [&](uint32_t N) {
    std::string J = Small;
    const size_t Siz = J.find("\xFF\x51");
    EXPECT_NE(Siz, std::string::npos);
    for (size_t Field : {6, 10, 22, 26})  // Xsiz, Ysiz, XTsiz, YTsiz
      for (int B = 0; B < 4; ++B) J[Siz + Field + size_t(B)] = char(N >> (24 - 8 * B));
    return J;
  };
  TJpeg2000Bitmap Huge;
  try {
    Huge.LoadFromBytes(Claiming(100000), 300, 300);
    ADD_FAILURE() << "a 100000 x 100000 single tile was decoded";
  } catch (const std::exception& E) {
    EXPECT_NE(std::string(E.what()).find("too large"), std::string::npos) << E.what();
  }
  TJpeg2000Bitmap Large;
  Large.LoadFromBytes(Claiming(12000), 300, 300);
  EXPECT_EQ(Large.Reduction(), 5);
  EXPECT_EQ(Large.Width(), 375);
}

TEST(ImageJPX, HeadersNamingTensOfThousandsOfTilesAreRefusedBeforeTheyAreRead) {
  // Reading a main header sets up the coding parameters of every tile it
  // names, about ten kilobytes each: 255 x 255 tiles of one sample took
  // 640 MB from a file of a kilobyte, with 64 components 4.9 GB. Such a
  // header is refused before OpenJPEG reads it, in a codestream and in a
  // JP2 file; a few hundred tiles are read as before.
  TJ2KComponent G;
  G.Values.assign(256 * 256, 100);
  for (const bool JP2 : {false, true}) {
    SCOPED_TRACE(JP2 ? "JP2" : "codestream");
    const std::string Small = EncodeJ2K(256, 256, {G}, JP2, OPJ_CLRSPC_GRAY, 0, 6);
    ASSERT_FALSE(Small.empty());
    auto Tiled = [&](uint32_t Side, uint32_t Tile) {
      std::string J = Small;
      const size_t Siz = J.find("\xFF\x51");
      EXPECT_NE(Siz, std::string::npos);
      const std::pair<size_t, uint32_t> Fields[] = {{6, Side}, {10, Side}, {22, Tile}, {26, Tile}};
      for (const auto& [Field, Value] : Fields)
        for (int B = 0; B < 4; ++B) J[Siz + Field + size_t(B)] = char(Value >> (24 - 8 * B));
      return J;
    };
    TJpeg2000Bitmap Many;
    try {
      Many.LoadFromBytes(Tiled(255, 1), 100, 100);
      ADD_FAILURE() << "65 025 tiles were read";
    } catch (const std::exception& E) {
      EXPECT_NE(std::string(E.what()).find("too many tiles"), std::string::npos) << E.what();
    }
    TJpeg2000Bitmap Some;
    try {
      Some.LoadFromBytes(Tiled(256, 16), 100, 100);
    } catch (const std::exception& E) {
      EXPECT_EQ(std::string(E.what()).find("too many tiles"), std::string::npos) << E.what();
    }
  }
}
