// The page colour classifier: renders a page at 36 dpi, stretches it onto an
// N x N thumbnail with nearest-neighbour sampling and tests every pixel for
// equal red, green and blue within the gray tolerance.
#pragma once

#include <optional>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

struct TCheckRun;

// True when some pixel of the N x N thumbnail of Page is colour at
// tolerance T: max(R,G,B) - min(R,G,B) > T (exact R = G = B test when T is 0).
bool ThumbnailHasColour(const TBitmap24& Page, int N, int T);

// Where the scan of ThumbnailHasColour stopped: the first colour pixel of the
// thumbnail (column by column) and the page pixel it was copied from.
struct TColourHit {
  int ThumbX = 0, ThumbY = 0;  // in the N x N thumbnail
  int PageX = 0, PageY = 0;    // in Page
  TRGB Colour;
};

// The same scan as ThumbnailHasColour, telling where it found colour;
// nothing when the thumbnail is gray at tolerance T.
std::optional<TColourHit> FirstThumbnailColour(const TBitmap24& Page, int N, int T);

// Classifies page PageNumber of the engine's selected document, updates the
// run's page counters and, in per-page mode, appends the page's report line.
void ClassifyPage(TCheckRun& Run, int PageNumber);

}  // namespace huecheck
