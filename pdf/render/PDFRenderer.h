// The page renderer: turns one page dictionary into pixels.
//
//   TPDFRenderer R(Settings);
//   R.FDPI = 36; R.FPageDict = page;           // R.FOCGStateList, R.AddInitialClip(...)
//   R.Render();                                // exceptions outside content interpretation propagate
//   R.Bitmap() ...; R.ErrorDesc() ...
//
// Render sizes a 24-bit raster from the page box and rotation, fills it white,
// builds the page matrix, runs the content interpreter with a painter on the
// raster and draws the page's annotations. Errors inside a content stream end
// that stream only and leave their text in ErrorDesc(); what was drawn stays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/color/ColorManager.h"
#include "pdf/color/ColorSpace.h"
#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/images/PDFImageDecoder.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/Bitmap24.h"
#include "pdf/paint/Painter.h"
#include "pdf/render/PDFGraphicsState.h"
#include "pdf/render/PDFPattern.h"
#include "pdf/render/PaintObserver.h"
#include "pdf/render/RenderSettings.h"
#include "pdf/syntax/WorkBudget.h"

namespace huecheck {

class TPDFObject;
class TPDFDictionary;
class TPDFStream;
class TPDFIndRef;
class TPDFObjectPool;
struct TPDFInlineImage;

// Visibility override of one optional-content group.
struct TOptionalContentState {
  int32_t OCGObjNum = 0, OCGGenNum = 0;  // the group's reference; 0 0 when it had none
  bool HasRef = false;
  bool Show = true;
};

struct TFloatRect {
  double x = 0, y = 0, w = 0, h = 0;
};

class TPDFRenderer {
 public:
  // Limits that keep hostile content finite.
  static constexpr int MaxNestedContent = 32;      // forms, appearances, glyphs, tiles
  static constexpr int MaxStateDepth = 10000;      // q levels kept per content
  static constexpr size_t MaxOperands = 65536;     // operands kept below the top
  static constexpr int MaxOffscreenDepth = 8;      // pattern cells, groups and masks drawn at once
  // Decoded content read per page or form at most (a Contents array can
  // name one large stream many times over).
  static constexpr size_t MaxContentBytes = size_t(256) << 20;

  explicit TPDFRenderer(const TRenderSettings& Settings = TRenderSettings());
  ~TPDFRenderer();
  TPDFRenderer(const TPDFRenderer&) = delete;
  TPDFRenderer& operator=(const TPDFRenderer&) = delete;

  void Render();
  // Renders an arbitrary content source (a form or tile stream and its
  // reference) onto the existing raster, for pattern cells.
  void RenderSource(TPDFObject* Source, TPDFIndRef* ContainerIR, double PageLeft, double PageBottom,
                    double PageWidth, double PageHeight);
  void AddInitialClip(double ClipLeft, double ClipTop, double ClipWidth, double ClipHeight);
  void ClearInitialClip() { FClipBBox = {}; }
  void ClearCachedResources();

  // Registers Obj for an integer handle (0x58000000 + index); the same
  // object gets the same handle. HandleObject gives nullptr for other values.
  int32_t ObjectHandle(void* Obj);
  void* HandleObject(int32_t Handle) const;

  // Interprets one content source with the painter; never throws.
  void InterpretContent(TPainter& Canvas, TPDFObject* Source, std::string_view Data,
                        TPDFIndRef* ContainerIR);

  TBitmap24& Bitmap() { return FBitmap; }
  const std::string& ErrorDesc() const { return FErrorDesc; }
  const TRenderSettings& Settings() const { return FSettings; }
  // The part of the settings the painter reads.
  const TPDFPainterOptions& PainterOptions() const { return FSettings.Painter; }
  TPDFColorManager& ColorManager() { return *FColorManager; }
  // The work this render may still do, shared by the page's content, its
  // forms, annotations, glyph procedures and pattern cells.
  TPDFWorkBudget& Budget() { return FBudget; }
  // The fonts: the document's collection when one was handed in, else one
  // of the renderer's own.
  TPDFFontCollection& Fonts();
  // A font with a problem (Problem not empty) was shown on this page: its
  // message joins the page's error text once the page is drawn, once per
  // font.
  void NoteFontProblem(const TFontRecord& Font);

  // Inputs.
  double FDPI = 72.0;
  TPDFDictionary* FPageDict = nullptr;
  int FCropType = 2;
  std::vector<TOptionalContentState> FOCGStateList;
  TFloatRect FClipBBox;
  // Told of every painting operation when set (not owned); null on the
  // checker's path.
  TPDFPaintObserver* FPaintObserver = nullptr;
  // The document's font collection (not owned); fonts analysed for one page
  // serve the next. Without one the renderer keeps its own.
  TPDFFontCollection* FFonts = nullptr;
  // The document's interactive form dictionary (the catalog's AcroForm), or
  // null: fields without an appearance stream take their default text
  // appearance and font resources from it.
  TPDFDictionary* FAcroForm = nullptr;

