// The interpreter's patterns, shadings and transparency: pattern lookup and
// building (tiling cells are rendered once on a transparent surface of their
// own), the sh operator, soft masks from the graphics state and transparency
// groups composited at once.
#include <algorithm>
#include <cmath>

#include "pdf/render/BlendModeScan.h"
#include "pdf/render/PDFInterpreter.h"
#include "pdf/render/PDFShading.h"
#include "pdf/render/PDFSoftMask.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

// Device pixels of one cell raster at most (a side, and the area).
constexpr int MaxCellSide = 2048;
constexpr double MaxCellPixels = 1.0e6;
// Cells of at least this many device pixels, with at most MaxDirectCopies
// copies on the surface, are drawn in place rather than as a raster.
constexpr double DirectCellPixels = 16384;
constexpr double MaxDirectCopies = 4;
// Cells smaller than this (device pixels) are drawn finer.
constexpr double MinCellSide = 16;
// Cells drawn finer than this many raster pixels per device pixel are
// filtered down to it before they are painted.
constexpr double ReducedFineness = 2;
// Raster of cells that fall below a pixel, whose average colour is painted.
constexpr int AverageCellSide = 16;
// Extra passes per side drawing neighbouring cells whose box overlaps this one.
constexpr int MaxOverlapPasses = 2;

std::string NameOf(std::string_view Token) {
  if (!Token.empty() && Token[0] == '/') Token.remove_prefix(1);
  return DecodeNameEscapes(Token);
}


TAffineMatrix MatrixEntry(const TPDFDictionary& D) {
  double M[6];
  auto* A = D.GetArray("Matrix");
  if (ExactNumbers(A, 6, M)) return {M[0], M[1], M[2], M[3], M[4], M[5]};
  return TAffineMatrix::Identity();
}

void SetMatrix(TPatternPaint& P, const TAffineMatrix& M) {
  P.FPatternMatrix[0] = M.eM11, P.FPatternMatrix[1] = M.eM12, P.FPatternMatrix[2] = M.eM21;
  P.FPatternMatrix[3] = M.eM22, P.FPatternMatrix[4] = M.eDx, P.FPatternMatrix[5] = M.eDy;
}

void AddRect(TPainter& Target, const TAffineMatrix& M, double X1, double Y1, double X2, double Y2) {
  const double Xs[4] = {X1, X2, X2, X1}, Ys[4] = {Y1, Y1, Y2, Y2};
  for (int I = 0; I < 4; ++I) {
    double PX, PY;
    M.Apply(Xs[I], Ys[I], PX, PY);
    if (I == 0)
      Target.MoveTo(PX, PY);
    else
      Target.AddLineToPath(PX, PY);
  }
  Target.ClosePath();
}

// The whole device pixels of the rectangle's image under M, or an empty box.
TPixelBox DeviceBox(const TAffineMatrix& M, const double Box[4]) {
  double Lo[2] = {INFINITY, INFINITY}, Hi[2] = {-INFINITY, -INFINITY};
  for (double X : {Box[0], Box[2]})
    for (double Y : {Box[1], Box[3]}) {
      double DX, DY;
      M.Apply(X, Y, DX, DY);
      Lo[0] = std::min(Lo[0], DX), Hi[0] = std::max(Hi[0], DX);
      Lo[1] = std::min(Lo[1], DY), Hi[1] = std::max(Hi[1], DY);
    }
  auto Clamp = [](double V) { return int(std::clamp(std::isfinite(V) ? V : 0.0, -1e8, 1e8)); };
  return {Clamp(std::floor(Lo[0])), Clamp(std::floor(Lo[1])), Clamp(std::ceil(Hi[0])), Clamp(std::ceil(Hi[1]))};
}

