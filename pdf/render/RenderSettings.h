// The render settings record: every rendering option that travels from the
// facade into each renderer, painter and image decoder.
//
// It is a plain value. Each receiver keeps its own copy, so changing the
// facade's copy never reaches a render already under way. The defaults below
// are the only place where they live. Only the renderer reads it: the painter
// gets its own options record from it.
#pragma once

#include <cstdint>

#include "pdf/paint/PainterOptions.h"

namespace huecheck {

struct TRenderSettings {
  TPDFPainterOptions Painter;  // what the painter itself reads
  bool RenderFormFields = true;
  bool RenderAnnotations = true;
  bool UseGammaCorrection = true;  // CMYK to RGB: polynomial when on, multiplicative when off
  bool IgnoreICCProfiles = false;
  bool RenderFormFieldsOnly = false;
};

}  // namespace huecheck
