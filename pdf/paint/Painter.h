// The painter: carries out canvas calls on a 24-bit page raster with cairo.
//
// How a renderer uses it
// ----------------------
//   TBitmap24 page(w, h);                       // white
//   TPainter painter;
//   painter.SetPageHeight(heightInPoints);
//   painter.Attach(page, options);              // draws into page's pixels
//   painter.SetCurrentMatrix(canvasMatrix);      // user space -> device pixels
//
//   // One painted path, every coordinate already in device pixels:
//   painter.BeginPath();
//   painter.MoveTo(x0, y0); painter.AddLineToPath(x1, y1); ... painter.ClosePath();
//   painter.SetClippingPath(pfAlternate);       // only for W* (pfWinding for W)
//   painter.SetFillAlpha(ca); painter.SetFillMode(pfWinding);
//   painter.SetFillColor(r, g, b);              // or SetFillPattern(pattern)
//   painter.FillPath();                         // or StrokePath / StrokeAndFillPath / NullPath
//
//   Strokes take SetStrokeColor, SetStrokeAlpha, SetLineWidth (user units),
//   SetLineDash (user units), SetLineCapStyle, SetLineJoinStyle and
//   SetMiterLimit; widths and dashes are scaled by the current matrix and a
//   stroke is never thinner than one device pixel.
//
//   Pattern paint: the renderer's pattern derives from TPatternPaint and
//   is handed over with SetFillPattern or SetStrokePattern;
//   SetPatternBaseMatrix tells the painter the default space of the content
//   the pattern belongs to. sh is SetFillPattern + FillClippingPath, which
//   fills the whole current clip.
//
//   Transparency: SetFillAlpha, SetStrokeAlpha and SetImageAlpha give the
//   constant opacity of fills, strokes and images; SetBlendMode the blend
//   mode (cairo's operator of the same name); SetSoftMask a coverage plane
//   in device pixels that every later paint goes through. A transparency
//   group is drawn by a second painter on a transparent surface of its own
//   (AttachTransparent over the pixels the group may reach) and composited
//   once with PaintGroup.
//
//   q / Q:  handle = painter.GetCurrentClipRegion();  ...
//           painter.SetClippingRegion(handle);
//   Handles are cheap; they stay valid for the painter's life. A restore after
//   any path clip always re-applies the snapshot. Clips are hard-edged: a
//   pixel is inside when its centre is.
//
//   Images are drawn into the parallelogram of their upper-left, upper-right
//   and lower-left corners (the unit square's (0,1), (1,1) and (0,0) mapped
//   by the image matrix):
//     painter.DrawImagePoints(ulx, uly, urx, ury, llx, lly, bitmap);
//     painter.DrawImagePointsMasked(..., bitmap, alpha);  // soft or explicit mask
//     painter.DrawMaskPoints(..., stencil, fillColor);     // image masks (or the fill pattern)
//     painter.DrawImagePointsChroma(..., bitmap, lowColor, highColor);  // colour key
//   A mask plane may have another size than its image; both are stretched
//   over the same parallelogram. Sampling is nearest-neighbour unless the
//   options ask for smoothed images. The fill opacity does not apply.
//
//   Drawing is finished when the painter is destroyed (or after Flush()).
//
// Colours are 32-bit values red + 256 * green + 65536 * blue. Opacity is
// 0..1 and quantised to 8 bits as round(255 * alpha). Nothing here throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "pdf/paint/AlphaPlane.h"
#include "pdf/paint/CairoBinding.h"
#include "pdf/paint/Canvas.h"
#include "pdf/paint/PainterOptions.h"
#include "pdf/paint/PatternPaint.h"
#include "pdf/paint/PixelRegion.h"

namespace huecheck {

enum TPDFFillMode { pfUnknown = 0, pfWinding = 1, pfAlternate = 2 };

enum TPDFBlendMode {
  bmNormal, bmMultiply, bmScreen, bmOverlay, bmDarken, bmLighten, bmColorDodge, bmColorBurn,
  bmHardLight, bmSoftLight, bmDifference, bmExclusion, bmHue, bmSaturation, bmColor, bmLuminosity
};

struct TPathBounds {
  double X = 0, Y = 0, Width = 0, Height = 0;
};

class TPainter : public TCanvas {
 public:
  // The work of an area unit (256 pixels of plain painting) painted under a
  // blend mode: pixman takes its general combiners there, about twenty times
  // as long a pixel, so it costs as long as an operator's few units.
  static constexpr uint64_t BlendAreaCost = 64;

  TPainter();
  ~TPainter() override;

