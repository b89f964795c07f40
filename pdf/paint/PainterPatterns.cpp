// The painter's pattern paint: gradients, meshes, sampled images and tiles,
// placed from pattern space onto the device.
#include <algorithm>
#include <cmath>

#include "pdf/paint/Painter.h"

namespace huecheck {

namespace {

// Tile copies laid one by one over one fill; beyond this the cells are
// painted in their average colour.
constexpr double MaxTileCopies = 4096;

// Anything not finite becomes 0, so positive infinity gives 0 and not 1, while a finite 1.7 is
// clamped to 1.
double Unit(double V) { return std::isfinite(V) ? std::clamp(V, 0.0, 1.0) : 0.0; }

// Stop colours are quantised to bytes as solid colours are, so that equal
// components stay equal (a gray gradient stays exactly gray).
double Quant(double V) { return std::nearbyint(Unit(V) * 255.0) / 255.0; }

// Checked before a matrix is handed to cairo for inversion, so that NaN or infinity ends in a
// refused pattern.
bool FiniteForm(const TAffineMatrix& M) {
  return std::isfinite(M.eM11) && std::isfinite(M.eM12) && std::isfinite(M.eM21) &&
         std::isfinite(M.eM22) && std::isfinite(M.eDx) && std::isfinite(M.eDy);
}

bool FinitePoint(const double* P) { return std::isfinite(P[0]) && std::isfinite(P[1]); }

}  // namespace

// The channel sums are premultiplied, so dividing them by the alpha sum gives a mean weighted by
// opacity. One opaque red pixel beside one empty pixel gives r = a = 255: Color is full red, not
// half red, and Alpha is 0.5. Pixels are read as 32-bit words, so the surface must be RGB24 or
// ARGB32. When false is returned, Color and Alpha are left as they were.
bool SurfaceAverage(cairo_surface_t* Surface, uint32_t& Color, double& Alpha) {
  if (!Surface || cairo_surface_get_type(Surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  cairo_surface_flush(Surface);
  const int w = cairo_image_surface_get_width(Surface), h = cairo_image_surface_get_height(Surface);
  const int stride = cairo_image_surface_get_stride(Surface);
  const unsigned char* data = cairo_image_surface_get_data(Surface);
  // RGB24 leaves the top byte undefined, so such pixels are counted as alpha 255 instead of
  // reading it.
  const bool opaque = cairo_image_surface_get_format(Surface) == CAIRO_FORMAT_RGB24;
  if (!data || w <= 0 || h <= 0) return false;
  double r = 0, g = 0, b = 0, a = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      const uint32_t v = row[x];
      r += (v >> 16) & 0xFF;
      g += (v >> 8) & 0xFF;
      b += v & 0xFF;
      a += opaque ? 255 : v >> 24;
    }
  }
  // Starting the product with 255.0 keeps it in double, where a large width times height cannot
  // overflow an int.
  Alpha = a / (255.0 * w * h);
  // With no opacity at all there is no colour to recover and the division would be by zero, so
  // black is reported with Alpha 0.
  if (a > 0) {
    auto byte = [&](double c) { return uint32_t(std::clamp(std::nearbyint(c * 255.0 / a), 0.0, 255.0)); };
    Color = byte(r) | byte(g) << 8 | byte(b) << 16;
  } else {
    Color = 0;
  }
  return true;
}

// Redraws the whole image at Width by Height, returning nullptr on bad input or a cairo failure.
// Repeats decides what the filter sees past the edges: a repeating tile must blend with its
// opposite edge to stay seamless, while a single image blends with its own edge pixels.
TCairoSurfacePtr ReduceSurface(cairo_surface_t* Surface, int Width, int Height, bool Repeats) {
  if (!Surface || cairo_surface_get_type(Surface) != CAIRO_SURFACE_TYPE_IMAGE || Width <= 0 || Height <= 0)
    return nullptr;
  const int w = cairo_image_surface_get_width(Surface), h = cairo_image_surface_get_height(Surface);
  if (w <= 0 || h <= 0) return nullptr;
  TCairoSurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height));
  if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  TCairoContextPtr cr(cairo_create(out.get()));
  // Scaling from 400 to 100 pixels gives a factor of 0.25, so the source drawn at the origin
  // exactly fills the new surface.
  cairo_scale(cr.get(), double(Width) / w, double(Height) / h);
  cairo_set_source_surface(cr.get(), Surface, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr.get()), Repeats ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(out.get());
  return out;
}

