// Pattern paint: axial gradients, colour tiles and the fallbacks.
#include <gtest/gtest.h>

#include "paint/PaintTestUtil.h"

using namespace huecheck;
using namespace huecheck::painttest;

namespace {

TPatternPaint Axial(std::vector<double> Stops, double X0 = 0, double X1 = 100) {
  TPatternPaint p;
  p.FPatternType = ptAxial;
  p.FCoords = {X0, 0, X1, 0};
  p.FRGBList = std::move(Stops);
  return p;
}

}  // namespace

TEST(PainterPattern, AxialGradientsSpaceTheirStopsEvenlyAndExtendOrStop) {
  struct TCase {
    const char* Name;
    std::vector<double> Stops;
    int X;
    TRGB Expected;
    bool Extend = false;
  };
  const std::vector<double> two{1, 0, 0, 0, 0, 1}, three{1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const TCase& c : {
           TCase{"two: start", two, 0, {254, 0, 1}},
           TCase{"two: middle", two, 50, {127, 0, 128}},
           TCase{"two: end", two, 99, {2, 0, 253}},
           TCase{"two: stops past the end", two, 110, {255, 255, 255}},
           TCase{"two: pads past the end when extended", two, 110, {0, 0, 255}, true},
           TCase{"three: first half", three, 25, {127, 128, 0}},
           TCase{"three: middle stop", three, 50, {0, 255, 0}},
           TCase{"three: second half", three, 75, {0, 127, 128}},
       }) {
    TPage page(120, 4);
    TPatternPaint pattern = Axial(c.Stops);
    pattern.FExtend[0] = pattern.FExtend[1] = c.Extend;
    page.Painter.SetFillColor(Black);
    page.Painter.SetFillPattern(&pattern);
    page.Rect(0, 0, 120, 4);
    page.Painter.FillPath();
    EXPECT_TRUE(Near(page.At(c.X, 1), c.Expected, 3)) << c.Name << " " << page.At(c.X, 1);
  }
}

TEST(PainterPattern, AxisIsPlacedByPatternMatrixThenMatrix) {
  // Pattern space shifted by 20 units, then the page matrix halves it:
  // the axis runs from x = 10 to x = 60 on the device.
  TPage page(80, 4);
  TPatternPaint pattern = Axial({1, 0, 0, 0, 0, 1});
  pattern.FPatternMatrix[4] = 20;
  page.Painter.SetCurrentMatrix({0.5, 0, 0, -0.5, 0, 4});
  page.Painter.SetFillPattern(&pattern);
  page.Rect(0, 0, 80, 4);
  page.Painter.FillPath();
  EXPECT_TRUE(Near(page.At(10, 1), {251, 0, 4}, 3)) << page.At(10, 1);
  EXPECT_TRUE(Near(page.At(35, 1), {125, 0, 130}, 4)) << page.At(35, 1);
  // A base matrix set for the pattern's content wins over the current one.
  TPage based(80, 4);
  based.Painter.SetCurrentMatrix({7, 0, 0, 7, 0, 0});
  based.Painter.SetPatternBaseMatrix({0.5, 0, 0, -0.5, 0, 4});
  based.Painter.SetFillPattern(&pattern);
  based.Rect(0, 0, 80, 4);
  based.Painter.FillPath();
  EXPECT_EQ(based.At(35, 1), page.At(35, 1));
}

TEST(PainterPattern, UnknownPaintFallsBackToTheLastSolidColourAndRadialPaintsNothing) {
  TPatternPaint unknown, radial;
  radial.FPatternType = ptRadial;
  TPage page(20, 10);
  page.Painter.SetFillColor(Green);
  page.Painter.SetFillPattern(&unknown);
  page.Rect(0, 0, 10, 10);
  page.Painter.FillPath();
  page.Painter.SetFillPattern(&radial);
  page.Rect(10, 0, 20, 10);
  page.Painter.FillPath();
  EXPECT_EQ(page.At(5, 5), RGB(Green));
  EXPECT_EQ(page.At(15, 5), RGB(White));
  // sh of a shading without paint of its own fills the clip in that colour.
  page.ClipRect(0, 0, 5, 5);
  page.Painter.SetFillColor(Red);
  page.Painter.SetFillPattern(&unknown);
  page.Painter.FillClippingPath();
  EXPECT_EQ(page.At(2, 2), RGB(Red));
  EXPECT_EQ(page.At(7, 7), RGB(Green));
}