  // Starts painting onto Target with a copy of Options. Target must outlive
  // the painter (or the next Attach call) and keep its size meanwhile.
  void Attach(TBitmap24& Target, const TPDFPainterOptions& Options = {});
  // Starts painting onto a transparent surface of its own, Width x Height
  // device pixels. False when no surface could be made; the painter then
  // draws nowhere.
  bool AttachTransparent(int Width, int Height, const TPDFPainterOptions& Options = {});
  // The surface painted on, with a reference of its own (null before a model
  // runs); drawing is flushed first.
  TCairoSurfacePtr SurfaceRef() const { return FBinding.SurfaceRef(); }
  int Width() const { return FBinding.Width(); }
  int Height() const { return FBinding.Height(); }
  // Whether Attach or AttachTransparent has run.
  bool Attached() const { return FAttached; }
  const TPDFPainterOptions& Options() const { return FOptions; }
  void Flush() { FBinding.Flush(); }

  // Height of the rendered area in points (after any rotation swap).
  void SetPageHeight(double Height) { FPageHeight = Height; }
  double PageHeight() const { return FPageHeight; }
  void SetPathCombineMode(TPathCombineMode Mode) { FPathCombineMode = Mode; }

  // --- paint state (stores only) ---
  void SetFillColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  void SetFillColor(uint32_t Color);
  void SetStrokeColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  void SetStrokeColor(uint32_t Color);
  // Pattern paint for fills and strokes; not owned, must live until replaced.
  void SetFillPattern(const TPatternPaint* Pattern) { FFillPattern = Pattern; }
  void SetStrokePattern(const TPatternPaint* Pattern) { FStrokePattern = Pattern; }
  void SetFillAlpha(double NewFillAlpha) { FFillAlpha = NewFillAlpha; }
  void SetStrokeAlpha(double NewStrokeAlpha) { FStrokeAlpha = NewStrokeAlpha; }
  void SetLineWidth(double NewWidth);
  void SetLineCapStyle(int Style) { FLineCapStyle = Style; }    // 0 butt, 1 round, 2 square
  void SetLineJoinStyle(int Style) { FLineJoinStyle = Style; }  // 0 miter, 1 round, 2 bevel
  void SetMiterLimit(double Limit) { FMiterLimit = Limit; }
  // Dash lengths and phase in user units; an empty array means solid.
  void SetLineDash(std::span<const float> DashArray, double Phase);
  void SetLineDashDouble(std::span<const double> DashArray, double Phase);
  void SetBlendMode(TPDFBlendMode NewBlendMode) { FBlendMode = NewBlendMode; }
  // Constant opacity of images and image masks.
  void SetImageAlpha(double NewImageAlpha) { FImageAlpha = NewImageAlpha; }
  // The soft mask every paint goes through; nullptr for none. Shared, so
  // that graphics states may keep it.
  void SetSoftMask(std::shared_ptr<const TPDFMaskPlane> Mask) { FSoftMask = std::move(Mask); }
  const TPDFMaskPlane* SoftMask() const { return FSoftMask.get(); }
  // Fill rule of the path being built; pfUnknown keeps the path's rule.
  void SetFillMode(TPDFFillMode NewMode);
  void SetCurrentMatrix(const TAffineMatrix& NewMatrix) override { FCurrentMatrix = NewMatrix; }
  TAffineMatrix GetCurrentMatrix() override { return FCurrentMatrix; }
  // The default space of the content that pattern paint belongs to. Pattern
  // space maps through the pattern matrix and then this matrix; while none is
  // set, the current matrix stands in (exact for shadings painted with sh).
  void SetPatternBaseMatrix(const TAffineMatrix& Base) { FPatternBase = Base; FHasPatternBase = true; }
  void ClearPatternBaseMatrix() { FHasPatternBase = false; }

  uint32_t FillColor() const { return FFillColor; }
  uint32_t StrokeColor() const { return FStrokeColor; }
  double FillAlpha() const { return FFillAlpha; }
  double StrokeAlpha() const { return FStrokeAlpha; }
  double LineWidth() const { return FLineWidth; }
  const std::vector<float>& LineDashArray() const { return FLineDashArray; }
  double LineDashPhase() const { return FLineDashPhase; }
  const TPatternPaint* FillPattern() const { return FFillPattern; }
  TPDFFillMode FillMode() const { return FFillMode; }
  TPDFBlendMode BlendMode() const { return FBlendMode; }