TPixelBox Intersect(TPixelBox A, const TPixelBox& B) {
  A.X0 = std::max(A.X0, B.X0), A.Y0 = std::max(A.Y0, B.Y0);
  A.X1 = std::min(A.X1, B.X1), A.Y1 = std::min(A.Y1, B.Y1);
  if (A.X1 < A.X0) A.X1 = A.X0;
  if (A.Y1 < A.Y0) A.Y1 = A.Y0;
  return A;
}

// Counts the transparent surfaces being drawn on at once (cells inside
// cells, groups inside masks): each holds a raster until it is done.
class TOffscreen {
 public:
  explicit TOffscreen(int& Depth) : FDepth(Depth) { ++FDepth; }
  ~TOffscreen() { --FDepth; }
  bool Allowed() const { return FDepth <= TPDFRenderer::MaxOffscreenDepth; }

 private:
  int& FDepth;
};

}  // namespace

void TPDFRenderer::NotePaintError(const std::string& Text) {
  if (FPaintErrors.size() > 4096 || FPaintErrors.find(Text) != std::string::npos) return;
  if (!FPaintErrors.empty()) FPaintErrors += "\r\n";
  FPaintErrors += Text;
}

void TPDFRenderer::TInterpreter::ApplyTransparency() {
  Canvas.SetBlendMode(S.BlendMode);
  Canvas.SetSoftMask(S.SoftMaskPlane);
  Canvas.SetImageAlpha(S.FillAlpha);
}

void TPDFRenderer::TInterpreter::ApplyImagePaint(bool ImageMask) {
  ApplyTransparency();
  // An image mask is filled with the fill paint, a pattern included.
  const TPatternPaint* Paint = ImageMask ? S.FillPattern : nullptr;
  EnsureRaster(Paint);
  Canvas.SetFillPattern(Paint);
  Canvas.SetPatternBaseMatrix(FBaseMatrix);
}

// --- patterns -------------------------------------------------------------------

const TPatternPaint* TPDFRenderer::TInterpreter::FindPattern(std::string_view NameToken, uint32_t Color) {
  const std::string Name = NameOf(NameToken);
  TPDFDictionary* All = FResources ? FResources->GetDict("Pattern") : nullptr;
  TPDFObject* Entry = All ? All->FindValueByKeyName(Name) : nullptr;
  if (!Entry) {
    // A shading resource stands in for a pattern of the same name.
    All = FResources ? FResources->GetDict("Shading") : nullptr;
    Entry = All ? All->FindValueByKeyName(Name) : nullptr;
  }
  auto* Ref = PDFCast<TPDFIndRef>(Entry);
  TPDFObject* Obj = Ref ? Ref->Obj() : Entry;
  auto* Stream = PDFCast<TPDFStream>(Obj);
  TPDFDictionary* D = Stream ? Stream->GetDict() : PDFCast<TPDFDictionary>(Obj);
  if (!D) return nullptr;

  const double Type = D->GetNumber("PatternType", 0);
  const bool Tiling = Type == 1;
  const bool Shading = Type == 2 || (Type == 0 && D->Get("ShadingType"));
  if (!Tiling && !Shading) return nullptr;
  const TAffineMatrix PM = Shading && Type == 0 ? TAffineMatrix::Identity() : MatrixEntry(*D);
  const TAffineMatrix ToDevice = TAffineMatrix::Multiply(PM, FBaseMatrix);

  TPDFPatternCache::TKey Key;
  Key.Source = D;
  Key.Kind = Tiling ? 2 : 1;
  const bool Uncoloured = Tiling && D->GetNumber("PaintType", 1) == 2;
  if (Tiling) {
    Key.Scale[0] = ToDevice.eM11, Key.Scale[1] = ToDevice.eM12;
    Key.Scale[2] = ToDevice.eM21, Key.Scale[3] = ToDevice.eM22;
    if (Uncoloured) Key.Color = Color;
  }
  bool Found;
  if (TPDFPattern* P = R.FPatterns.Find(Key, Found); Found) return P;
  if (R.FPatterns.Building(D) || R.FPatterns.Full()) return nullptr;

  // Marked while it is built, so that a cell which uses its own pattern
  // finds nothing to paint.
  struct TBuilding {
    TPDFPatternCache& Cache;
    const TPDFObject* Source;
    ~TBuilding() { Cache.EndBuild(Source); }
  } Building{R.FPatterns, D};
  R.FPatterns.BeginBuild(D);
  std::unique_ptr<TPDFPattern> P;
  std::string Why;
  if (Tiling) {
    P.reset(BuildTiling(Stream, Ref, ToDevice, Uncoloured, Color, Why));
  } else {
    P = std::make_unique<TPDFPattern>();
    P->FPDFPatternType = ptShading;
    TPDFShadingBuild B{R.ColorManager(), R.FBudget};
    B.Scale = ToDevice.XScale();
    TPDFObject* Sh = Type == 0 ? Obj : D->Get("Shading");
    if (!BuildShadingPaint(Sh, B, *P, Why)) P.reset();
  }
  if (P) {
    SetMatrix(*P, PM);
  } else {
    R.NotePaintError("Pattern /" + Name + " not drawn: " + (Why.empty() ? "cannot be built" : Why));
  }
  return R.FPatterns.Add(Key, std::move(P));
}

