// Rendering one page into the BMP raster stream the facade hands out (or
// into the raster itself).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/render/PDFRenderer.h"
#include "pdf/render/PaintObserver.h"
#include "pdf/render/RenderSettings.h"

namespace huecheck {

class TPDFDictionary;

// Renders Page with a fresh renderer and, for options 0, writes its raster
// into Target as a 24-bit BMP (from the start of Target) whose resolution
// fields hold trunc(Dpi * 1000 / 25.4). The renderer's error text (content
// errors only) goes to ErrorDesc, the work the page took (in the units of
// its work budget) to Work when given. Failures outside content
// interpretation propagate. Hooks (all optional) give the document's font
// collection (none: the renderer analyses the page's fonts for this page
// alone) and its interactive form dictionary, may call the render off or
// watch it paint.
struct TRenderHooks {
  uint64_t* Work = nullptr;
  const std::atomic<bool>* Cancel = nullptr;
  TPDFPaintObserver* Observer = nullptr;
  TPDFFontCollection* Fonts = nullptr;
  TPDFDictionary* AcroForm = nullptr;
};
void RenderPageToBMP(TPDFDictionary* Page, int Options, const TFloatRect& ClipArea,
                     const std::vector<TOptionalContentState>& OCGStates, int CropType, std::string& ErrorDesc,
                     std::vector<uint8_t>& Target, const TRenderSettings& Settings, double Dpi,
                     const TRenderHooks& Hooks = {});
// The same, handing over the raster itself (for options 0; otherwise Target
// is left alone): the pixels the BMP would hold, without writing and reading
// the file.
void RenderPageToBitmap(TPDFDictionary* Page, int Options, const TFloatRect& ClipArea,
                        const std::vector<TOptionalContentState>& OCGStates, int CropType, std::string& ErrorDesc,
                        TBitmap24& Target, const TRenderSettings& Settings, double Dpi,
                        const TRenderHooks& Hooks = {});

// The visibility of the document's optional-content groups for viewing, one
// entry per element of the catalog's OCProperties/OCGs array.
std::vector<TOptionalContentState> BuildOCGStateList(TPDFDictionary* Catalog);

}  // namespace huecheck
