// The painter's view of pattern paint: what a fill or a stroke needs to build
// a gradient, a mesh or a texture, free of any PDF object.
//
// The renderer's pattern class derives from this record and fills the fields
// when it parses a pattern or shading; the painter only reads them. A fill
// whose pattern is of kind ptUnknown paints with the painter's last solid
// fill colour instead (the renderer never hands such a pattern over: paint
// that cannot be built paints nothing).
//
// Every kind lives in pattern space, which reaches the device through
// FPatternMatrix and then through the painter's pattern base matrix (see
// TPainter::SetPatternBaseMatrix).
//
// Axial paint (ptAxial): FCoords holds x0 y0 x1 y1; FRGBList the colour stops
// as red, green, blue triples in 0..1, stop i of n placed at i/(n-1) along
// the axis. FExtend says whether the colour continues beyond the start and
// the end (pad) or stops there (nothing painted beyond).
//
// Radial paint (ptRadial): FCoords holds x0 y0 r0 x1 y1 r1, stops and extend
// as for axial paint, along the family of circles between the two.
//
// Mesh (ptMesh): FPatches, each a Coons or tensor patch or a triangle with
// the colours of its corners; colours are interpolated inside.
//
// Image (ptImage): FTileImage laid over the pattern-space parallelogram that
// FImageMatrix maps the unit square onto (pixel row 0 at the square's top,
// y = 1); nothing is painted outside it. Function-based shadings come here.
//
// Colour tile (ptColorTile): one cell raster repeated over the lattice of
// FXStep, FYStep. With FTileSurface (premultiplied ARGB, transparent where
// the cell paints nothing) the raster covers the pattern-space rectangle
// FTileRect (x, y, width, height): when that rectangle is the lattice cell
// itself the raster simply repeats, otherwise (a cell box smaller than the
// step) each copy is laid on its own, up to a bounded count. Without a
// surface, the opaque FTileImage covers the rectangle from (BBox[0],
// BBox[1]) with width min(XStep, box width) and height min(YStep, box
// height), and repeats with the raster's size; without a usable cell it is
// laid out with FTileScale device pixels per tile pixel from the image of the
// pattern origin.
//
// Solid (ptSolid): FSolidColor at FSolidAlpha; a tiling whose cells are far
// below a pixel is painted in its cells' average colour this way.
//
// Shadings may carry a box (FHasBBox, FShadingBBox in pattern space) outside
// which nothing is painted, and a background colour (FHasBackground) painted
// under the shading wherever the filled area reaches.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/paint/Bitmap24.h"
#include "pdf/paint/CairoBinding.h"

namespace huecheck {

enum TPatternType {
  ptUnknown = 0, ptAxial = 1, ptRadial = 2, ptColorTile = 3, ptMesh = 4, ptImage = 5, ptSolid = 6
};

// One mesh patch. Points run once round the boundary as cairo's mesh patches
// take them: P[0] is corner 0, P[1], P[2] control points, P[3] corner 1, and
// so on to P[9] corner 3 and the control points P[10], P[11] back to corner
// 0. C[i] is the colour (red, green, blue, 0..1) of corner i. A triangle uses
// P[0], P[1], P[2] as its corners and C[0..2]. Interior control points
// (tensor patches) I[i] belong to corner i.
struct TMeshPatch {
  double P[12][2] = {};
  double C[4][3] = {};
  double I[4][2] = {};
  bool Triangle = false;
  bool Curved = false;    // P holds Bézier control points (else straight sides)
  bool Interior = false;  // I is set
};

class TPatternPaint {
 public:
  TPatternPaint() = default;
  virtual ~TPatternPaint() = default;
  TPatternPaint(TPatternPaint&&) = default;
  TPatternPaint& operator=(TPatternPaint&&) = default;

  TPatternType FPatternType = ptUnknown;
  double FPatternMatrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<double> FCoords;
  std::vector<double> FRGBList;  // three entries per colour stop
  bool FExtend[2] = {false, false};
  std::vector<TMeshPatch> FPatches;
  TBitmap24 FTileImage;
  double FImageMatrix[6] = {1, 0, 0, 1, 0, 0};
  TCairoSurfacePtr FTileSurface;
  double FTileRect[4] = {0, 0, 0, 0};
  double FTileScale = 1.0;
  double FBBox[4] = {0, 0, 0, 0};
  double FXStep = 0, FYStep = 0;
  uint32_t FSolidColor = 0;
  double FSolidAlpha = 1.0;
  bool FHasBBox = false;
  double FShadingBBox[4] = {0, 0, 0, 0};
  bool FHasBackground = false;
  double FBackground[3] = {0, 0, 0};

  TPatternType PatternType() const { return FPatternType; }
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
  bool GetExtend(int I) const { return I >= 0 && I < 2 && FExtend[I]; }
};

// The average of a premultiplied ARGB surface: its colour (red + 256 *
// green + 65536 * blue, unpremultiplied) and coverage 0..1. False for an
// empty or unreadable surface.
bool SurfaceAverage(cairo_surface_t* Surface, uint32_t& Color, double& Alpha);

// Surface filtered down to Width x Height premultiplied ARGB pixels (each
// the weighted average of the pixels it covers), or nullptr when it cannot
// be made. Repeats: the surface is one period of a repeating tile, so that
// its edges average with the opposite edges.
TCairoSurfacePtr ReduceSurface(cairo_surface_t* Surface, int Width, int Height, bool Repeats);

}  // namespace huecheck
