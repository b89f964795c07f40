// The painter's view of pattern paint: what a fill needs to build a gradient
// or a texture brush, free of any PDF object.
//
// The renderer's pattern class derives from this record and fills the fields
// when it parses a pattern or shading; the painter only reads them. A fill
// whose pattern is of kind ptUnknown paints with the painter's last solid
// fill colour instead; ptRadial paints nothing.
//
// Axial paint (ptAxial): FCoords holds x0 y0 x1 y1 in pattern space, FRGBList
// the colour stops as red, green, blue triples in 0..1, stop i of n placed at
// i/(n-1) along the axis. The gradient repeats beyond both ends.
//
// Colour tile (ptColorTile): FTileImage is one rendered cell, row 0 at the
// cell's top edge. When FBBox and the steps describe a cell of positive size,
// the raster covers the pattern-space rectangle from (BBox[0], BBox[1]) with
// width min(XStep, box width) and height min(YStep, box height), and repeats
// with the raster's size. Without a usable cell the raster is laid out with
// FTileScale device pixels per tile pixel from the image of the pattern origin.
//
// Pattern space reaches the device through FPatternMatrix and then through
// the painter's pattern base matrix (see TPDFLimner::SetPatternBaseXForm).
#pragma once

#include <vector>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

enum TVPLPatternType { ptUnknown = 0, ptAxial = 1, ptRadial = 2, ptColorTile = 3 };

class TVPLPatternPaint {
 public:
  virtual ~TVPLPatternPaint() = default;

  TVPLPatternType FPatternType = ptUnknown;
  double FPatternMatrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<double> FCoords;
  std::vector<double> FRGBList;  // three entries per colour stop
  TBitmap24 FTileImage;
  double FTileScale = 1.0;
  double FBBox[4] = {0, 0, 0, 0};
  double FXStep = 0, FYStep = 0;

  TVPLPatternType PatternType() const { return FPatternType; }
  double GetMatrix(int I) const { return I >= 0 && I < 6 ? FPatternMatrix[I] : 0.0; }
  double GetCoords(int I) const {
    return I >= 0 && size_t(I) < FCoords.size() ? FCoords[size_t(I)] : 0.0;
  }
  int GetRGBCount() const { return int(FRGBList.size() / 3); }
  // Component Part (0 red, 1 green, 2 blue) of stop Index.
  double GetRGB(int Part, int Index) const {
    if (Part < 0 || Part > 2 || Index < 0 || Index >= GetRGBCount()) return 0.0;
    return FRGBList[size_t(Index) * 3 + size_t(Part)];
  }
  double GetBBox(int I) const { return I >= 0 && I < 4 ? FBBox[I] : 0.0; }
  double GetStep(int I) const { return I == 0 ? FXStep : I == 1 ? FYStep : 0.0; }
};

}  // namespace huecheck