TPDFPattern* TPDFRenderer::TInterpreter::BuildTiling(TPDFStream* Cell, TPDFIndRef* Ref, const TAffineMatrix& ToDevice,
                                                     bool Uncoloured, uint32_t Color, std::string& Why) {
  TPDFDictionary* D = Cell ? Cell->GetDict() : nullptr;
  double B[4];
  if (!D || !LeadingNumbers(D->GetArray("BBox"), 4, B)) {
    Why = "tiling pattern without a usable BBox";
    return nullptr;
  }
  const double Box[4] = {std::min(B[0], B[2]), std::min(B[1], B[3]), std::max(B[0], B[2]), std::max(B[1], B[3])};
  const double BW = Box[2] - Box[0], BH = Box[3] - Box[1];
  // Steps: their size counts, not their sign; none (or zero) means the box.
  auto Step = [&](const char* Key, double Size) {
    auto* N = PDFCast<TPDFNumeric>(D->Get(Key));
    const double V = N && std::isfinite(N->AsDouble()) ? std::fabs(N->AsDouble()) : 0.0;
    return V > 0 ? V : Size;
  };
  const double SX = Step("XStep", BW), SY = Step("YStep", BH);
  if (!(SX > 0) || !(SY > 0) || !(BW > 0) || !(BH > 0)) {
    Why = "tiling pattern with empty cells";
    return nullptr;
  }

  auto P = std::make_unique<TPDFPattern>();
  P->FPDFPatternType = ptTiling;
  P->FTilingType = int(D->GetNumber("TilingType", 1));
  P->FPaintType = Uncoloured ? 2 : 1;
  std::copy(Box, Box + 4, P->FBBox);
  P->FXStep = SX;
  P->FYStep = SY;

  P->FCell = Cell;
  P->FCellRef = Ref;
  P->FUncoloured = Uncoloured;
  P->FCellColor = Color;
  P->FToDevice = ToDevice;

  // The lattice cell on the device.
  const double LX = std::hypot(ToDevice.eM11, ToDevice.eM12) * SX;
  const double LY = std::hypot(ToDevice.eM21, ToDevice.eM22) * SY;
  if (!std::isfinite(LX) || !std::isfinite(LY)) {
    Why = "tiling pattern placed outside any page";
    return nullptr;
  }
  // A large cell of which only a few copies reach the surface is drawn
  // straight onto it when filled, without a raster of its own.
  if (LX >= 1 && LY >= 1 && LX * LY >= DirectCellPixels) {
    cairo_matrix_t Back;
    cairo_matrix_init(&Back, ToDevice.eM11, ToDevice.eM12, ToDevice.eM21, ToDevice.eM22, ToDevice.eDx, ToDevice.eDy);
    if (cairo_matrix_invert(&Back) == CAIRO_STATUS_SUCCESS) {
      double Lo[2] = {INFINITY, INFINITY}, Hi[2] = {-INFINITY, -INFINITY};
      for (double X : {0.0, double(Canvas.Width())})
        for (double Y : {0.0, double(Canvas.Height())}) {
          double PX = X, PY = Y;
          cairo_matrix_transform_point(&Back, &PX, &PY);
          Lo[0] = std::min(Lo[0], PX), Hi[0] = std::max(Hi[0], PX);
          Lo[1] = std::min(Lo[1], PY), Hi[1] = std::max(Hi[1], PY);
        }
      const double I0 = std::ceil((Lo[0] - Box[2]) / SX), I1 = std::floor((Hi[0] - Box[0]) / SX);
      const double J0 = std::ceil((Lo[1] - Box[3]) / SY), J1 = std::floor((Hi[1] - Box[1]) / SY);
      const double Count = std::max(0.0, I1 - I0 + 1) * std::max(0.0, J1 - J0 + 1);
      if (std::isfinite(Count) && Count <= MaxDirectCopies) {
        for (double J = J0; J <= J1; ++J)
          for (double I = I0; I <= I1; ++I) P->FCopies.push_back({I * SX, J * SY});
        P->FDirect = true;
        P->FPatternType = ptColorTile;
        return P.release();
      }
    }
  }
  if (!RasterizeTiling(*P, Why)) return nullptr;
  return P.release();
}