TEST(PainterPattern, DegenerateAxialPaintsNothingAndFillOpacityApplies) {
  TPage page(20, 10);
  TPatternPaint flat = Axial({1, 0, 0, 0, 0, 1}, 5, 5);
  page.Painter.SetFillPattern(&flat);
  page.Rect(0, 0, 10, 10);
  page.Painter.FillPath();
  EXPECT_EQ(page.At(5, 5), RGB(White));

  TPatternPaint black = Axial({0, 0, 0, 0, 0, 0});
  page.Painter.SetFillAlpha(0.5);
  page.Painter.SetFillPattern(&black);
  page.Rect(10, 0, 20, 10);
  page.Painter.FillPath();
  EXPECT_EQ(page.At(15, 5), (TRGB{127, 127, 127}));
}

TEST(PainterPattern, ColourTileRepeatsUprightAtItsScale) {
  // A 4 x 4 pt cell rendered at 72 dpi (tile scale 0.5 on a 36 dpi page):
  // its top half red, its bottom half blue. On the page a cell is 2 x 2
  // pixels, so rows alternate red and blue, red on top.
  TPatternPaint tile;
  tile.FPatternType = ptColorTile;
  tile.FTileImage.SetSize(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tile.FTileImage.SetPixel(x, y, RGB(y < 2 ? Red : Blue));
  tile.FTileScale = 0.5;
  tile.FBBox[2] = tile.FBBox[3] = 4;
  tile.FXStep = tile.FYStep = 4;
  TPage page(20, 20);
  page.Painter.SetCurrentMatrix({0.5, 0, 0, -0.5, 0, 20});
  page.Painter.SetFillPattern(&tile);
  page.Rect(0, 0, 20, 20);
  page.Painter.FillPath();
  for (int y = 0; y < 20; ++y)
    EXPECT_TRUE(Near(page.At(7, y), RGB(y % 2 == 0 ? Red : Blue), 2)) << y << page.At(7, y);

  // Without a usable cell the tile is laid at its scale from the pattern origin.
  tile.FBBox[2] = tile.FBBox[3] = 0;
  tile.FTileScale = 1;
  TPage loose(8, 8);
  loose.Painter.SetFillPattern(&tile);
  loose.Rect(0, 0, 8, 8);
  loose.Painter.FillPath();
  EXPECT_EQ(loose.At(1, 1), RGB(Red));
  EXPECT_EQ(loose.At(1, 3), RGB(Blue));
  EXPECT_EQ(loose.At(1, 5), RGB(Red));
}

TEST(PainterPattern, StrokesPaintWithTheStrokePattern) {
  TPatternPaint pattern = Axial({0, 0, 1, 0, 0, 1});
  TPage page(20, 10);
  page.Painter.SetStrokeColor(Green);
  page.Painter.SetStrokePattern(&pattern);
  page.Painter.SetLineWidth(4);
  page.Painter.BeginPath();
  page.Painter.MoveTo(0, 5);
  page.Painter.AddLineToPath(20, 5);
  page.Painter.StrokePath();
  EXPECT_EQ(page.At(10, 5), RGB(Blue));
  EXPECT_EQ(page.At(10, 1), RGB(White));
}

TEST(PainterPattern, RadialMeshAndGrayPaint) {
  // Radial from a point at (10, 5) to radius 10, red to blue, not extended.
  TPatternPaint radial;
  radial.FPatternType = ptRadial;
  radial.FCoords = {10, 5, 0, 10, 5, 10};
  radial.FRGBList = {1, 0, 0, 0, 0, 1};
  TPage page(40, 10);
  page.Painter.SetFillPattern(&radial);
  page.Rect(0, 0, 40, 10);
  page.Painter.FillPath();
  EXPECT_TRUE(Near(page.At(10, 5), RGB(Red), 40)) << page.At(10, 5);
  EXPECT_EQ(page.At(30, 5), RGB(White));  // beyond the outer circle

  // A triangle whose corners are grays stays exactly gray inside.
  TPatternPaint mesh;
  mesh.FPatternType = ptMesh;
  TMeshPatch t;
  t.Triangle = true;
  const double pts[3][2] = {{0, 0}, {40, 0}, {0, 10}};
  const double grays[3] = {0.1, 0.5, 0.9};
  for (int i = 0; i < 3; ++i) {
    t.P[i][0] = pts[i][0], t.P[i][1] = pts[i][1];
    t.C[i][0] = t.C[i][1] = t.C[i][2] = grays[i];
  }
  mesh.FPatches.push_back(t);
  TPage gray(40, 10);
  gray.Painter.SetFillPattern(&mesh);
  gray.Rect(0, 0, 40, 10);
  gray.Painter.FillPath();
  gray.Painter.Flush();
  int painted = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      const TRGB p = gray.At(x, y);
      EXPECT_TRUE(p.R == p.G && p.G == p.B) << x << "," << y;
      painted += !(p == RGB(White));
    }
  EXPECT_GT(painted, 100);
}

