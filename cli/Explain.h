// Why a page is colour: the page classified exactly as the checker does, the
// first colour sample of its N x N thumbnail, and the content operation that
// painted that pixel, found by drawing the page again while watching the
// pixel (the last operation that changed it painted it).
//
//   TExplanation E = ExplainPage("a.pdf", 3, 0, 128);
//   std::cout << ExplanationText(E);
//   SaveRasterPng(ExplanationPicture(E), "why.png");
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/ClassifyPage.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/Bitmap24.h"
#include "pdf/render/PaintObserver.h"

namespace huecheck {

class EExplainError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Watches one raster pixel while a page is drawn: the last operation that
// changed it.
class TPixelWatch : public TPDFPaintObserver {
 public:
  TPixelWatch(int X, int Y) : FX(X), FY(Y) {}
  void BeginPage(const TBitmap24& Raster, const TAffineMatrix& PageMatrix) override;
  void Painted(const TBitmap24& Raster, const std::function<TPaintOperation()>& Describe) override;

  // The pixel as the last operation left it, and that operation.
  TRGB Colour() const { return FColour; }
  const std::optional<TPaintOperation>& Painter() const { return FPainter; }
  const TAffineMatrix& PageMatrix() const { return FPageMatrix; }

 private:
  int FX, FY;
  bool FInside = false;
  TRGB FColour;
  std::optional<TPaintOperation> FPainter;
  TAffineMatrix FPageMatrix = TAffineMatrix::Identity();
};

struct TExplanation {
  std::string File;
  int Page = 0, PageCount = 0, Tolerance = 0, N = 0;
  TBitmap24 Raster;  // the page at 36 dpi, as the checker tests it
  bool Colour = false;
  std::vector<TColourHit> Samples;  // every colour sample of the thumbnail, column by column
  // The largest spread max(R,G,B) - min(R,G,B) of any sample: the page is
  // bw/gray at every tolerance from this one up.
  int MaxSpread = 0;
  // For a colour page: the first sample (Samples.front()), its place on the
  // page in points (default user space, the pixel's centre) and what painted it.
  double PointX = 0, PointY = 0;
  std::optional<TPaintOperation> Painter;
  std::string RenderError;  // the page's content error, when it had one
};

// Classifies page Page of File at tolerance T with an N x N thumbnail and
// finds the painter of the first colour sample. Throws EExplainError when
// the file does not load or has no such page.
TExplanation ExplainPage(const std::string& File, int Page, int T, int N);

// What huecheck-explain prints: the verdict, the first colour sample's place,
// its colour and what painted it.
std::string ExplanationText(const TExplanation& E);

// The page raster enlarged Scale times with every colour sample marked and
// the first one ringed and labelled with its RGB value and spread.
TBitmap24 ExplanationPicture(const TExplanation& E, int Scale = 4);

}  // namespace huecheck
