// The painter's transparency: blend modes, the soft mask every paint goes
// through, and compositing of transparency groups drawn elsewhere.
#include <algorithm>
#include <cmath>

#include "pdf/paint/Painter.h"

namespace huecheck {

// Decides how finished paint reaches the page: with which cairo operator, through which soft mask
// and within which pixels. Painting code brackets its drawing with BeginComposite and EndComposite
// and draws with FDrawOp in between. Without a soft mask FDrawOp already carries the blend mode;
// with one, the object is drawn plainly into a cairo group, and the blend mode applies once, when
// EndComposite lays that group through the mask. PaintGroup takes the same route for a surface
// drawn elsewhere.
cairo_operator_t TPainter::PaintOperator() const {
  // The fastest mode copies its source; blending only means something over.
  if (FOperator != CAIRO_OPERATOR_OVER) return FOperator;
  switch (FBlendMode) {
    case bmMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case bmScreen: return CAIRO_OPERATOR_SCREEN;
    case bmOverlay: return CAIRO_OPERATOR_OVERLAY;
    case bmDarken: return CAIRO_OPERATOR_DARKEN;
    case bmLighten: return CAIRO_OPERATOR_LIGHTEN;
    case bmColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case bmColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case bmHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case bmSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case bmDifference: return CAIRO_OPERATOR_DIFFERENCE;
    case bmExclusion: return CAIRO_OPERATOR_EXCLUSION;
    case bmHue: return CAIRO_OPERATOR_HSL_HUE;
    case bmSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case bmColor: return CAIRO_OPERATOR_HSL_COLOR;
    case bmLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    default: return CAIRO_OPERATOR_OVER;
  }
}

// Null, NaN or infinite extents count as no bound, so the caller falls back to a wider area.
bool TPainter::FiniteExtents(const double* Extents) {
  return Extents && std::isfinite(Extents[0]) && std::isfinite(Extents[1]) && std::isfinite(Extents[2]) &&
         std::isfinite(Extents[3]);
}

void TPainter::AddPixelBox(cairo_t* Cr, const double* Extents) {
  // The right edge still passes x2, because floor(x1) + 1 exceeds x1: extents 10.6 to 20.5 give
  // start 9 and width 12, ending at 21.
  cairo_rectangle(Cr, std::floor(Extents[0]) - 1, std::floor(Extents[1]) - 1, std::ceil(Extents[2] - Extents[0]) + 2,
                  std::ceil(Extents[3] - Extents[1]) + 2);
}

// The result must be handed to EndComposite, since true means that a cairo_save and a pushed group
// are still open.
bool TPainter::BeginComposite(const double* Extents) {
  if (!FSoftMask || FSoftMask->Alpha.Empty()) {
    FDrawOp = PaintOperator();
    return false;
  }
  // With a soft mask the object is drawn on its own first, then blended
  // through the mask; the group spans only what the object may cover (and
  // the mask), not the whole clip.
  cairo_t* cr = Cr();
  cairo_save(cr);
  // cairo_save does not cover the path, and the clipping below consumes it, so it is copied here
  // and put back before the caller draws.
  TCairoPathPtr building(cairo_copy_path(cr));
  cairo_new_path(cr);
  cairo_rectangle(cr, FSoftMask->X, FSoftMask->Y, FSoftMask->Alpha.Width(), FSoftMask->Alpha.Height());
  if (FiniteExtents(Extents)) {
    // This clip uses up the mask rectangle, so the box added next intersects with it rather than
    // joining it.
    cairo_clip(cr);
    AddPixelBox(cr, Extents);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr);
  cairo_new_path(cr);
  if (building && building->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, building.get());
  cairo_push_group(cr);
  FDrawOp = CAIRO_OPERATOR_OVER;
  return true;
}

void TPainter::EndComposite(bool Grouped) {
  FDrawOp = PaintOperator();
  if (!Grouped) return;
  cairo_t* cr = Cr();
  TCairoPathPtr building(cairo_copy_path(cr));
  cairo_pop_group_to_source(cr);
  TCairoSurfacePtr mask = TCairoBinding::WrapAlpha(FSoftMask->Alpha);
  // Set after the pop, which brings back the operator that was in force before the group.
  cairo_set_operator(cr, PaintOperator());
  if (mask) cairo_mask_surface(cr, mask.get(), FSoftMask->X, FSoftMask->Y);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_new_path(cr);
  if (building && building->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, building.get());
}

TPixelBox TPainter::ClipBox() {
  TPixelBox b{0, 0, 0, 0};
  if (!Running()) return b;
  double x1, y1, x2, y2;
  cairo_clip_extents(Cr(), &x1, &y1, &x2, &y2);
  const double w = FBinding.Width(), h = FBinding.Height();
  // Rounds outward, then cuts to the raster: on a width of 100, a clip from 10.3 to 120 gives 10
  // to 100.
  b.X0 = int(std::clamp(std::floor(x1), 0.0, w));
  b.Y0 = int(std::clamp(std::floor(y1), 0.0, h));
  b.X1 = int(std::clamp(std::ceil(x2), 0.0, w));
  b.Y1 = int(std::clamp(std::ceil(y2), 0.0, h));
  if (b.X1 < b.X0) b.X1 = b.X0;
  if (b.Y1 < b.Y0) b.Y1 = b.Y0;
  return b;
}

void TPainter::PaintGroup(cairo_surface_t* Group, int X, int Y, double Alpha) {
  if (!Running() || !Group) return;
  // NaN counts as opaque; 0.5 becomes 128, and anything that rounds to 0 paints nothing.
  const int a = std::isnan(Alpha) ? 255 : int(std::nearbyint(std::clamp(Alpha, 0.0, 1.0) * 255.0));
  if (a == 0) return;
  cairo_t* cr = Cr();
  TCairoPathPtr building;
  if (FPath) building.reset(cairo_copy_path(cr));
  const double extents[4] = {double(X), double(Y), double(X) + cairo_image_surface_get_width(Group),
                             double(Y) + cairo_image_surface_get_height(Group)};
  const bool grouped = BeginComposite(extents);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_set_operator(cr, FDrawOp);
  cairo_set_source_surface(cr, Group, X, Y);
  cairo_rectangle(cr, X, Y, cairo_image_surface_get_width(Group), cairo_image_surface_get_height(Group));
  // Keeps a source-copy operator from clearing the page beyond the group's own pixels.
  cairo_clip(cr);
  if (a == 255)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, a / 255.0);
  cairo_restore(cr);
  EndComposite(grouped);
  cairo_new_path(cr);
  if (building && building->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, building.get());
  CheckContext();
}

}  // namespace huecheck