  // Results and pass state.
  int FMaxX = 0, FMaxY = 0;
  TAffineMatrix CanvasMat = TAffineMatrix::Identity();
  TAffineMatrix StartMatrix = TAffineMatrix::Identity();
  TPDFDictionary* ParentResources = nullptr;
  bool FDrawingAnnot = false;
  TPDFGraphicsState FInitialState;
  bool FUseInitialState = false;
  // The next content starts as an uncoloured pattern cell: both colours
  // FUncolouredColor, colour operators ignored.
  bool FStartUncoloured = false;
  uint32_t FUncolouredColor = 0;

 private:
  class TInterpreter;
  friend class TInterpreter;

  // Image hand-offs: the image decoder loads and draws (PDFRendererImages.cpp).
  void DrawImageXObject(TPainter& Canvas, TPDFStream* Image, TPDFIndRef* Ref, uint32_t FillColor);
  void DrawInlineImage(TPainter& Canvas, const TPDFInlineImage& Image, uint32_t FillColor);
  std::unique_ptr<TPDFImageDecoder> NewImageDecoder(uint32_t FillColor);
  void KeepICCProfile(const TPDFImageDecoder& Decoder);
  void ClearImageCache();

  // Decoded images of this render by object and generation number, bounded
  // by MaxCachedImages and MaxCachedImageBytes (beyond either the cache is
  // emptied before the next image joins it).
  static constexpr size_t MaxCachedImages = 100;
  static constexpr size_t MaxCachedImageBytes = 100000000;
  std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TPDFImageDecoder>> FImageCache;
  size_t FImageCacheBytes = 0;
  // The last ICC profile an image decoder read, handed on to the next one.
  std::string FLastICCProfile;
  int32_t FLastICCProfileIndObj = -1;
  std::shared_ptr<TPDFICCTransform> FLastICCTransform;

  TRenderSettings FSettings;
  std::unique_ptr<TPDFColorManager> FColorManager;
  TPDFColorSpaceCache FColorSpaces;
  TBitmap24 FBitmap;
  TPDFWorkBudget FBudget;
  std::string FErrorDesc;
  // Problems that end no content: paint that could not be built (shadings,
  // patterns, soft masks) and words in content that are not operators. Each
  // text once, added to the error text once the page is done.
  std::string FPaintErrors;
  void NotePaintError(const std::string& Text);
  TPDFPatternCache FPatterns;
  int FOffscreenDepth = 0;
  std::vector<void*> FIntCasts;
  // Streams being interpreted right now: a form that draws itself stops.
  std::unordered_set<const TPDFObject*> FActiveContent;
  int FContentDepth = 0;
  // What the content being interpreted is drawn in (forms, annotations),
  // outermost first; kept only while a paint observer watches.
  std::vector<std::string> FPaintContext;
  std::string PaintContext() const;
  // Keeps one entry of the paint context for a scope (nothing without an
  // observer).
  class TPaintContextScope {
   public:
    template <class F>
    TPaintContextScope(TPDFRenderer& R, F&& Describe) : FR(R.FPaintObserver ? &R : nullptr) {
      if (FR) FR->FPaintContext.push_back(Describe());
    }
    ~TPaintContextScope() {
      if (FR) FR->FPaintContext.pop_back();
    }
    TPaintContextScope(const TPaintContextScope&) = delete;
    TPaintContextScope& operator=(const TPaintContextScope&) = delete;

   private:
    TPDFRenderer* FR;
  };
  // The page's transparent group while the page is drawn into one (see
  // Render); null when the page is drawn straight onto the raster.
  TPainter* FPageGroup = nullptr;
  // Shows what the page group holds so far on the raster (over white), for
  // a paint observer that looks at the raster after every operation.
  void ShowPageGroup();
  // Whether an isolated group's content may blend, by form.
  std::unordered_map<const TPDFStream*, bool> FIsolatedGroupBlends;
  std::unique_ptr<TPDFFontCollection> FOwnFonts;
  std::vector<const TFontRecord*> FFontProblems;
  void AppendFontProblems();
};

// The page box of the given kind (1 MediaBox ... 5 ArtBox) with the media box
// intersection and the fallbacks, as the renderer uses it: x1, y1, x2, y2.
struct TPageBox {
  double x1 = 0, y1 = 0, x2 = 612, y2 = 792;
};
TPageBox RenderPageBox(TPDFDictionary* Page, int CropType);
// The page's rotation: 0, 90, 180 or 270.
int PageRotation(TPDFDictionary* Page);
// An entry looked up in the page and then up its Parent chain (bounded).
TPDFObject* InheritedPageEntry(TPDFDictionary* Page, std::string_view Key);

}  // namespace huecheck
