/*
 * Builds paths in a cairo context and fills, strokes or clips with them. Path calls add segments
 * and also track extent, point count and length, from which the paint calls estimate work and
 * limit dashes. A clip request is only a flag: the call that ends the path consumes it, after any
 * painting. Clips form a chain of shared pixel-box nodes kept level with cairo_save, so returning
 * to an earlier clip means restoring and then pushing the missing links. If the context has to be
 * replaced, the chain is pushed again from its outermost link.
 */
#include "pdf/paint/Painter.h"

#include <algorithm>
#include <cmath>

#include "pdf/paint/PixelRegion.h"

namespace huecheck {

namespace {

// Coordinates beyond this are pulled in: cairo keeps device coordinates as
// 24.8 fixed point and would wrap around far outside the page.
constexpr double MaxCoordinate = 4.0e6;
// Widest stroke drawn, in pixels.
constexpr double MaxLineWidth = 1.0e6;
// Dash patterns that would cut a path into more pieces than this are drawn
// solid; at that density they look solid anyway.
constexpr double MaxDashCount = 1.0e6;
// Clip intersections preceded by a cairo_save (so that restoring an enclosing
// clip is a cairo_restore), and the clip nesting kept at all; beyond it
// further intersections are dropped.
constexpr size_t MaxSavedClips = 16384;
constexpr int MaxClipDepth = 16384;

// The length of a segment between two cleaned points (both coordinates are
// within MaxCoordinate, so the squares cannot overflow; std::hypot's care
// is not needed and costs much on glyph outlines).
double Distance(double DX, double DY) { return std::sqrt(DX * DX + DY * DY); }

// NaN and infinities become 0 rather than a bound. 24.8 fixed point reaches about 8.39 million, so
// the limit leaves room for the pixel shift and half a stroke width added later.
double Clean(double V) {
  if (!std::isfinite(V)) return 0.0;
  return std::clamp(V, -MaxCoordinate, MaxCoordinate);
}

// round(255 * Alpha), ties to even; out-of-range opacity is clamped and a
// missing one (NaN) counts as opaque.
int Alpha8(double Alpha) {
  // NaN must be caught first: clamp would pass it on to the integer conversion. An opacity of 0.5
  // gives 127.5 and rounds to 128.
  if (std::isnan(Alpha)) return 255;
  return int(std::nearbyint(std::clamp(Alpha, 0.0, 1.0) * 255.0));
}




}  // namespace

// One link of a clip chain; the clip in force is the intersection of the boxes from this link out
// to the root. Nodes are shared between FClipTop, the save stack and the region handles, so their
// boxes must not change once pushed. Depth is one more than the parent's, which IsAncestorOrSelf
// relies on.
struct TPainter::TClipNode {
  mutable TClipRef Parent;
  std::vector<TPixelBox> Boxes;  // the pixels this link lets through
  int Depth = 1;

