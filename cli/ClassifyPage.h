// The page colour classifier: renders a page at 36 dpi, stretches it onto an
// N x N thumbnail with nearest-neighbour sampling and tests every pixel for
// equal red, green and blue within the gray tolerance.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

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

// Every colour pixel of the thumbnail in the order of that scan (the first
// is the one FirstThumbnailColour finds).
std::vector<TColourHit> ThumbnailColours(const TBitmap24& Page, int N, int T);

// The whole thumbnail's figures at tolerance T: how many of its N x N
// samples are colour, and the largest spread max(R,G,B) - min(R,G,B) of any.
struct TThumbnailStats {
  int64_t ColourSamples = 0;
  int64_t Samples = 0;
  int MaxSpread = 0;
};
TThumbnailStats ThumbnailFigures(const TBitmap24& Page, int N, int T);

class TPDFEngine;

// What the classifier found on one page: the verdict, the size of the page
// (in points) for its report line, and the thumbnail's figures.
struct TPageVerdict {
  double Height = 0, Width = 0;
  TThumbnailStats Figures;
  bool Colour = false;
};

// Renders page PageNumber of the engine's selected document at 36 dpi and
// tests its N x N thumbnail at tolerance T. Failures of the rendering (other
// than errors in the page's content) propagate.
TPageVerdict ClassifyEnginePage(TPDFEngine& Engine, int PageNumber, int N, int T);

}  // namespace huecheck