bool TPDFRenderer::TInterpreter::RasterizeTiling(TPDFPattern& P, std::string& Why) {
  P.FRasterDone = true;
  const double* Box = P.FBBox;
  const double BW = Box[2] - Box[0], BH = Box[3] - Box[1], SX = P.FXStep, SY = P.FYStep;
  const TAffineMatrix& ToDevice = P.FToDevice;
  const double LX = std::hypot(ToDevice.eM11, ToDevice.eM12) * SX;
  const double LY = std::hypot(ToDevice.eM21, ToDevice.eM22) * SY;
  double Rect[4] = {Box[0], Box[1], SX, SY};
  int W, H;
  double Fine = 1;
  const bool Tiny = LX < 1 || LY < 1;
  if (Tiny) {
    W = H = AverageCellSide;
  } else {
    double FX = LX, FY = LY;
    if (FX * FY > MaxCellPixels || FX > MaxCellSide || FY > MaxCellSide) {
      // A huge cell: only the part its box covers needs a raster.
      Rect[2] = std::min(BW, SX);
      Rect[3] = std::min(BH, SY);
      FX = LX * Rect[2] / SX;
      FY = LY * Rect[3] / SY;
      const double Fit = std::min({1.0, std::sqrt(MaxCellPixels / std::max(1.0, FX * FY)),
                                   MaxCellSide / std::max(1.0, FX), MaxCellSide / std::max(1.0, FY)});
      FX *= Fit;
      FY *= Fit;
    }
    // Small cells are drawn finer and filtered down, so that their detail
    // keeps its share of each pixel.
    Fine = std::clamp(MinCellSide / std::max(1e-9, std::min(FX, FY)), 1.0, 8.0);
    if (FX * FY * Fine * Fine <= MaxCellPixels && FX * Fine <= MaxCellSide && FY * Fine <= MaxCellSide) {
      FX *= Fine;
      FY *= Fine;
    } else {
      Fine = 1;
    }
    W = std::max(1, int(std::ceil(FX - 1e-6)));
    H = std::max(1, int(std::ceil(FY - 1e-6)));
  }
  R.FBudget.SpendSamples(uint64_t(W) * uint64_t(H));

  TOffscreen Level(R.FOffscreenDepth);
  TPainter Painter;
  if (!Level.Allowed()) {
    Why = "patterns nested too deeply";
    return false;
  }
  if (!Painter.AttachTransparent(W, H, R.PainterOptions())) {
    Why = "no memory for the pattern cell";
    return false;
  }
  // Pattern space -> cell raster pixels, y downwards.
  const TAffineMatrix ToCell{W / Rect[2], 0, 0, -H / Rect[3], -Rect[0] * W / Rect[2], (Rect[1] + Rect[3]) * H / Rect[3]};
  // Boxes wider than the step reach into neighbouring cells: draw those too.
  const int NX = BW > SX * (1 + 1e-9) && !Tiny ? std::min(MaxOverlapPasses, int(std::ceil(BW / SX - 1))) : 0;
  const int NY = BH > SY * (1 + 1e-9) && !Tiny ? std::min(MaxOverlapPasses, int(std::ceil(BH / SY - 1))) : 0;
  for (int J = -NY; J <= NY; ++J)
    for (int I = -NX; I <= NX; ++I) {
      const TAffineMatrix M = TAffineMatrix::Multiply({1, 0, 0, 1, I * SX, J * SY}, ToCell);
      if (P.FUncoloured) {
        R.FStartUncoloured = true;
        R.FUncolouredColor = P.FCellColor;
      }
      RunContentOn(Painter, P.FCell, P.FCellRef, M, nullptr, Box);
      R.FStartUncoloured = false;
    }
  Painter.Flush();
  TCairoSurfacePtr Surface = Painter.SurfaceRef();
  if (Tiny) {
    uint32_t Avg;
    double Alpha;
    if (!SurfaceAverage(Surface.get(), Avg, Alpha)) {
      Why = "pattern cell could not be drawn";
      return false;
    }
    P.FPatternType = ptSolid;
    P.FSolidColor = Avg;
    P.FSolidAlpha = Alpha;
    return true;
  }
  if (Fine > ReducedFineness) {
    // Filtered down once here to a few pixels per device pixel: filtering
    // the fine raster at every fill costs a large filter per pixel, which on
    // a page with many hatched shapes outweighs everything else drawn.
    const int RW = std::max(1, int(std::ceil(W * ReducedFineness / Fine)));
    const int RH = std::max(1, int(std::ceil(H * ReducedFineness / Fine)));
    const bool Repeats = Rect[2] == SX && Rect[3] == SY;
    if (TCairoSurfacePtr Reduced = ReduceSurface(Surface.get(), RW, RH, Repeats)) {
      Surface = std::move(Reduced);
      W = RW;
      H = RH;
    }
  }
  std::copy(Rect, Rect + 4, P.FTileRect);
  P.FTileSurface = std::move(Surface);
  P.FBytes = size_t(W) * size_t(H) * 4;
  P.FPatternType = ptColorTile;
  return true;
}