  // Long chains are released one link at a time rather than recursively.
  ~TClipNode() {
    TClipRef p = std::move(Parent);
    // Taking Parent out of a link nobody else holds leaves that link's destructor nothing to
    // recurse into. The walk ends at the first link still in use elsewhere.
    while (p && p.use_count() == 1) {
      TClipRef next = std::move(p->Parent);
      p = std::move(next);
    }
  }
};

TPainter::TPainter() = default;

TPainter::~TPainter() {
  FBinding.Flush();
  FSaveStack.clear();
  FBinding.Detach();
}

// Goes through Attach only to reset path, clip, operator and options, then replaces the binding.
// That reset has happened even when this returns false.
bool TPainter::AttachTransparent(int Width, int Height, const TPDFPainterOptions& Options) {
  Attach(FEmpty, Options);
  FBinding.Detach();
  if (!FBinding.AttachTransparent(Width, Height)) return false;
  SetVectorQuality();
  return true;
}

// Clip handles given out for the previous target become invalid here. Colours, line width, dashes
// and the current point are carried over.
void TPainter::Attach(TBitmap24& Target, const TPDFPainterOptions& Options) {
  FOptions = Options;
  FAttached = true;
  FPath = false;
  FIsClippingPath = false;
  FNeedClipRegion = true;
  FLastClipRegion = 0;
  FClipTop.reset();
  FSaveStack.clear();
  FRegionOf.clear();
  FClipRegions.clear();
  FOperator = CAIRO_OPERATOR_OVER;
  FBinding.Attach(Target);
  SetVectorQuality();
}

// --- quality ---

void TPainter::ApplyQuality(int Smoothing, int Interpolation, int PixelOffset) {
  // Each positive mode in the options overrides the requested one on its own; printing ignores all
  // three overrides.
  if (!FOptions.IsPrinting) {
    if (FOptions.SmoothingMode > 0) Smoothing = FOptions.SmoothingMode;
    if (FOptions.InterpolationMode > 0) Interpolation = FOptions.InterpolationMode;
    if (FOptions.PixelOffsetMode > 0) PixelOffset = FOptions.PixelOffsetMode;
  }
  FAntialias = TCairoBinding::AntialiasFor(Smoothing);
  FFilter = TCairoBinding::FilterFor(Interpolation);
  // The shift is added as segments enter the path, so segments already there keep the old one.
  // Choose the quality before building a path.
  FShift = TCairoBinding::PixelShiftFor(PixelOffset);
}

void TPainter::SetVectorQuality() {
  if (FOptions.IsPrinting)
    ApplyQuality(2, 2, 2);
  else if (FOptions.Smoothing)
    ApplyQuality(4, 4, 4);
  else
    ApplyQuality(3, 5, 4);
}

void TPainter::SetImageQuality() {
  // Printing keeps whatever quality is in force.
  if (FOptions.IsPrinting) return;
  if (FOptions.SmoothImages)
    ApplyQuality(2, 6, 2);
  else if (FOptions.Smoothing)
    ApplyQuality(3, 5, 4);
  else
    ApplyQuality(2, 4, 2);
}

void TPainter::SetFastestMode() {
  ApplyQuality(3, 0, 1);
  // While the operator is SOURCE, CanFillCoverage refuses, so glyphs cannot be drawn from masks.
  FOperator = CAIRO_OPERATOR_SOURCE;
}

double TPainter::Px(double V) const { return Clean(V) + FShift; }

// --- paint state ---

void TPainter::SetFillColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  // Red goes into the low byte, as SetSourceColor unpacks it: (255, 128, 0) becomes 0x0080FF.
  SetFillColor(uint32_t(Red) | uint32_t(Green) << 8 | uint32_t(Blue) << 16);
}

void TPainter::SetFillColor(uint32_t Color) {
  FFillColor = Color & 0xFFFFFF;
  // The pattern has to go, because PaintFill prefers a pattern of known type to the colour.
  FFillPattern = nullptr;
}

void TPainter::SetStrokeColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  SetStrokeColor(uint32_t(Red) | uint32_t(Green) << 8 | uint32_t(Blue) << 16);
}

void TPainter::SetStrokeColor(uint32_t Color) {
  FStrokeColor = Color & 0xFFFFFF;
  FStrokePattern = nullptr;
}

void TPainter::SetLineWidth(double NewWidth) {
  // The negated comparison also catches NaN, so that and widths of 1 or less take the option's
  // value.
  if (FAttached && FOptions.EnhanceThinLines != 0 && !(NewWidth > 1))
    NewWidth = FOptions.EnhanceThinLines;
  FLineWidth = NewWidth;
}

void TPainter::SetLineDash(std::span<const float> DashArray, double Phase) {
  FLineDashArray.assign(DashArray.begin(), DashArray.end());
  FLineDashPhase = Phase;
}

void TPainter::SetLineDashDouble(std::span<const double> DashArray, double Phase) {
  FLineDashDoubleArray.assign(DashArray.begin(), DashArray.end());
  FLineDashDoublePhase = Phase;
}