  // --- paths, painting and clipping (slots 0 to 8 and their companions) ---
  void BeginPath() override;
  void MoveTo(double NewX, double NewY) override;
  void AddLineToPath(double EndX, double EndY) override;
  void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX,
                       double EndY) override;
  void AddQBezierToPath(double QX, double QY, double EndX, double EndY) override;
  void ClosePath() override;
  void StrokePath() override;
  void FillPath() override;
  void StrokeAndFillPath() override;
  // Ends the path without painting; a pending clip still applies when the
  // option ProcessNullPath is on.
  void NullPath();
  // The next paint or NullPath also intersects the clip with the path, using
  // FillMode's rule (pfUnknown: the path's own rule).
  void SetClippingPath(TPDFFillMode FillMode);
  // A clip path waits for the next paint or NullPath.
  bool ClipPending() const { return FIsClippingPath; }
  // Points the path being built holds, and the most a path may hold to be
  // filled smoothly (larger ones are filled as whole pixels).
  int PathPoints() const { return FPath ? FPathPoints : 0; }
  static constexpr int SmoothPathPoints() { return MaxSmoothPathPoints; }
  // Fills the whole visible clip area with the fill paint (used by sh).
  void FillClippingPath();
  // Coverage fills: the fill colour painted through an 8-bit coverage
  // plane, as FillPath paints it through the coverage of a path (text drawn
  // from glyph masks). Only while no pattern paint, pending clip or
  // non-blending paint mode (SetFastestMode) is in force; the fill opacity,
  // blend mode, soft mask and clip apply as to a path fill.
  bool CanFillCoverage() const;
  // Paints with Coverage's pixel (0, 0) on device pixel (X, Y); the path
  // being built is kept. The pixel offset of the drawing mode is the
  // caller's: Antialias and PixelShift tell how paths are drawn now.
  void FillCoverage(const TAlphaPlane& Coverage, int X, int Y);
  cairo_antialias_t Antialias() const { return FAntialias; }
  double PixelShift() const { return FShift; }
  // Charges painting work done for the painter elsewhere.
  void AddWork(uint64_t Work) { FWork += Work; }
  // Snapshot of the current clip; 0 is never returned once the model runs.
  int GetCurrentClipRegion();
  // Makes a snapshot the clip again. The handle last applied or captured
  // does nothing; handles this painter did not hand out are ignored.
  void SetClippingRegion(int ClipRegion);
  void SaveState() {}
  void RestoreState() {}
  // The path's bounds grown by the line width on every side.
  TPathBounds GetPathBounds();
  // The whole pixels the current clip may reach, within the raster.
  TPixelBox ClipBox();
  // Composites a group's surface (premultiplied ARGB, its pixel (0, 0) on
  // device pixel (X, Y)) at Alpha with the blend mode and soft mask in
  // force, through the current clip.
  void PaintGroup(cairo_surface_t* Group, int X, int Y, double Alpha);

