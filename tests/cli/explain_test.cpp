// huecheck-explain names the operation that painted the first colour sample
// of a page, with its colour as the file states it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>

#include "cli/Explain.h"
#include "cli/RasterFile.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;
using huecheck::test::MakePdf;
using huecheck::test::TTestPage;
using huecheck::test::WriteFile;

namespace {

struct TExplainCase {
  const char* Name;
  TTestPage Page;
  std::map<int, std::string> Objects;
  // What the explanation must say (each a part of the field).
  const char* Operation;
  const char* ColourSpace;
  const char* ColourValues;
  // Where on the page colour was painted (left, bottom, right, top, in
  // points): the first sample must lie there.
  std::array<double, 4> Box;
  const char* Context = "";
};

std::vector<TExplainCase> Cases() {
  // A 2 x 2 RGB image: red, green, blue, yellow.
  const std::string Image = test::Stream(
      std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 12),
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8");
  return {
      {"BlueFill", {"0 0 1 rg 100 100 200 200 re f"}, {}, "fill (f)", "/DeviceRGB", "0 0 1", {100, 100, 300, 300}},
      {"StrokeInANamedSpace",
       {"0.5 g 100 100 200 200 re f /CS0 CS 0.2 0.4 0.6 SC 20 w 150 150 m 250 250 l S",
        "<< /ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>"},
       {},
       "stroke (S)",
       "/CS0 = [/CalRGB << /WhitePoint [0.9505 1 1.089] >>]",
       "0.2 0.4 0.6",
       {142, 142, 258, 258}},  // the 20-point wide stroke from (150, 150) to (250, 250)
      {"RedGlyph",
       {"BT /F1 96 Tf 1 0 0 rg 100 300 Td (HI) Tj ET", "<< /Font << /F1 5 0 R >> >>"},
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"}},
       "text in font /F1 (Type1 Helvetica-Bold), shown by Tj",
       "/DeviceRGB",
       "1 0 0",
       {100, 300, 200, 372}},  // "HI" is 96 points wide, its capitals 69 high
      {"ColourImage",
       {"q 200 0 0 200 100 100 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>"},
       {{5, Image}},
       "image XObject /Im1 (object 5), 2 x 2",
       "/DeviceRGB",
       "the image's samples, 8 bits each",
       {100, 100, 300, 300}},
      {"InlineImage",
       {"q 200 0 0 200 100 100 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF0000 00FF00 0000FF FFFF00> EI Q"},
       {},
       "inline image (BI ... EI), 2 x 2",
       "/RGB",
       "the image's samples, 8 bits each",
       {100, 100, 300, 300}},
      {"AxialShading",
       {"q 100 100 200 200 re W n /Sh0 sh Q", "<< /Shading << /Sh0 5 0 R >> >>"},
       {{5,
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 300 0] /Extend [true true] "
         "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"}},
       "shading /Sh0 (sh), object 5, ShadingType 2",
       "/DeviceRGB",
       "/C0 [1 0 0] /C1 [0 0 1]",
       {100, 100, 300, 300}},
      {"AnnotationBorder",
       {"", "<< >>", 612, 792, "/Annots [5 0 R]"},
       {{5, "<< /Type /Annot /Subtype /Link /Rect [100 100 300 200] /Border [0 0 4] /C [1 0.5 0] >>"}},
       "annotation of subtype Link",
       "/DeviceRGB",
       "[1 0.5 0]",
       {100, 100, 300, 200}},
      {"FillInAnAppearanceStream",
       {"", "<< >>", 612, 792, "/Annots [5 0 R]"},
       {{5, "<< /Type /Annot /Subtype /Square /Rect [100 100 300 200] /AP << /N 6 0 R >> >>"},
        {6, test::Stream("0 0.5 0 rg 0 0 10 10 re f", "/Subtype /Form /BBox [0 0 10 10]")}},
       "fill (f)",
       "/DeviceRGB",
       "0 0.5 0",
       {100, 100, 300, 200},
       "annotation of subtype Square"},
      {"FillInAForm",
       {"/Fm0 Do", "<< /XObject << /Fm0 5 0 R >> >>"},
       {{5, test::Stream("0.8 0 0 0 k 100 100 200 200 re f", "/Subtype /Form /BBox [0 0 612 792]")}},
       "fill (f)",
       "/DeviceCMYK",
       "0.8 0 0 0",
       {100, 100, 300, 300},
       "form XObject /Fm0 (object 5)"},
      {// A blue mark whose left half a later white fill covers: the first
       // colour sample lies in the right half, which only the blue fill painted.
       "MarkHalfCoveredByALaterWhiteFill",
       {"0 0 1 rg 100 100 200 200 re f 1 g 50 50 150 300 re f"},
       {},
       "fill (f)",
       "/DeviceRGB",
       "0 0 1",
       {200, 100, 300, 300}},
  };
}

}  // namespace