// The pattern's own matrix applies first, then the base. When a pattern base is set it is used in
// place of FCurrentMatrix, so changes to the current matrix do not move the pattern.
TAffineMatrix TPainter::PatternToDevice(const TPatternPaint& P) const {
  const TAffineMatrix pm{P.FPatternMatrix[0], P.FPatternMatrix[1], P.FPatternMatrix[2],
                     P.FPatternMatrix[3], P.FPatternMatrix[4], P.FPatternMatrix[5]};
  TAffineMatrix m = TAffineMatrix::Multiply(pm, FHasPatternBase ? FPatternBase : FCurrentMatrix);
  // Added after the product, the shift is in device units and is not scaled by either matrix.
  m.eDx += FShift;
  m.eDy += FShift;
  return m;
}

// Returns false when the matrix is not finite or flattens the plane; callers then drop the pattern
// and return nullptr.
bool TPainter::PlacePattern(cairo_pattern_t* Pat, const TAffineMatrix& ToDevice) const {
  if (!FiniteForm(ToDevice)) return false;
  cairo_matrix_t m;
  cairo_matrix_init(&m, ToDevice.eM11, ToDevice.eM12, ToDevice.eM21, ToDevice.eM22, ToDevice.eDx,
                    ToDevice.eDy);
  // Patterns want the way back, device to pattern space.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return false;
  cairo_pattern_set_matrix(Pat, &m);
  return cairo_pattern_status(Pat) == CAIRO_STATUS_SUCCESS;
}

// An axial gradient reads FCoords as x0, y0, x1, y1 and a radial one as x0, y0, r0, x1, y1, r1.
// The geometry stays in pattern space and PlacePattern carries it to the device, so a skewed or
// unevenly scaled matrix also shapes the gradient. nullptr means that nothing is to be painted.
TCairoPatternPtr TPainter::GradientPattern(const TPatternPaint& P) const {
  const int n = P.GetRGBCount();
  const bool radial = P.FPatternType == ptRadial;
  if (P.FCoords.size() < (radial ? 6u : 4u) || n < 1) return nullptr;
  for (double c : P.FCoords)
    if (!std::isfinite(c)) return nullptr;
  const TAffineMatrix m = PatternToDevice(P);
  TCairoPatternPtr pat;
  if (radial) {
    const double r0 = P.GetCoords(2), r1 = P.GetCoords(5);
    // Negative radii describe no circle, and two zero radii leave no area for colours to run
    // through.
    if (r0 < 0 || r1 < 0 || (r0 == 0 && r1 == 0)) return nullptr;
    pat.reset(cairo_pattern_create_radial(P.GetCoords(0), P.GetCoords(1), r0, P.GetCoords(3),
                                          P.GetCoords(4), r1));
  } else {
    // The device positions serve only the length test; the gradient itself is created from the
    // untransformed coordinates.
    double x0, y0, x1, y1;
    m.Apply(P.GetCoords(0), P.GetCoords(1), x0, y0);
    m.Apply(P.GetCoords(2), P.GetCoords(3), x1, y1);
    // An axis without length on the device cannot be drawn: nothing is painted.
    if (!(std::hypot(x1 - x0, y1 - y0) > 1e-9)) return nullptr;
    pat.reset(cairo_pattern_create_linear(P.GetCoords(0), P.GetCoords(1), P.GetCoords(2),
                                          P.GetCoords(3)));
  }
  auto stop = [&](double Offset, int I) {
    cairo_pattern_add_color_stop_rgb(pat.get(), Offset, Quant(P.GetRGB(0, I)), Quant(P.GetRGB(1, I)),
                                     Quant(P.GetRGB(2, I)));
  };
  // Beyond an end that is not extended the paint stops: a transparent stop
  // at the very end, which padding then carries on.
  if (!P.FExtend[0]) cairo_pattern_add_color_stop_rgba(pat.get(), 0.0, 0, 0, 0, 0);
  // A single colour is set at both ends, because spacing the stops would divide by n - 1 = 0.
  if (n == 1) {
    stop(0.0, 0);
    stop(1.0, 0);
  } else {
    // The colours are spread evenly: five of them sit at 0, 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < n; ++i) stop(double(i) / double(n - 1), i);
  }
  // Stops at the same offset keep the order in which they were added. The transparent stop
  // therefore has to come after the last colour here, as it has to come before the first colour at
  // offset 0; swapped, the end colour would run on through the padding.
  if (!P.FExtend[1]) cairo_pattern_add_color_stop_rgba(pat.get(), 1.0, 0, 0, 0, 0);
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_PAD);
  if (!PlacePattern(pat.get(), m)) return nullptr;
  return pat;
}

