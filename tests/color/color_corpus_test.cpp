// Colour spaces and functions on real files, checked against a peer renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdf/color/ColorSpace.h"
#include "pdf/document/PDFDocument.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/TestFiles.h"

namespace huecheck {
namespace {

const std::string Corpus = "../shared/corpus/";

// The first page's resources of a loaded document.
TPDFDictionary* FirstPageResources(TPDFDocument& Doc) {
  TPDFDictionary* Pages = Doc.GetPagesDict();
  auto* Kids = Pages ? Pages->GetArray("Kids") : nullptr;
  auto* Page = Kids ? PDFCast<TPDFDictionary>(Kids->GetItemFollow(0)) : nullptr;
  return Page ? Page->GetDict("Resources") : nullptr;
}

// Renders page 1 with pdftoppm at 72 dpi; false when the tool is missing.
bool RenderPeer(const std::string& File, TBitmap24& Out) {
  const test::TTempDir Dir("huecheck-color");
  const std::string Cmd = "pdftoppm -r 72 -f 1 -l 1 -singlefile '" + File + "' '" + Dir.File("p") + "' 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 && test::ReadRaster(Dir.File("p.ppm"), Out) && !Out.Empty();
}

// A 256 x 256 DeviceN image whose calculator tint transform draws rings
// with sin; the page shows it 1:1 at (10, 10).
TEST(ColorCorpus, DeviceNCalculatorImageMatchesPeerRenderer) {
  const std::string File = Corpus + "pdfjs-tests/colorspace_sin.pdf";
  if (!std::filesystem::exists(File)) GTEST_SKIP() << "corpus not available";
  TPDFDocument Doc;
  ASSERT_EQ(Doc.LoadFromFile(File, ""), lrLoaded);
  TPDFDictionary* Res = FirstPageResources(Doc);
  ASSERT_NE(Res, nullptr);
  auto* XObjects = Res->GetDict("XObject");
  auto* Image = XObjects ? XObjects->GetStream("X4") : nullptr;
  ASSERT_NE(Image, nullptr);

  TPDFSimpleColorManager CM;
  auto Space = TPDFColorSpace::Load(Image->GetDict()->Get("ColorSpace"), CM);
  ASSERT_NE(Space, nullptr);
  ASSERT_EQ(Space->Family(), cfDeviceN);
  ASSERT_EQ(Space->ComponentCount(), 3);
  const std::string Samples = Image->GetDecodedStream();
  ASSERT_EQ(Samples.size(), 256u * 256 * 3);

  TBitmap24 Peer;
  if (!RenderPeer(File, Peer)) GTEST_SKIP() << "pdftoppm not available";
  ASSERT_EQ(Peer.Width(), 276);
  uint8_t Row[256 * 3];
  // Peers approximate the transform where it is steep, so agreement is
  // asked of the bulk of the pixels; exact values are worked out by hand.
  int Close = 0, Gray = 0, Dark = 0;
  long Diff = 0;
  for (int Y = 1; Y < 255; ++Y) {
    Space->GetColorRow(reinterpret_cast<const uint8_t*>(Samples.data()) + size_t(Y) * 256 * 3, 256, Row);
    for (int X = 1; X < 255; ++X) {
      const TRGB Q = Peer.GetPixel(X + 10, Y + 10);
      const int P[3] = {Q.R, Q.G, Q.B};
      int D = 0;
      for (int C = 0; C < 3; ++C) D = std::max(D, std::abs(int(Row[3 * X + C]) - P[C]));
      Close += D <= 10;
      Diff += D;
      Gray += Row[3 * X] == Row[3 * X + 1] && Row[3 * X + 1] == Row[3 * X + 2];
      Dark += Row[3 * X] < 128;
    }
  }
  EXPECT_GT(Close, 254 * 254 * 9 / 10);
  EXPECT_LT(double(Diff) / (254 * 254), 3.0);
  // (45, 160, 0): sin(360 * 45/255) = 0.8952, |160/255 - 2.8952/4| = 0.0963,
  // 1 - sqrt(10 * (0.1 - 0.0963)) = 0.8079 -> 206.
  Space->GetColorRow(reinterpret_cast<const uint8_t*>(Samples.data()) + 160 * 256 * 3, 256, Row);
  EXPECT_EQ(Row[3 * 45], 206);
  EXPECT_EQ(Row[3 * 45 + 2], 206);
  EXPECT_EQ(Gray, 254 * 254);  // the transform repeats one value three times
  EXPECT_GT(Dark, 1000);       // the rings are there
}

// A 9-colorant DeviceN over DeviceCMYK whose calculator pops eight inputs
// and pushes three zeros: the four outputs are the first tint and the zeros.
TEST(ColorCorpus, DeviceNWithShortCalculatorOutput) {
  const std::string File = Corpus + "pdfjs-tests/postscript_type4_many_outputs.pdf";
  if (!std::filesystem::exists(File)) GTEST_SKIP() << "corpus not available";
  TPDFDocument Doc;
  ASSERT_EQ(Doc.LoadFromFile(File, ""), lrLoaded);
  TPDFDictionary* Res = FirstPageResources(Doc);
  ASSERT_NE(Res, nullptr);
  auto* Shadings = Res->GetDict("Shading");
  TPDFDictionary* Sh = nullptr;
  if (Shadings && Shadings->GetCount() > 0) {
    TPDFObject* V = Shadings->Get(Shadings->GetEntry(0).Key->Value());
    Sh = PDFCast<TPDFStream>(V) ? PDFCast<TPDFStream>(V)->GetDict() : PDFCast<TPDFDictionary>(V);
  }
  if (!Sh) GTEST_SKIP() << "no shading resource";
  TPDFSimpleColorManager CM;
  TPDFColorSpaceCache Cache(CM);
  const std::string Name = Cache.ResolveObject(Sh->Get("ColorSpace"));
  ASSERT_EQ(Cache.OperandCount(Name), 9);
  const double Tints[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  TPDFColorResult R = Cache.SetColor(Name, Tints, 9);
  EXPECT_EQ(R.Action, caSolid);
  EXPECT_EQ(R.Color, MakeColorValue(0, 173, 239));  // CMYK (1 0 0 0)
  EXPECT_TRUE(R.HasCMYK);
  EXPECT_EQ(R.CMYK.Cyan, 1);
  EXPECT_EQ(R.CMYK.Black, 0);
}

}  // namespace
}  // namespace huecheck