TEST(Explain, NamesThePainterOfTheFirstColourSample) {
  test::TTempDir D;
  for (const TExplainCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    const std::string Pdf = D.File(std::string(C.Name) + ".pdf");
    WriteFile(Pdf, MakePdf({C.Page}, C.Objects));
    const TExplanation E = ExplainPage(Pdf, 1, 0, 128);
    ASSERT_TRUE(E.Colour);
    ASSERT_TRUE(E.Painter.has_value()) << ExplanationText(E);
    EXPECT_NE(E.Painter->Operation.find(C.Operation), std::string::npos) << ExplanationText(E);
    EXPECT_NE(E.Painter->ColourSpace.find(C.ColourSpace), std::string::npos) << ExplanationText(E);
    EXPECT_NE(E.Painter->ColourValues.find(C.ColourValues), std::string::npos) << ExplanationText(E);
    EXPECT_NE(E.Painter->Context.find(C.Context), std::string::npos) << ExplanationText(E);
    // The checker's verdict and the first sample the checker's scan finds.
    test::RunChecker({Pdf, "E", "0", D.File("r.csv")});
    EXPECT_NE(test::ReadFile(D.File("r.csv")).find(";color;"), std::string::npos);
    // The first sample lies where the case painted colour: its raster pixel
    // (36 dpi, two points a pixel, rows from the top of the 792-point page)
    // and its place in points, within a pixel of the painted area.
    const auto [Left, Bottom, Right, Top] = C.Box;
    ASSERT_FALSE(E.Samples.empty());
    const double SampleX = 2 * (E.Samples.front().PageX + 0.5), SampleY = 792 - 2 * (E.Samples.front().PageY + 0.5);
    EXPECT_GE(SampleX, Left - 2);
    EXPECT_LE(SampleX, Right + 2);
    EXPECT_GE(SampleY, Bottom - 2);
    EXPECT_LE(SampleY, Top + 2);
    EXPECT_NEAR(E.PointX, SampleX, 0.01);
    EXPECT_NEAR(E.PointY, SampleY, 0.01);
  }
}

TEST(Explain, PlaceOfTheFirstSampleInPoints) {
  test::TTempDir D;
  // A page with an offset media box: the blue square's left edge is x 300,
  // its top y 500 in the file's coordinates.
  const std::string Pdf = D.File("offset.pdf");
  WriteFile(Pdf, test::Replace(MakePdf({{"0 0 1 rg 300 300 100 200 re f"}}), "/MediaBox [0 0 ",
                               "/MediaBox [100 100 "));
  const TExplanation E = ExplainPage(Pdf, 1, 0, 512);
  ASSERT_TRUE(E.Colour);
  // The first sample is in the leftmost column of blue: within one raster
  // pixel (2 points) of the edge.
  EXPECT_GE(E.PointX, 300.0);
  EXPECT_LE(E.PointX, 302.0);
  EXPECT_GE(E.PointY, 300.0);
  EXPECT_LE(E.PointY, 500.0);
}