// Turns each patch into a cairo mesh patch in pattern space. Patches with a point that is not
// finite are left out and the rest are still painted; nullptr comes back when none remain.
TCairoPatternPtr TPainter::MeshPattern(const TPatternPaint& P) const {
  if (P.FPatches.empty()) return nullptr;
  TCairoPatternPtr pat(cairo_pattern_create_mesh());
  int added = 0;
  for (const TMeshPatch& q : P.FPatches) {
    // A four-sided patch stores its outline as 12 points in order, with the corners at 0, 3, 6 and
    // 9 and two control points between neighbours.
    const int points = q.Triangle ? 3 : 12;
    bool ok = true;
    for (int i = 0; i < points && ok; ++i) ok = FinitePoint(q.P[i]);
    // Skipped before cairo_mesh_pattern_begin_patch, so no half-built patch is left in the mesh.
    if (!ok) continue;
    cairo_mesh_pattern_begin_patch(pat.get());
    cairo_mesh_pattern_move_to(pat.get(), q.P[0][0], q.P[0][1]);
    if (q.Triangle) {
      cairo_mesh_pattern_line_to(pat.get(), q.P[1][0], q.P[1][1]);
      cairo_mesh_pattern_line_to(pat.get(), q.P[2][0], q.P[2][1]);
    } else {
      for (int side = 0; side < 4; ++side) {
        // Each side runs through two control points to the next corner. The last side uses points
        // 10 and 11, and its end index 12 wraps to 0, which closes the outline. Straight sides use
        // the end corner alone.
        const double* a = q.P[3 * side + 1];
        const double* b = q.P[3 * side + 2];
        const double* e = q.P[(3 * side + 3) % 12];
        if (q.Curved)
          cairo_mesh_pattern_curve_to(pat.get(), a[0], a[1], b[0], b[1], e[0], e[1]);
        else
          cairo_mesh_pattern_line_to(pat.get(), e[0], e[1]);
      }
      // An inner control point that is not set is computed by cairo from the outline, so one with
      // bad coordinates can simply be left out.
      if (q.Interior)
        for (unsigned i = 0; i < 4; ++i)
          if (FinitePoint(q.I[i])) cairo_mesh_pattern_set_control_point(pat.get(), i, q.I[i][0], q.I[i][1]);
    }
    for (unsigned c = 0; c < 4; ++c) {
      // A triangle's fourth corner coincides with its first.
      const double* rgb = q.C[q.Triangle && c == 3 ? 0 : c];
      cairo_mesh_pattern_set_corner_color_rgb(pat.get(), c, Quant(rgb[0]), Quant(rgb[1]), Quant(rgb[2]));
    }
    cairo_mesh_pattern_end_patch(pat.get());
    ++added;
  }
  if (added == 0 || cairo_pattern_status(pat.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (!PlacePattern(pat.get(), PatternToDevice(P))) return nullptr;
  return pat;
}

// Samples the image over the unit square that FImageMatrix places in pattern space. Padding
// carries the edge pixels beyond that square, so the result must be clipped to it; NeedsGroup is
// true for images, and PatternSource does that clipping.
TCairoPatternPtr TPainter::ImageSource(const TPatternPaint& P) const {
  TCairoSurfacePtr s = TCairoBinding::WrapBitmap(P.FTileImage);
  if (!s) return nullptr;
  const double w = P.FTileImage.Width(), h = P.FTileImage.Height();
  // Image rows run down while the unit square's y runs up: in a 100 row image, row 0 is at y = 1,
  // row 25 at 0.75 and the bottom edge at 0.
  const TAffineMatrix pixelToUnit{1.0 / w, 0, 0, -1.0 / h, 0, 1};
  const TAffineMatrix im{P.FImageMatrix[0], P.FImageMatrix[1], P.FImageMatrix[2],
                     P.FImageMatrix[3], P.FImageMatrix[4], P.FImageMatrix[5]};
  TCairoPatternPtr pat(cairo_pattern_create_for_surface(s.get()));
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_BILINEAR);
  // The order is pixel to unit square, then image matrix, then device; the first argument of
  // Multiply is applied first.
  if (!PlacePattern(pat.get(), TAffineMatrix::Multiply(pixelToUnit, TAffineMatrix::Multiply(im, PatternToDevice(P)))))
    return nullptr;
  return pat;
}

// Repeats the tile bitmap with one lattice cell as its period. The cell is the smaller of the step
// and the box in each direction, so step 20 with a box 30 wide gives a cell 20 wide, over which
// the whole bitmap is stretched.
TCairoPatternPtr TPainter::TilePattern(const TPatternPaint& P) const {
  TCairoSurfacePtr tile = TCairoBinding::WrapBitmap(P.FTileImage);
  if (!tile) return nullptr;
  const double tw = P.FTileImage.Width(), th = P.FTileImage.Height();
  const double cw = std::min(P.FXStep, P.FBBox[2] - P.FBBox[0]);
  const double ch = std::min(P.FYStep, P.FBBox[3] - P.FBBox[1]);
  const TAffineMatrix toDevice = PatternToDevice(P);
  TAffineMatrix tileToDevice;
  if (cw > 0 && ch > 0 && std::isfinite(cw) && std::isfinite(ch)) {
    // Tile pixel (u, v) sits at pattern point (x0 + u*cw/tw, y0 + ch - v*ch/th).
    const TAffineMatrix cell{cw / tw, 0, 0, -ch / th, P.FBBox[0], P.FBBox[1] + ch};
    tileToDevice = TAffineMatrix::Multiply(cell, toDevice);
  } else {
    // Without a usable cell, which includes a negative step, the bitmap is laid at FTileScale from
    // the pattern origin's device position, without the matrix's rotation or skew.
    double ox, oy;
    toDevice.Apply(0, 0, ox, oy);
    tileToDevice = {P.FTileScale, 0, 0, P.FTileScale, ox, oy};
  }
  TCairoPatternPtr pat(cairo_pattern_create_for_surface(tile.get()));
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat.get(), FFilter);
  if (!PlacePattern(pat.get(), tileToDevice)) return nullptr;
  return pat;
}

