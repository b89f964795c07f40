// Turns a path into the set of whole pixels it covers, as rectangles.
//
// Clips are hard-edged: a pixel belongs to the clip when its centre lies
// inside the path under the fill rule. Handing cairo the clip as rectangles
// keeps it a pixel region, so that clips stay cheap to intersect and to paint
// through however many of them are stacked.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace huecheck {

struct TPixelBox {
  int X0, Y0, X1, Y1;  // pixels X0..X1-1 by Y0..Y1-1
};

class TPixelRegion {
 public:
  // The pixels of the Width x Height raster whose centres Path covers.
  // Path must be flat (lines only, as cairo_copy_path_flat gives it); open
  // subpaths count as closed. Rows with equal spans are merged into one box.
  static std::vector<TPixelBox> FromPath(const cairo_path_t* Path, cairo_fill_rule_t Rule,
                                         int Width, int Height);
};

}  // namespace huecheck