void TPainter::SetFillMode(TPDFFillMode NewMode) {
  FFillMode = NewMode;
  // With a path under construction the new mode applies to that path too; otherwise it waits for
  // BeginPath.
  if (!FPath) return;
  if (NewMode == pfWinding)
    FPathRule = CAIRO_FILL_RULE_WINDING;
  else if (NewMode == pfAlternate)
    FPathRule = CAIRO_FILL_RULE_EVEN_ODD;
}

// --- path building ---

void TPainter::BeginPath() {
  FValidPath = true;
  if (!Running()) return;
  cairo_new_path(Cr());
  FPath = true;
  FNeedMove = true;
  FFigureOpen = false;
  FPathPoints = 0;
  FPathLength = 0;
  FMinX = FMinY = 0;
  // A maximum below the minimum marks an empty extent, for which PathWork returns its base cost.
  FMaxX = FMaxY = -1;
  FPathRule = FFillMode == pfWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// Estimates drawing cost from the part of the box inside the target. A 100 x 80 box with 4 edges
// and a plain operator costs 16 + 4 * (1 + 10) + 180 + 31 = 271.
uint64_t TPainter::AreaWork(double X0, double Y0, double X1, double Y1, uint64_t Edges, bool Paints) const {
  const double W = std::clamp(X1, 0.0, double(FBinding.Width())) - std::clamp(X0, 0.0, double(FBinding.Width()));
  const double H = std::clamp(Y1, 0.0, double(FBinding.Height())) - std::clamp(Y0, 0.0, double(FBinding.Height()));
  // Written negated so that NaN as well as inverted boxes stop here, before the conversions to
  // unsigned.
  if (!(W >= 0) || !(H >= 0)) return 16 + Edges;
  // Scan conversion visits every row an edge spans; filling covers the area.
  const uint64_t PerArea = Paints && PaintOperator() >= CAIRO_OPERATOR_MULTIPLY ? BlendAreaCost : 1;
  return 16 + Edges * (1 + uint64_t(H) / 8) + uint64_t(W + H) + uint64_t(W * H / 256) * PerArea;
}

uint64_t TPainter::PathWork(double Grow, bool Paints) const {
  if (FMaxX < FMinX) return 16;
  if (!std::isfinite(Grow)) Grow = 0;
  return AreaWork(FMinX - Grow, FMinY - Grow, FMaxX + Grow, FMaxY + Grow, uint64_t(std::max(FPathPoints, 0)), Paints);
}

void TPainter::MoveTo(double NewX, double NewY) {
  // FX and FY hold the unshifted point; FShift is added only on the way to cairo, so lengths and
  // extents do not depend on the quality mode.
  FX = FStartX = Clean(NewX);
  FY = FStartY = Clean(NewY);
  FFigureOpen = false;
  if (!FPath) return;
  cairo_move_to(Cr(), FX + FShift, FY + FShift);
  FNeedMove = false;
  Extend(FX, FY);
}

// A segment right after BeginPath starts from the current point.
void TPainter::PlaceCurrentPoint() {
  // After ClosePath no move is needed either: cairo's current point is then the start of the
  // closed figure, the same as FX, FY.
  if (!FNeedMove) return;
  cairo_move_to(Cr(), FX + FShift, FY + FShift);
  FStartX = FX;
  FStartY = FY;
  FNeedMove = false;
  Extend(FX, FY);
}

void TPainter::AddLineToPath(double EndX, double EndY) {
  const double x = Clean(EndX), y = Clean(EndY);
  if (FPath) {
    PlaceCurrentPoint();
    cairo_line_to(Cr(), x + FShift, y + FShift);
    // The first segment of a figure counts its start as well: one line gives 2, three joined lines
    // give 4. FinishPath depends on this count.
    FPathPoints += FFigureOpen ? 1 : 2;
    FFigureOpen = true;
    FPathLength += Distance(x - FX, y - FY);
    Extend(x, y);
  }
  // The point advances even when no path is open, so a path begun later can start from it.
  FX = x;
  FY = y;
}

void TPainter::AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX,
                                 double EndY) {
  const double ax = Clean(CtAX), ay = Clean(CtAY), bx = Clean(CtBX), by = Clean(CtBY);
  const double x = Clean(EndX), y = Clean(EndY);
  if (FPath) {
    PlaceCurrentPoint();
    cairo_curve_to(Cr(), ax + FShift, ay + FShift, bx + FShift, by + FShift, x + FShift,
                   y + FShift);
    FPathPoints += FFigureOpen ? 3 : 4;
    FFigureOpen = true;
    // The control polygon is never shorter than the curve, so the dash limit and work estimate err
    // on the high side.
    FPathLength += Distance(ax - FX, ay - FY) + Distance(bx - ax, by - ay) + Distance(x - bx, y - by);
    // A Bezier curve stays within the hull of its points, so including the control points can
    // overstate the extent but not cut it short.
    Extend(ax, ay);
    Extend(bx, by);
    Extend(x, y);
  }
  FX = x;
  FY = y;
}

