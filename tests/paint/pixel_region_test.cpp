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
