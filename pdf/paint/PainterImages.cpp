// The painter's image drawing: rasters, masked rasters, stencil masks and
// colour-keyed rasters laid over a parallelogram of the page.
#include <algorithm>
#include <cmath>

#include "pdf/paint/Painter.h"

namespace huecheck {

// Each public drawing call ends in PaintParallelogram: the input becomes a cairo surface, the
// three page corners become device corners through Corners, and ImagePattern ties the surface's
// pixels to those corners. Plain, decoded and colour-keyed rasters share DrawImageSurface, while
// the masked and stencil calls build a second pattern over the same corners. SetImageQuality comes
// before the patterns are built, because ImagePattern reads FFilter, and SetVectorQuality follows
// the painting. KeyOut returns a surface that borrows FScratch, so it has to be painted before
// FScratch is written again.
TPainter::TCorners TPainter::Corners(double ULX, double ULY, double URX, double URY,
                                         double LLX, double LLY) const {
  return {Px(ULX), Px(ULY), Px(URX), Px(URY), Px(LLX), Px(LLY)};
}

// Pixel (0, 0) lands on the upper left corner, (W, 0) on the upper right and (0, H) on the lower
// left. With W = 100, ULX = 50 and URX = 250 the horizontal scale is 2, and the inverted matrix
// steps half an image pixel per device pixel. A parallelogram without area has no inverse and
// gives nullptr, which callers take as nothing to draw.
TCairoPatternPtr TPainter::ImagePattern(cairo_surface_t* Source, double W, double H,
                                          const TCorners& C) const {
  // Written as !(W > 0) so that a NaN size is refused along with zero and negative ones.
  if (!Source || !(W > 0) || !(H > 0)) return nullptr;
  cairo_matrix_t m;
  cairo_matrix_init(&m, (C.URX - C.ULX) / W, (C.URY - C.ULY) / W, (C.LLX - C.ULX) / H,
                    (C.LLY - C.ULY) / H, C.ULX, C.ULY);
  // Image pixel -> device; the pattern wants the way back.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return nullptr;
  // The pattern holds its own reference to the surface, but not to pixel memory that the surface
  // merely borrows.
  TCairoPatternPtr pat(cairo_pattern_create_for_surface(Source));
  cairo_pattern_set_matrix(pat.get(), &m);
  cairo_pattern_set_filter(pat.get(), FFilter);
  // Padding repeats the edge pixels, so filtering at the border does not blend in transparency
  // from outside the image.
  cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_PAD);
  if (cairo_pattern_status(pat.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return pat;
}

// Source and Mask must already be placed in device space; C only shapes the area painted. The
// fourth corner follows from the other three as UR + LL - UL.
void TPainter::PaintParallelogram(cairo_pattern_t* Source, cairo_pattern_t* Mask, double Alpha,
                                    const TCorners& C) {
  // Images take the constant opacity of the state besides their own.
  const double a = std::isnan(FImageAlpha) ? Alpha : Alpha * std::clamp(FImageAlpha, 0.0, 1.0);
  // Stops for zero opacity and also for a NaN Alpha, before any group or path is touched.
  if (!(a > 0)) return;
  cairo_t* cr = Cr();
  const double X0 = std::min({C.ULX, C.URX, C.LLX, C.URX + C.LLX - C.ULX});
  const double X1 = std::max({C.ULX, C.URX, C.LLX, C.URX + C.LLX - C.ULX});
  const double Y0 = std::min({C.ULY, C.URY, C.LLY, C.URY + C.LLY - C.ULY});
  const double Y1 = std::max({C.ULY, C.URY, C.LLY, C.URY + C.LLY - C.ULY});
  FWork += AreaWork(X0, Y0, X1, Y1, 4) * (Mask ? 2 : 1);
  TCairoPathPtr building;
  // The current path is not part of what cairo_save keeps, so a path still being built is copied
  // here and appended again at the end.
  if (FPath) building.reset(cairo_copy_path(cr));
  const double ext[4] = {X0, Y0, X1, Y1};
  // An image that covers no pixel centre in x or in y (smaller than a pixel,
  // or a sliver between two centres) still paints the pixel it falls in:
  // its box in that direction becomes that whole pixel.
  auto coversCentre = [](double A, double B) { return std::ceil(A - 0.5) + 0.5 < B; };
  // From 10.6 to 11.4 the next centre is 11.5, so the image is narrow and its box becomes pixel
  // 11, from 11 to 12. From 10.2 to 10.8 the centre 10.5 is covered and the box stays as it is.
  const bool narrow = !coversCentre(X0, X1), flat = !coversCentre(Y0, Y1);
  double box[4] = {X0, Y0, X1, Y1};
  if (narrow) {
    box[0] = std::floor((X0 + X1) / 2);
    box[2] = box[0] + 1;
  }
  if (flat) {
    box[1] = std::floor((Y0 + Y1) / 2);
    box[3] = box[1] + 1;
  }
  // The composite must be given the widened box when there is one, since the painted pixel can
  // reach beyond the image's own extents.
  const bool grouped = BeginComposite(narrow || flat ? box : ext);
  cairo_save(cr);
  cairo_new_path(cr);
  if (narrow || flat) {
    cairo_rectangle(cr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
  } else {
    cairo_move_to(cr, C.ULX, C.ULY);
    cairo_line_to(cr, C.URX, C.URY);
    cairo_line_to(cr, C.URX + C.LLX - C.ULX, C.URY + C.LLY - C.ULY);
    cairo_line_to(cr, C.LLX, C.LLY);
    cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr, FAntialias);
  cairo_set_operator(cr, FDrawOp);
  cairo_set_source(cr, Source);
  // Opaque and unmasked, one fill is enough. The other cases use cairo_mask or
  // cairo_paint_with_alpha, which ignore the path and cover the whole clip, so the shape has to
  // become the clip first.
  if (!Mask && a >= 1.0) {
    cairo_fill(cr);
  } else {
    cairo_clip(cr);
    // cairo_mask takes no opacity, so the masked image is first composed in a group and then
    // painted with a. The group uses OVER; popping it brings back FDrawOp for the final paint.
    if (Mask && a < 1.0) {
      cairo_push_group(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_set_source(cr, Source);
      cairo_mask(cr, Mask);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, a);
    } else if (Mask) {
      cairo_mask(cr, Mask);
    } else {
      cairo_paint_with_alpha(cr, a);
    }
  }
  cairo_restore(cr);
  EndComposite(grouped);
  cairo_new_path(cr);
  if (building && building->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, building.get());
}

// W and H are the pixel extents spread over the parallelogram and need not equal the surface's
// real size. A null Image draws nothing, which lets callers pass on a failed conversion unchecked.
void TPainter::DrawImageSurface(cairo_surface_t* Image, double W, double H, double ULX,
                                  double ULY, double URX, double URY, double LLX, double LLY,
                                  double Alpha) {
  if (!Running() || !Image) return;
  SetImageQuality();
  const TCorners c = Corners(ULX, ULY, URX, URY, LLX, LLY);
  if (TCairoPatternPtr src = ImagePattern(Image, W, H, c)) PaintParallelogram(src.get(), nullptr, Alpha, c);
  SetVectorQuality();
  CheckContext();
}

void TPainter::DrawBitmap(const TBitmap24& BM, double ULX, double ULY, double URX, double URY,
                            double LLX, double LLY) {
  TCairoSurfacePtr s = TCairoBinding::WrapBitmap(BM);
  DrawImageSurface(s.get(), BM.Width(), BM.Height(), ULX, ULY, URX, URY, LLX, LLY);
}

void TPainter::DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX,
                                 double LLY, const TBitmap24& BM) {
  DrawBitmap(BM, ULX, ULY, URX, URY, LLX, LLY);
}

// Image and mask may differ in pixel size: each is scaled by its own width and height onto the
// same corners, so a 50 pixel mask still spans a 200 pixel image.
void TPainter::DrawImagePointsMasked(double ULX, double ULY, double URX, double URY, double LLX,
                                       double LLY, const TBitmap24& BM, const TAlphaPlane& Alpha) {
  if (!Running()) return;
  TCairoSurfacePtr image = TCairoBinding::WrapBitmap(BM);
  TCairoSurfacePtr mask = TCairoBinding::WrapAlpha(Alpha);
  if (!image || !mask) return;
  SetImageQuality();
  const TCorners c = Corners(ULX, ULY, URX, URY, LLX, LLY);
  TCairoPatternPtr src = ImagePattern(image.get(), BM.Width(), BM.Height(), c);
  TCairoPatternPtr msk = ImagePattern(mask.get(), Alpha.Width(), Alpha.Height(), c);
  // Both patterns are required; if the mask cannot be placed, the image is not drawn unmasked
  // instead.
  if (src && msk) PaintParallelogram(src.get(), msk.get(), 1.0, c);
  SetVectorQuality();
  CheckContext();
}

// The mask decides where paint goes and the fill paint decides its colour. Color holds red in the
// low byte, so 0x0000FF is pure red.
void TPainter::DrawMaskPoints(double ULX, double ULY, double URX, double URY, double LLX,
                                double LLY, const TAlphaPlane& Mask, uint32_t Color) {
  if (!Running()) return;
  TCairoSurfacePtr mask = TCairoBinding::WrapAlpha(Mask);
  if (!mask) return;
  SetImageQuality();
  const TCorners c = Corners(ULX, ULY, URX, URY, LLX, LLY);
  TCairoPatternPtr msk = ImagePattern(mask.get(), Mask.Width(), Mask.Height(), c);
  // The stencil is filled with the fill paint: a pattern when one is set,
  // else the colour.
  TCairoPatternPtr src;
  if (FFillPattern && FFillPattern->FPatternType != ptUnknown) {
    // PatternSource wants the device bounding box as left, top, right, bottom, to limit any group
    // it has to render.
    const double ext[4] = {std::min({c.ULX, c.URX, c.LLX, c.URX + c.LLX - c.ULX}),
                           std::min({c.ULY, c.URY, c.LLY, c.URY + c.LLY - c.ULY}),
                           std::max({c.ULX, c.URX, c.LLX, c.URX + c.LLX - c.ULX}),
                           std::max({c.ULY, c.URY, c.LLY, c.URY + c.LLY - c.ULY})};
    src = PatternSource(*FFillPattern, ext);
  } else {
    src.reset(cairo_pattern_create_rgb(double(Color & 0xFF) / 255.0, double((Color >> 8) & 0xFF) / 255.0,
                                       double((Color >> 16) & 0xFF) / 255.0));
  }
  if (!src) {
    SetVectorQuality();
    return;
  }
  if (msk) PaintParallelogram(src.get(), msk.get(), 1.0, c);
  SetVectorQuality();
  CheckContext();
}

// Clears the pixels whose red, green and blue all lie within Min..Max, bounds included; Min
// 0xF0F0F0 with Max 0xFFFFFF removes the near whites. The result has no pixels of its own: it
// points into FScratch and is valid only until that buffer is resized or rewritten.
TCairoSurfacePtr TPainter::KeyOut(cairo_surface_t* Image, uint32_t Min, uint32_t Max) {
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(Image);
  const int w = cairo_image_surface_get_width(Image), h = cairo_image_surface_get_height(Image);
  const int stride = cairo_image_surface_get_stride(Image);
  const cairo_format_t format = cairo_image_surface_get_format(Image);
  const unsigned char* data = cairo_image_surface_get_data(Image);
  if (!data || w <= 0 || h <= 0 ||
      (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32))
    return nullptr;
  // The bounds carry red in the low byte, whereas cairo's pixels carry it in bits 16 to 23, hence
  // the different shifts below.
  const int loR = Min & 0xFF, loG = (Min >> 8) & 0xFF, loB = (Min >> 16) & 0xFF;
  const int hiR = Max & 0xFF, hiG = (Max >> 8) & 0xFF, hiB = (Max >> 16) & 0xFF;
  FScratch.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    // Source rows advance by the stride in bytes, which can exceed w * 4; the rows in FScratch are
    // packed.
    const auto* src = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    uint32_t* dst = FScratch.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      uint32_t v = src[x];
      int a = format == CAIRO_FORMAT_ARGB32 ? int(v >> 24) : 255;
      int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      // Handled apart because the division below would be by zero.
      if (a == 0) {
        dst[x] = 0;
        continue;
      }
      if (a < 255) {  // compare the colour itself, not its premultiplied form
        // A premultiplied 64 at alpha 128 stands for 64 * 255 / 128 = 127. Only the comparison
        // uses this value; the pixel kept in v stays premultiplied, as ARGB32 needs.
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      } else {
        // The top byte of an RGB24 pixel is undefined, and the output is ARGB32, so opacity is
        // written explicitly.
        v |= 0xFF000000u;
      }
      const bool keyed = r >= loR && r <= hiR && g >= loG && g <= hiG && b >= loB && b <= hiB;
      dst[x] = keyed ? 0 : v;
    }
  }
  TCairoSurfacePtr s(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(FScratch.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

void TPainter::DrawImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX,
                                       double LLY, const TBitmap24& BM, uint32_t Min,
                                       uint32_t Max) {
  if (!Running()) return;
  TCairoSurfacePtr image = TCairoBinding::WrapBitmap(BM);
  if (!image) return;
  TCairoSurfacePtr keyed = KeyOut(image.get(), Min, Max);
  DrawImageSurface(keyed.get(), BM.Width(), BM.Height(), ULX, ULY, URX, URY, LLX, LLY);
}

// The result tells whether the data could be decoded, not whether anything was painted.
bool TPainter::DrawAnyImagePoints(double ULX, double ULY, double URX, double URY, double LLX,
                                    double LLY, const uint8_t* Data, size_t Size) {
  // Declared before the surface so that it is destroyed after it, which keeps alive any pixels the
  // surface borrows from it.
  TBitmap24 holder;
  TCairoSurfacePtr s = TCairoBinding::DecodeImage(Data, Size, holder);
  if (!s) return false;
  DrawImageSurface(s.get(), cairo_image_surface_get_width(s.get()),
                   cairo_image_surface_get_height(s.get()), ULX, ULY, URX, URY, LLX, LLY);
  return true;
}

// A positive Width or Height replaces the decoded size in the mapping: with Width 100 on a 200
// pixel wide image, only the left half is spread over the parallelogram. Zero or less means the
// decoded size.
bool TPainter::DrawAnyImagePointsChroma(double ULX, double ULY, double URX, double URY,
                                          double LLX, double LLY, const uint8_t* Data,
                                          size_t Size, int Width, int Height, uint32_t Min,
                                          uint32_t Max) {
  TBitmap24 holder;
  TCairoSurfacePtr s = TCairoBinding::DecodeImage(Data, Size, holder);
  if (!s) return false;
  if (Width <= 0) Width = cairo_image_surface_get_width(s.get());
  if (Height <= 0) Height = cairo_image_surface_get_height(s.get());
  TCairoSurfacePtr keyed = KeyOut(s.get(), Min, Max);
  DrawImageSurface(keyed.get(), Width, Height, ULX, ULY, URX, URY, LLX, LLY);
  return true;
}

// Transparency acts as an opacity: 1 paints fully, 0 paints nothing, and NaN counts as 1.
bool TPainter::DrawTransparentImage(double ULX, double ULY, double URX, double URY, double LLX,
                                      double LLY, const uint8_t* Data, size_t Size,
                                      double Transparency) {
  TBitmap24 holder;
  TCairoSurfacePtr s = TCairoBinding::DecodeImage(Data, Size, holder);
  if (!s) return false;
  const double alpha = std::isnan(Transparency) ? 1.0 : std::clamp(Transparency, 0.0, 1.0);
  DrawImageSurface(s.get(), cairo_image_surface_get_width(s.get()),
                   cairo_image_surface_get_height(s.get()), ULX, ULY, URX, URY, LLX, LLY, alpha);
  return true;
}

// The rectangle is passed on as three corners: Left 10, Top 20, Width 100, Height 50 gives (10,
// 20), (110, 20) and (10, 70).
bool TPainter::DrawAnyImage(double Left, double Top, double Width, double Height,
                              const uint8_t* Data, size_t Size, int Page, bool UseICM) {
  (void)Page;
  (void)UseICM;
  return DrawAnyImagePoints(Left, Top, Left + Width, Top, Left, Top + Height, Data, Size);
}

void TPainter::DrawImage(double Left, double Top, double Width, double Height,
                           const TBitmap24& BM) {
  DrawBitmap(BM, Left, Top, Left + Width, Top, Left, Top + Height);
}

}  // namespace huecheck