// From (0, 0) with control (3, 3) and end (6, 0), the cubic's controls are (2, 2) and (4, 2).
void TPainter::AddQBezierToPath(double QX, double QY, double EndX, double EndY) {
  // The quadratic raised to a cubic with the same curve.
  const double ax = FX + 2.0 / 3.0 * (QX - FX), ay = FY + 2.0 / 3.0 * (QY - FY);
  const double bx = QX + 1.0 / 3.0 * (EndX - QX), by = QY + 1.0 / 3.0 * (EndY - QY);
  AddBezierToPath(ax, ay, bx, by, EndX, EndY);
}

void TPainter::ClosePath() {
  if (!FPath || FNeedMove) return;
  cairo_close_path(Cr());
  // A segment added next starts a new figure and counts two points again.
  FFigureOpen = false;
  // As in PDF, the current point returns to the start of the closed subpath.
  FX = FStartX;
  FY = FStartY;
}

void TPainter::FinishPath() {
  // A path of exactly two points (one line) ends with a zero-length line at
  // its end point.
  if (FPath && FPathPoints == 2) cairo_line_to(Cr(), FX + FShift, FY + FShift);
}

// --- painting ---

void TPainter::SetSourceColor(uint32_t Color, double Alpha) {
  // Opacity is rounded to 8 bits first, so 0.5 paints as 128/255.
  cairo_set_source_rgba(Cr(), double(Color & 0xFF) / 255.0, double((Color >> 8) & 0xFF) / 255.0,
                        double((Color >> 16) & 0xFF) / 255.0, Alpha8(Alpha) / 255.0);
}

// Paints the path with the pattern if its type is known, else with the colour, and leaves the path
// in place for a following stroke or pending clip. False means that no pattern source could be
// made.
bool TPainter::PaintFill() {
  cairo_t* cr = Cr();
  FWork += PathWork(1);
  cairo_set_fill_rule(cr, FPathRule);
  cairo_set_antialias(cr, FAntialias);
  const TPatternPaint* p = FFillPattern;
  if (p && p->FPatternType != ptUnknown) {
    double ext[4];
    cairo_fill_extents(cr, &ext[0], &ext[1], &ext[2], &ext[3]);
    // The source is made before the opacity test, so a failure is reported even for an invisible
    // fill.
    TCairoPatternPtr pat = PatternSource(*p, ext);
    if (!pat) return false;
    if (Alpha8(FFillAlpha) == 0) return true;
    const bool grouped = BeginComposite(ext);
    PaintSourceInPath(pat.get(), FFillAlpha, false);
    EndComposite(grouped);
    return true;
  }
  if (Alpha8(FFillAlpha) == 0) return true;
  double ext[4];
  // The extents are filled in only for a soft mask; without one, BeginComposite gets null and ext
  // stays unset.
  if (FSoftMask) cairo_fill_extents(cr, &ext[0], &ext[1], &ext[2], &ext[3]);
  const bool grouped = BeginComposite(FSoftMask ? ext : nullptr);
  cairo_set_operator(cr, FDrawOp);
  SetSourceColor(FFillColor, FFillAlpha);
  if (LargePath()) {
    // cairo_fill consumes the swapped-in path, so the original is put back for the stroke or clip
    // that may follow.
    const TCairoPathPtr Original = SwapInPixelPath();
    cairo_fill(cr);
    RestorePath(Original);
    EndComposite(grouped);
    return true;
  }
  cairo_fill_preserve(cr);
  EndComposite(grouped);
  return true;
}

