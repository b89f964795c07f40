#include "pdf/render/PDFRenderer.h"

#include <algorithm>
#include <cmath>

#include "pdf/document/PDFPageTree.h"
#include "pdf/render/BlendModeScan.h"
#include "pdf/render/PDFInterpreter.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

// A merged page content is cut where the interpreter stops reading.
static_assert(TPDFPageTree::MaxMergedContent == TPDFRenderer::MaxContentBytes);

namespace {

// Parent chains longer than this are treated as broken (or looping).
constexpr int MaxParentChain = 64;
// The longest side of a page raster, in pixels (at 36 dpi, 23 metres), and
// its largest area (256 MB of pixels; at 36 dpi a page of 5.7 by 5.7 metres).
constexpr int MaxRasterSide = 32768;
constexpr double MaxRasterPixels = double(uint64_t(1) << 26);

int RoundEven(double V) {
  const double R = std::nearbyint(V);
  if (!(R > -2147483648.0) || !(R < 2147483647.0)) return 0;
  return int(R);
}

// A box entry: an array of four numbers, corners ordered; false otherwise.
bool ReadBox(TPDFObject* Obj, double Box[4]) {
  double V[4];
  if (!ExactNumbers(PDFCast<TPDFArray>(Obj), 4, V)) return false;
  Box[0] = std::min(V[0], V[2]);
  Box[1] = std::min(V[1], V[3]);
  Box[2] = std::max(V[0], V[2]);
  Box[3] = std::max(V[1], V[3]);
  return true;
}

}  // namespace

TPDFObject* InheritedPageEntry(TPDFDictionary* Page, std::string_view Key) {
  TPDFDictionary* D = Page;
  for (int i = 0; D && i < MaxParentChain; ++i) {
    if (TPDFObject* V = D->Get(Key)) return V;
    D = D->GetDict("Parent");
  }
  return nullptr;
}

