// The drawing interface the renderer paints through.
//
// Every coordinate handed to MoveTo, the segment operations and DrawBitmap is
// in device pixels (x to the right, y downwards): the caller has already
// applied its user-to-device matrix. SetCurrentMatrix only tells the canvas
// that matrix, for the few things measured in user units (line widths, dash
// lengths, pattern placement).
//
// The twelve virtual operations are declared in their fixed slot order.
#pragma once

#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/Bitmap24.h"
#include "pdf/paint/RecordedPath.h"

namespace huecheck {

class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  virtual void BeginPath() = 0;                                            // slot 0
  virtual void MoveTo(double NewX, double NewY) = 0;                       // slot 1
  virtual void AddLineToPath(double EndX, double EndY) = 0;                // slot 2
  virtual void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY,
                               double EndX, double EndY) = 0;              // slot 3
  virtual void AddQBezierToPath(double QX, double QY, double EndX, double EndY) = 0;  // slot 4
  virtual void ClosePath() = 0;                                            // slot 5
  virtual void StrokePath() = 0;                                           // slot 6
  virtual void FillPath() = 0;                                             // slot 7
  virtual void StrokeAndFillPath() = 0;                                    // slot 8
  // Draws BM into the parallelogram whose upper-left, upper-right and
  // lower-left corners are given.
  virtual void DrawBitmap(const TBitmap24& BM, double ULX, double ULY, double URX, double URY,
                          double LLX, double LLY) = 0;                     // slot 9
  virtual void SetCurrentMatrix(const TAffineMatrix& NewMatrix) { (void)NewMatrix; }  // slot 10
  virtual TAffineMatrix GetCurrentMatrix() { return TAffineMatrix(); }              // slot 11

  virtual ~TCanvas() = default;

  // Replays Shape on this canvas, every point mapped through Mat, each
  // command calling the operation it names. Unknown codes are skipped.
  void DrawShape(const TRecordedPath& Shape, const TAffineMatrix& Mat);
};

}  // namespace huecheck