void TPainter::PaintStroke() {
  // An odd dash array is repeated once to make it even; the doubled array stays.
  if (FLineDashArray.size() % 2 == 1)
    FLineDashArray.insert(FLineDashArray.end(), FLineDashArray.begin(), FLineDashArray.end());
  // Zero, negative and NaN widths become 1. The value is stored, so GetPathBounds sees it as well.
  if (!(FLineWidth > 0)) FLineWidth = 1.0;
  if (!FPath) return;

  cairo_t* cr = Cr();
  // The path is already in device pixels, so the user-space width and dashes must be scaled here.
  double scale = FCurrentMatrix.XScale();
  if (!std::isfinite(scale)) scale = 0;
  double width = FLineWidth * scale;
  if (!(width >= 1.0)) width = 1.0;  // never thinner than one device pixel
  // A stroke reaches half its width past the path; one more pixel covers anti-aliased edges. The
  // cap on the length keeps the integer conversion in range.
  FWork += PathWork(std::min(width, MaxLineWidth) / 2 + 1) + uint64_t(std::min(FPathLength, 1e12) / 4);
  cairo_set_line_width(cr, std::min(width, MaxLineWidth));

  // Dash lengths are user units like the width, scaled the same way.
  bool dashed = !FLineDashArray.empty();
  double period = 0;
  FDeviceDashes.clear();
  for (float d : FLineDashArray) {
    const double len = double(d) * scale;
    // One bad length turns the whole stroke solid, since a negative dash would put the cairo
    // context into an error state.
    if (!std::isfinite(len) || len < 0) dashed = false;
    FDeviceDashes.push_back(len);
    period += len;
  }
  // An all-zero pattern is an error to cairo too. A path 5000 pixels long with a period of 0.004
  // would give 1,250,000 repeats and is drawn solid.
  if (dashed && (!(period > 0) || FPathLength / period > MaxDashCount)) dashed = false;
  if (dashed) {
    double offset = FLineDashPhase * scale;
    if (!std::isfinite(offset)) offset = 0;
    // Reduces the phase to a single period: -3 with a period of 10 becomes 7.
    offset = std::fmod(offset, period);
    if (offset < 0) offset += period;
    cairo_set_dash(cr, FDeviceDashes.data(), int(FDeviceDashes.size()), offset);
  } else {
    // Dashes stay set on the context from one stroke to the next, so a solid line has to clear
    // them.
    cairo_set_dash(cr, nullptr, 0, 0);
  }

  cairo_set_line_cap(cr, FLineCapStyle == 1   ? CAIRO_LINE_CAP_ROUND
                         : FLineCapStyle == 2 ? CAIRO_LINE_CAP_SQUARE
                                              : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, FLineJoinStyle == 1   ? CAIRO_LINE_JOIN_ROUND
                          : FLineJoinStyle == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, std::isfinite(FMiterLimit) ? double(float(FMiterLimit)) : 10.0);
  cairo_set_antialias(cr, FAntialias);
  if (Alpha8(FStrokeAlpha) == 0) return;
  const TPatternPaint* p = FStrokePattern;
  if (p && p->FPatternType != ptUnknown) {
    double ext[4];
    // These extents depend on the width, dashes, caps, joins and miter limit, which must therefore
    // be set first.
    cairo_stroke_extents(cr, &ext[0], &ext[1], &ext[2], &ext[3]);
    TCairoPatternPtr pat = PatternSource(*p, ext);
    if (!pat) return;
    const bool grouped = BeginComposite(ext);
    PaintSourceInPath(pat.get(), FStrokeAlpha, true);
    EndComposite(grouped);
    return;
  }
  double ext[4];
  if (FSoftMask) cairo_stroke_extents(cr, &ext[0], &ext[1], &ext[2], &ext[3]);
  const bool grouped = BeginComposite(FSoftMask ? ext : nullptr);
  cairo_set_operator(cr, FDrawOp);
  if (LargePath()) {
    // The source is opaque here because the opacity travels as an argument; a period of 0 tells
    // StrokeInPieces that the line is solid.
    SetSourceColor(FStrokeColor, 1.0);
    StrokeInPieces(dashed ? period : 0.0, Alpha8(FStrokeAlpha));
    EndComposite(grouped);
    return;
  }
  SetSourceColor(FStrokeColor, FStrokeAlpha);
  cairo_stroke_preserve(cr);
  EndComposite(grouped);
}

