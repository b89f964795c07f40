// The painter's link to cairo: the drawing context on a page raster, owned
// wrappers for cairo objects, image surfaces over our rasters, and the
// translation of the painter's quality modes into cairo settings.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pdf/paint/AlphaPlane.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck {

struct TCairoDeleter {
  void operator()(cairo_t* P) const { cairo_destroy(P); }
  void operator()(cairo_surface_t* P) const { cairo_surface_destroy(P); }
  void operator()(cairo_pattern_t* P) const { cairo_pattern_destroy(P); }
  void operator()(cairo_path_t* P) const { cairo_path_destroy(P); }
};
using TCairoContextPtr = std::unique_ptr<cairo_t, TCairoDeleter>;
using TCairoSurfacePtr = std::unique_ptr<cairo_surface_t, TCairoDeleter>;
using TCairoPatternPtr = std::unique_ptr<cairo_pattern_t, TCairoDeleter>;
using TCairoPathPtr = std::unique_ptr<cairo_path_t, TCairoDeleter>;

class TCairoBinding {
 public:
  TCairoBinding() = default;
  TCairoBinding(const TCairoBinding&) = delete;
  TCairoBinding& operator=(const TCairoBinding&) = delete;
  ~TCairoBinding() { Detach(); }

  // Draws straight into Target's pixels from now on. Target must stay alive
  // and keep its size until Detach. An empty raster gets a private 1 x 1
  // surface, so drawing still works and simply shows nowhere.
  bool Attach(TBitmap24& Target);
  // Draws into a surface of its own: Width x Height premultiplied ARGB,
  // transparent at first (groups, soft masks, pattern cells). False when it
  // cannot be made (a side above cairo's limit, no memory).
  bool AttachTransparent(int Width, int Height);
  void Detach();
  bool Ready() const { return FContext != nullptr; }

  cairo_t* Context() const { return FContext.get(); }
  cairo_surface_t* Surface() const { return FSurface.get(); }
  // A reference of its own to the surface drawn on (flushed first).
  TCairoSurfacePtr SurfaceRef() const;
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Writes out anything cairo still holds for the raster.
  void Flush();
  // A context that went into an error state draws nothing ever after; this
  // replaces it with a fresh one (no clip, default state). True when it did.
  bool RenewIfFailed();

  // An image surface reading BM's pixels in place (no copy); BM must outlive it.
  static TCairoSurfacePtr WrapBitmap(const TBitmap24& BM);
  // An A8 surface reading the plane in place.
  static TCairoSurfacePtr WrapAlpha(const TAlphaPlane& Plane);
  // Decodes an encoded BMP (24 or 32 bits) or PNG image held in memory. A BMP
  // is decoded into Holder, which the returned surface then reads; a PNG gets
  // a surface of its own. Null when the data is not a readable image.
  static TCairoSurfacePtr DecodeImage(const uint8_t* Data, size_t Size, TBitmap24& Holder);

  // Quality mode numbers (the values the painter options use) to cairo.
  static cairo_antialias_t AntialiasFor(int SmoothingMode);
  static cairo_filter_t FilterFor(int InterpolationMode);
  // Pixel offset modes that place pixel centres on whole coordinates shift
  // the drawing by half a pixel; cairo's own centres lie at half coordinates.
  static double PixelShiftFor(int PixelOffsetMode);

 private:
  TCairoSurfacePtr FSurface;
  TCairoContextPtr FContext;
  bool FOwnSurface = false;  // ours alone: others may keep references to it
  int FWidth = 0, FHeight = 0;
};

}  // namespace huecheck
