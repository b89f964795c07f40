// The render settings record: every rendering option that travels from the
// facade into each renderer, painter and image decoder.
//
// It is a plain value. Each receiver keeps its own copy, so changing the
// facade's copy never reaches a render already under way. The defaults below
// are the only place where they live. Only the renderer reads it: the painter gets the few fields it needs
// as its own options record.
#pragma once

#include <cstdint>

#include "pdf/paint/PainterOptions.h"

namespace huecheck {

struct TRenderSettings {
  bool Smoothing = true;              // anti-aliased vector drawing
  bool SmoothImages = false;          // smoothed (interpolated) image drawing
  bool ProcessNullPath = true;        // apply a pending clip on a path ended without paint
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
  TPathCombineMode PathCombineMode = cmNormalPaths;
};

}  // namespace huecheck
