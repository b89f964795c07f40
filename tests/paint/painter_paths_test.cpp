// Pixel tests of the painter's fills, strokes and paint state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "paint/PaintTestUtil.h"

using namespace huecheck;
using namespace huecheck::painttest;

namespace {

// A five-pointed star drawn in one stroke: its centre pentagon is wound
// twice, so the even-odd rule leaves it empty while winding fills it.
void Star(TPainter& P, double Cx, double Cy, double R) {
  P.BeginPath();
  for (int i = 0; i < 5; ++i) {
    // Each step turns 4π/5, or 144 degrees, so an edge skips one tip and the lines cross around
    // the centre. Starting at -π/2 puts the first tip straight up, since y grows downwards: centre
    // (32, 32) with radius 30 gives (32, 2).
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    const double x = Cx + R * std::cos(a), y = Cy + R * std::sin(a);
    if (i == 0)
      P.MoveTo(x, y);
    else
      P.AddLineToPath(x, y);
  }
  // Five points give four drawn edges; closing adds the fifth, from the last tip back to the
  // first.
  P.ClosePath();
}

}  // namespace

TEST(PainterFill, FillRulesDecideTheStarCentre) {
  struct TCase {
    TPDFFillMode Mode;
    bool CentreFilled;
  };
  for (TCase c : {TCase{pfWinding, true}, TCase{pfAlternate, false}}) {
    TPage page(64, 64);
    Star(page.Painter, 32, 32, 30);
    page.Painter.SetFillMode(c.Mode);
    page.Painter.SetFillColor(Red);
    page.Painter.FillPath();
    // One pixel below the centre lies well inside the pentagon that is wound twice, so this is
    // where the two rules disagree. The tip tested next is wound once, which both rules count as
    // inside.
    EXPECT_EQ(page.At(32, 33), RGB(c.CentreFilled ? Red : White)) << c.Mode;
    EXPECT_EQ(page.At(32, 8), RGB(Red)) << "a tip is inside under both rules";
    EXPECT_EQ(page.At(2, 60), RGB(White));
  }
}

TEST(PainterFill, FilledTriangleIsAntiAliasedByDefaultAndHardWithoutSmoothing) {
  for (bool smoothing : {true, false}) {
    TPDFPainterOptions s;
    s.Smoothing = smoothing;
    TPage page(40, 40, s);
    page.Painter.BeginPath();
    page.Painter.MoveTo(0, 0);
    page.Painter.AddLineToPath(40, 0);
    // The slanted edge falls 37 rows over 40 columns, so it cuts the pixels along it at changing
    // fractions and leaves many partly covered. With smoothing off, the same pixels have to come
    // out fully black or fully white.
    page.Painter.AddLineToPath(0, 37);
    page.Painter.ClosePath();
    page.Painter.SetFillColor(Black);
    page.Painter.FillPath();
    EXPECT_EQ(page.At(5, 5), RGB(Black));
    EXPECT_EQ(page.At(35, 35), RGB(White));
    int partial = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const TRGB c = page.At(x, y);
        // Black over white keeps the three channels equal, so red alone tells a blended pixel.
        if (c.R != 0 && c.R != 255) ++partial;
      }
    if (smoothing)
      EXPECT_GT(partial, 20);
    else
      EXPECT_EQ(partial, 0);
  }
}

TEST(PainterFill, ConstantOpacityHalfOverWhiteGivesMidGray) {
  TPage page(20, 10);
  page.Painter.SetFillAlpha(0.5);
  page.FillRect(0, 0, 10, 10, Black);
  // alpha round(127.5) = 128 of 255 over white
  EXPECT_EQ(page.At(5, 5), (TRGB{127, 127, 127}));
  page.Painter.SetStrokeAlpha(0.5);
  page.Painter.SetStrokeColor(Blue);
  page.Painter.SetLineWidth(2);
  page.Painter.BeginPath();
  page.Painter.MoveTo(10, 5);
  page.Painter.AddLineToPath(20, 5);
  page.Painter.StrokePath();
  // A width of 2 around y = 5 covers rows 4 and 5 completely, so the result depends on opacity and
  // not on edge coverage. Red and green drop to 127 as in the fill above, while blue is 255 in
  // both line and page and stays there.
  EXPECT_EQ(page.At(15, 5), (TRGB{127, 127, 255}));
  // Opacity 0 paints nothing at all.
  page.Painter.SetFillAlpha(0);
  // This rectangle also covers the gray area, so any trace of red would change the 127 checked
  // next.
  page.FillRect(0, 0, 20, 10, Red);
  EXPECT_EQ(page.At(5, 5), (TRGB{127, 127, 127}));
}

