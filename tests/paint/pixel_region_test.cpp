#include <gtest/gtest.h>

#include <vector>

#include "pdf/paint/CairoBinding.h"
#include "pdf/paint/PixelRegion.h"

using namespace huecheck;

namespace {

// Builds a flat path on a scratch context and returns the pixel mask of the
// region as rows of '#' and '.'.
std::vector<std::string> Region(void (*Build)(cairo_t*), cairo_fill_rule_t Rule, int W, int H) {
  TCairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  TCairoContextPtr cr(cairo_create(s.get()));
  Build(cr.get());
  TCairoPathPtr path(cairo_copy_path_flat(cr.get()));
  std::vector<std::string> rows(size_t(H), std::string(size_t(W), '.'));
  for (const TPixelBox& b : TPixelRegion::FromPath(path.get(), Rule, W, H)) {
    EXPECT_TRUE(b.X0 >= 0 && b.X1 <= W && b.Y0 >= 0 && b.Y1 <= H && b.X0 < b.X1 && b.Y0 < b.Y1);
    for (int y = b.Y0; y < b.Y1; ++y)
      for (int x = b.X0; x < b.X1; ++x) {
        EXPECT_EQ(rows[size_t(y)][size_t(x)], '.') << "boxes overlap";
        rows[size_t(y)][size_t(x)] = '#';
      }
  }
  return rows;
}

}  // namespace

TEST(PixelRegion, PixelCentresDecideAndFillRulesApply) {
  // Two nested squares drawn the same way round: winding fills the hole,
  // even-odd leaves it open. Edges at .4 and .6 show the centre rule.
  auto nested = [](cairo_t* cr) {
    cairo_rectangle(cr, 0.4, 0.6, 6, 6);
    cairo_rectangle(cr, 2, 2, 2, 2);
  };
  EXPECT_EQ(Region(nested, CAIRO_FILL_RULE_WINDING, 8, 8),
            (std::vector<std::string>{"........", "######..", "######..", "######..",
                                      "######..", "######..", "######..", "........"}));
  EXPECT_EQ(Region(nested, CAIRO_FILL_RULE_EVEN_ODD, 8, 8),
            (std::vector<std::string>{"........", "######..", "##..##..", "##..##..",
                                      "######..", "######..", "######..", "........"}));
}

TEST(PixelRegion, OpenSubpathsCloseAndOutsideIsCut) {
  // An open triangle reaching far outside the raster on the left and below.
  auto triangle = [](cairo_t* cr) {
    cairo_move_to(cr, -100, 0);
    cairo_line_to(cr, 4, 0);
    cairo_line_to(cr, -100, 1000);
  };
  const auto rows = Region(triangle, CAIRO_FILL_RULE_WINDING, 6, 4);
  // The slanted edge runs from x = 4 at the top to x = 3.58 at the fourth
  // row's centre: every row keeps four pixels.
  EXPECT_EQ(rows, (std::vector<std::string>{"####..", "####..", "####..", "####.."}));
  // Nothing at all, and a path entirely outside.
  EXPECT_EQ(Region([](cairo_t*) {}, CAIRO_FILL_RULE_WINDING, 3, 1), (std::vector<std::string>{"..."}));
  EXPECT_EQ(Region([](cairo_t* cr) { cairo_rectangle(cr, 10, 10, 5, 5); }, CAIRO_FILL_RULE_WINDING, 3, 1),
            (std::vector<std::string>{"..."}));
}

