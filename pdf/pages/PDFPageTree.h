// The page tree of one document: page count, page lookup in flat and nested
// trees, the selected page with its content streams ("layers"), the page
// size from the MediaBox, and the merge of a page's content streams.
//
// What a renderer needs: GetPage(n) for the page dictionary; PageBox,
// PageRotate and PageResources for the inherited page attributes; and,
// after SetPage (and CombineLayers), ContentData() for the page's decoded
// content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/core/PDFDocument.h"
#include "pdf/core/PDFObject.h"
#include "pdf/fonts/PDFFontCollection.h"

namespace huecheck {

// A page box in user space, normalised so that Left <= Right and Bottom <= Top.
struct TPDFPageBox {
  double Left = 0, Bottom = 0, Right = 0, Top = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Top - Bottom; }
};

class TPDFPageTree : public TPDFDocumentPart {
 public:
  // Data size up to which the last marked layer is reused for editing.
  static constexpr size_t MaxReusedLayerSize = 500000;
  // Parent chains are followed at most this far.
  static constexpr int MaxInheritDepth = 256;
  // A Count up to this is taken as it stands; above it, it is checked
  // against the pages the tree really holds.
  static constexpr int32_t ClaimedCountTrusted = 5000;

  // Pages may be nullptr (an empty tree). With a root, page 1 is selected.
  TPDFPageTree(TPDFDocument* Document, TPDFDictionary* Pages);

  // Makes every page tree of Document a TPDFPageTree (call before loading).
  static void Install(TPDFDocument& Document);
  // The page tree of a document with an installed tree, or nullptr.
  static TPDFPageTree* Of(TPDFDocument& Document);

  int32_t GetPageCount();
  TPDFDictionary* GetPage(int32_t PageNumber);
  void SetPage(int32_t PageNumber);
  int32_t Page() const { return FPage; }
  TPDFDictionary* PageDict() const { return FPageDict; }

  double GetPageWidth();
  double GetPageHeight();
  double GetUserUnit();
  TPDFDictionary* GetResources();
  // A reference to page PageNumber (a new pool object), or nullptr.
  TPDFIndRef* GetPageRef(int32_t PageNumber);
  // The number of the first page whose reference is ObjNum GenNum, or 0.
  int32_t FindPage(int32_t ObjNum, int32_t GenNum);

  int32_t GetLayerCount() const { return int32_t(FPageContent.size()); }
  // Decoded data of the current layer, or "".
  std::string ExtractContent();
  // Decoded data of every layer of the selected page, in order, separated by
  // a line break.
  std::string ContentData();
  const std::vector<TPDFStream*>& PageContent() const { return FPageContent; }
  // Merges the selected page's content streams into one.
  bool CombineLayers();

  // Inherited page attributes (references followed, Parent chain walked).
  static TPDFObject* InheritedAttribute(TPDFDictionary* Page, std::string_view Key);
  // The box named Name ("MediaBox", "CropBox", ...); false when the page has
  // none that holds four numbers.
  static bool PageBox(TPDFDictionary* Page, std::string_view Name, TPDFPageBox& Box);
  // Rotate as 0, 90, 180 or 270.
  static int PageRotate(TPDFDictionary* Page);
  static TPDFDictionary* PageResources(TPDFDictionary* Page);

  // A content stream made by this library carries LC = Vtag.
  static bool IsLayer(const TPDFStream* Stream);

  double DefaultPageWidth = 612;
  double DefaultPageHeight = 792;
  bool LayersCombined = false;
  bool FUseUnsafeLayers = false;
  bool FNoContent = false;
  std::string FNoContentOriginal;
  bool FCanDraw = false;
  int32_t FLayer = 0;
  double FUserUnit = 1.0;

  // Where the last lookup went.
  TPDFDictionary* FParentNode = nullptr;
  TPDFIndRef* FPagePointer = nullptr;
  TPDFArray* FPagePointerArray = nullptr;
  int32_t PageObjNum = 0;
  int32_t PageGenNum = 0;

  // The font caches of rendering and text extraction are attached here by
  // the font layer; they live as long as the document.
  std::unique_ptr<TPDFDocumentPart> RenderFontCol;
  // The font collection of rendering, made on first use.
  TPDFFontCollection& RenderFonts();
  std::unique_ptr<TPDFDocumentPart> TextExtractFontCol;

 private:
  TPDFStream* NewLayer();
  TPDFDictionary* NewBlankPage();
  void Remember(TPDFIndRef* Ref, TPDFArray* Kids);
  int64_t CountLeaves();

  TPDFDocument* FDocument;
  TPDFStructure* FStructure = nullptr;
  TPDFDictionary* FPagesDict = nullptr;
  int32_t FPage = 0;
  TPDFDictionary* FPageDict = nullptr;
  TPDFArray* FAnnots = nullptr;
  std::unordered_map<int32_t, TPDFDictionary*> FKnownPages;
  int32_t FKnownCount = 0;
  // Pages the tree really holds, counted once when Count claims many.
  int64_t FLeafCount = -1;
  std::vector<TPDFStream*> FPageContent;
  double FPageWidth = 0, FPageHeight = 0;
  bool GotPageWidth = false, GotPageHeight = false;
  bool FPageOneSelected = false;
};

}  // namespace huecheck
