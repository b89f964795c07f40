// Glyph metrics of a CIDFont by CID: horizontal widths from W and DW, and
// the vertical metrics of vertical writing from W2 and DW2.
//
//   TCIDWidths M;
//   M.ReadFont(CIDFontDict);          // DW, W, DW2, W2 (references followed)
//   double W = M.Width(CID);          // glyph units (1/1000 em)
//   TCIDWidths::TVertical V = M.Vertical(CID);
//
// Both forms of the arrays are understood: "c [w1 w2 ...]" gives CIDs c,
// c+1, ... one width each, "cfirst clast w" one width to a whole range (and
// the same with three numbers w1y vx vy for W2). Widths are kept as ranges:
// W [0 4294967295 500] costs one range, not four billion entries. Lookups
// are binary searches. Where entries overlap the later one wins. Reading an
// array stops at the first element that fits neither form; what was read
// stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/fonts/CodeRanges.h"

namespace huecheck {

class TPDFArray;
class TPDFDictionary;
class TPDFObject;

class TCIDWidths {
 public:
  static constexpr double DefaultWidth = 1000;
  // DW2 when absent: [880 -1000].
  static constexpr double DefaultVy = 880;
  static constexpr double DefaultW1 = -1000;

  // Vertical metrics of one glyph: the vertical advance w1y (negative: down
  // the page) and the position vector (vx, vy) from the glyph's horizontal
  // origin to its vertical origin, in glyph units.
  struct TVertical {
    double W1 = DefaultW1;
    double Vx = 0;
    double Vy = DefaultVy;
    bool operator==(const TVertical&) const = default;
  };

  // Reads DW, W, DW2 and W2 of a CIDFont dictionary; a missing or malformed
  // entry keeps its default.
  void ReadFont(const TPDFDictionary* CIDFont);
  // Adds the entries of a W array.
  void ReadW(const TPDFArray* W);
  // Adds the entries of a W2 array.
  void ReadW2(const TPDFArray* W2);
  void SetDefaultWidth(double W) { FDefaultWidth = W; }
  // DW2's two numbers.
  void SetDefaultVertical(double Vy, double W1) {
    FDefaultVy = Vy;
    FDefaultW1 = W1;
  }

  // The width of CID from W, else DW.
  double Width(uint32_t CID) const;
  // The width of CID from W only; false when W does not give one.
  bool FindWidth(uint32_t CID, double& W) const;
  // The vertical metrics of CID from W2, else DW2's (w1y, vy) with vx half
  // the glyph's width.
  TVertical Vertical(uint32_t CID) const;

  double DefaultWidthValue() const { return FDefaultWidth; }
  size_t WidthRangeCount() const { return FWidths.size(); }
  size_t VerticalRangeCount() const { return FVertical.size(); }

 private:
  std::vector<TCodeRange<double>> FWidths;
  std::vector<TCodeRange<TVertical>> FVertical;
  double FDefaultWidth = DefaultWidth;
  double FDefaultVy = DefaultVy;
  double FDefaultW1 = DefaultW1;
};

}  // namespace huecheck
