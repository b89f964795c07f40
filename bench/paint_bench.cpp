// Painter throughput on an A4 page at 36 dots per inch: a few thousand
// typical paths (glyph outlines, filled boxes, stroked rules and curves),
// with and without anti-aliasing, and with a clip saved and restored around
// every few paths as page content does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pdf/paint/Painter.h"

using namespace huecheck;

namespace {

constexpr int PageW = 298, PageH = 421;  // 595 x 842 pt at 36 dpi
constexpr double Scale = 36.0 / 72.0;

enum TKind { kGlyph, kBox, kRule, kCurve };

struct TPath {
  TKind Kind;
  double X, Y, W, H;  // points
  uint32_t Color;
};

// A small deterministic generator, so every run paints the same page.
struct TRandom {
  uint32_t S = 12345;
  double Next() {
    S = S * 1664525u + 1013904223u;
    return double(S >> 8) / double(1u << 24);
  }
};

std::vector<TPath> MakePaths(int Count) {
  TRandom r;
  std::vector<TPath> paths;
  for (int i = 0; i < Count; ++i) {
    const double u = r.Next();
    const TKind kind = u < 0.6 ? kGlyph : u < 0.75 ? kBox : u < 0.9 ? kRule : kCurve;
    const double size = kind == kGlyph ? 10 : 20 + 150 * r.Next();
    paths.push_back({kind, 20 + 550 * r.Next(), 20 + 800 * r.Next(), size, size * (0.3 + r.Next()),
                     uint32_t(r.Next() * 0xFFFFFF)});
  }
  return paths;
}

// User space (points, y up) to device pixels.
double Dx(double X) { return X * Scale; }
double Dy(double Y) { return PageH - Y * Scale; }

void Paint(TPainter& P, const TPath& Path) {
  const double x = Path.X, y = Path.Y, w = Path.W, h = Path.H;
  P.BeginPath();
  switch (Path.Kind) {
    case kGlyph:  // an "o"-like outline: two closed curved contours
      for (double k : {1.0, 0.6}) {
        const double cx = x + w / 2, cy = y + h / 2, rx = w / 2 * k, ry = h / 2 * k;
        P.MoveTo(Dx(cx + rx), Dy(cy));
        P.AddBezierToPath(Dx(cx + rx), Dy(cy + ry * 0.55), Dx(cx + rx * 0.55), Dy(cy + ry), Dx(cx), Dy(cy + ry));
        P.AddBezierToPath(Dx(cx - rx * 0.55), Dy(cy + ry), Dx(cx - rx), Dy(cy + ry * 0.55), Dx(cx - rx), Dy(cy));
        P.AddBezierToPath(Dx(cx - rx), Dy(cy - ry * 0.55), Dx(cx - rx * 0.55), Dy(cy - ry), Dx(cx), Dy(cy - ry));
        P.AddQBezierToPath(Dx(cx + rx), Dy(cy - ry), Dx(cx + rx), Dy(cy));
        P.ClosePath();
      }
      P.SetFillMode(pfWinding);
      P.SetFillColor(Path.Color);
      P.FillPath();
      break;
    case kBox:
      P.MoveTo(Dx(x), Dy(y));
      P.AddLineToPath(Dx(x + w), Dy(y));
      P.AddLineToPath(Dx(x + w), Dy(y + h));
      P.AddLineToPath(Dx(x), Dy(y + h));
      P.ClosePath();
      P.SetFillMode(pfAlternate);
      P.SetFillColor(Path.Color);
      P.FillPath();
      break;
    case kRule:
      P.MoveTo(Dx(x), Dy(y));
      P.AddLineToPath(Dx(x + w), Dy(y + h * 0.1));
      P.SetLineWidth(0.5);
      P.SetStrokeColor(Path.Color);
      P.StrokePath();
      break;
    case kCurve:
      P.MoveTo(Dx(x), Dy(y));
      P.AddBezierToPath(Dx(x + w / 3), Dy(y + h), Dx(x + 2 * w / 3), Dy(y - h), Dx(x + w), Dy(y));
      P.SetLineWidth(2);
      P.SetLineCapStyle(1);
      P.SetStrokeColor(Path.Color);
      P.StrokePath();
      break;
  }
}

void BM_PaintPaths(benchmark::State& State) {
  const std::vector<TPath> paths = MakePaths(int(State.range(0)));
  TPDFPainterOptions settings;
  settings.Smoothing = State.range(1) != 0;
  const bool clipped = State.range(2) != 0;
  TBitmap24 page(PageW, PageH);
  for (auto _ : State) {
    page.Fill({255, 255, 255});
    TPainter painter;
    painter.Attach(page, settings);
    painter.SetCurrentMatrix({Scale, 0, 0, -Scale, 0, double(PageH)});
    int saved = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (clipped && i % 8 == 0) {  // q, a clip around the next paths, Q
        if (saved) painter.SetClippingRegion(saved);
        saved = painter.GetCurrentClipRegion();
        const TPath& p = paths[i];
        painter.BeginPath();
        painter.MoveTo(Dx(p.X - 60), Dy(p.Y - 60));
        painter.AddLineToPath(Dx(p.X + 200), Dy(p.Y - 40));
        painter.AddLineToPath(Dx(p.X + 180), Dy(p.Y + 200));
        painter.AddLineToPath(Dx(p.X - 50), Dy(p.Y + 180));
        painter.ClosePath();
        painter.SetClippingPath(pfWinding);
        painter.NullPath();
      }
      Paint(painter, paths[i]);
    }
    painter.Flush();
    benchmark::DoNotOptimize(page.Data());
  }
  State.counters["paths_per_second"] =
      benchmark::Counter(double(State.iterations()) * double(paths.size()), benchmark::Counter::kIsRate);
}

// Path count, smoothing on/off, clip save and restore around every 8 paths.
BENCHMARK(BM_PaintPaths)
    ->Args({3000, 1, 0})
    ->Args({3000, 0, 0})
    ->Args({3000, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_DrawImage(benchmark::State& State) {
  // A 600 x 400 photo drawn a quarter page large, upright or rotated.
  TBitmap24 photo(600, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) photo.SetPixel(x, y, {uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
  TBitmap24 page(PageW, PageH);
  TPainter painter;
  painter.Attach(page, TPDFPainterOptions());
  const bool rotated = State.range(0) != 0;
  for (auto _ : State) {
    if (rotated)
      painter.DrawBitmap(photo, 150, 20, 280, 120, 50, 150);
    else
      painter.DrawBitmap(photo, 20, 20, 170, 20, 20, 120);
  }
  painter.Flush();
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_DrawImage)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
