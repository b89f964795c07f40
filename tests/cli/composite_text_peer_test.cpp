// Composite fonts drawn as MuPDF draws them: glyph placement in horizontal
// and vertical writing, compared on the ink of each line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cli/RasterFile.h"
#include "pdf/engine/PDFEngine.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;

namespace {

const char* const DejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool HaveMutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }

struct TInk {
  int MinX = 1 << 30, MinY = 1 << 30, MaxX = -1, MaxY = -1, Count = 0;
};

// The dark pixels inside the box [X0, X1) x [Y0, Y1).
TInk InkIn(const TBitmap24& B, int X0, int Y0, int X1, int Y1) {
  TInk I;
  for (int y = std::max(Y0, 0); y < std::min(Y1, B.Height()); ++y)
    for (int x = std::max(X0, 0); x < std::min(X1, B.Width()); ++x)
      if (B.GetPixel(x, y).R < 128) {
        I.MinX = std::min(I.MinX, x);
        I.MaxX = std::max(I.MaxX, x);
        I.MinY = std::min(I.MinY, y);
        I.MaxY = std::max(I.MaxY, y);
        ++I.Count;
      }
  return I;
}

}  // namespace

TEST(CompositeTextPeer, IdentityHAndIdentityVPlaceGlyphsAsMuPDFDoes) {
  if (!HaveMutool()) GTEST_SKIP() << "mutool is not installed";
  if (!fs::exists(DejaVuPath)) GTEST_SKIP() << "DejaVu Sans is not installed";
  // DejaVu Sans as a CIDFontType2 with CID = glyph index; "A" is glyph 36,
  // "B" 37, "g" 74. Vertical metrics: DW2 for all but "B", which W2 gives.
  const std::string Program = test::ReadFile(DejaVuPath);
  auto Font = [](const std::string& Encoding) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /" + Encoding +
           " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R "
           "/DW 1000 /W [36 [684 686] 74 [635]] /W2 [37 37 -800 343 700] /CIDToGIDMap /Identity >> ] >>";
  };
  const std::map<int, std::string> Objects = {
      {4, test::FlateStream(Program, " /Length1 " + std::to_string(Program.size()))},
      {5, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
          "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 4 0 R >>"},
      {6, Font("Identity-H")},
      {7, Font("Identity-V")},
  };
  // Left: a horizontal line with a TJ gap; right: a vertical column with
  // character spacing and a TJ gap.
  const std::string Content =
      "BT /H 40 Tf 20 330 Td [<00240025> -500 <004A>] TJ ET "
      "BT /V 40 Tf 300 360 Td 2 Tc [<0024> <0025> 300 <004A0024>] TJ ET";
  const std::string Resources = "<< /Font << /H 6 0 R /V 7 0 R >> >>";
  test::TTempDir Dir;
  const std::string Pdf = Dir.File("cid.pdf");
  test::WriteFile(Pdf, test::MakePdf({test::TTestPage(Content, Resources, 400, 400)}, Objects, true));

  TPDFEngine Engine;
  ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
  const TBitmap24 Ours = test::RenderPage(Engine, 1, 72);
  const std::string Png = Dir.File("peer.png");
  ASSERT_EQ(std::system(("mutool draw -q -r 72 -o '" + Png + "' '" + Pdf + "' 1 2>/dev/null").c_str()), 0);
  TBitmap24 Peer;
  ASSERT_TRUE(test::ReadRaster(Png, Peer));
  ASSERT_EQ(Ours.Width(), Peer.Width());
  ASSERT_EQ(Ours.Height(), Peer.Height());

  struct TArea {
    const char* Name;
    int X0, Y0, X1, Y1;
  } Areas[] = {{"horizontal", 0, 0, 200, 400}, {"vertical", 200, 0, 400, 400}};
  for (const TArea& A : Areas) {
    SCOPED_TRACE(A.Name);
    const TInk O = InkIn(Ours, A.X0, A.Y0, A.X1, A.Y1), P = InkIn(Peer, A.X0, A.Y0, A.X1, A.Y1);
    ASSERT_GT(P.Count, 200);
    EXPECT_NEAR(O.MinX, P.MinX, 2);
    EXPECT_NEAR(O.MaxX, P.MaxX, 2);
    EXPECT_NEAR(O.MinY, P.MinY, 2);
    EXPECT_NEAR(O.MaxY, P.MaxY, 2);
    EXPECT_NEAR(O.Count, P.Count, P.Count / 10);
  }
  // Glyph by glyph down the column: the ink of each 40-point band.
  for (int Band = 0; Band < 400; Band += 20) {
    const TInk O = InkIn(Ours, 200, Band, 400, Band + 20), P = InkIn(Peer, 200, Band, 400, Band + 20);
    EXPECT_NEAR(O.Count, P.Count, std::max(20, P.Count / 8)) << "band from y " << Band;
  }
}