void TPainter::EndPath() {
  if (Running()) cairo_new_path(Cr());
  FPath = false;
}

void TPainter::CheckContext() {
  if (!FBinding.RenewIfFailed()) return;
  // The fresh context has no clip: rebuild the one in force.
  TClipRef top = std::move(FClipTop);
  // The saved clips matched cairo_save levels of the lost context. With the stack and FClipTop
  // both empty, RestoreClipTo pushes every link again; a path under construction is not carried
  // over.
  FSaveStack.clear();
  FPath = false;
  RestoreClipTo(top);
}

void TPainter::FillPath() {
  if (!Running()) return;
  if (FPath) {
    FinishPath();
    PaintFill();
  }
  // The clip comes after the fill, so it does not limit that fill, and before EndPath, which
  // discards the outline it is made from.
  ApplyPendingClip();
  EndPath();
  CheckContext();
}

void TPainter::StrokePath() {
  if (!Running()) return;
  FinishPath();
  PaintStroke();
  ApplyPendingClip();
  EndPath();
  CheckContext();
}

void TPainter::StrokeAndFillPath() {
  if (!Running()) return;
  if (FPath) {
    FinishPath();
    PaintFill();
  }
  // Stroking second lets the line cover the fill along the inner half of its width.
  PaintStroke();
  ApplyPendingClip();
  EndPath();
  CheckContext();
}

void TPainter::NullPath() {
  if (!Running()) {
    FPath = false;
    return;
  }
  FinishPath();
  // The path becomes a clip only if the options process null paths. The flag is dropped either
  // way, so it cannot attach to a later path.
  if (FIsClippingPath) {
    if (FOptions.ProcessNullPath && FValidPath && FPath) IntersectClip(ClipRule());
    FIsClippingPath = false;
    FLastClipRegion = 0;
  }
  EndPath();
  CheckContext();
}

// --- clipping ---

void TPainter::SetClippingPath(TPDFFillMode FillMode) {
  // Only notes the request, as the path may still grow. The mode also becomes the fill rule, so a
  // fill that ends this path uses it too.
  SetFillMode(FillMode);
  FClipFillMode = FillMode;
  FIsClippingPath = true;
  FNeedClipRegion = true;
}

cairo_fill_rule_t TPainter::ClipRule() const {
  if (FClipFillMode == pfWinding) return CAIRO_FILL_RULE_WINDING;
  if (FClipFillMode == pfAlternate) return CAIRO_FILL_RULE_EVEN_ODD;
  return FPathRule;
}

void TPainter::ApplyPendingClip() {
  if (!FIsClippingPath) return;
  FIsClippingPath = false;
  // Handles start at 1, so 0 matches none and the next SetClippingRegion is not skipped as
  // unchanged.
  FLastClipRegion = 0;
  if (FPath) IntersectClip(ClipRule());
}