TPageBox RenderPageBox(TPDFDictionary* Page, int CropType) {
  static const char* const Names[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  if (CropType < 1 || CropType > 5) CropType = 2;
  const double Default[4] = {0, 0, 612, 792};
  double Media[4] = {0, 0, 612, 792}, Chosen[4] = {0, 0, 612, 792};

  TPDFObject* MediaObj = InheritedPageEntry(Page, "MediaBox");
  if (MediaObj && !ReadBox(MediaObj, Media)) std::copy(Default, Default + 4, Media);

  // The chosen box, with its fallbacks; a present but malformed box keeps the
  // default without falling back.
  TPDFObject* Obj = InheritedPageEntry(Page, Names[CropType - 1]);
  if (!Obj && CropType >= 3) Obj = InheritedPageEntry(Page, "CropBox");
  if (!Obj) Obj = MediaObj;
  if (Obj && !ReadBox(Obj, Chosen)) std::copy(Default, Default + 4, Chosen);

  TPageBox B;
  B.x1 = std::max(Chosen[0], Media[0]);
  B.y1 = std::max(Chosen[1], Media[1]);
  B.x2 = std::min(Chosen[2], Media[2]);
  B.y2 = std::min(Chosen[3], Media[3]);
  return B;
}

int PageRotation(TPDFDictionary* Page) {
  auto* N = PDFCast<TPDFNumeric>(InheritedPageEntry(Page, "Rotate"));
  if (!N) return 0;
  const double V = N->AsDouble();
  if (!std::isfinite(V) || std::fabs(V) > 1e9) return 0;
  const long long Quarter = static_cast<long long>(V) / 90;  // truncated
  int R = int(Quarter % 4) * 90;
  if (R < 0) R += 360;
  return R;
}

TPDFRenderer::TPDFRenderer(const TRenderSettings& Settings)
    : FSettings(Settings),
      FColorManager(std::make_unique<TPDFSimpleColorManager>()),
      FColorSpaces(*FColorManager) {}

TPDFRenderer::~TPDFRenderer() = default;

TPDFFontCollection& TPDFRenderer::Fonts() {
  if (FFonts) return *FFonts;
  if (!FOwnFonts) FOwnFonts = std::make_unique<TPDFFontCollection>();
  return *FOwnFonts;
}

void TPDFRenderer::AddInitialClip(double ClipLeft, double ClipTop, double ClipWidth, double ClipHeight) {
  FClipBBox = {ClipLeft, ClipTop, ClipWidth, ClipHeight};
}

void TPDFRenderer::ClearCachedResources() {
  FColorSpaces.Clear();
  ClearImageCache();
}

int32_t TPDFRenderer::ObjectHandle(void* Obj) {
  auto It = std::find(FIntCasts.begin(), FIntCasts.end(), Obj);
  if (It == FIntCasts.end()) {
    FIntCasts.push_back(Obj);
    It = FIntCasts.end() - 1;
  }
  return int32_t(0x58000000 + (It - FIntCasts.begin()));
}

void* TPDFRenderer::HandleObject(int32_t Handle) const {
  if ((Handle & 0x58000000) != 0x58000000) return nullptr;
  const size_t Index = size_t(Handle & 0x7FFFFFF);
  return Index < FIntCasts.size() ? FIntCasts[Index] : nullptr;
}

std::string TPDFRenderer::PaintContext() const {
  std::string Text;
  for (auto It = FPaintContext.rbegin(); It != FPaintContext.rend(); ++It) Text += (Text.empty() ? "" : ", in ") + *It;
  return Text;
}

void TPDFRenderer::InterpretContent(TPainter& Canvas, TPDFObject* Source, std::string_view Data,
                                    TPDFIndRef* ContainerIR) {
  try {
    TInterpreter I(*this, Canvas, Source, Data, ContainerIR);
    I.Run();
  } catch (const std::exception& E) {
    // Reading the content itself failed (for example memory ran out while
    // decoding it): the content is treated as failed, nothing escapes.
    FErrorDesc = std::string("Rendering exception: ") + E.what() + "\r\nToken position 0";
  }
}

void TPDFRenderer::Render() {
  FUseInitialState = false;
  FColorManager->FFixedGamma = FSettings.UseGammaCorrection;
  double DPI = FDPI == 0 ? 1.0 : FDPI;

  const TPageBox Box = RenderPageBox(FPageDict, FCropType);
  double w = Box.x2 - Box.x1, h = Box.y2 - Box.y1;
  if (w == 0) w = 1.0;
  if (h == 0) h = 1.0;
  const int Rotate = PageRotation(FPageDict);
  if (Rotate == 90 || Rotate == 270) std::swap(w, h);

  // A page too large for a raster at this resolution is drawn at the largest
  // resolution that fits, instead of failing the whole run. Each side is
  // bounded as well as the area, so that a page far longer than wide does
  // not keep one side at a pixel and the other beyond any raster.
  if (w > 0 && h > 0) {
    const double Side = std::max(w, h) * DPI / 72.0;
    if (Side > double(MaxRasterSide)) DPI *= double(MaxRasterSide) / Side * 0.999;
    const double Pixels = (w * DPI / 72.0 + 1) * (h * DPI / 72.0 + 1);
    if (Pixels > MaxRasterPixels) DPI *= std::sqrt(MaxRasterPixels / Pixels) * 0.999;
  }

  const auto Size = [DPI](double Points) {
    const double Exact = Points * DPI / 72.0;
    int N = RoundEven(Exact);
    if (double(N) * 72.0 < Points * DPI) ++N;
    return std::max(N, 0);
  };
  int W = Size(w), H = Size(h);
  TAffineMatrix Start = TAffineMatrix::Identity();
  if (FClipBBox.w > 0 && FClipBBox.h > 0) {
    const int Wc = RoundEven(FClipBBox.w * DPI / 72.0), Hc = RoundEven(FClipBBox.h * DPI / 72.0);
    W = Wc + (double(Wc) * 72.0 < w * DPI ? 1 : 0);
    H = Hc + (double(Hc) * 72.0 < h * DPI ? 1 : 0);
    Start = {1, 0, 0, 1, double(-RoundEven(FClipBBox.x * DPI / 72.0)),
             double(RoundEven(FClipBBox.y * DPI / 72.0) - Hc)};
  }
  FBitmap.SetSize(W, H);  // white
  FMaxX = W;
  FMaxY = H;

  const TAffineMatrix P{DPI / 72.0, 0, 0, -DPI / 72.0, 0, double(H)};
  TAffineMatrix Rot = TAffineMatrix::Identity();
  switch (Rotate) {
    case 90: Rot = {0, -1, 1, 0, 0, h}; break;
    case 180: Rot = {-1, 0, 0, -1, w, h}; break;
    case 270: Rot = {0, 1, -1, 0, w, 0}; break;
    default: break;
  }
  const TAffineMatrix T{1, 0, 0, 1, -Box.x1, -Box.y1};
  CanvasMat = TAffineMatrix::Multiply(T, TAffineMatrix::Multiply(Rot, TAffineMatrix::Multiply(P, Start)));

  TPainter Painter;
  Painter.SetPathCombineMode(FSettings.Painter.PathCombineMode);
  Painter.SetPageHeight(h);
  // A page that blends is drawn into a transparent group of its own and
  // composited over the paper at the end: a blended object over a part of
  // the page that nothing has painted yet shows its own colour instead of
  // mixing with the white.
  const bool Blends =
      FPageDict && PageUsesBlendModes(FPageDict, PDFCast<TPDFDictionary>(InheritedPageEntry(FPageDict, "Resources")));
  if (!Blends || !Painter.AttachTransparent(W, H, PainterOptions())) Painter.Attach(FBitmap, PainterOptions());
  else FPageGroup = &Painter;
  struct TEndPageGroup {
    TPDFRenderer& R;
    ~TEndPageGroup() { R.FPageGroup = nullptr; }
  } EndPageGroup{*this};
  StartMatrix = CanvasMat;
  FPaintErrors.clear();
  if (FPaintObserver) FPaintObserver->BeginPage(FBitmap, CanvasMat);
  if (FPageDict) InterpretContent(Painter, FPageDict, {}, nullptr);
  Painter.Flush();
  ShowPageGroup();
  if (!FPaintErrors.empty()) FErrorDesc += (FErrorDesc.empty() ? "" : "\r\n") + FPaintErrors;
  AppendFontProblems();
}

void TPDFRenderer::ShowPageGroup() {
  if (!FPageGroup) return;
  TCairoSurfacePtr Group = FPageGroup->SurfaceRef();
  FBitmap.Fill(TRGB{255, 255, 255});
  TPainter Paper;
  Paper.Attach(FBitmap, PainterOptions());
  Paper.PaintGroup(Group.get(), 0, 0, 1.0);
  Paper.Flush();
}

void TPDFRenderer::NoteFontProblem(const TFontRecord& Font) {
  if (std::find(FFontProblems.begin(), FFontProblems.end(), &Font) == FFontProblems.end())
    FFontProblems.push_back(&Font);
}

void TPDFRenderer::AppendFontProblems() {
  for (const TFontRecord* F : FFontProblems) {
    if (!FErrorDesc.empty()) FErrorDesc += "\r\n";
    FErrorDesc += "Font error: " + (F->BaseFont.empty() ? std::string("(no name)") : CMapNameForMessage(F->BaseFont)) +
                  ": " + F->Problem;
  }
  FFontProblems.clear();
}

void TPDFRenderer::RenderSource(TPDFObject* Source, TPDFIndRef* ContainerIR, double PageLeft,
                                double PageBottom, double PageWidth, double PageHeight) {
  FUseInitialState = false;
  const double DPI = FDPI == 0 ? 1.0 : FDPI;
  if (!(PageWidth > 0) || !(PageHeight > 0)) return;
  const auto Size = [DPI](double Points) {
    int N = RoundEven(Points * DPI / 72.0);
    if (double(N) * 72.0 < Points * DPI) ++N;
    return std::max(N, 1);
  };
  const int W = Size(PageWidth), H = Size(PageHeight);
  if (FBitmap.Width() != W || FBitmap.Height() != H) FBitmap.SetSize(W, H);
  FMaxX = W;
  FMaxY = H;
  CanvasMat = TAffineMatrix::Multiply({1, 0, 0, 1, -PageLeft, -PageBottom},
                                  {W / PageWidth, 0, 0, -H / PageHeight, 0, double(H)});
  TPainter Painter;
  Painter.SetPageHeight(PageHeight);
  Painter.Attach(FBitmap, PainterOptions());
  StartMatrix = CanvasMat;
  InterpretContent(Painter, Source, {}, ContainerIR);
  Painter.Flush();
  AppendFontProblems();
}

}  // namespace huecheck
