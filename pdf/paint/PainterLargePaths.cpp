// Paths of very many segments.
//
// cairo's scan conversion of a path whose edges cross each other all over
// the page grows with the square of the edge count: two hundred thousand
// random segments take minutes. At page-check resolution such a path is
// filled as the whole pixels whose centres it covers (the clip's own pixel
// scan, linear in the edges per row), and stroked in pieces of a bounded
// number of segments, each piece cheap for cairo. Only the anti-aliased
// edge pixels of such paths differ.
#include <algorithm>
#include <cmath>

#include "pdf/paint/Painter.h"
#include "pdf/paint/PixelRegion.h"

namespace huecheck {

namespace {

// Segments per stroked piece; neighbouring pieces share one segment, so
// their joins are drawn.
constexpr int PieceSegments = 256;

}  // namespace

bool TPainter::LargePath() const { return FPath && FPathPoints > MaxSmoothPathPoints; }

TCairoPathPtr TPainter::SwapInPixelPath() {
  cairo_t* cr = Cr();
  TCairoPathPtr original(cairo_copy_path(cr));
  TCairoPathPtr flat(cairo_copy_path_flat(cr));
  const std::vector<TPixelBox> boxes =
      TPixelRegion::FromPath(flat.get(), FPathRule, FBinding.Width(), FBinding.Height());
  cairo_new_path(cr);
  for (const TPixelBox& b : boxes) cairo_rectangle(cr, b.X0, b.Y0, b.X1 - b.X0, b.Y1 - b.Y0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return original;
}

void TPainter::RestorePath(const TCairoPathPtr& Original) {
  cairo_t* cr = Cr();
  cairo_new_path(cr);
  if (Original && Original->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, Original.get());
  cairo_set_fill_rule(cr, FPathRule);
  cairo_set_antialias(cr, FAntialias);
}

void TPainter::StrokeInPieces(double DashPeriod, int Alpha) {
  cairo_t* cr = Cr();
  TCairoPathPtr original(cairo_copy_path(cr));
  TCairoPathPtr flat(cairo_copy_path_flat(cr));
  if (!flat || flat->status != CAIRO_STATUS_SUCCESS) return;

  // Dashes run on across the pieces: each piece starts its pattern where
  // the path's length so far has carried it.
  std::vector<double> dashes;
  double phase = 0;
  if (DashPeriod > 0) {
    dashes.resize(size_t(cairo_get_dash_count(cr)));
    cairo_get_dash(cr, dashes.data(), &phase);
  }

  // Translucent strokes go through a group, so that the pieces' overlaps
  // are not painted twice over.
  cairo_pattern_t* source = cairo_pattern_reference(cairo_get_source(cr));
  if (Alpha < 255) {
    cairo_push_group(cr);
    cairo_set_source(cr, source);
  }

  cairo_new_path(cr);
  double sx = 0, sy = 0;  // start of the subpath
  double cx = 0, cy = 0;  // current point
  double done = 0;        // length stroked before the piece
  double pieceLength = 0;
  int segments = 0;
  bool open = false;   // a point is placed in the piece
  bool whole = false;  // the subpath started in this piece
  auto flush = [&] {
    if (segments > 0 && DashPeriod > 0)
      cairo_set_dash(cr, dashes.data(), int(dashes.size()), std::fmod(phase + done, DashPeriod));
    cairo_stroke(cr);
    done += pieceLength;
    pieceLength = 0;
    segments = 0;
    open = false;
  };
  for (int i = 0; i < flat->num_data && flat->data[i].header.length > 0; i += flat->data[i].header.length) {
    const cairo_path_data_t* d = &flat->data[i];
    if (d->header.type == CAIRO_PATH_MOVE_TO) {
      sx = cx = d[1].point.x;
      sy = cy = d[1].point.y;
      cairo_move_to(cr, cx, cy);
      open = whole = true;
      continue;
    }
    if (d->header.type != CAIRO_PATH_LINE_TO && d->header.type != CAIRO_PATH_CLOSE_PATH) continue;
    const bool close = d->header.type == CAIRO_PATH_CLOSE_PATH;
    const double x = close ? sx : d[1].point.x, y = close ? sy : d[1].point.y;
    if (!open) {
      cairo_move_to(cr, cx, cy);
      open = true;
    }
    if (close && whole)
      cairo_close_path(cr);  // the whole subpath is in this piece: its start joins
    else
      cairo_line_to(cr, x, y);
    const double lx = cx, ly = cy, length = std::hypot(x - cx, y - cy);
    pieceLength += length;
    ++segments;
    cx = x;
    cy = y;
    if (close) {
      open = false;
      whole = false;
    }
    if (segments >= PieceSegments) {
      // The next piece starts with this piece's last segment again, so the
      // join between them is drawn.
      flush();
      done -= length;
      cairo_move_to(cr, lx, ly);
      cairo_line_to(cr, x, y);
      pieceLength = length;
      segments = 1;
      open = true;
      whole = false;
    }
  }
  flush();

  if (Alpha < 255) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, Alpha / 255.0);
    cairo_set_source(cr, source);
  }
  cairo_pattern_destroy(source);
  // The path stays for a clip that may follow.
  cairo_new_path(cr);
  if (original && original->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, original.get());
}

}  // namespace huecheck
