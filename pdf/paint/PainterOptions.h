// The painter's options: the few rendering choices the painter itself reads.
// The renderer fills them from its render settings; the painter keeps a copy.
#pragma once

#include <cstdint>

namespace huecheck {

// How the painter accumulates path points before painting.
enum TPathCombineMode : int32_t { cmNormalPaths = 0, cmCombinePaths = 1 };

struct TPDFPainterOptions {
  bool Smoothing = true;         // anti-aliased vector drawing
  bool SmoothImages = false;     // smoothed (interpolated) image drawing
  bool ProcessNullPath = true;   // apply a pending clip on a path ended without paint
  bool IsPrinting = false;       // print quality: no anti-aliasing, explicit modes ignored
  int32_t EnhanceThinLines = 0;  // 0..10: width used for lines of width 1 or less
  int32_t SmoothingMode = 0;     // 0 automatic, else an explicit smoothing mode 1..4
  int32_t InterpolationMode = 0; // 0 automatic, else an explicit interpolation mode 1..7
  int32_t PixelOffsetMode = 0;   // 0 automatic, else an explicit pixel offset mode 1..4
  TPathCombineMode PathCombineMode = cmNormalPaths;
};

}  // namespace huecheck