TEST(PainterPattern, TransparentCellsLeaveWhatIsBeneath) {
  // A 4 x 4 cell whose left half is red and right half transparent.
  TPainter cell;
  ASSERT_TRUE(cell.AttachTransparent(4, 4));
  cell.BeginPath();
  cell.MoveTo(0, 0), cell.AddLineToPath(2, 0), cell.AddLineToPath(2, 4), cell.AddLineToPath(0, 4);
  cell.ClosePath();
  cell.SetFillColor(Red);
  cell.FillPath();
  TPatternPaint tile;
  tile.FPatternType = ptColorTile;
  tile.FTileSurface = cell.SurfaceRef();
  tile.FTileRect[2] = tile.FTileRect[3] = 4;
  tile.FXStep = tile.FYStep = 4;
  TPage page(16, 4);
  page.FillRect(0, 0, 16, 4, Blue);
  page.Painter.SetFillPattern(&tile);
  page.Rect(0, 0, 16, 4);
  page.Painter.FillPath();
  EXPECT_EQ(page.At(1, 1), RGB(Red));
  EXPECT_EQ(page.At(3, 1), RGB(Blue));
  EXPECT_EQ(page.At(5, 1), RGB(Red));

  // The same raster as a cell smaller than its step: laid copy by copy.
  tile.FXStep = 8;
  TPage spaced(16, 4);
  spaced.Painter.SetFillPattern(&tile);
  spaced.Rect(0, 0, 16, 4);
  spaced.Painter.FillPath();
  EXPECT_EQ(spaced.At(1, 1), RGB(Red));
  EXPECT_EQ(spaced.At(5, 1), RGB(White));
  EXPECT_EQ(spaced.At(9, 1), RGB(Red));
}

TEST(PainterTransparency, BlendModesSoftMasksAndGroups) {
  TPage page(30, 10);
  page.FillRect(0, 0, 30, 10, Blue);
  page.Painter.SetBlendMode(bmMultiply);
  page.FillRect(0, 0, 10, 10, Red);
  EXPECT_EQ(page.At(5, 5), RGB(Black));
  page.Painter.SetBlendMode(bmNormal);

  // A mask open on its left half only.
  auto mask = std::make_shared<TPDFMaskPlane>();
  mask->Alpha.SetSize(10, 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) mask->Alpha.Set(x, y, 255);
  mask->X = 10;
  page.Painter.SetSoftMask(mask);
  page.FillRect(10, 0, 20, 10, Green);
  EXPECT_EQ(page.At(12, 5), RGB(Green));
  EXPECT_EQ(page.At(17, 5), RGB(Blue));
  page.Painter.SetSoftMask(nullptr);

  // A group of two overlapping opaque squares composited once at half
  // opacity: the overlap is no darker than the rest.
  TPainter group;
  ASSERT_TRUE(group.AttachTransparent(10, 10));
  group.SetCurrentMatrix(TAffineMatrix::Identity());
  for (double x0 : {0.0, 4.0}) {
    group.BeginPath();
    group.MoveTo(x0, 0), group.AddLineToPath(x0 + 6, 0), group.AddLineToPath(x0 + 6, 10), group.AddLineToPath(x0, 10);
    group.ClosePath();
    group.SetFillColor(Black);
    group.FillPath();
  }
  TCairoSurfacePtr surface = group.SurfaceRef();
  TPage over(10, 10);
  over.Painter.PaintGroup(surface.get(), 0, 0, 0.5);
  EXPECT_EQ(over.At(2, 5), (TRGB{127, 127, 127}));
  EXPECT_EQ(over.At(5, 5), (TRGB{127, 127, 127}));
}