TEST(PainterFill, StrokeAndFillPaintsTheFillUnderTheStroke) {
  TPage page(40, 40);
  page.Rect(10, 10, 30, 30);
  page.Painter.SetFillColor(Red);
  page.Painter.SetStrokeColor(Blue);
  page.Painter.SetLineWidth(4);
  page.Painter.StrokeAndFillPath();
  EXPECT_EQ(page.At(20, 20), RGB(Red));
  // The 4-pixel stroke is centred on the edge at 10 and reaches from 8 to 12. Row 11 is therefore
  // inside the rectangle as well, and blue there shows that the stroke went on after the fill;
  // column 9 is the outer half of the stroke.
  EXPECT_EQ(page.At(20, 11), RGB(Blue));
  EXPECT_EQ(page.At(9, 20), RGB(Blue));
  EXPECT_EQ(page.At(5, 5), RGB(White));
}

TEST(PainterStroke, HairlinesStayOnePixelWide) {
  // At 36 dots per inch one point is half a pixel.
  for (double width : {0.0, 0.1, 1.0, 2.0}) {
    TPage page(40, 20);
    // The matrix scales the pen, not the points: the line is expected at row 10, where y = 10.5
    // lies as given, and not at the mapped 20 - 0.5 * 10.5 = 14.75. Width 2 becomes exactly one
    // pixel, while 1 and 0.1 become 0.5 and 0.05 and must be raised to one.
    page.Painter.SetCurrentMatrix({0.5, 0, 0, -0.5, 0, 20});
    page.Painter.SetLineWidth(width);
    page.Painter.SetStrokeColor(Black);
    page.Painter.BeginPath();
    // y = 10.5 is the centre of row 10, so a one-pixel line fills that row exactly and leaves rows
    // 9 and 11 white. At y = 10 it would be split over two rows and none would be fully black.
    page.Painter.MoveTo(2, 10.5);
    page.Painter.AddLineToPath(38, 10.5);
    page.Painter.StrokePath();
    EXPECT_EQ(page.At(20, 10), RGB(Black)) << width;
    EXPECT_EQ(page.At(20, 9), RGB(White)) << width;
    EXPECT_EQ(page.At(20, 11), RGB(White)) << width;
  }
  // Width 0 strokes as 1.0 and the value stays.
  TPage page(4, 4);
  page.Painter.SetLineWidth(0);
  // The path stays empty, so this checks the stored width and not pixels.
  page.Painter.BeginPath();
  page.Painter.StrokePath();
  EXPECT_EQ(page.Painter.LineWidth(), 1.0);
}

TEST(PainterStroke, WidthScalesWithTheMatrix) {
  TPage page(40, 40);
  page.Painter.SetCurrentMatrix({2, 0, 0, -2, 0, 40});
  page.Painter.SetLineWidth(3);  // six pixels
  page.Painter.SetStrokeColor(Black);
  page.Painter.BeginPath();
  page.Painter.MoveTo(0, 20);
  page.Painter.AddLineToPath(40, 20);
  page.Painter.StrokePath();
  // Six pixels around y = 20 span 17 to 23, which is rows 17 to 22. The four checks take the first
  // and last row inside and their neighbours outside. The points are device pixels here too; just
  // the width goes through the matrix.
  EXPECT_EQ(page.At(10, 17), RGB(Black));
  EXPECT_EQ(page.At(10, 22), RGB(Black));
  EXPECT_EQ(page.At(10, 16), RGB(White));
  EXPECT_EQ(page.At(10, 23), RGB(White));
}

