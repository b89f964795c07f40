// Text decides verdicts: whole checker runs over pages whose only marks are
// letters.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

using namespace huecheck;
using huecheck::test::MakePdf;
using huecheck::test::ReadFile;
using huecheck::test::TTestPage;

namespace {

// Each page's verdict at a tolerance, as the mode E report lists them.
std::vector<std::string> Verdicts(const std::string& Pdf, int Tolerance) {
  test::TTempDir Dir("huecheck-text");
  test::WriteFile(Dir.File("t.pdf"), Pdf);
  // The arguments are the input, the report mode, the tolerance and the report's path.
  const test::TCheckerResult R =
      test::RunChecker({Dir.File("t.pdf"), "E", std::to_string(Tolerance), Dir.File("r.csv")});
  // A failed run is recorded without stopping, as gtest's ASSERT macros cannot be used in a
  // function that returns a value. The list compared afterwards is then whatever the report holds.
  EXPECT_EQ(R.Code, 0) << R.Messages;
  std::vector<std::string> Out;
  std::istringstream Report(ReadFile(Dir.File("r.csv")));
  for (std::string Line; std::getline(Report, Line);) {
    // Lines with neither word, such as a heading, add nothing, so the entries follow the order of
    // the verdict lines. A missing verdict shows up as a shorter list.
    if (Line.find("color") != std::string::npos) Out.push_back("color");
    else if (Line.find("bw/gray") != std::string::npos) Out.push_back("bw/gray");
  }
  return Out;
}

}  // namespace

TEST(TextVerdicts, ColouredTextMakesAPageColour) {
  const std::string Font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>";
  // At 180 pt the letter fills much of the 150 pt page. The colour operators go inside the text
  // object, so they can also set the rendering mode.
  auto Page = [&](const std::string& Colour) {
    return TTestPage{"BT /F1 180 Tf " + Colour + " 5 20 Td (H) Tj ET", Font, 150, 150, ""};
  };
  // Blue fill, CMYK black, mid gray, and red outlines: mode 1 strokes the letter without filling
  // it, so the last page is colour only through the stroke colour.
  const std::string Pdf = MakePdf({Page("0 0 1 rg"), Page("0 0 0 1 k"), Page("0.5 g"), Page("1 0 0 RG 1 Tr")});
  // DeviceCMYK black prints as (35, 31, 32): colour at tolerance 0 to 3.
  EXPECT_EQ(Verdicts(Pdf, 0), (std::vector<std::string>{"color", "color", "bw/gray", "color"}));
  // That black's channels differ by at most 35 - 31 = 4, so at tolerance 4 the page turns gray
  // while the saturated blue and red pages stay colour.
  EXPECT_EQ(Verdicts(Pdf, 4), (std::vector<std::string>{"color", "bw/gray", "bw/gray", "color"}));
}

// The font program is embedded from an installed file, so the letter must be drawn from the PDF's
// own data. Code 72 is H, the single character given a width.
TEST(TextVerdicts, EmbeddedTrueTypeTextIsSeen) {
  const std::string Path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  const std::string Program = ReadFile(Path);
  if (Program.empty()) GTEST_SKIP() << Path << " is not installed";
  const std::map<int, std::string> Extra = {
      {5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans-Bold /FirstChar 72 /LastChar 72 "
          "/Widths [837] /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>"},
      {6, "<< /Type /FontDescriptor /FontName /DejaVuSans-Bold /Flags 32 /FontBBox [0 0 1000 1000] "
          "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"},
      {7, "<< /Length " + std::to_string(Program.size()) + " >>\nstream\n" + Program + "\nendstream"},
  };
  const std::string Pdf =
      MakePdf({{"BT /F1 180 Tf 0 0.6 0 rg 5 20 Td (H) Tj ET", "<< /Font << /F1 5 0 R >> >>", 150, 150, ""}}, Extra);
  // The fill 0 0.6 0 is (0, 153, 0), far beyond a tolerance of 10, so a gray verdict would mean
  // the letter was not drawn.
  EXPECT_EQ(Verdicts(Pdf, 10), (std::vector<std::string>{"color"}));
}

TEST(TextVerdicts, NonEmbeddedCJKTextIsSeen) {
  // あい in a Japanese font the file does not embed: drawn by an installed
  // face that covers Japanese.
  const std::map<int, std::string> Extra = {
      {5, "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-UniJIS-UCS2-H /Encoding /UniJIS-UCS2-H "
          "/DescendantFonts [6 0 R] >>"},
      {6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo << /Registry (Adobe) "
          "/Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R /DW 1000 >>"},
      {7, "<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 6 /FontBBox [0 -200 1000 900] "
          "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>"},
  };
  // The hex string holds two 16-bit codes, U+3042 and U+3044. At the default width of 1000 each
  // takes 120 pt, so the text ends at 5 + 240 = 245 pt, within the 260 pt page.
  auto Page = [](const std::string& Colour) {
    return TTestPage{"BT /F1 120 Tf " + Colour + " 5 20 Td <30423044> Tj ET", "<< /Font << /F1 5 0 R >> >>", 260,
                     150, ""};
  };
  const std::string Pdf = MakePdf({Page("0 0 1 rg"), Page("0 g")}, Extra);
  // The same text in black must stay gray, which shows that the first page's colour comes from its
  // fill and not from how the glyphs are drawn.
  EXPECT_EQ(Verdicts(Pdf, 10), (std::vector<std::string>{"color", "bw/gray"}));
}