  // --- images ---
  void DrawBitmap(const TBitmap24& BM, double ULX, double ULY, double URX, double URY, double LLX,
                  double LLY) override;
  void DrawImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                       const TBitmap24& BM);
  // BM with Alpha as its alpha channel (255 opaque).
  void DrawImagePointsMasked(double ULX, double ULY, double URX, double URY, double LLX,
                             double LLY, const TBitmap24& BM, const TAlphaPlane& Alpha);
  // Paints Color where Mask is set (255 fully, 0 not at all); the fill
  // pattern instead of Color when one is set (SetFillPattern).
  void DrawMaskPoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                      const TAlphaPlane& Mask, uint32_t Color);
  // Pixels whose red, green and blue each lie within the range of the low
  // and high colour are left out.
  void DrawImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX,
                             double LLY, const TBitmap24& BM, uint32_t Min, uint32_t Max);
  // The same from an encoded BMP or PNG file in memory; false (and nothing
  // drawn) when it cannot be decoded. The chroma variant draws the source
  // rectangle 0, 0, Width, Height of the image.
  bool DrawAnyImagePoints(double ULX, double ULY, double URX, double URY, double LLX, double LLY,
                          const uint8_t* Data, size_t Size);
  bool DrawAnyImagePointsChroma(double ULX, double ULY, double URX, double URY, double LLX,
                                double LLY, const uint8_t* Data, size_t Size, int Width,
                                int Height, uint32_t Min, uint32_t Max);
  // Draws at constant opacity Transparency (0..1).
  bool DrawTransparentImage(double ULX, double ULY, double URX, double URY, double LLX,
                            double LLY, const uint8_t* Data, size_t Size, double Transparency);
  // Axis-aligned rectangle variants. An encoded image has one frame here, so
  // Page and UseICM change nothing.
  bool DrawAnyImage(double Left, double Top, double Width, double Height, const uint8_t* Data,
                    size_t Size, int Page = 1, bool UseICM = false);
  void DrawImage(double Left, double Top, double Width, double Height, const TBitmap24& BM);

  // --- work done ---
  // Painting work since the last call, in the page work budget's units
  // (about what painting costs: the path's points and the device rows and
  // area it covers, the pixels of images drawn). The renderer charges it.
  uint64_t TakeWork() {
    const uint64_t W = FWork;
    FWork = 0;
    return W;
  }

  // --- quality modes ---
  void SetVectorQuality();   // vector drawing
  void SetImageQuality();  // image drawing
  void SetFastestMode();       // no smoothing, source-copy compositing

 private:
  struct TClipNode;
  using TClipRef = std::shared_ptr<const TClipNode>;

  bool Running() const { return FBinding.Ready(); }
  cairo_t* Cr() const { return FBinding.Context(); }
  void ApplyQuality(int Smoothing, int Interpolation, int PixelOffset);
  void PlaceCurrentPoint();
  void FinishPath();
  void SetSourceColor(uint32_t Color, double Alpha);
  bool PaintFill();  // fills the current path with the fill paint, path kept
  // Paths of more points than this are filled as whole pixels and stroked
  // in pieces (PainterLargePaths.cpp).
  static constexpr int MaxSmoothPathPoints = 20000;
  bool LargePath() const;
  // Replaces the current path by the pixel boxes it covers (winding, not
  // anti-aliased) and hands back the path, for RestorePath.
  TCairoPathPtr SwapInPixelPath();
  void RestorePath(const TCairoPathPtr& Original);
  // Strokes the current path with the context's stroke settings and
  // source, in pieces; Alpha (0..255) applies to the whole. Path kept.
  void StrokeInPieces(double DashPeriod, int Alpha);
  void PaintStroke();
  void ApplyPendingClip();  // then discards the path
  void EndPath();
  cairo_fill_rule_t ClipRule() const;
  void IntersectClip(cairo_fill_rule_t Rule);
  void PushClipNode(const TClipRef& Node);
  void RestoreClipTo(const TClipRef& Target);
  TCairoPatternPtr TilePattern(const TPatternPaint& P) const;
  TAffineMatrix PatternToDevice(const TPatternPaint& P) const;
  // Pattern paint (PainterPatterns.cpp): the source for a pattern, null
  // when it paints nothing. Complex paint (boxes, backgrounds, separate
  // tile copies) is drawn into a group first, which spans only Extents
  // (device x1, y1, x2, y2 of what is painted with it) when they are given.
  TCairoPatternPtr PatternSource(const TPatternPaint& P, const double* Extents = nullptr);
  // Device extents (x1, y1, x2, y2) given and finite; the whole pixels
  // around them, one more on each side, added to the path as a rectangle.
  static bool FiniteExtents(const double* Extents);
  static void AddPixelBox(cairo_t* Cr, const double* Extents);
  TCairoPatternPtr SimplePatternSource(const TPatternPaint& P) const;
  TCairoPatternPtr GradientPattern(const TPatternPaint& P) const;
  TCairoPatternPtr MeshPattern(const TPatternPaint& P) const;
  TCairoPatternPtr ImageSource(const TPatternPaint& P) const;
  TCairoPatternPtr TileSurfacePattern(const TPatternPaint& P) const;
  bool NeedsGroup(const TPatternPaint& P) const;
  void PaintTileCopies(const TPatternPaint& P);
  // Sets the pattern's pattern-to-device placement on Pat; false when the
  // placement cannot be inverted.
  bool PlacePattern(cairo_pattern_t* Pat, const TAffineMatrix& ToDevice) const;
  // Fills (or strokes) the current path with Source at Alpha; path kept.
  void PaintSourceInPath(cairo_pattern_t* Source, double Alpha, bool Stroke);
  // Transparency (PainterGroups.cpp): what is painted between these two
  // gets the blend mode and the soft mask; drawing in between uses FDrawOp.
  // Extents (x1 y1 x2 y2, device pixels) bound what the paint may cover.
  bool BeginComposite(const double* Extents = nullptr);
  void EndComposite(bool Grouped);
  cairo_operator_t PaintOperator() const;
  // Parallelogram corners in device pixels, pixel shift applied.
  struct TCorners {
    double ULX, ULY, URX, URY, LLX, LLY;
  };
  // A pattern laying Source's W x H pixels over the parallelogram; null when
  // the parallelogram is degenerate.
  TCairoPatternPtr ImagePattern(cairo_surface_t* Source, double W, double H,
                                const TCorners& C) const;
  // Paints Source (through Mask, at Alpha) inside the parallelogram.
  void PaintParallelogram(cairo_pattern_t* Source, cairo_pattern_t* Mask, double Alpha,
                          const TCorners& C);
  void DrawImageSurface(cairo_surface_t* Image, double W, double H, double ULX, double ULY,
                        double URX, double URY, double LLX, double LLY, double Alpha = 1.0);
  // Copies an RGB24 or ARGB32 surface into FScratch as ARGB32 with the
  // colour-key range made transparent; returns a surface over FScratch.
  TCairoSurfacePtr KeyOut(cairo_surface_t* Image, uint32_t Min, uint32_t Max);
  TCorners Corners(double ULX, double ULY, double URX, double URY, double LLX, double LLY) const;
  void Extend(double X, double Y) {
    FMinX = std::min(FMinX, X);
    FMaxX = std::max(FMaxX, X);
    FMinY = std::min(FMinY, Y);
    FMaxY = std::max(FMaxY, Y);
  }
  // Work of painting an area of the raster: the box X0..X1 by Y0..Y1
  // (device pixels, cut to the raster), crossed by Edges edges; blended
  // area costs BlendAreaCost times over. A clip paints nothing.
  uint64_t AreaWork(double X0, double Y0, double X1, double Y1, uint64_t Edges, bool Paints = true) const;
  uint64_t PathWork(double Grow, bool Paints = true) const;
  void CheckContext();
  double Px(double V) const;

  TPDFPainterOptions FOptions;
  bool FAttached = false;
  TCairoBinding FBinding;

  double FX = 0, FY = 0;                // current point, device pixels
  double FStartX = 0, FStartY = 0;      // start of the current subpath
  uint32_t FFillColor = 0;
  uint32_t FStrokeColor = 0;
  double FLineWidth = 1.0;
  int FLineCapStyle = 0;
  int FLineJoinStyle = 0;
  double FMiterLimit = 10.0;
  std::vector<float> FLineDashArray;
  double FLineDashPhase = 0;
  std::vector<double> FLineDashDoubleArray;
  double FLineDashDoublePhase = 0;
  double FStrokeAlpha = 1.0, FFillAlpha = 1.0, FImageAlpha = 1.0;
  std::shared_ptr<const TPDFMaskPlane> FSoftMask;
  TPDFBlendMode FBlendMode = bmNormal;
  TPDFFillMode FFillMode = pfUnknown;
  TPDFFillMode FClipFillMode = pfUnknown;
  bool FIsClippingPath = false;
  bool FNeedClipRegion = true;
  int FLastClipRegion = 0;
  const TPatternPaint* FFillPattern = nullptr;
  const TPatternPaint* FStrokePattern = nullptr;
  double FPageHeight = 0;
  TAffineMatrix FCurrentMatrix;
  TAffineMatrix FPatternBase;
  bool FHasPatternBase = false;
  bool FValidPath = false;  // BeginPath ever ran
  double FMinX = 0, FMinY = 0, FMaxX = -1, FMaxY = -1;  // device bounds of the path's points
  uint64_t FWork = 0;
  TPathCombineMode FPathCombineMode = cmNormalPaths;

  // The path being built lives on the cairo context.
  bool FPath = false;                 // a path exists (BeginPath .. paint)
  bool FNeedMove = false;             // no point placed on the context yet
  bool FFigureOpen = false;           // the current figure has a segment
  int FPathPoints = 0;                // points the path holds, counted per figure
  double FPathLength = 0;             // length of all segments (control polygons)
  cairo_fill_rule_t FPathRule = CAIRO_FILL_RULE_EVEN_ODD;

  // Quality in force.
  cairo_antialias_t FAntialias = CAIRO_ANTIALIAS_GOOD;
  cairo_filter_t FFilter = CAIRO_FILTER_NEAREST;
  cairo_operator_t FOperator = CAIRO_OPERATOR_OVER;
  cairo_operator_t FDrawOp = CAIRO_OPERATOR_OVER;  // the operator of the paint in progress
  double FShift = 0;

  // Clips: the current clip is a chain of path nodes; snapshots keep nodes.
  // Every intersection is preceded by a cairo_save (up to a depth), so that
  // a restore to an enclosing clip just unwinds cairo's state stack.
  TClipRef FClipTop;
  std::vector<TClipRef> FSaveStack;                   // clip in force at each cairo_save
  std::vector<TClipRef> FClipRegions;                 // handle h is entry h - 1
  std::unordered_map<const TClipNode*, int> FRegionOf;  // a snapshot per clip state

  std::vector<uint32_t> FScratch;     // colour-keyed image pixels
  TBitmap24 FEmpty;                   // the target before a transparent surface is attached
  std::vector<double> FDeviceDashes;  // dash lengths in device pixels
};

}  // namespace huecheck