TEST(Explain, FirstSampleIsTheTopLeftPixelOfTheLeftmostMark) {
  // A 612-point square page is a 306-pixel square raster at 36 dpi; a
  // thumbnail of 306 takes every pixel, so the first sample is the top pixel
  // of the leftmost column that holds colour. A mark from x0 to x1, y0 to y1
  // (points) covers the pixel columns x0/2 .. x1/2 - 1 and rows
  // (612 - y1)/2 .. (612 - y0)/2 - 1.
  struct {
    const char* Content;
    int X, Y;  // the first sample's pixel
  } Cases[] = {
      {"0 0 1 rg 100 100 200 200 re f", 50, 156},
      {"1 0 0 rg 500 550 50 40 re f", 250, 11},
      // Column before row: the low mark further left comes first.
      {"0 0.6 0 rg 400 500 60 60 re f 1 0 0 rg 300 20 10 10 re f", 150, 291},
  };
  test::TTempDir D;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Content);
    const std::string Pdf = D.File("square.pdf");
    WriteFile(Pdf, MakePdf({{C.Content, "<< >>", 612, 612}}));
    const TExplanation E = ExplainPage(Pdf, 1, 0, 306);
    ASSERT_TRUE(E.Colour);
    ASSERT_EQ(E.Raster.Width(), 306);
    ASSERT_EQ(E.Raster.Height(), 306);
    ASSERT_FALSE(E.Samples.empty());
    EXPECT_EQ(E.Samples.front().PageX, C.X);
    EXPECT_EQ(E.Samples.front().PageY, C.Y);
    // Its place in points is the pixel's centre.
    EXPECT_NEAR(E.PointX, 2 * C.X + 1, 0.01);
    EXPECT_NEAR(E.PointY, 612 - 2 * C.Y - 1, 0.01);
  }
}

TEST(Explain, GrayPageHasAPictureWithoutMarks) {
  test::TTempDir D;
  const std::string Pdf = D.File("gray.pdf");
  WriteFile(Pdf, MakePdf({{"0.5 g 100 100 200 200 re f"}}));
  const TExplanation E = ExplainPage(Pdf, 1, 0, 128);
  EXPECT_FALSE(E.Colour);
  EXPECT_FALSE(E.Painter.has_value());
  EXPECT_NE(ExplanationText(E).find("bw/gray"), std::string::npos);
  const TBitmap24 Pic = ExplanationPicture(E);
  ASSERT_EQ(Pic.Width(), 4 * E.Raster.Width());
  ASSERT_EQ(Pic.Height(), 4 * E.Raster.Height());
  for (int y = 0; y < Pic.Height(); ++y)
    for (int x = 0; x < Pic.Width(); ++x) ASSERT_EQ(Pic.GetPixel(x, y), E.Raster.GetPixel(x / 4, y / 4));
  // The tolerance decides as in the checker: a faint tint is gray at 10.
  WriteFile(Pdf, MakePdf({{"0.8 0.78 0.76 rg 100 100 200 200 re f"}}));
  EXPECT_TRUE(ExplainPage(Pdf, 1, 0, 128).Colour);
  EXPECT_FALSE(ExplainPage(Pdf, 1, 10, 128).Colour);
}

// The spread line names the tolerance at which the page turns gray: there it
// is gray, one below it is colour.
TEST(Explain, LargestSpreadIsTheToleranceWhereThePageTurnsGray) {
  test::TTempDir D;
  const std::string Pdf = D.File("tint.pdf");
  struct TCase {
    const char* Content;
    int Spread;  // -1 when only the raster says
  };
  const TCase Cases[] = {
      {"0.8 0.78 0.76 rg 100 100 200 200 re f", -1},
      // DeviceCMYK black is RGB (35, 31, 32): colour up to tolerance 3, as
      // the manual pages tell print shops.
      {"0 0 0 1 k 100 100 200 200 re f", 4},
      {"0.5 g 100 100 200 200 re f", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Content);
    WriteFile(Pdf, MakePdf({{C.Content}}));
    const TExplanation E = ExplainPage(Pdf, 1, 0, 128);
    const int S = E.MaxSpread;
    if (C.Spread >= 0) {
      EXPECT_EQ(S, C.Spread);
    }
    EXPECT_EQ(E.Colour, S > 0);
    EXPECT_NE(ExplanationText(E).find("largest spread " + std::to_string(S) + ": bw/gray at tolerance >= " +
                                      std::to_string(S) + "\n"),
              std::string::npos)
        << ExplanationText(E);
    EXPECT_FALSE(ExplainPage(Pdf, 1, S, 128).Colour);
    if (S > 0) {
      const TExplanation Below = ExplainPage(Pdf, 1, S - 1, 128);
      EXPECT_TRUE(Below.Colour);
      EXPECT_EQ(Below.MaxSpread, S);  // the same at every tolerance
    }
  }
  // A pure colour stays colour at every tolerance the checker takes.
  WriteFile(Pdf, MakePdf({{"1 0 0 rg 100 100 200 200 re f"}}));
  const TExplanation Red = ExplainPage(Pdf, 1, 99, 128);
  EXPECT_TRUE(Red.Colour);
  EXPECT_NE(ExplanationText(Red).find("largest spread 255: color at every tolerance (0..99)\n"), std::string::npos);
}