namespace {

// The raster of a tile with a surface covers exactly one lattice cell.
bool TileRepeats(const TPatternPaint& P) {
  // The sign of a step does not change the lattice, so only sizes count. With a step of 50 a
  // raster 50 wide repeats without gaps, but one 48 wide leaves gaps and has to be laid copy by
  // copy.
  const double sx = std::fabs(P.FXStep), sy = std::fabs(P.FYStep);
  return sx > 0 && sy > 0 && std::fabs(P.FTileRect[2] - sx) <= 1e-9 * sx &&
         std::fabs(P.FTileRect[3] - sy) <= 1e-9 * sy;
}

// Raster pixel -> pattern space for a tile surface.
TAffineMatrix TileToPattern(const TPatternPaint& P, cairo_surface_t* S) {
  // FTileRect is x, y, width, height, and raster row 0 is its upper edge. For {10, 20, 50, 40} and
  // a 100 by 80 raster, pixel (0, 0) goes to (10, 60) and pixel corner (100, 80) to (60, 20).
  const double sw = cairo_image_surface_get_width(S), sh = cairo_image_surface_get_height(S);
  return {P.FTileRect[2] / sw, 0, 0, -P.FTileRect[3] / sh, P.FTileRect[0], P.FTileRect[1] + P.FTileRect[3]};
}

}  // namespace

