// The show routine: advances, spacing, scaling, codes, render modes and the
// text clip, on a real painter with fonts analysed from small dictionaries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/paint/Painter.h"
#include "pdf/render/PDFTextShow.h"
#include "tests/fonts/TinyTrueType.h"
#include "tests/render/ShowFixture.h"
#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using huecheck::test::TShowFixture;
using huecheck::test::TTinyTrueType;

// Checks the advance as (width / 1000 * font size + Tc + Tw) * Tz / 100, with Tw added only for
// byte 32. A number between strings moves the position back by its thousandth of the font size,
// scaled by Tz too.
TEST(TextShow, AdvancesFollowWidthsSpacingAndScaling) {
  TShowFixture Fx;
  TFontRecord* F = Fx.Font("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  // The expected advances for A below all rest on this width, so the test stops here if the font
  // data differ.
  ASSERT_EQ(F->Widths[65], 600);
  struct TCase {
    std::vector<std::string_view> Ops;
    double Tfs, Th, Tc, Tw, Expect;
  };
  // The four bytes of <FEFF0041> give 3 * 7.5 + 6 = 28.5. In <FEF> the missing last digit counts
  // as 0, which makes two bytes of 7.5 each.
  const TCase Cases[] = {
      {{"(A)"}, 10, 100, 1, 0, 7},                 // 6 from the width, 1 from Tc
      {{"(A)", "1000", "(A)"}, 12, 100, 0, 0, 7.2 + 7.2 - 12},  // TJ 1000 moves 12 left
      {{"-1000"}, 10, 50, 0, 0, 5},                // Tz 50: half the font size, once
      {{"(A)"}, 10, 50, 2, 0, 4},                  // (6 + 2) * 0.5
      {{"( )"}, 10, 100, 0, 3, 9},                 // word spacing after byte 32
      {{"<20>"}, 10, 100, 0, 3, 9},
      {{"(\\040)"}, 10, 100, 0, 3, 9},
      {{"(A)"}, 10, 100, 0, 3, 6},                 // not after other bytes
      // Codes are bytes, whatever a hex string starts with: FE, FF and 00
      // have no name in the standard encoding (750 each), A is 600.
      {{"<FEFF0041>"}, 10, 100, 0, 0, 28.5},
      {{"<FEF>"}, 10, 100, 0, 0, 15},              // FE F0
  };
  for (const TCase& C : Cases) {
    TPDFTextParams P;
    P.FontSize = C.Tfs;
    P.Scaling = C.Th;
    P.CharSpacing = C.Tc;
    P.WordSpacing = C.Tw;
    // Mode 3 neither fills nor strokes, so the cases measure advances alone.
    P.RenderMode = 3;
    EXPECT_NEAR(Fx.Show(F, C.Ops, P), C.Expect, 1e-9) << C.Ops[0];
  }
}

TEST(TextShow, NoFontOrFontSizeZeroShowsNothing) {
  TShowFixture Fx;
  TFontRecord* F = Fx.Font("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  TPDFTextParams P;
  P.FontSize = 0;
  EXPECT_EQ(Fx.Show(F, {"(AAAA)"}, P), 0);
  // A usable size again, so that the missing font is the only reason left for the next show to
  // return 0.
  P.FontSize = 10;
  EXPECT_EQ(Fx.Show(nullptr, {"(AAAA)"}, P), 0);
  EXPECT_EQ(Fx.DarkPixels(), 0);
}

// Modes 4 to 7 paint as modes 0 to 3 do and also add the outlines to the text clip. Mode 7
// therefore leaves no ink but a clip shape that is not empty.
TEST(TextShow, RenderModesPaintStrokeOrNothing) {
  struct TCase {
    int Mode, Fills, Strokes;
    bool Ink, Clip;
  };
  const TCase Cases[] = {
      {0, 1, 0, true, false}, {1, 0, 1, true, false}, {2, 1, 1, true, false}, {3, 0, 0, false, false},
      {4, 1, 0, true, true},  {5, 0, 1, true, true},  {6, 1, 1, true, true},  {7, 0, 0, false, true},
  };
  for (const TCase& C : Cases) {
    // A new fixture for each mode, because the fill and stroke counts and the armed clip would
    // otherwise carry over from the mode before.
    TShowFixture Fx;
    TFontRecord* F = Fx.Font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    TPDFTextParams P;
    P.FontSize = 60;
    P.RenderMode = C.Mode;
    // Turns y upwards and puts the baseline on row 80; a point 60 units above it lands on row 20.
    P.CTM = {1, 0, 0, -1, 10, 80};
    Fx.Painter.SetFillColor(0);
    Fx.Painter.SetStrokeColor(0);
    Fx.Show(F, {"(HH)"}, P);
    Fx.Painter.Flush();
    // The show holds two letters but counts as one fill, so the count follows the show and not its
    // glyphs.
    EXPECT_EQ(Fx.Host.Fills, C.Fills) << C.Mode;
    EXPECT_EQ(Fx.Host.Strokes, C.Strokes) << C.Mode;
    EXPECT_EQ(Fx.DarkPixels() > 100, C.Ink) << C.Mode;
    EXPECT_EQ(Fx.Clip.ClipArmed(), C.Clip) << C.Mode;
    EXPECT_EQ(Fx.Clip.ClipShape().CommandCount() > 0, C.Clip) << C.Mode;
  }
}

// Calls ShowText directly to see the state between shows: outlines to be filled collect in Clip
// until something forces them out.
TEST(TextShow, FillingShowsWaitForOneFill) {
  TShowFixture Fx;
  TFontRecord* F = Fx.Font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  TPDFTextParams P;
  P.FontSize = 40;
  P.CTM = {1, 0, 0, -1, 0, 80};
  Fx.Painter.SetFillColor(0);
  // One matrix serves all the shows and is not reset between them, so that the letters stand side
  // by side and the pixel count at the end can expect four of them.
  TAffineMatrix TM = TAffineMatrix::Identity();
  for (int i = 0; i < 3; ++i)
    ShowText(F, std::vector<std::string_view>{"(H)"}, P, TM, Fx.Painter, Fx.Host, Fx.Clip, Fx.Scratch);
  EXPECT_TRUE(Fx.Clip.FillPending());
  EXPECT_EQ(Fx.Host.Fills, 0);
  // A stroking show fills what waits first.
  P.RenderMode = 1;
  ShowText(F, std::vector<std::string_view>{"(H)"}, P, TM, Fx.Painter, Fx.Host, Fx.Clip, Fx.Scratch);
  EXPECT_FALSE(Fx.Clip.FillPending());
  // The three waiting shows became a single fill, made before the stroke so that the paint order
  // of the content is kept.
  EXPECT_EQ(Fx.Host.Fills, 1);
  EXPECT_EQ(Fx.Host.Strokes, 1);
  // Nothing is waiting any more, so this flush must not add a second fill.
  FlushText(Fx.Clip, Fx.Painter, Fx.Host);
  EXPECT_EQ(Fx.Host.Fills, 1);
  Fx.Painter.Flush();
  EXPECT_GT(Fx.DarkPixels(), 4 * 300);
}

// The two letters do not overlap. Clipping to each show in turn would intersect them and leave
// nothing, so the outlines have to collect until ApplyTextClip.
TEST(TextShow, TwoClippingShowsClipToTheirUnion) {
  TShowFixture Fx;
  TFontRecord* F = Fx.Font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  TPDFTextParams P;
  P.FontSize = 60;
  P.RenderMode = 7;
  P.CTM = {1, 0, 0, -1, 0, 80};
  TAffineMatrix TM = {1, 0, 0, 1, 5, 0};
  ShowText(F, std::vector<std::string_view>{"(H)"}, P, TM, Fx.Painter, Fx.Host, Fx.Clip, Fx.Scratch);
  // Placed by hand at x = 110, so that the letters fall on either side of x = 100, where the count
  // below splits the page.
  TM = {1, 0, 0, 1, 110, 0};
  ShowText(F, std::vector<std::string_view>{"(H)"}, P, TM, Fx.Painter, Fx.Host, Fx.Clip, Fx.Scratch);
  // Mode 7 draws nothing itself, so dark pixels found later can only come from the page fill.
  EXPECT_EQ(Fx.DarkPixels(), 0);
  ApplyTextClip(Fx.Clip, Fx.Painter);
  EXPECT_FALSE(Fx.Clip.ClipArmed());
  // Paint the whole page: only the two letters take it.
  Fx.Painter.BeginPath();
  Fx.Painter.MoveTo(0, 0);
  Fx.Painter.AddLineToPath(200, 0);
  Fx.Painter.AddLineToPath(200, 100);
  Fx.Painter.AddLineToPath(0, 100);
  Fx.Painter.ClosePath();
  Fx.Painter.SetFillColor(0);
  Fx.Painter.FillPath();
  Fx.Painter.Flush();
  int Left = 0, Right = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (Fx.Bitmap.GetPixel(x, y).R < 128) ++(x < 100 ? Left : Right);
  EXPECT_GT(Left, 300);
  EXPECT_GT(Right, 300);
  // Without a clip the fill would darken all 20,000 pixels, and the two lower limits alone would
  // still pass.
  EXPECT_LT(Left + Right, 200 * 100 / 2);
}

// A Type 3 glyph is a content stream, so the show hands the host a procedure and a matrix instead
// of filling an outline. Code 66 has a width but no procedure: it advances and draws nothing.
TEST(TextShow, Type3GlyphsGoToTheHostThroughTheFontMatrix) {
  TShowFixture Fx;
  Fx.Doc.AddStream(6, "<< >>", "0 0 m 1 0 l 1 1 l f");
  TFontRecord* F =
      Fx.Font("<< /Type /Font /Subtype /Type3 /FontMatrix [0.5 0 0 0.5 0 0] /CharProcs << /sq 6 0 R >> "
              "/Encoding << /Differences [65 /sq] >> /FirstChar 65 /LastChar 66 /Widths [2 2] >>");
  TPDFTextParams P;
  P.FontSize = 10;
  EXPECT_NEAR(Fx.Show(F, {"(AB)"}, P), 20, 1e-9);  // 2 * 0.5 * 10 each
  ASSERT_EQ(Fx.Host.Procs.size(), 1u);               // B has no procedure
  // The font matrix scale of 0.5 times the font size of 10 gives 5, with no offset because the
  // first glyph sits at the origin.
  EXPECT_EQ(Fx.Host.Matrices[0], (TAffineMatrix{5, 0, 0, 5, 0, 0}));
  // A zero font matrix stays finite.
  TFontRecord* Z = Fx.Font(
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] /CharProcs << /sq 6 0 R >> "
      "/Encoding << /Differences [65 /sq] >> /FirstChar 65 /LastChar 65 /Widths [2] >>");
  const double X = Fx.Show(Z, {"(A)", "-500", "(A)"}, P);
  EXPECT_TRUE(std::isfinite(X));
  // With a zero matrix the widths add nothing. Only the -500 moves the position, by 0.5 * 10 to
  // the right.
  EXPECT_NEAR(X, 5, 1e-9);
  for (const TAffineMatrix& M : Fx.Host.Matrices) EXPECT_TRUE(std::isfinite(M.eM11) && std::isfinite(M.eDx));
}

TEST(TextShow, EmbeddedTrueTypeGlyphsAreDrawn) {
  TShowFixture Fx;
  // The font's character map sends code 0x41 to glyph 3, so a wrong lookup would draw some other
  // glyph and miss the pixel count below.
  Fx.Doc.AddStream(6, "<< >>", TTinyTrueType(4).Map4(3, 1, {{0x41, 3}}).Build());
  Fx.Doc.Add(7, "<< /Type /FontDescriptor /Flags 32 /FontFile2 6 0 R >>");
  TFontRecord* F = Fx.Font(
      "<< /Type /Font /Subtype /TrueType /BaseFont /Tiny /FontDescriptor 7 0 R /FirstChar 65 /LastChar 65 "
      "/Widths [350] >>");
  TPDFTextParams P;
  P.FontSize = 100;
  P.CTM = {1, 0, 0, -1, 10, 90};
  Fx.Painter.SetFillColor(0);
  // The advance comes from the Widths entry: 350 / 1000 * 100 = 35, which is wider than the 30
  // pixels of ink.
  EXPECT_NEAR(Fx.Show(F, {"(A)"}, P), 35, 1e-9);
  Fx.Painter.Flush();
  // Glyph 3 is a 300 x 700 rectangle: 30 x 70 pixels at this size.
  EXPECT_NEAR(Fx.DarkPixels(), 30 * 70, 150);
}
