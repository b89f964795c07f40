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
#include <tuple>
#include <unordered_set>
#include <vector>

#include "pdf/document/PDFDocument.h"
#include "pdf/syntax/PDFObject.h"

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
  // As much of a page's content as the renderer reads (its MaxContentBytes).
  static constexpr size_t MaxMergedContent = size_t(256) << 20;

  // Pages may be nullptr (an empty tree). With a root, page 1 is selected.
  // A root that leads to no page at all (a Kids array that loops back, no
  // Kids array) gives way to the pages of the file found by their type.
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
  // Merges the selected page's content streams into one, cut off at Limit
  // bytes, where the renderer stops reading content.
  bool CombineLayers(size_t Limit = MaxMergedContent);
  // Kids entries the page walk has looked at so far: a pass over every page
  // looks at each entry once.
  int64_t KidsWalked() const { return FKidsWalked; }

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
  // Selecting another page frees what was read for the one before (see
  // ReleaseDonePage): a pass over a document of a million pages holds about
  // one of them at a time. Code that keeps pointers into a page's objects
  // after selecting another page turns it off.
  bool ReleasePagesDone = true;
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

 private:
  // Where the walk of the tree puts page n (entry n-1): entry Index of the
  // Kids array the walk entered as number KidsId (-1: the number has no
  // page). The page itself is found through that entry each time, so that
  // pages done can be given back; eight bytes a page.
  struct TPageSlot {
    int32_t KidsId = -1;
    int32_t Index = 0;
  };
  // A Kids array the walk entered, and the node that holds it.
  struct TWalkedKids {
    TPDFArray* Kids;
    TPDFDictionary* Node;
  };
  // One Kids array being walked: the next entry, and the end of the page
  // numbers its node claims with its Count.
  struct TWalkFrame {
    int32_t KidsId;
    int32_t Next;
    int64_t End;
  };

  TPDFStream* NewLayer();
  TPDFArray* NewContentsArray();
  TPDFIndRef* NewRefTo(const TPDFObject* Obj);
  TPDFIndRef* NewRef(int32_t ObjNum, int32_t GenNum);
  // Sets the selected page's Contents, keeping what it was the first time.
  void SetContents(TPDFArray* Contents);
  // Appends to, or replaces an item of, an array the file holds, keeping
  // what it was.
  void AppendTo(TPDFArray* Contents, TPDFObject* Item);
  void ReplaceIn(TPDFArray* Contents, int32_t Index, TPDFObject* Item);
  // Undoes what selecting a page changed in it (Contents, layers, merges)
  // and keeps the objects made for it for the next page, so that a pass
  // over a long document does not grow with the pages done.
  void ReleasePageEdits();
  // Notes the changed flag of an object of the file before an edit of ours
  // first touches it, for ReleasePageEdits to put back.
  void NoteTouched(TPDFObject* Obj);
  // Gives back what was read while a page now done was selected, but for
  // object Next (the page selected next).
  void ReleaseDonePage(int32_t Next);
  // Marks a Pages node (and its Kids) as held by the walk.
  void KeepNode(TPDFDictionary* Node);
  TPDFDictionary* NewBlankPage();
  void Remember(TPDFIndRef* Ref, TPDFArray* Kids);
  int64_t CountLeaves();
  bool HasLeaf();
  // Page n as the walk of the tree finds it (walking on as far as needed).
  TPDFDictionary* WalkedPage(int32_t PageNumber, int32_t Count);
  void ResetWalk(int32_t Count);

  TPDFDocument* FDocument;
  TPDFObjectPool* FPool = nullptr;
  TPDFDictionary* FPagesDict = nullptr;
  int32_t FPage = 0;
  TPDFDictionary* FPageDict = nullptr;
  TPDFArray* FAnnots = nullptr;
  // Pages the tree really holds, counted once when Count claims many or
  // none.
  int64_t FLeafCount = -1;
  // The walk, done once and only as far as the pages asked for: every page
  // lookup of a pass over the document costs the same, however the tree is
  // shaped.
  std::vector<TPageSlot> FWalked;
  std::vector<TWalkedKids> FWalkedKids;
  std::vector<TWalkFrame> FWalk;
  std::unordered_set<TPDFDictionary*> FEntered;  // Pages nodes walked into
  int32_t FWalkCount = -1;                        // the page count it was started for
  int64_t FKidsWalked = 0;
  std::vector<TPDFStream*> FPageContent;
  std::unordered_set<TPDFStream*> FMerged;  // the streams merges made
  // What selecting the current page changed, to be undone when another
  // page is selected, and the objects made for it.
  struct TPageEdits {
    TPDFDictionary* Page = nullptr;
    bool ContentsSaved = false;
    TPDFObject* Contents = nullptr;  // the page's own entry before (none: absent)
    std::vector<std::pair<TPDFArray*, int32_t>> Grown;  // arrays of the file, their length before
    std::vector<std::tuple<TPDFArray*, int32_t, TPDFObject*>> Replaced;
    std::vector<TPDFStream*> Layers;
    std::vector<TPDFArray*> Arrays;
    std::vector<TPDFIndRef*> Refs;
    std::vector<std::pair<TPDFObject*, bool>> Touched;  // objects of the file, changed before
  } FEdits;
  // Objects made for pages done, ready for the next one.
  std::vector<TPDFStream*> FSpareLayers;
  std::vector<TPDFArray*> FSpareArrays;
  std::vector<TPDFIndRef*> FSpareRefs;
  double FPageWidth = 0, FPageHeight = 0;
  bool GotPageWidth = false, GotPageHeight = false;
  bool FPageOneSelected = false;
};

}  // namespace huecheck