TEST(PainterStroke, OddDashArrayIsDoubledAndDashesFollowIt) {
  TPage page(40, 10);
  const std::vector<float> dash{3};
  page.Painter.SetLineDash(dash, 0);
  page.Painter.SetStrokeColor(Black);
  page.Painter.BeginPath();
  page.Painter.MoveTo(0, 5.5);
  page.Painter.AddLineToPath(40, 5.5);
  page.Painter.StrokePath();
  // The getter hands back the doubled array, not the single value that was set.
  EXPECT_EQ(page.Painter.LineDashArray(), (std::vector<float>{3, 3}));
  // The pattern repeats after 6 pixels, so 36 columns are six whole periods. Column 4 gives 4 / 3
  // = 1, which is odd and so a gap; column 6 gives 2 and starts the next dash.
  for (int x = 0; x < 36; ++x)
    EXPECT_EQ(page.At(x, 5), RGB((x / 3) % 2 == 0 ? Black : White)) << x;

  // A phase of 1 shifts the pattern to the left by one pixel.
  TPage shifted(40, 10);
  const std::vector<float> dash2{2, 4};
  shifted.Painter.SetLineDash(dash2, 1);
  shifted.Painter.BeginPath();
  shifted.Painter.MoveTo(0, 5.5);
  shifted.Painter.AddLineToPath(40, 5.5);
  shifted.Painter.StrokePath();
  // Column 0 is already one pixel into the 2-pixel dash, so it is black and column 1 starts the
  // gap. Column 5 gives (5 + 1) % 6 = 0 and begins the next dash. No stroke colour is set on this
  // page, so the expected black is the painter's default.
  for (int x = 0; x < 36; ++x)
    EXPECT_EQ(shifted.At(x, 5), RGB((x + 1) % 6 < 2 ? Black : White)) << x;
}

TEST(PainterStroke, DashesOfThinLinesKeepTheirLengthOnThePage) {
  // A 0.1 pt line dashed [4 4] at 36 dpi: 2-pixel dashes, not dashes
  // stretched by the one-pixel minimum width.
  TPage page(40, 10);
  page.Painter.SetCurrentMatrix({0.5, 0, 0, -0.5, 0, 10});
  page.Painter.SetLineWidth(0.1);
  const std::vector<float> dash{4, 4};
  // Dash lengths take the matrix scale alone: 4 * 0.5 = 2 pixels. The pen goes from 0.05 to 1
  // pixel, a factor of 20; dashes stretched by the same factor would be 40 pixels long and the
  // line would look solid.
  page.Painter.SetLineDash(dash, 0);
  page.Painter.BeginPath();
  page.Painter.MoveTo(0, 5.5);
  page.Painter.AddLineToPath(40, 5.5);
  page.Painter.StrokePath();
  for (int x = 0; x < 36; ++x)
    EXPECT_EQ(page.At(x, 5), RGB((x / 2) % 2 == 0 ? Black : White)) << x;
}

TEST(PainterStroke, CapsAndJoinsFollowThePdfValues) {
  // A horizontal line from x=10 to x=30, 6 pixels wide: butt ends at the end
  // points, round and square caps reach 3 pixels beyond.
  struct TCase {
    int Cap;
    bool BeyondEnd;   // pixel at x=31.5 (1.5 past the end)
    bool Corner;      // pixel near the square corner (32.5, 7.5)
  };
  for (TCase c : {TCase{0, false, false}, TCase{1, true, false}, TCase{2, true, true}}) {
    TPage page(40, 20);
    page.Painter.SetLineCapStyle(c.Cap);
    page.Painter.SetLineWidth(6);
    page.Painter.BeginPath();
    page.Painter.MoveTo(10, 10);
    page.Painter.AddLineToPath(30, 10);
    page.Painter.StrokePath();
    EXPECT_EQ(page.At(31, 10) == RGB(Black), c.BeyondEnd) << c.Cap;
    // Pixel (32, 7) has its centre 2.5 pixels from the end point in both directions, about 3.5
    // away, so it is outside the round cap's radius of 3 but inside the square cap. The round cap
    // may still touch its nearest corner, which is why the test asks for full black and not for
    // any ink.
    EXPECT_EQ(page.At(32, 7) == RGB(Black), c.Corner) << c.Cap;
  }
  // A right-angle corner: miter fills the outer corner, bevel cuts it.
  for (int join : {0, 1, 2}) {
    TPage page(40, 40);
    page.Painter.SetLineJoinStyle(join);
    page.Painter.SetLineWidth(8);
    page.Painter.BeginPath();
    page.Painter.MoveTo(5, 20);
    page.Painter.AddLineToPath(20, 20);
    page.Painter.AddLineToPath(20, 35);
    page.Painter.StrokePath();
    // The pen reaches 4 pixels to each side, so the outer corner of the bend is at (24, 16), and
    // (23, 16) is the last pixel inside it. Its centre is about 4.9 pixels from the bend at (20,
    // 20), beyond the round join's radius of 4, so round and bevel both leave it short of black.
    EXPECT_EQ(page.At(23, 16) == RGB(Black), join == 0) << join;
  }
}