void TPDFRenderer::TInterpreter::EnsureRaster(const TPatternPaint* Paint) {
  auto* P = const_cast<TPDFPattern*>(dynamic_cast<const TPDFPattern*>(Paint));
  if (!P || !P->FDirect || P->FRasterDone) return;
  std::string Why;
  if (!RasterizeTiling(*P, Why)) R.NotePaintError("Pattern not drawn: " + Why);
}

bool TPDFRenderer::TInterpreter::FillDirect(const TPatternPaint* Paint, TPDFFillMode Mode) {
  auto* P = const_cast<TPDFPattern*>(dynamic_cast<const TPDFPattern*>(Paint));
  if (!P || !P->FDirect) return false;
  // Opacity, blending and masks need the cell's raster after all.
  if (S.FillAlpha != 1.0 || S.BlendMode != bmNormal || S.SoftMaskPlane || Canvas.ClipPending()) return false;
  // The filled area becomes the clip while each copy of the cell is drawn.
  const int Region = Canvas.GetCurrentClipRegion();
  Canvas.SetClippingPath(Mode);
  Canvas.SetFillAlpha(0);
  Canvas.FillPath();
  for (const auto& [DX, DY] : P->FCopies) {
    if (P->FUncoloured) {
      R.FStartUncoloured = true;
      R.FUncolouredColor = P->FCellColor;
    }
    RunContentOn(Canvas, P->FCell, P->FCellRef, TAffineMatrix::Multiply({1, 0, 0, 1, DX, DY}, P->FToDevice), nullptr,
                 P->FBBox);
    R.FStartUncoloured = false;
  }
  Canvas.SetClippingRegion(Region);
  return true;
}

