// Why a page is colour: the page classified exactly as the checker does, the
// colour samples of its N x N thumbnail, and the content operations that
// painted their pixels, found by drawing the page again while watching those
// pixels (the last operation that changed a pixel painted it).
//
//   TExplanation E = ExplainPage("a.pdf", 3, 0, 128);
//   std::cout << ExplanationText(E);
//   SaveRasterPng(ExplanationPicture(E), "why.png");
#pragma once

#include <cstdint>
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

// Watches a set of raster pixels while a page is drawn: for each, the last
// operation that changed it. After every operation only the watched pixels
// are compared, and the operation is described only when one of them changed.
class TPixelWatch : public TPDFPaintObserver {
 public:
  struct TPixel {
    int X = 0, Y = 0;
  };
  explicit TPixelWatch(std::vector<TPixel> Pixels);
  TPixelWatch(int X, int Y) : TPixelWatch(std::vector<TPixel>{{X, Y}}) {}
  void BeginPage(const TBitmap24& Raster, const TAffineMatrix& PageMatrix) override;
  void Painted(const TBitmap24& Raster, const std::function<TPaintOperation()>& Describe) override;

  // Watched pixel I (in the order given) as the last operation left it, and
  // that operation (nullptr when none changed it or it lies off the raster).
  size_t Size() const { return FPixels.size(); }
  TRGB Colour(size_t I = 0) const { return FPixels[I].Colour; }
  const TPaintOperation* Painter(size_t I = 0) const {
    return FPixels[I].Painter < 0 ? nullptr : &FOperations[size_t(FPixels[I].Painter)];
  }
  const TAffineMatrix& PageMatrix() const { return FPageMatrix; }

 private:
  struct TWatched {
    int X, Y;
    bool Inside = false;
    TRGB Colour;
    int Painter = -1;  // into FOperations
  };
  std::vector<TWatched> FPixels;
  std::vector<TPaintOperation> FOperations;  // each operation that changed a watched pixel
  TAffineMatrix FPageMatrix = TAffineMatrix::Identity();
};

// Colour samples painted by one kind of operation: the same operation, drawn
// in the same place, with the same colour as the file states it. No painter
// means samples whose pixel no operation was seen to paint ("not traced").
struct TPainterGroup {
  std::optional<TPaintOperation> Painter;
  int64_t Samples = 0;
};

// The group as huecheck-explain prints it: "text in font /F1 ... (/DeviceRGB 0 0 1)".
std::string PainterGroupText(const TPainterGroup& G);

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
  // What painted all colour samples, the largest group first; the counts add
  // up to Samples.size().
  std::vector<TPainterGroup> Painters;
  std::string RenderError;  // the page's content error, when it had one
};

// Classifies page Page of File at tolerance T with an N x N thumbnail and
// finds the painters of its colour samples. Throws EExplainError when
// the file does not load or has no such page.
TExplanation ExplainPage(const std::string& File, int Page, int T, int N);

class TPDFEngine;
// The same for a document already open in Engine (see OpenForExplaining):
// one load for all pages of a file.
void OpenForExplaining(TPDFEngine& Engine, const std::string& File);
TExplanation ExplainPage(TPDFEngine& Engine, const std::string& File, int Page, int T, int N);

// The same facts as ExplanationText, as one JSON object on one line (with
// its newline).
std::string ExplanationJson(const TExplanation& E);

// What huecheck-explain prints: the verdict, the share of colour samples,
// the first colour sample's place, its colour and what painted it, and what
// painted all colour samples, grouped.
std::string ExplanationText(const TExplanation& E);

// The page raster enlarged Scale times with every colour sample marked and
// the first one ringed and labelled with its RGB value and spread.
TBitmap24 ExplanationPicture(const TExplanation& E, int Scale = 4);

}  // namespace huecheck