TEST(PainterPath, ATwoPointLineOfZeroLengthStillShowsItsRoundCap) {
  TPage page(20, 20);
  page.Painter.SetLineCapStyle(1);
  page.Painter.SetLineWidth(6);
  page.Painter.BeginPath();
  page.Painter.MoveTo(10, 10);
  page.Painter.AddLineToPath(10, 10);
  page.Painter.StrokePath();
  EXPECT_EQ(page.At(10, 10), RGB(Black));
  EXPECT_EQ(page.At(10, 11), RGB(Black));
  // The far corner of this pixel is (8, 8), about 2.83 from the centre (10, 10), so it lies wholly
  // inside the radius of 3 and must be fully black.
  EXPECT_EQ(page.At(8, 8), RGB(Black));
  EXPECT_EQ(page.At(10, 15), RGB(White));
}

TEST(PainterPath, QuadraticIsRaisedToTheEquivalentCubic) {
  TPage quad(64, 40), cubic(64, 40);
  quad.Painter.BeginPath();
  quad.Painter.MoveTo(2, 2);
  quad.Painter.AddQBezierToPath(32, 32, 62, 2);
  quad.Painter.ClosePath();
  quad.Painter.FillPath();
  cubic.Painter.BeginPath();
  cubic.Painter.MoveTo(2, 2);
  // The cubic's control points lie two thirds of the way from each end point to the quadratic's
  // control point (32, 32): 2 + 2/3 * 30 = 22 and 62 - 2/3 * 30 = 42 across, and 2 + 2/3 * 30 = 22
  // down.
  cubic.Painter.AddBezierToPath(22, 22, 42, 22, 62, 2);
  cubic.Painter.ClosePath();
  cubic.Painter.FillPath();
  quad.Painter.Flush();
  cubic.Painter.Flush();
  // Two blank pages would also match pixel for pixel, so the shape must first be shown to have
  // been painted.
  EXPECT_GT(quad.CountNot(White), 300);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(quad.At(x, y), cubic.At(x, y)) << x << "," << y;
}

TEST(PainterPath, ClosingReturnsTheCurrentPointToTheSubpathStart) {
  TPage page(40, 40);
  page.Painter.BeginPath();
  page.Painter.MoveTo(10, 10);
  page.Painter.AddLineToPath(30, 10);
  page.Painter.AddLineToPath(30, 20);
  page.Painter.ClosePath();
  page.Painter.AddLineToPath(10, 35);  // from (10, 10), as in PDF
  page.Painter.SetLineWidth(2);
  page.Painter.StrokePath();
  EXPECT_EQ(page.At(10, 25), RGB(Black));
  // Had the current point stayed at (30, 20), the last line would run from there to (10, 35) and
  // pass x = 20 at y = 27.5, through this pixel.
  EXPECT_EQ(page.At(20, 27), RGB(White));
}

TEST(PainterPath, SegmentsWithoutBeginPathDrawNothing) {
  TPage page(20, 20);
  page.Painter.MoveTo(0, 0);
  page.Painter.AddLineToPath(20, 20);
  page.Painter.SetLineWidth(4);
  // Had the two points been taken, this stroke would mark the page from corner to corner.
  page.Painter.StrokePath();
  page.Painter.FillPath();
  EXPECT_EQ(page.CountNot(White), 0);
}

