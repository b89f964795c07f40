#include "cli/ClassifyPage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cli/CheckRun.h"
#include "pdf/pages/VestaPDF.h"

namespace huecheck {

bool ThumbnailHasColour(const TBitmap24& Page, int N, int T) {
  return FirstThumbnailColour(Page, N, T).has_value();
}

std::optional<TColourHit> FirstThumbnailColour(const TBitmap24& Page, int N, int T) {
  if (N <= 0) return std::nullopt;
  TBitmap24 thumb(N, N);
  thumb.StretchFrom(Page);
  // Column by column, stopping at the first colour pixel.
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
        return TColourHit{x, y, px, py, c};
      }
    }
  return std::nullopt;
}

void ClassifyPage(TCheckRun& Run, int PageNumber) {
  TVestaPDF& engine = *Run.Engine;
  engine.SelectPage(PageNumber);
  engine.CombineContentStreams();

  std::vector<uint8_t> stream;
  engine.RenderPageToStream(PageNumber, 0, stream, 36.0);
  TBitmap24 page;
  page.LoadFromBMP(stream);

  const bool colour = ThumbnailHasColour(page, Run.RasterSize, Run.GrayTolerance);
  const char* verdict = colour ? "color" : "bw/gray";
  if (colour)
    ++Run.ColorPages;
  else
    ++Run.GrayPages;

  if (Run.PerPageMode()) {
    Run.ReportText += Run.DocumentName() + ";" + std::to_string(PageNumber) + ";" +
                      FormatPageSize(engine.PageHeight()) + ";" + FormatPageSize(engine.PageWidth()) +
                      ";" + verdict + ";  \r\n";
  }
}

}  // namespace huecheck
