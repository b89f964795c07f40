// Page rasters as files: reading what other renderers write (PNG, and binary
// PNM as `mutool draw` and `pdftoppm` write it) and the pixel difference of
// two rasters, for comparing our rendering with theirs.
#pragma once

#include <string>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

// Reads a PNG (alpha composited over white) or a binary PNM file (P5 gray or
// P6 colour, 8 or 16 bits a sample) into Out. Throws EBitmapError naming the
// problem when the file cannot be opened, is of another kind, is damaged or
// is too large.
void LoadRasterFile(const std::string& Path, TBitmap24& Out);

// How far two rasters differ over the area both cover.
struct TRasterDiff {
  int WidthA = 0, HeightA = 0, WidthB = 0, HeightB = 0;
  double MeanAbs[3] = {0, 0, 0};  // mean absolute difference of red, green, blue
  double ShareOff = 0;            // share of pixels with some channel off by more than 48

  double MeanAbsAll() const { return (MeanAbs[0] + MeanAbs[1] + MeanAbs[2]) / 3; }
};

TRasterDiff CompareRasters(const TBitmap24& A, const TBitmap24& B);

// Writes Raster as a PNG file; throws EBitmapError when the raster is empty
// or the file cannot be written.
void SaveRasterPng(const TBitmap24& Raster, const std::string& Path);

}  // namespace huecheck