TEST(PainterPath, BoundsAreGrownByTheLineWidth) {
  TPage page(40, 40);
  page.Painter.SetLineWidth(2);
  page.Rect(10, 12, 20, 30);
  // The bounds grow by the whole width on each side, not by half of it: the left edge is 10 - 2 =
  // 8 and the top 12 - 2 = 10, while the size grows by 4, from 10 x 18 to 14 x 22.
  const TPathBounds b = page.Painter.GetPathBounds();
  EXPECT_DOUBLE_EQ(b.X, 8);
  EXPECT_DOUBLE_EQ(b.Y, 10);
  EXPECT_DOUBLE_EQ(b.Width, 14);
  EXPECT_DOUBLE_EQ(b.Height, 22);
  page.Painter.NullPath();
}

TEST(PainterState, ColoursPatternsAndThinLineSetting) {
  TPage page(4, 4);
  TPatternPaint pattern;
  page.Painter.SetFillPattern(&pattern);
  EXPECT_EQ(page.Painter.FillPattern(), &pattern);
  // Setting a plain colour drops the pattern; the two are alternatives for the same fill.
  page.Painter.SetFillColor(10, 20, 30);
  EXPECT_EQ(page.Painter.FillPattern(), nullptr);
  // Red sits in the lowest byte, then green, then blue, so 10, 20, 30 pack to 0x1E140A.
  EXPECT_EQ(page.Painter.FillColor(), 10u + 256u * 20u + 65536u * 30u);
  page.Painter.SetStrokeColor(0x123456);
  EXPECT_EQ(page.Painter.StrokeColor(), 0x123456u);

  TPDFPainterOptions s;
  s.EnhanceThinLines = 3;
  TPage thin(4, 4, s);
  thin.Painter.SetLineWidth(0.5);
  EXPECT_EQ(thin.Painter.LineWidth(), 3.0);
  // 1.5 is below the setting of 3 and is still kept, so the setting is not a general minimum
  // width: it replaces widths that count as thin, such as 0.5.
  thin.Painter.SetLineWidth(1.5);
  EXPECT_EQ(thin.Painter.LineWidth(), 1.5);
}

TEST(PainterRobustness, HostileNumbersLeaveThePainterWorking) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TPage page(40, 40);
  // Non-finite and far-away coordinates.
  page.Painter.BeginPath();
  page.Painter.MoveTo(nan, 5);
  page.Painter.AddLineToPath(inf, -inf);
  page.Painter.AddBezierToPath(1e300, 1e300, -1e300, 3, 5, nan);
  page.Painter.FillPath();
  // Hostile stroke state: matrix, width, dashes of zeros, negative dashes,
  // a dash pattern far too fine for the path, a silly miter limit.
  page.Painter.SetCurrentMatrix({nan, inf, 0, 0, 0, 0});
  page.Painter.SetLineWidth(1e308);
  page.Painter.SetMiterLimit(nan);
  for (const std::vector<float>& dash :
       {std::vector<float>{0, 0}, std::vector<float>{-1, 2}, std::vector<float>{1e-6f}}) {
    page.Painter.SetLineDash(dash, nan);
    page.Painter.BeginPath();
    page.Painter.MoveTo(0, 0);
    // With the dash of 1e-6 this length would mean some 4e12 dashes if each were generated, so the
    // call must also end in reasonable time.
    page.Painter.AddLineToPath(4e6, 40);
    page.Painter.StrokePath();
  }
  page.Painter.SetFillAlpha(nan);
  // Afterwards ordinary drawing still works.
  page.Painter.SetCurrentMatrix(TAffineMatrix::Identity());
  // Matrix and fill opacity are set back to usable values, while width, miter limit and dashes
  // keep their extreme ones. The fill that follows must not be disturbed by that leftover stroke
  // state.
  page.Painter.SetFillAlpha(1);
  page.FillRect(0, 0, 40, 40, Green);
  EXPECT_EQ(page.CountNot(Green), 0);
}

TEST(PainterRobustness, EmptyTargetDrawsNowhere) {
  TBitmap24 empty;
  TPainter painter;
  painter.Attach(empty, TPDFPainterOptions());
  painter.BeginPath();
  painter.MoveTo(0, 0);
  painter.AddLineToPath(10, 10);
  painter.StrokePath();
  painter.FillClippingPath();
  // The clip can still be captured without any pixels, and the first handle given out is 1.
  EXPECT_EQ(painter.GetCurrentClipRegion(), 1);
}