// The repeat period is the raster's own size, which matches the lattice only when TileRepeats
// holds. PatternSource sends the other tile surfaces to PaintTileCopies.
TCairoPatternPtr TPainter::TileSurfacePattern(const TPatternPaint& P) const {
  cairo_surface_t* s = P.FTileSurface.get();
  if (!s || !(P.FTileRect[2] > 0) || !(P.FTileRect[3] > 0)) return nullptr;
  TCairoPatternPtr pat(cairo_pattern_create_for_surface(s));
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_GOOD);
  if (!PlacePattern(pat.get(), TAffineMatrix::Multiply(TileToPattern(P, s), PatternToDevice(P)))) return nullptr;
  return pat;
}

// Makes a single cairo pattern without any clip or background; patterns needing those are wrapped
// by PatternSource. nullptr covers both unknown types and patterns that cannot be drawn.
TCairoPatternPtr TPainter::SimplePatternSource(const TPatternPaint& P) const {
  switch (P.FPatternType) {
    case ptAxial:
    case ptRadial: return GradientPattern(P);
    case ptMesh: return MeshPattern(P);
    case ptImage: return ImageSource(P);
    // A tile surface takes precedence over the tile bitmap.
    case ptColorTile: return P.FTileSurface ? TileSurfacePattern(P) : TilePattern(P);
    case ptSolid: {
      const uint32_t c = P.FSolidColor;
      return TCairoPatternPtr(cairo_pattern_create_rgba((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                                        ((c >> 16) & 0xFF) / 255.0, Unit(P.FSolidAlpha)));
    }
    default: return nullptr;
  }
}

// Picks out what one cairo pattern cannot express: a bounding box, a background, an image that
// must end at its edges, and tiles whose raster does not match the lattice step.
bool TPainter::NeedsGroup(const TPatternPaint& P) const {
  if (P.FHasBBox || P.FHasBackground || P.FPatternType == ptImage) return true;
  return P.FPatternType == ptColorTile && P.FTileSurface && !TileRepeats(P);
}

// Lays the tile raster over the current clip, one copy per lattice position, with later copies
// over earlier ones where they overlap. It replaces the current path and source, so PatternSource
// calls it inside a saved state and puts the path back afterwards.
void TPainter::PaintTileCopies(const TPatternPaint& P) {
  cairo_t* cr = Cr();
  cairo_surface_t* s = P.FTileSurface.get();
  const double sx = std::fabs(P.FXStep), sy = std::fabs(P.FYStep);
  if (!s || !(sx > 0) || !(sy > 0) || !(P.FTileRect[2] > 0) || !(P.FTileRect[3] > 0)) return;
  const TAffineMatrix toDevice = PatternToDevice(P);
  cairo_matrix_t back;
  cairo_matrix_init(&back, toDevice.eM11, toDevice.eM12, toDevice.eM21, toDevice.eM22, toDevice.eDx,
                    toDevice.eDy);
  if (!FiniteForm(toDevice) || cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) return;
  // The lattice positions whose copies may reach the clip.
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // All four clip corners are taken back to pattern space, since under rotation any of them can
  // hold the smallest or largest coordinate.
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (double cx : {x1, x2})
    for (double cy : {y1, y2}) {
      double px = cx, py = cy;
      cairo_matrix_transform_point(&back, &px, &py);
      lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
      lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
    }
  // Copy i spans x + i * sx to x + width + i * sx, so the raster's width is subtracted to catch
  // copies that reach in from the left. With x = 0, width 12, step 10 and a clip from 25 to 47, i
  // runs from floor(1.3) = 1 to ceil(4.7) = 5; copies outside the clip cost time but do not show.
  const double i0 = std::floor((lo[0] - P.FTileRect[0] - P.FTileRect[2]) / sx);
  const double i1 = std::ceil((hi[0] - P.FTileRect[0]) / sx);
  const double j0 = std::floor((lo[1] - P.FTileRect[1] - P.FTileRect[3]) / sy);
  const double j1 = std::ceil((hi[1] - P.FTileRect[1]) / sy);
  // The bounds stay in double and must be finite before they are counted or looped over, because
  // an infinite bound would never end the loop.
  if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) return;
  const double copies = (i1 - i0 + 1) * (j1 - j0 + 1);
  if (copies > MaxTileCopies) {
    // So many cells that each is tiny: their average colour, thinned by the
    // part of the lattice cell the raster covers.
    uint32_t c;
    double a;
    if (!SurfaceAverage(s, c, a)) return;
    // A 5 by 5 raster on a 10 by 10 step covers 25 of 100 units, so the average alpha drops to a
    // quarter. The cap at 1 holds when copies overlap.
    a *= std::min(1.0, P.FTileRect[2] * P.FTileRect[3] / (sx * sy));
    cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, a);
    cairo_paint(cr);
    return;
  }
  const TAffineMatrix cell = TileToPattern(P, s);
  for (double j = j0; j <= j1; ++j) {
    for (double i = i0; i <= i1; ++i) {
      TAffineMatrix shifted = toDevice;
      // The lattice offset (i * sx, j * sy) passes through the matrix's linear part only, so the
      // copies follow the rotation and skew of the pattern.
      shifted.eDx += i * sx * toDevice.eM11 + j * sy * toDevice.eM21;
      shifted.eDy += i * sx * toDevice.eM12 + j * sy * toDevice.eM22;
      TCairoPatternPtr pat(cairo_pattern_create_for_surface(s));
      cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_BILINEAR);
      // Copies differ only in translation, so a matrix that cannot be inverted for one will fail
      // for the others too, and the loop ends.
      if (!PlacePattern(pat.get(), TAffineMatrix::Multiply(cell, shifted))) return;
      cairo_new_path(cr);
      const double rx = P.FTileRect[0], ry = P.FTileRect[1], rw = P.FTileRect[2], rh = P.FTileRect[3];
      // The fill is limited to the four transformed corners of this copy, leaving gaps between
      // copies unpainted.
      const double xs[4] = {rx, rx + rw, rx + rw, rx}, ys[4] = {ry, ry, ry + rh, ry + rh};
      for (int k = 0; k < 4; ++k) {
        double dx, dy;
        shifted.Apply(xs[k], ys[k], dx, dy);
        if (k == 0)
          cairo_move_to(cr, dx, dy);
        else
          cairo_line_to(cr, dx, dy);
      }
      cairo_close_path(cr);
      cairo_set_source(cr, pat.get());
      cairo_fill(cr);
    }
  }
}