void TPDFRenderer::TInterpreter::PaintShading(std::string_view NameToken) {
  const std::string Name = NameOf(NameToken);
  TPDFDictionary* All = FResources ? FResources->GetDict("Shading") : nullptr;
  TPDFObject* Entry = All ? All->FindValueByKeyName(Name) : nullptr;
  auto* Ref = PDFCast<TPDFIndRef>(Entry);
  TPDFObject* Obj = Ref ? Ref->Obj() : Entry;
  auto* Stream = PDFCast<TPDFStream>(Obj);
  TPDFDictionary* D = Stream ? Stream->GetDict() : PDFCast<TPDFDictionary>(Obj);
  if (!D) {
    R.NotePaintError("Shading /" + Name + " not drawn: no such shading");
    return;
  }
  TPDFPatternCache::TKey Key;
  Key.Source = D;
  Key.Kind = 0;
  bool Found;
  TPDFPattern* P = R.FPatterns.Find(Key, Found);
  if (!Found) {
    if (R.FPatterns.Full()) return;
    auto Built = std::make_unique<TPDFPattern>();
    Built->FPDFPatternType = ptShading;
    TPDFShadingBuild B{R.ColorManager(), R.FBudget};
    B.Scale = R.CanvasMat.XScale();
    std::string Why;
    if (BuildShadingPaint(Obj, B, *Built, Why)) {
      Built->FHasBackground = false;  // sh paints no background
    } else {
      Built.reset();
      R.NotePaintError("Shading /" + Name + " not drawn: " + Why);
    }
    P = R.FPatterns.Add(Key, std::move(Built));
  }
  if (!P) return;
  // The shading lives in the current user space; the fill colour stays.
  Canvas.SetFillAlpha(S.FillAlpha);
  Canvas.SetFillMode(pfWinding);
  Canvas.SetCurrentMatrix(R.CanvasMat);
  Canvas.SetFillPattern(P);
  Canvas.SetPatternBaseMatrix(R.CanvasMat);
  ApplyTransparency();
  Canvas.FillClippingPath();
  Canvas.SetFillPattern(S.FillPattern);
  if (!S.FillPattern) Canvas.SetFillColor(S.FillColor);
  Canvas.SetPatternBaseMatrix(FBaseMatrix);
}

// --- nested content on other surfaces ----------------------------------------------

void TPDFRenderer::TInterpreter::RunContentOn(TPainter& Target, TPDFStream* X, TPDFIndRef* Ref,
                                              const TAffineMatrix& M, const TPDFGraphicsState* Initial,
                                              const double* Box) {
  if (!X || R.FActiveContent.count(X) || R.FContentDepth >= MaxNestedContent) return;
  const TAffineMatrix SavedMat = R.CanvasMat;
  TPDFDictionary* SavedParent = R.ParentResources;
  R.CanvasMat = M;
  Target.SetCurrentMatrix(M);
  R.ParentResources = FResources;
  if (Initial) {
    R.FUseInitialState = true;
    R.FInitialState = *Initial;
  } else {
    R.FUseInitialState = false;
  }
  const int Region = Target.GetCurrentClipRegion();
  if (Box) {
    Target.BeginPath();
    AddRect(Target, M, Box[0], Box[1], Box[2], Box[3]);
    Target.SetClippingPath(pfAlternate);
    Target.NullPath();
  }
  // Clip snapshots are the target's own.
  if (Initial) R.FInitialState.ClipRegion = Target.GetCurrentClipRegion();
  R.FActiveContent.insert(X);
  ++R.FContentDepth;
  R.InterpretContent(Target, X, {}, Ref);
  --R.FContentDepth;
  R.FActiveContent.erase(X);
  R.FUseInitialState = false;
  R.FStartUncoloured = false;
  Target.SetClippingRegion(Region);
  R.CanvasMat = SavedMat;
  R.ParentResources = SavedParent;
  Canvas.SetCurrentMatrix(SavedMat);
}