void TPainter::IntersectClip(cairo_fill_rule_t Rule) {
  const int depth = FClipTop ? FClipTop->Depth + 1 : 1;
  if (depth > MaxClipDepth) return;
  FWork += PathWork(1, false);
  auto node = std::make_shared<TClipNode>();
  node->Parent = FClipTop;
  node->Depth = depth;
  // Clip edges are hard, whole pixels in or out, as region clips are; as a
  // set of pixel rectangles the clip stays cheap however deep it nests.
  TCairoPathPtr flat(cairo_copy_path_flat(Cr()));
  node->Boxes = TPixelRegion::FromPath(flat.get(), Rule, FBinding.Width(), FBinding.Height());
  PushClipNode(node);
}

// Intersects the clip with Node's pixels.
void TPainter::PushClipNode(const TClipRef& Node) {
  cairo_t* cr = Cr();
  cairo_new_path(cr);
  // A node without boxes leaves the path empty, and clipping to an empty path shuts out all
  // drawing.
  for (const TPixelBox& b : Node->Boxes) cairo_rectangle(cr, b.X0, b.Y0, b.X1 - b.X0, b.Y1 - b.Y0);
  if (FSaveStack.size() < MaxSavedClips) {
    // The save must precede cairo_clip so that a restore undoes it. Each save pairs with one stack
    // entry naming the clip then in force; the two must stay level.
    cairo_save(cr);
    FSaveStack.push_back(FClipTop);
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr);
  FClipTop = Node;
}

namespace {
template <class TNode>
bool IsAncestorOrSelf(const TNode* A, const TNode* T) {
  // A null A means no clip, which encloses every chain. Otherwise T is walked outward to A's depth
  // and compared by identity, not by boxes.
  if (!A) return true;
  while (T && T->Depth > A->Depth) T = T->Parent.get();
  return T == A;
}
}  // namespace

// Switches to Target with as few clip operations as the shared part of the chains allows. From
// A-B-C to A-B-D, one restore leads back to B and then only D is pushed.
void TPainter::RestoreClipTo(const TClipRef& Target) {
  if (!Running() || Target == FClipTop) return;
  cairo_t* cr = Cr();
  TCairoPathPtr building;
  // Pushing links uses the context's path, so one under construction is copied here and appended
  // again at the end.
  if (FPath) building.reset(cairo_copy_path(cr));

  // Unwind cairo's saved states down to a clip that Target lies within.
  while (!IsAncestorOrSelf(FClipTop.get(), Target.get())) {
    if (FSaveStack.empty()) {
      // With no saved state left, the whole clip is dropped and every link of Target is pushed
      // below.
      cairo_reset_clip(cr);
      FClipTop.reset();
      break;
    }
    // This also brings back the operator, source and line settings of the time of the save, so
    // paint methods must set what they use each time.
    cairo_restore(cr);
    FClipTop = std::move(FSaveStack.back());
    FSaveStack.pop_back();
  }
  // Then intersect the remaining links, outermost first.
  std::vector<TClipRef> links;
  for (TClipRef n = Target; n && n != FClipTop; n = n->Parent) links.push_back(n);
  for (auto it = links.rbegin(); it != links.rend(); ++it) PushClipNode(*it);
  cairo_new_path(cr);
  if (building && building->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, building.get());
}

int TPainter::GetCurrentClipRegion() {
  if (!FNeedClipRegion) return FLastClipRegion;
  FNeedClipRegion = false;
  // The same node yields the same handle. FClipRegions keeps the node alive, so its address cannot
  // be reused by another clip while it serves as a key here.
  auto it = FRegionOf.find(FClipTop.get());
  int handle;
  if (it != FRegionOf.end()) {
    handle = it->second;
  } else {
    FClipRegions.push_back(FClipTop);
    handle = int(FClipRegions.size());
    FRegionOf.emplace(FClipTop.get(), handle);
  }
  FLastClipRegion = handle;
  return handle;
}

