// Nearest-neighbour stretch of a picture that arrives row by row.
//
// The codecs deliver their rows one at a time; a TRowStretcher places each
// source row straight into every target row that samples it, so a large
// picture never needs a full-size intermediate raster. The mapping is the
// one TBitmap24::StretchFrom uses: target pixel (x, y) takes source pixel
// (floor(x * SW / TW), floor(y * SH / TH)).
//
//   TRowStretcher S(SourceWidth, SourceHeight, Target);
//   for (int y = 0; y < SourceHeight; ++y)
//     if (S.Wanted(y)) S.Put(y, RowOfPixelWords);   // 0x00RRGGBB words
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

class TRowStretcher {
 public:
  TRowStretcher(int SourceWidth, int SourceHeight, TBitmap24& Target)
      : FSW(SourceWidth), FSH(SourceHeight), FTarget(Target), FXMap(size_t(Target.Width())) {
    const int TW = Target.Width();
    for (int X = 0; X < TW; ++X) FXMap[size_t(X)] = int(int64_t(X) * FSW / TW);
  }

  // The first target row that samples source row Y, and the row after the
  // last one; equal when no target row samples it.
  int FirstRow(int Y) const { return int((int64_t(Y) * FTarget.Height() + FSH - 1) / FSH); }
  int EndRow(int Y) const { return FirstRow(Y + 1); }
  bool Wanted(int Y) const { return FSW > 0 && FSH > 0 && FirstRow(Y) < EndRow(Y); }

  // Places source row Y (SourceWidth pixel words) into the target.
  void Put(int Y, const uint32_t* Row) {
    const int From = FirstRow(Y), To = EndRow(Y);
    if (From >= To || From >= FTarget.Height()) return;
    uint32_t* Dst = FTarget.Data() + size_t(From) * size_t(FTarget.Width());
    for (size_t X = 0; X < FXMap.size(); ++X) Dst[X] = Row[FXMap[X]] & 0xFFFFFFu;
    for (int R = From + 1; R < To && R < FTarget.Height(); ++R) {
      uint32_t* Copy = FTarget.Data() + size_t(R) * size_t(FTarget.Width());
      std::copy(Dst, Dst + FXMap.size(), Copy);
    }
  }

 private:
  int FSW, FSH;
  TBitmap24& FTarget;
  std::vector<int> FXMap;
};

}  // namespace huecheck