// --- soft masks ---------------------------------------------------------------------

void TPDFRenderer::TInterpreter::ApplySoftMask(TPDFObject* SMask) {
  auto* D = PDFCast<TPDFDictionary>(SMask);
  S.SoftMaskPlane.reset();
  if (!D) return;
  TSoftMaskParams Mask;
  Mask.Populate(D);
  TPDFObject* GEntry = D->FindValueByKeyName("G");
  auto* GRef = PDFCast<TPDFIndRef>(GEntry);
  auto* G = PDFCast<TPDFStream>(GRef ? GRef->Obj() : GEntry);
  if (!G || !G->GetDict()) {
    R.NotePaintError("Soft mask not applied: no mask group");
    return;
  }
  TPDFDictionary* GD = G->GetDict();
  if (R.FActiveContent.count(G) || R.FContentDepth >= MaxNestedContent) {
    R.NotePaintError("Soft mask not applied: its group refers to itself");
    return;
  }
  // The mask covers what the clip lets through now; outside it nothing can
  // be painted while the mask is in force.
  const TPixelBox Clip = Canvas.ClipBox();
  const int W = Clip.X1 - Clip.X0, H = Clip.Y1 - Clip.Y0;
  auto Plane = std::make_shared<TPDFMaskPlane>();
  if (W <= 0 || H <= 0) {
    Plane->Alpha.SetSize(1, 1, 0);
    S.SoftMaskPlane = Plane;
    return;
  }
  R.FBudget.SpendSamples(uint64_t(W) * uint64_t(H));
  TOffscreen Level(R.FOffscreenDepth);
  TPainter Painter;
  if (!Level.Allowed() || !Painter.AttachTransparent(W, H, R.PainterOptions())) {
    R.NotePaintError("Soft mask not applied: masks and groups nested too deeply");
    return;
  }
  // The group is drawn in the space of the state that sets the mask.
  TAffineMatrix M = TAffineMatrix::Multiply(R.CanvasMat, {1, 0, 0, 1, -double(Clip.X0), -double(Clip.Y0)});
  if (TPDFArray* A = GD->GetArray("Matrix"); A && A->GetCount() == 6) {
    double V[6];
    if (LeadingNumbers(A, 6, V)) M = TAffineMatrix::Multiply({V[0], V[1], V[2], V[3], V[4], V[5]}, M);
  }
  double Box[4];
  const bool HasBox = LeadingNumbers(GD->GetArray("BBox"), 4, Box);
  TPDFGraphicsState Initial;
  Initial.CTM = M;
  RunContentOn(Painter, G, GRef, M, &Initial, HasBox ? Box : nullptr);
  Painter.Flush();

  // The backdrop in the group's colour space.
  double Backdrop[3] = {0, 0, 0};
  if (Mask.SoftmaskType() == ptLuminosity && Mask.GetBCLength() > 0) {
    TPDFObject* CS = nullptr;
    if (TPDFDictionary* Group = GD->GetDict("Group")) CS = Group->Get("CS");
    TPDFShadingColor Color;
    double In[TPDFColorSpace::MaxComponents] = {};
    for (int i = 0; i < Mask.GetBCLength() && i < TPDFColorSpace::MaxComponents; ++i) In[i] = Mask.GetBCArray(i);
    if (CS && Color.Load(CS, R.ColorManager()) && Color.Components() == Mask.GetBCLength()) {
      Color.ToRGB(In, Backdrop);
    } else if (Mask.GetBCLength() == 1) {
      Backdrop[0] = Backdrop[1] = Backdrop[2] = In[0];
    } else if (Mask.GetBCLength() >= 3) {
      Backdrop[0] = In[0], Backdrop[1] = In[1], Backdrop[2] = In[2];
    }
  }
  TCairoSurfacePtr Surface = Painter.SurfaceRef();
  S.SoftMaskPlane = Mask.BuildPlane(Surface.get(), Clip.X0, Clip.Y0, Backdrop);
}