void TPainter::SetClippingRegion(int ClipRegion) {
  if (ClipRegion == FLastClipRegion) return;
  // Handle 3 is element 2. An unknown handle leaves the clip as it is.
  if (ClipRegion < 1 || size_t(ClipRegion) > FClipRegions.size()) return;
  FLastClipRegion = ClipRegion;
  RestoreClipTo(FClipRegions[size_t(ClipRegion) - 1]);
  CheckContext();
}

void TPainter::FillClippingPath() {
  if (!Running()) return;
  double x1, y1, x2, y2;
  cairo_clip_extents(Cr(), &x1, &y1, &x2, &y2);
  // The box is rounded outward and cut to the target; the clip in force trims the fill to its real
  // shape.
  x1 = std::max(std::floor(x1), 0.0);
  y1 = std::max(std::floor(y1), 0.0);
  x2 = std::min(std::ceil(x2), double(FBinding.Width()));
  y2 = std::min(std::ceil(y2), double(FBinding.Height()));
  cairo_new_path(Cr());
  FPath = true;
  FNeedMove = false;
  FFigureOpen = false;
  FPathRule = CAIRO_FILL_RULE_WINDING;
  // The path state is set by hand because BeginPath is bypassed. Four points keep FinishPath from
  // adding its extra line, and the extent feeds PathWork.
  FPathPoints = 4;
  FPathLength = 0;
  FMinX = x1;
  FMinY = y1;
  FMaxX = x2;
  FMaxY = y2;
  // No FShift is added, so the edges lie on whole pixels. An empty clip adds no rectangle and the
  // fill paints nothing.
  if (x2 > x1 && y2 > y1) cairo_rectangle(Cr(), x1, y1, x2 - x1, y2 - y1);
  FillPath();
}

bool TPainter::CanFillCoverage() const {
  // A pending clip needs the outline itself, which a coverage mask does not provide.
  if (!Running() || FIsClippingPath || FOperator != CAIRO_OPERATOR_OVER) return false;
  return !FFillPattern || FFillPattern->FPatternType == ptUnknown;
}

// Paints the fill colour through the mask without looking at a pattern or pending clip, so ask
// CanFillCoverage first. X and Y are whole device pixels; any FShift must already be part of the
// mask.
void TPainter::FillCoverage(const TAlphaPlane& Coverage, int X, int Y) {
  if (!Running() || Coverage.Empty()) return;
  const double ext[4] = {double(X), double(Y), double(X) + Coverage.Width(), double(Y) + Coverage.Height()};
  FWork += AreaWork(ext[0], ext[1], ext[2], ext[3], 4);
  if (Alpha8(FFillAlpha) == 0) return;
  TCairoSurfacePtr mask = TCairoBinding::WrapAlpha(Coverage);
  if (!mask) return;
  cairo_t* cr = Cr();
  const bool grouped = BeginComposite(FSoftMask ? ext : nullptr);
  cairo_set_operator(cr, FDrawOp);
  SetSourceColor(FFillColor, FFillAlpha);
  cairo_mask_surface(cr, mask.get(), X, Y);
  EndComposite(grouped);
  CheckContext();
}

TPathBounds TPainter::GetPathBounds() {
  TPathBounds b;
  if (Running() && FPath) {
    double x1, y1, x2, y2;
    cairo_path_extents(Cr(), &x1, &y1, &x2, &y2);
    // Taking the shift out returns the box to the caller's coordinates. A path from 10 to 30 with
    // line width 2 gives X = 8 and Width = 24.
    b = {x1 - FShift, y1 - FShift, x2 - x1, y2 - y1};
  }
  b.X -= FLineWidth;
  b.Y -= FLineWidth;
  b.Width += 2 * FLineWidth;
  b.Height += 2 * FLineWidth;
  return b;
}

}  // namespace huecheck