// Returns a source ready to paint with, rendering into a group only when NeedsGroup asks for it.
// Extents is the device box of the shape to be painted, as left, top, right, bottom. The caller's
// path, clip and drawing state are put back, and nullptr means that there is nothing to paint.
TCairoPatternPtr TPainter::PatternSource(const TPatternPaint& P, const double* Extents) {
  if (!NeedsGroup(P)) return SimplePatternSource(P);
  cairo_t* cr = Cr();
  // The clips and tile copies below use up the current path, and cairo_save does not keep it, so
  // the shape about to be filled is copied first.
  TCairoPathPtr building(cairo_copy_path(cr));
  // The group is as large as the clip: a small shape filled with a pattern
  // on a large page would otherwise clear and paint a page-sized group.
  cairo_save(cr);
  // When the extents are not finite no clip is added, and the group is as large as the clip
  // already in force.
  if (FiniteExtents(Extents)) {
    cairo_new_path(cr);
    AddPixelBox(cr, Extents);
    // Without anti-aliasing this clip has no partly covered pixels, which would thin the pattern
    // at the border of the shape.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
  }
  cairo_push_group(cr);
  cairo_new_path(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, FAntialias);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // Painted before the clip to the bounding box, so the background fills the whole group while the
  // box limits only the pattern itself.
  if (P.FHasBackground) {
    cairo_set_source_rgb(cr, Quant(P.FBackground[0]), Quant(P.FBackground[1]), Quant(P.FBackground[2]));
    cairo_paint(cr);
  }
  const TAffineMatrix toDevice = PatternToDevice(P);
  // Transforms each corner rather than two extremes, so the clip stays right under rotation and
  // skew. Successive calls intersect: an image with a bounding box is limited by both.
  auto clipTo = [&](const TAffineMatrix& M, double X0, double Y0, double X1, double Y1) {
    const double xs[4] = {X0, X1, X1, X0}, ys[4] = {Y0, Y0, Y1, Y1};
    cairo_new_path(cr);
    for (int k = 0; k < 4; ++k) {
      double dx, dy;
      M.Apply(xs[k], ys[k], dx, dy);
      // A corner that is not finite is moved to the device origin, so cairo is not given NaN or
      // infinity as a path point.
      if (!std::isfinite(dx) || !std::isfinite(dy)) dx = dy = 0;
      if (k == 0)
        cairo_move_to(cr, dx, dy);
      else
        cairo_line_to(cr, dx, dy);
    }
    cairo_close_path(cr);
    cairo_clip(cr);
  };
  cairo_save(cr);
  if (P.FHasBBox)
    clipTo(toDevice, P.FShadingBBox[0], P.FShadingBBox[1], P.FShadingBBox[2], P.FShadingBBox[3]);
  if (P.FPatternType == ptImage) {
    const TAffineMatrix im{P.FImageMatrix[0], P.FImageMatrix[1], P.FImageMatrix[2],
                       P.FImageMatrix[3], P.FImageMatrix[4], P.FImageMatrix[5]};
    clipTo(TAffineMatrix::Multiply(im, toDevice), 0, 0, 1, 1);
  }
  if (P.FPatternType == ptColorTile && P.FTileSurface && !TileRepeats(P)) {
    PaintTileCopies(P);
  } else if (TCairoPatternPtr src = SimplePatternSource(P)) {
    cairo_set_source(cr, src.get());
    cairo_paint(cr);
  }
  // Saves and groups are nested and must unwind in this order: the inner clips, then the group,
  // then the pixel clip around it.
  cairo_restore(cr);
  TCairoPatternPtr group(cairo_pop_group(cr));
  cairo_restore(cr);
  cairo_new_path(cr);
  if (building && building->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, building.get());
  if (cairo_pattern_status(group.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return group;
}

// Paints the current path with Source and leaves the path in place for a clip or a second paint.
// Alpha is rounded to a byte step, as 0.5 becomes 128 / 255, and NaN counts as opaque.
void TPainter::PaintSourceInPath(cairo_pattern_t* Source, double Alpha, bool Stroke) {
  cairo_t* cr = Cr();
  const double a = std::isnan(Alpha) ? 1.0 : std::nearbyint(std::clamp(Alpha, 0.0, 1.0) * 255.0) / 255.0;
  cairo_set_operator(cr, FDrawOp);
  if (a >= 1.0) {
    cairo_set_source(cr, Source);
    if (Stroke)
      cairo_stroke_preserve(cr);
    else
      cairo_fill_preserve(cr);
    return;
  }
  // cairo can clip to a fill but not to a stroke, so a translucent stroke is drawn opaque into a
  // group and the group is painted with the opacity. FDrawOp then applies once, to the finished
  // stroke.
  if (Stroke) {
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source(cr, Source);
    cairo_stroke_preserve(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, FDrawOp);
    cairo_paint_with_alpha(cr, a);
    return;
  }
  cairo_save(cr);
  cairo_set_source(cr, Source);
  // The path becomes the clip and the source is painted through it. cairo_restore drops the clip
  // but not the path, so the path outlasts this branch as well.
  cairo_clip_preserve(cr);
  cairo_paint_with_alpha(cr, a);
  cairo_restore(cr);
}

}  // namespace huecheck