TEST(Explain, PictureMarksEverySampleAndRingsTheFirst) {
  test::TTempDir D;
  const std::string Pdf = D.File("mark.pdf");
  WriteFile(Pdf, MakePdf({{"1 0 0 rg 200 200 40 40 re f"}}));
  const TExplanation E = ExplainPage(Pdf, 1, 0, 64);
  ASSERT_TRUE(E.Colour);
  const TBitmap24 Pic = ExplanationPicture(E);
  // Each sample's cross centre is white on the red (dark enough for white).
  int Marked = 0;
  for (const TColourHit& H : E.Samples) {
    const TRGB C = Pic.GetPixel(H.PageX * 4 + 2, H.PageY * 4 + 2);
    Marked += C.R == C.G && C.G == C.B;
  }
  EXPECT_EQ(Marked, int(E.Samples.size()));
  // The ring passes through a point left of the first sample.
  const TColourHit& F = E.Samples.front();
  EXPECT_EQ(Pic.GetPixel(F.PageX * 4 + 2 - 16, F.PageY * 4 + 2), (TRGB{0, 0, 0}));
}

TEST(Explain, ProgramPrintsTheAnswerAndWritesThePicture) {
  const std::string Bin = test::BuiltProgram("huecheck-explain");
  if (!fs::exists(Bin)) GTEST_SKIP() << "huecheck-explain not built";
  test::TTempDir D;
  const std::string Pdf = D.File("blue.pdf"), Png = D.File("why.png");
  WriteFile(Pdf, MakePdf({{"0.2 g 10 10 50 50 re f"}, {"0 0 1 rg 100 100 200 200 re f"}}));
  const test::TProgramRun Run = test::RunProgram(Bin + " " + Pdf + " 2 5 64 " + Png);
  EXPECT_EQ(Run.Status, 0);
  EXPECT_NE(Run.Output.find("page 2 of 2: color"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("RGB 0 0 255, spread 255"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("painted by: fill (f)"), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("colour values: 0 0 1"), std::string::npos) << Run.Output;
  TBitmap24 Pic;
  ASSERT_TRUE(test::ReadRaster(Png, Pic));
  EXPECT_EQ(Pic.Width(), 4 * 306);
  EXPECT_EQ(test::RunProgram(Bin + " " + Pdf + " 3 " + Png + " 2>/dev/null").Status, 1);
  EXPECT_EQ(test::RunProgram(Bin + " " + Pdf + " 2>/dev/null").Status, 2);
  EXPECT_EQ(test::RunProgram(Bin + " " + Pdf + " 1 100 " + Png + " 2>/dev/null").Status, 2);
}

// Every colour sample is traced to what painted it; the groups, largest
// first, add up to the colour samples.
TEST(Explain, GroupsWhatPaintedAllColourSamples) {
  test::TTempDir D;
  const std::string Pdf = D.File("groups.pdf");
  WriteFile(Pdf, MakePdf({{"BT /F1 48 Tf 0 0 1 rg 100 600 Td (Blue words) Tj ET "
                           "0 0.6 0 rg 100 100 300 200 re f 1 0 0 rg 450 100 40 40 re f",
                           "<< /Font << /F1 5 0 R >> >>", 612, 792, "/Annots [6 0 R]"}},
                         {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                          {6, "<< /Type /Annot /Subtype /Link /Rect [100 380 300 480] /Border [0 0 16] /C [1 0.5 0] >>"}}));
  for (const int N : {64, 128, 600}) {
    SCOPED_TRACE(N);
    const TExplanation E = ExplainPage(Pdf, 1, 0, N);
    ASSERT_TRUE(E.Colour);
    const std::string Text = ExplanationText(E);
    int64_t Sum = 0;
    for (size_t i = 0; i < E.Painters.size(); ++i) {
      Sum += E.Painters[i].Samples;
      if (i > 0) {
        EXPECT_GE(E.Painters[i - 1].Samples, E.Painters[i].Samples);
      }
      EXPECT_NE(Text.find("  " + std::to_string(E.Painters[i].Samples) +
                          (E.Painters[i].Samples == 1 ? " sample: " : " samples: ") + PainterGroupText(E.Painters[i]) +
                          "\n"),
                std::string::npos)
          << Text;
    }
    EXPECT_EQ(Sum, int64_t(E.Samples.size()));
    // Four painters, the green fill the largest, each named with its colour.
    ASSERT_EQ(E.Painters.size(), 4u) << Text;
    ASSERT_TRUE(E.Painters[0].Painter.has_value());
    EXPECT_EQ(PainterGroupText(E.Painters[0]), "fill (f) (/DeviceRGB 0 0.6 0)");
    std::string All;
    for (const TPainterGroup& G : E.Painters) All += PainterGroupText(G) + "\n";
    EXPECT_NE(All.find("text in font /F1 (Type1 Helvetica), shown by Tj (/DeviceRGB 0 0 1)\n"), std::string::npos) << All;
    EXPECT_NE(All.find("fill (f) (/DeviceRGB 1 0 0)\n"), std::string::npos) << All;
    EXPECT_NE(All.find("annotation of subtype Link"), std::string::npos) << All;
    EXPECT_EQ(All.find("not traced"), std::string::npos) << All;
    // The share line.
    char Share[64];
    std::snprintf(Share, sizeof Share, " (%.1f %%)\n", 100.0 * double(E.Samples.size()) / (double(N) * N));
    EXPECT_NE(Text.find("colour samples: " + std::to_string(E.Samples.size()) + " of " + std::to_string(N * N) + Share),
              std::string::npos)
        << Text;
  }
}

// The label never covers what is on the page: every inked pixel of the page
// shows in the picture as in the enlarged raster, except where the ring and
// the sample crosses are drawn. A page with empty space gets its label there;
// a page without any gets a margin (above the page for a mark in its upper
// half) for it.
TEST(Explain, LabelLeavesThePageMarksVisible) {
  struct TCase {
    const char* Name;
    std::string Content;
    bool Margin;
  };
  const std::string Lines =
      "BT /F1 12 Tf 72 712 Td (Plain black words fill this whole line of the page text here) Tj "
      "0 -14 Td (Read the manual at ) Tj 0 0 1 rg (www.example.org/manual) Tj 0 g ( for more of it.) Tj "
      "0 -14 Td (More plain black words fill the line below the blue link as well) Tj ET";
  const TCase Cases[] = {
      {"BlueLinkInATextLine", Lines, false},
      {"NoEmptySpace", "0.9 g 0 0 612 792 re f 0 g " + Lines, true},
  };
  test::TTempDir D;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Pdf = D.File("link.pdf");
    WriteFile(Pdf, MakePdf({{C.Content, "<< /Font << /F1 5 0 R >> >>"}},
                           {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    const TExplanation E = ExplainPage(Pdf, 1, 0, 306);
    ASSERT_TRUE(E.Colour);
    const TBitmap24 Pic = ExplanationPicture(E);
    const int S = 4, Radius = 3 * S + 4;
    ASSERT_EQ(Pic.Width(), S * E.Raster.Width());
    const int Top = Pic.Height() - S * E.Raster.Height();
    EXPECT_EQ(Top > 0, C.Margin);
    const TColourHit& F = E.Samples.front();
    const int CX = F.PageX * S + S / 2, CY = F.PageY * S + S / 2;
    std::set<std::pair<int, int>> Crosses;
    for (const TColourHit& H : E.Samples) {
      const int X = H.PageX * S + S / 2, Y = H.PageY * S + S / 2;
      for (const auto& [DX, DY] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) Crosses.insert({X + DX, Y + DY});
    }
    int64_t Inked = 0, Changed = 0, Elsewhere = 0;
    for (int y = 0; y < S * E.Raster.Height(); ++y)
      for (int x = 0; x < Pic.Width(); ++x) {
        const TRGB Want = E.Raster.GetPixel(x / S, y / S);
        const bool Differs = Pic.GetPixel(x, y + Top) != Want;
        if (std::abs(x - CX) <= Radius + 3 && std::abs(y - CY) <= Radius + 3) continue;
        if (Crosses.count({x, y})) continue;
        if (Want == TRGB{255, 255, 255}) {
          Elsewhere += Differs;
          continue;
        }
        ++Inked;
        Changed += Differs;
      }
    EXPECT_GT(Inked, 1000);
    EXPECT_EQ(Changed, 0);
    // The label is there: on the empty page, or in the margin.
    if (C.Margin) {
      int64_t InMargin = 0;
      for (int y = 0; y < Top; ++y)
        for (int x = 0; x < Pic.Width(); ++x) InMargin += Pic.GetPixel(x, y) == TRGB{0, 0, 0};
      EXPECT_GT(InMargin, 100);
    } else {
      EXPECT_GT(Elsewhere, 100);
    }
  }
}

// PAGE all writes one picture a page through the %d pattern; --json prints
// the same facts as one JSON object a page, which a JSON parser reads back
// (the file name holds a quote and a backslash).
TEST(Explain, AllPagesAndJson) {
  const std::string Bin = test::BuiltProgram("huecheck-explain");
  if (!fs::exists(Bin)) GTEST_SKIP() << "huecheck-explain not built";
  test::TTempDir D;
  const std::string Pdf = D.File("odd \"name\\.pdf");
  WriteFile(Pdf, MakePdf({{"0.5 g 100 100 200 200 re f"},
                          {"0 0 1 rg 100 100 200 200 re f 1 0 0 rg 400 100 50 50 re f"},
                          {"0 0 0 1 k 100 100 200 200 re f"}}));
  const std::string Quoted = "'" + Pdf + "'";
  // Text: the pages one after another, each as PAGE alone would print it.
  const test::TProgramRun Text = test::RunProgram(Bin + " " + Quoted + " all 0 64 " + D.File("t-%d.png"));
  ASSERT_EQ(Text.Status, 0);
  std::string Expected;
  for (int P = 1; P <= 3; ++P) {
    EXPECT_TRUE(fs::exists(D.File("t-" + std::to_string(P) + ".png"))) << P;
    Expected += (P > 1 ? "\n" : "") + ExplanationText(ExplainPage(Pdf, P, 0, 64));
  }
  EXPECT_EQ(Text.Output, Expected);

  const std::string Json = D.File("out.json");
  ASSERT_EQ(test::RunProgram(Bin + " --json " + Quoted + " all 0 64 " + D.File("j-%d.png") + " > " + Json).Status, 0);
  EXPECT_TRUE(fs::exists(D.File("j-3.png")));
  if (test::RunProgram("python3 -c 'print(1)'").Status != 0) GTEST_SKIP() << "python3 not found";
  // Checks each line against the page it stands for, and prints the pages'
  // facts in a form compared below.
  const std::string Check = D.File("check.py");
  WriteFile(Check, R"(import json, sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
assert lines[-1] == '', 'ends with a newline'
for line in lines[:-1]:
    o = json.loads(line)
    assert o['file'] == sys.argv[2], o['file']
    assert o['pages'] == 3 and o['n'] == 64 and o['samples'] == 4096
    assert sum(g['samples'] for g in o['painters']) == o['colour_samples']
    assert (o['first_sample'] is None) == (o['verdict'] == 'bw/gray')
    print(o['page'], o['verdict'], o['colour_samples'], o['largest_spread'], o['gray_from_tolerance'],
          ';'.join('%d %s %s' % (g['samples'], g['operation'], g['colour_values']) for g in o['painters']))
)");
  const test::TProgramRun Parsed = test::RunProgram("python3 " + Check + " " + Json + " " + Quoted);
  ASSERT_EQ(Parsed.Status, 0) << test::ReadFile(Json);
  ASSERT_EQ(Parsed.Lines.size(), 3u) << Parsed.Output;
  for (int P = 1; P <= 3; ++P) {
    const TExplanation E = ExplainPage(Pdf, P, 0, 64);
    std::string Groups;
    for (const TPainterGroup& G : E.Painters)
      Groups += (Groups.empty() ? "" : ";") + std::to_string(G.Samples) + " " +
                (G.Painter ? G.Painter->Operation + " " + G.Painter->ColourValues : "not traced");
    EXPECT_EQ(Parsed.Lines[size_t(P - 1)], std::to_string(P) + (E.Colour ? " color " : " bw/gray ") +
                                               std::to_string(E.Samples.size()) + " " + std::to_string(E.MaxSpread) +
                                               " " + (E.MaxSpread <= 99 ? std::to_string(E.MaxSpread) : "None") + " " +
                                               Groups);
  }
  // PAGE all needs a pattern; a page out of range fails as before.
  EXPECT_EQ(test::RunProgram(Bin + " " + Quoted + " all " + D.File("x.png") + " 2>/dev/null").Status, 2);
  EXPECT_EQ(test::RunProgram(Bin + " --json " + Quoted + " 4 " + D.File("x.png") + " 2>/dev/null").Status, 1);
}
