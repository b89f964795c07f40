#include "pdf/paint/CairoBinding.h"

#include <cstring>

namespace huecheck {

namespace {

// Cairo's image surfaces refuse sides above this.
constexpr int MaxSurfaceSide = 32767;

struct TMemoryReader {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

cairo_status_t ReadFromMemory(void* Closure, unsigned char* Out, unsigned int Length) {
  auto* r = static_cast<TMemoryReader*>(Closure);
  if (Length > r->Size - r->Pos) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(Out, r->Data + r->Pos, Length);
  r->Pos += Length;
  return CAIRO_STATUS_SUCCESS;
}

uint32_t BigEndian32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

TCairoSurfacePtr DecodePNG(const uint8_t* Data, size_t Size) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, then the IHDR chunk: length, type, width, height.
  if (Size < 24 || std::memcmp(Data, Signature, 8) != 0 || std::memcmp(Data + 12, "IHDR", 4) != 0)
    return nullptr;
  const uint32_t w = BigEndian32(Data + 16), h = BigEndian32(Data + 20);
  if (w == 0 || h == 0 || w > uint32_t(MaxSurfaceSide) || h > uint32_t(MaxSurfaceSide) ||
      uint64_t(w) * h > TBitmap24::MaxPixels)
    return nullptr;
  TMemoryReader reader{Data, Size, 0};
  TCairoSurfacePtr s(cairo_image_surface_create_from_png_stream(ReadFromMemory, &reader));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

}  // namespace

bool TCairoBinding::Attach(TBitmap24& Target) {
  Detach();
  if (Target.Empty() || Target.Width() > MaxSurfaceSide || Target.Height() > MaxSurfaceSide) {
    FSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    FWidth = FHeight = 0;
  } else {
    FSurface.reset(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(Target.Data()), CAIRO_FORMAT_RGB24, Target.Width(),
        Target.Height(), Target.Stride()));
    FWidth = Target.Width();
    FHeight = Target.Height();
  }
  if (cairo_surface_status(FSurface.get()) != CAIRO_STATUS_SUCCESS) {
    Detach();
    return false;
  }
  FContext.reset(cairo_create(FSurface.get()));
  if (cairo_status(FContext.get()) != CAIRO_STATUS_SUCCESS) {
    Detach();
    return false;
  }
  return true;
}

bool TCairoBinding::AttachTransparent(int Width, int Height) {
  Detach();
  if (Width <= 0 || Height <= 0 || Width > MaxSurfaceSide || Height > MaxSurfaceSide ||
      uint64_t(Width) * uint64_t(Height) > TBitmap24::MaxPixels)
    return false;
  FSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height));
  if (cairo_surface_status(FSurface.get()) != CAIRO_STATUS_SUCCESS) {
    FSurface.reset();
    return false;
  }
  FOwnSurface = true;
  FWidth = Width;
  FHeight = Height;
  FContext.reset(cairo_create(FSurface.get()));
  if (cairo_status(FContext.get()) != CAIRO_STATUS_SUCCESS) {
    Detach();
    return false;
  }
  return true;
}

TCairoSurfacePtr TCairoBinding::SurfaceRef() const {
  if (!FSurface) return nullptr;
  cairo_surface_flush(FSurface.get());
  return TCairoSurfacePtr(cairo_surface_reference(FSurface.get()));
}

void TCairoBinding::Detach() {
  FContext.reset();
  if (FSurface && FOwnSurface) {
    // Others may still read it; it goes when the last reference does.
    cairo_surface_flush(FSurface.get());
  } else if (FSurface) {
    cairo_surface_flush(FSurface.get());
    cairo_surface_finish(FSurface.get());
  }
  FSurface.reset();
  FOwnSurface = false;
  FWidth = FHeight = 0;
}

void TCairoBinding::Flush() {
  if (FSurface) cairo_surface_flush(FSurface.get());
}

bool TCairoBinding::RenewIfFailed() {
  if (!FContext || cairo_status(FContext.get()) == CAIRO_STATUS_SUCCESS) return false;
  FContext.reset(cairo_create(FSurface.get()));
  return true;
}

TCairoSurfacePtr TCairoBinding::WrapBitmap(const TBitmap24& BM) {
  if (BM.Empty() || BM.Width() > MaxSurfaceSide || BM.Height() > MaxSurfaceSide) return nullptr;
  // Cairo only reads a source surface; the cast does not lead to writes.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(BM.Data()));
  TCairoSurfacePtr s(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, BM.Width(),
                                                         BM.Height(), BM.Stride()));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

TCairoSurfacePtr TCairoBinding::WrapAlpha(const TAlphaPlane& Plane) {
  if (Plane.Empty() || Plane.Width() > MaxSurfaceSide || Plane.Height() > MaxSurfaceSide)
    return nullptr;
  auto* data = const_cast<unsigned char*>(Plane.Data());
  TCairoSurfacePtr s(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, Plane.Width(),
                                                         Plane.Height(), Plane.Stride()));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

TCairoSurfacePtr TCairoBinding::DecodeImage(const uint8_t* Data, size_t Size, TBitmap24& Holder) {
  if (Data == nullptr || Size < 2) return nullptr;
  if (Data[0] == 'B' && Data[1] == 'M') {
    try {
      Holder.LoadFromBMP(Data, Size);
    } catch (const EBitmapError&) {
      return nullptr;
    }
    return WrapBitmap(Holder);
  }
  return DecodePNG(Data, Size);
}

cairo_antialias_t TCairoBinding::AntialiasFor(int SmoothingMode) {
  // 4 anti-alias: smoothed edges on a coarse sampling grid, the fast choice
  // for the everyday page. 2 high quality, 5 and 6 the finer anti-alias
  // grids: cairo's finer grid. 0 default, 1 high speed and 3 none: hard edges.
  switch (SmoothingMode) {
    case 4: return CAIRO_ANTIALIAS_FAST;
    case 2:
    case 5:
    case 6: return CAIRO_ANTIALIAS_GOOD;
    default: return CAIRO_ANTIALIAS_NONE;
  }
}

cairo_filter_t TCairoBinding::FilterFor(int InterpolationMode) {
  // 5 nearest neighbour; 2 high quality, 4 bicubic, 7 high-quality bicubic;
  // the rest (default, low quality, bilinear, high-quality bilinear) bilinear.
  switch (InterpolationMode) {
    case 5: return CAIRO_FILTER_NEAREST;
    case 2:
    case 4:
    case 7: return CAIRO_FILTER_GOOD;
    default: return CAIRO_FILTER_BILINEAR;
  }
}

double TCairoBinding::PixelShiftFor(int PixelOffsetMode) {
  // 2 high quality and 4 half put pixel centres at half coordinates as cairo
  // does; 0 default, 1 high speed and 3 none put them on whole coordinates.
  return PixelOffsetMode == 2 || PixelOffsetMode == 4 ? 0.0 : 0.5;
}

}  // namespace huecheck