TEST(PixelRegion, ManyCrossingEdgesMatchTheCentreRule) {
  // A closed polygon of random vertices crosses itself everywhere; every
  // pixel must agree with the winding number at its centre, under both
  // rules, whether a row has few crossings or many.
  for (int Points : {7, 400}) {
    std::vector<std::pair<double, double>> P;
    uint32_t Seed = 12345u + uint32_t(Points);
    auto Next = [&Seed] {
      Seed = Seed * 1103515245u + 12345u;
      return double((Seed >> 8) % 4000) / 100.0 - 4.99873;  // -5 .. 35, beyond the raster too
    };
    for (int I = 0; I < Points; ++I) P.push_back({Next(), Next()});
    TCairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    TCairoContextPtr cr(cairo_create(s.get()));
    cairo_move_to(cr.get(), P[0].first, P[0].second);
    for (size_t I = 1; I < P.size(); ++I) cairo_line_to(cr.get(), P[I].first, P[I].second);
    cairo_close_path(cr.get());
    TCairoPathPtr path(cairo_copy_path_flat(cr.get()));
    // The points as cairo keeps them (rounded to its fixed point).
    P.clear();
    for (int I = 0; I < path->num_data; I += path->data[I].header.length)
      if (path->data[I].header.type != CAIRO_PATH_CLOSE_PATH) P.push_back({path->data[I + 1].point.x, path->data[I + 1].point.y});
    for (cairo_fill_rule_t Rule : {CAIRO_FILL_RULE_WINDING, CAIRO_FILL_RULE_EVEN_ODD}) {
      const int W = 30, H = 30;
      std::vector<int> Got(W * H, 0);
      for (const TPixelBox& b : TPixelRegion::FromPath(path.get(), Rule, W, H))
        for (int y = b.Y0; y < b.Y1; ++y)
          for (int x = b.X0; x < b.X1; ++x) ++Got[size_t(y * W + x)];
      int Wrong = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const double cx = x + 0.5, cy = y + 0.5;
          int Wind = 0, Cross = 0;
          for (size_t I = 0; I < P.size(); ++I) {
            auto [x0, y0] = P[I];
            auto [x1, y1] = P[(I + 1) % P.size()];
            if ((y0 <= cy) == (y1 <= cy)) continue;
            const double X = x0 + (cy - y0) * (x1 - x0) / (y1 - y0);
            if (X <= cx) {
              Wind += y1 > y0 ? 1 : -1;
              ++Cross;
            }
          }
          const bool Inside = Rule == CAIRO_FILL_RULE_EVEN_ODD ? (Cross % 2) != 0 : Wind != 0;
          if (Got[size_t(y * W + x)] != (Inside ? 1 : 0)) ++Wrong;
        }
      EXPECT_EQ(Wrong, 0) << Points << " points, rule " << int(Rule);
    }
  }
}

TEST(PixelRegion, ARectangleGivesTheBoxOfTheRowScan) {
  // A rectangle is cut out at once; the same rectangle with one more point
  // on its left edge goes through the row scan. Both must give the same
  // boxes: edges on pixel centres, half-way between them, beyond the
  // raster, empty and reversed rectangles, under both rules.
  const double Coords[] = {-7.25, -0.5, 0, 0.25, 0.5, 1, 2.5, 3.4999, 3.5, 3.5001, 9, 11.5, 12, 40};
  auto Boxes = [](double X0, double Y0, double X1, double Y1, bool ExtraPoint, cairo_fill_rule_t Rule) {
    TCairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    TCairoContextPtr cr(cairo_create(s.get()));
    cairo_move_to(cr.get(), X0, Y0);
    cairo_line_to(cr.get(), X1, Y0);
    cairo_line_to(cr.get(), X1, Y1);
    cairo_line_to(cr.get(), X0, Y1);
    if (ExtraPoint) cairo_line_to(cr.get(), X0, (Y0 + Y1) / 2);
    cairo_close_path(cr.get());
    TCairoPathPtr path(cairo_copy_path_flat(cr.get()));
    std::vector<std::vector<int>> Out;
    for (const TPixelBox& b : TPixelRegion::FromPath(path.get(), Rule, 12, 10)) Out.push_back({b.X0, b.Y0, b.X1, b.Y1});
    return Out;
  };
  int Compared = 0, NonEmpty = 0;
  for (cairo_fill_rule_t Rule : {CAIRO_FILL_RULE_WINDING, CAIRO_FILL_RULE_EVEN_ODD})
    for (double X0 : Coords)
      for (double X1 : Coords)
        for (double Y0 : {-1.0, 0.5, 2.25, 9.5})
          for (double Y1 : {0.0, 0.5, 3.5, 9.75, 30.0}) {
            const auto Fast = Boxes(X0, Y0, X1, Y1, false, Rule);
            EXPECT_EQ(Fast, Boxes(X0, Y0, X1, Y1, true, Rule)) << X0 << " " << Y0 << " " << X1 << " " << Y1;
            ++Compared;
            NonEmpty += !Fast.empty();
          }
  EXPECT_EQ(Compared, 2 * 14 * 14 * 4 * 5);
  EXPECT_GT(NonEmpty, 500);
}
