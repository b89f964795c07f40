#include "cli/ClassifyPage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pdf/engine/PDFEngine.h"

namespace huecheck {

bool ThumbnailHasColour(const TBitmap24& Page, int N, int T) {
  return FirstThumbnailColour(Page, N, T).has_value();
}

namespace {

// The classifier's scan: column by column; Found gets each colour pixel and
// returns false to stop.
template <class F>
void ScanThumbnail(const TBitmap24& Page, int N, int T, F&& Found) {
  if (N <= 0) return;
  TBitmap24 thumb(N, N);
  thumb.StretchFrom(Page);
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) {
      const TRGB c = thumb.GetPixel(x, y);
      const int hi = std::max({c.R, c.G, c.B});
      const int lo = std::min({c.R, c.G, c.B});
      if (hi - lo > T) {
        // The stretch copies page pixel (x*W/N, y*H/N); an empty page leaves
        // the thumbnail white, so a hit always has a page pixel behind it.
        const int px = int(int64_t(x) * Page.Width() / N);
        const int py = int(int64_t(y) * Page.Height() / N);
        if (!Found(TColourHit{x, y, px, py, c})) return;
      }
    }
}

}  // namespace

std::optional<TColourHit> FirstThumbnailColour(const TBitmap24& Page, int N, int T) {
  std::optional<TColourHit> first;
  ScanThumbnail(Page, N, T, [&](const TColourHit& Hit) {
    first = Hit;
    return false;
  });
  return first;
}

std::vector<TColourHit> ThumbnailColours(const TBitmap24& Page, int N, int T) {
  std::vector<TColourHit> all;
  ScanThumbnail(Page, N, T, [&](const TColourHit& Hit) {
    all.push_back(Hit);
    return true;
  });
  return all;
}

TThumbnailStats ThumbnailFigures(const TBitmap24& Page, int N, int T) {
  TThumbnailStats Stats;
  if (N <= 0) return Stats;
  TBitmap24 thumb(N, N);
  thumb.StretchFrom(Page);
  Stats.Samples = int64_t(N) * N;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const TRGB c = thumb.GetPixel(x, y);
      const int spread = std::max({c.R, c.G, c.B}) - std::min({c.R, c.G, c.B});
      if (spread > T) ++Stats.ColourSamples;
      Stats.MaxSpread = std::max(Stats.MaxSpread, spread);
    }
  return Stats;
}

TPageVerdict ClassifyEnginePage(TPDFEngine& Engine, int PageNumber, int N, int T) {
  Engine.SelectPage(PageNumber);
  Engine.CombineContentStreams();

  TBitmap24 page;
  Engine.RenderSelectedPageToBitmap(0, page, 36.0);

  TPageVerdict verdict;
  // The same pixels the verdict's scan tests, all of them counted.
  verdict.Figures = ThumbnailFigures(page, N, T);
  verdict.Colour = verdict.Figures.ColourSamples > 0;
  verdict.Height = Engine.PageHeight();
  verdict.Width = Engine.PageWidth();
  return verdict;
}

}  // namespace huecheck
