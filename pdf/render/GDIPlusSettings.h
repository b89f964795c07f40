// The render settings record: every rendering option that travels from the
// facade into each renderer, painter and image decoder.
//
// It is a plain value. Each receiver keeps its own copy, so changing the
// facade's copy never reaches a render already under way. The defaults below
// are the only place where they live; Initialise() brings a record back to
// them. Only the renderer reads it: the painter gets the few fields it needs
// as its own options record.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/paint/PainterOptions.h"

namespace huecheck {

// When the painter starts its graphics library.
enum TGDIPlusDLLStartup : int32_t { dsNever = 0, dsNotIfPiggyback = 1, dsAlways = 2 };

struct TGDIPlusSettings {
  // Name of the graphics library. Kept for callers; the painter links its
  // 2-D library directly and never loads it by name.
  std::u16string FileName = u"gdiplus.dll";
  bool Smoothing = true;              // anti-aliased vector drawing
  bool UseGDIPlus = true;             // full painting model rather than the plain fallback
  bool AccurateInterpolation = true;  // carried along; read by nobody on the bitmap road
  bool SmoothImages = false;          // smoothed (interpolated) image drawing
  bool ProcessNullPath = true;        // apply a pending clip on a path ended without paint
  int32_t MonoThreshold = 0;          // 0..255, monochrome output only
  bool DLLSuppressBackgroundThread = true;
  bool DLLAllowPiggyBack = false;
  TGDIPlusDLLStartup DLLStartup = dsNotIfPiggyback;
  int32_t UpdateAppearanceStreams = 0;
  bool RenderFormFields = true;
  bool RenderAnnotations = true;
  bool UseGammaCorrection = true;  // CMYK to RGB: polynomial when on, multiplicative when off
  bool IgnoreICCProfiles = false;
  bool RenderFormFieldsOnly = false;
  bool IsPrinting = false;
  int32_t EnhanceThinLines = 0;   // 0..10: width used for lines of width 1 or less
  int32_t SmoothingMode = 0;      // 0 automatic, else an explicit smoothing mode 1..4
  int32_t InterpolationMode = 0;  // 0 automatic, else an explicit interpolation mode 1..7
  int32_t PixelOffsetMode = 0;    // 0 automatic, else an explicit pixel offset mode 1..4
  TCPLPathCombineMode PathCombineMode = cmNormalPaths;
  bool DirectFonts = false;
  uintptr_t ProgressWindow = 0;  // window handle receiving progress messages; 0 = none
  int32_t ProgressMessage = 0;
  int32_t ProgressData = 0;
  int32_t PrintMode = 0;

  // Gives every field its default again.
  void Initialise() { *this = TGDIPlusSettings(); }
};

}  // namespace huecheck