TEST(PainterRobustness, UnstartedPainterIgnoresCalls) {
  TPainter painter;
  EXPECT_FALSE(painter.Attached());
  painter.BeginPath();
  painter.MoveTo(1, 1);
  painter.AddLineToPath(2, 2);
  painter.SetClippingPath(pfWinding);
  painter.NullPath();
  painter.FillPath();
  painter.FillClippingPath();
  // The handle of a painter without a target goes straight back in; no value is expected of it,
  // just that the round trip does no harm.
  painter.SetClippingRegion(painter.GetCurrentClipRegion());
  TBitmap24 bmp(2, 2);
  painter.DrawBitmap(bmp, 0, 0, 1, 0, 0, 1);
}

TEST(PainterPaths, PathsOfVeryManySegmentsFillAndStrokeLikeShortOnes) {
  // Beyond the smooth-path limit a fill covers the pixels whose centres it
  // covers, and a stroke is drawn in pieces: a square traced in 30000 tiny
  // segments fills like the square, a dashed line of 30000 segments strokes
  // like the same line in one segment.
  const int N = 30000;
  TPage Fine(40, 40), Coarse(40, 40);
  Fine.Painter.BeginPath();
  Fine.Painter.MoveTo(5, 5);
  for (int I = 1; I <= N; ++I) {
    const double T = 4.0 * I / N;  // four sides of the square 5..35
    const double U = (T - std::floor(T)) * 30;
    // T runs from 0 to 4; its whole part picks the side and its fraction the place along it, 7500
    // segments to a side. I = 7500 gives T = 1 and U = 0, the corner (35, 5). The last step gives
    // T = 4, which would be a fifth side, so it is held at 3.
    const int Side = std::min(int(T), 3);
    if (Side == 0) Fine.Painter.AddLineToPath(5 + U, 5);
    if (Side == 1) Fine.Painter.AddLineToPath(35, 5 + U);
    if (Side == 2) Fine.Painter.AddLineToPath(35 - U, 35);
    // At I = N the fraction has wrapped to 0, which would jump back to (5, 35); 30 puts the last
    // point on the start at (5, 5).
    if (Side == 3) Fine.Painter.AddLineToPath(5, 35 - (I == N ? 30 : U));
  }
  Fine.Painter.ClosePath();
  Fine.Painter.SetFillColor(Red);
  Fine.Painter.FillPath();
  // The square's edges lie on whole pixels, so filling by pixel centres and filling by covered
  // area give the same result, and the pages can be compared exactly.
  Coarse.FillRect(5, 5, 35, 35, Red);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Fine.At(x, y), Coarse.At(x, y)) << x << "," << y;

  TPage Long(200, 10), Short(200, 10);
  const float Dash[] = {7, 5};
  for (TPage* P : {&Long, &Short}) {
    P->Painter.SetStrokeColor(Blue);
    P->Painter.SetLineWidth(2);
    // The phase and the 12-pixel period make pieces visible: if the dash pattern began anew in
    // each piece of the long path, its gaps would no longer line up with those of the single
    // segment.
    P->Painter.SetLineDash(Dash, 3);
    P->Painter.BeginPath();
    P->Painter.MoveTo(0, 5);
    if (P == &Long)
      for (int I = 1; I <= N; ++I) P->Painter.AddLineToPath(200.0 * I / N, 5);
    else
      P->Painter.AddLineToPath(200, 5);
    P->Painter.StrokePath();
  }
  int Differ = 0;
  for (int x = 0; x < 200; ++x)
    if (!Near(Long.At(x, 5), Short.At(x, 5), 40)) ++Differ;
  // Dash ends may be blended a little differently, so a column counts when it is off by more than
  // the tolerance of 40, and two such columns are accepted.
  EXPECT_LE(Differ, 2);
  // About 7 of every 12 columns are inked over two rows, some 230 pixels, so 150 rules out a match
  // between two nearly empty pages.
  EXPECT_GT(Long.CountNot(White), 150);
}
