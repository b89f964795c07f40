// Watching a render paint. After every painting operation (a path painted,
// text shown, an image or a shading drawn, an annotation border stroked) the
// renderer tells its observer, which can look at the raster and ask what
// painted. It is how huecheck-explain finds the operation behind a pixel.
// A renderer without an observer (the checker's) pays one pointer test per
// painting operation.
#pragma once

#include <functional>
#include <string>

#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck {

// One painting operation, with the colour as the file states it.
struct TPaintOperation {
  std::string Operation;     // for example "fill (f)", "text in font /F1", "image XObject /Im1 (object 7)"
  std::string ColourSpace;   // for example "/DeviceRGB", "/CS0 = [/ICCBased 12 0 R]"
  std::string ColourValues;  // for example "0 0 1", "/P1" for a pattern
  std::string Context;       // where it was drawn: "form XObject /Fm0 (object 9), annotation of subtype Link"
};

class TPDFPaintObserver {
 public:
  virtual ~TPDFPaintObserver() = default;
  // The page render starts on Raster (white, final size); PageMatrix maps the
  // page's default user space to raster pixels.
  virtual void BeginPage(const TBitmap24& Raster, const TAffineMatrix& PageMatrix) {
    (void)Raster;
    (void)PageMatrix;
  }
  // An operation has just painted into Raster (everything it painted is in
  // the raster's pixels). Describe builds its description; call it only
  // when needed.
  virtual void Painted(const TBitmap24& Raster, const std::function<TPaintOperation()>& Describe) = 0;
};

}  // namespace huecheck