// --- transparency groups ----------------------------------------------------------------

bool TPDFRenderer::TInterpreter::IsolatedAndBlends(TPDFStream* X, TPDFDictionary* Group) {
  auto* Isolated = PDFCast<TPDFBoolean>(Group->Get("I"));
  if (!Isolated || !Isolated->AsBoolean()) return false;
  auto [It, New] = R.FIsolatedGroupBlends.try_emplace(X, false);
  if (New) {
    TPDFDictionary* Own = X->GetDict()->GetDict("Resources");
    It->second = ResourcesUseBlendModes(Own ? Own : FResources);
  }
  return It->second;
}

bool TPDFRenderer::TInterpreter::DrawGroup(TPDFStream* X, TPDFIndRef* Ref) {
  TPDFDictionary* XD = X->GetDict();
  TPDFDictionary* Group = XD ? XD->GetDict("Group") : nullptr;
  if (!Group || Group->GetName("S") != "Transparency") return false;
  // Drawn as ordinary content it looks the same when nothing applies to
  // the group as a whole, unless it is isolated and blends inside: an
  // isolated group starts transparent, and what blends in it blends with
  // the group's own content only, not with what lies below.
  if (S.FillAlpha == 1.0 && S.BlendMode == bmNormal && !S.SoftMaskPlane && !IsolatedAndBlends(X, Group))
    return false;

  TAffineMatrix M = R.CanvasMat;
  if (TPDFArray* A = XD->GetArray("Matrix"); A && A->GetCount() == 6) {
    double V[6];
    if (LeadingNumbers(A, 6, V)) M = TAffineMatrix::Multiply({V[0], V[1], V[2], V[3], V[4], V[5]}, M);
  }
  double Box[4];
  const bool HasBox = LeadingNumbers(XD->GetArray("BBox"), 4, Box);
  TPixelBox Area = Canvas.ClipBox();
  if (HasBox) Area = Intersect(Area, DeviceBox(M, Box));
  const int W = Area.X1 - Area.X0, H = Area.Y1 - Area.Y0;
  if (W <= 0 || H <= 0) return true;  // nothing of it can show
  R.FBudget.SpendSamples(uint64_t(W) * uint64_t(H));
  TOffscreen Level(R.FOffscreenDepth);
  TPainter Painter;
  // Too deep: drawn as ordinary content instead.
  if (!Level.Allowed() || !Painter.AttachTransparent(W, H, R.PainterOptions())) return false;

  // Inside, the group starts from the current state without the opacity,
  // blend mode and soft mask that apply to it as a whole.
  TPDFGraphicsState Initial = S;
  Initial.FillAlpha = Initial.StrokeAlpha = 1.0;
  Initial.BlendMode = bmNormal;
  Initial.SoftMaskPlane.reset();
  Initial.Softmask = false;
  const TAffineMatrix Shifted = TAffineMatrix::Multiply(M, {1, 0, 0, 1, -double(Area.X0), -double(Area.Y0)});
  Initial.CTM = Shifted;
  RunContentOn(Painter, X, Ref, Shifted, &Initial, HasBox ? Box : nullptr);
  Painter.Flush();
  TCairoSurfacePtr Surface = Painter.SurfaceRef();
  ApplyTransparency();
  Canvas.PaintGroup(Surface.get(), Area.X0, Area.Y0, S.FillAlpha);
  return true;
}

}  // namespace huecheck
