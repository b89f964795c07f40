/*
 * Keeps a set of PDF documents with one selected, and carries out page, rendering and security
 * requests on that one. Loading builds a document, installs its page tree and, on success, adds
 * and selects it; later calls reach it through FSelDoc and Tree(). The constructor adds a blank
 * document and releasing spares the selected one, so there is a selection at all times. Load
 * failures leave a code for LastErrorCode, while rendering reports through its own error text.
 */
#include "pdf/pages/VestaPDF.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <type_traits>

#include "pdf/core/PDFDocument.h"
#include "pdf/pages/PDFPageTree.h"
#include "pdf/pages/PageRaster.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck {

namespace {

constexpr int kHandleBase = 0x58000000;
constexpr const char* kProducer = "Huecheck PDF engine";

// The time is taken in UTC, which the closing Z states. The text is 17 characters long, well
// within the buffer.
std::string PDFDateNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
  return buf;
}

}  // namespace

// FDocs owns the documents; FSelDoc and FIntCasts merely point at them. Entries of FIntCasts are
// cleared but not removed, so a handle keeps its meaning after other documents are released.
struct TVestaPDF::TState {
  // Every document created or loaded; index 0 is the blank document.
  std::vector<std::unique_ptr<TPDFDocument>> FDocs;
  TPDFDocument* FSelDoc = nullptr;
  // Handle = kHandleBase + position; released documents leave nullptr.
  std::vector<TPDFDocument*> FIntCasts;
  int32_t FDefaultDecodeMode = 2;
  double FRenderScale = 1.0;
  int32_t FRenderCropType = 2;
  TGDIPlusSettings FGDIPlusSettings;

  // The tree class is installed before the document is filled, because Tree() later dereferences
  // what TPDFPageTree::Of finds without a null test.
  std::unique_ptr<TPDFDocument> NewDocument() const {
    auto doc = std::make_unique<TPDFDocument>();
    doc->FDecodeMode = FDefaultDecodeMode;
    TPDFPageTree::Install(*doc);
    return doc;
  }
  // The raw pointers are taken first, since the move leaves Doc empty.
  void Add(std::unique_ptr<TPDFDocument> Doc) {
    FSelDoc = Doc.get();
    FIntCasts.push_back(Doc.get());
    FDocs.push_back(std::move(Doc));
  }
  TPDFPageTree& Tree() const { return *TPDFPageTree::Of(*FSelDoc); }
};

TVestaPDF::TVestaPDF() : FState(std::make_unique<TState>()) {
  auto blank = FState->NewDocument();
  blank->CreateBlank();
  TPDFStructure& pool = blank->Structure();
  TPDFDictionary* info = blank->GetInfoDict();
  const std::string now = PDFDateNow();
  info->Add("Producer", pool.NewString(kProducer));
  info->Add("Creator", pool.NewString(kProducer));
  info->Add("CreationDate", pool.NewString(now));
  info->Add("ModDate", pool.NewString(now));
  FState->Add(std::move(blank));
  // Has to follow Add: Tree() works on the selected document, and before Add there is none.
  FState->Tree().SetPage(1);
}

TVestaPDF::~TVestaPDF() = default;

// Returns 1 or 0. The new document joins the list just when fully loaded, so a failed load leaves
// the earlier selection in place. Code 404 stands for a password failure, 401 for other failures.
int TVestaPDF::LoadFromFile(const std::string& FileName, const std::string& Password) {
  FLastErrorCode = 0;
  int result = 0;
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::u8path(FileName), ec)) {
    try {
      auto doc = FState->NewDocument();
      const uint8_t r = doc->LoadFromFile(FileName, Password);
      if (r == lrLoaded) {
        doc->SourceFileName = FileName;
        FState->Add(std::move(doc));
        result = 1;
      } else {
        FLastErrorCode = r == lrPasswordFailed ? 404 : 401;
      }
    } catch (...) {
      FLastErrorCode = 401;
      result = 0;
    }
  }
  // Reached with code 0 when the path is not a regular file, as the block above was skipped.
  if (result != 1 && FLastErrorCode == 0) FLastErrorCode = 401;
  return result;
}

int TVestaPDF::LoadFromStream(const std::vector<uint8_t>& Data, const std::string& Password) {
  FLastErrorCode = 0;
  try {
    auto doc = FState->NewDocument();
    const uint8_t r = doc->LoadFromBytes(std::string(Data.begin(), Data.end()), Password);
    if (r != lrLoaded) {
      FLastErrorCode = r == lrPasswordFailed ? 404 : 401;
      return 0;
    }
    FState->Add(std::move(doc));
    return 1;
  } catch (...) {
    FLastErrorCode = 401;
    return 0;
  }
}

// Reading clears the code, so a second call gives 0 until another load fails.
int TVestaPDF::LastErrorCode() {
  int c = FLastErrorCode;
  FLastErrorCode = 0;
  return c;
}

int TVestaPDF::PageCount() { return FState->Tree().GetPageCount(); }

int TVestaPDF::SelectPage(int PageNumber) {
  TPDFPageTree& tree = FState->Tree();
  tree.SetPage(PageNumber);
  // SetPage returns nothing, so success is judged by asking the tree where it ended up.
  return tree.Page() == PageNumber ? 1 : 0;
}

int TVestaPDF::SelectedPage() { return FState->Tree().Page(); }
double TVestaPDF::PageWidth() { return FState->Tree().GetPageWidth() * FState->FSelDoc->FScale; }
double TVestaPDF::PageHeight() { return FState->Tree().GetPageHeight() * FState->FSelDoc->FScale; }

int TVestaPDF::CombineContentStreams() {
  FState->FSelDoc->FChanged = true;
  TPDFPageTree& tree = FState->Tree();
  const bool merged = tree.CombineLayers();
  tree.SetPage(tree.Page());
  return merged ? 1 : 0;
}

// Shared by both output kinds. Page numbers are clamped, not refused: with 5 pages, 0 renders page
// 1 and 9 renders page 5. The result is 1 whenever the renderer returns; problems it reports are
// in FLastRenderError.
template <class TTarget>
int TVestaPDF::RenderPage(int PageNumber, int Options, TTarget& Target, double Dpi) {
  FLastRenderError.clear();
  FLastRenderWork = 0;
  TPDFPageTree& tree = FState->Tree();
  const int selected = tree.Page();
  const int count = tree.GetPageCount();
  int page = PageNumber < 1 ? 1 : PageNumber;
  if (page > count) page = count;
  // The destructor selects the former page again, also when rendering throws.
  struct TReselect {
    TPDFPageTree& Tree;
    int Page;
    ~TReselect() { Tree.SetPage(Page); }
  } reselect{tree, selected};
  TPDFDictionary* dict = tree.GetPage(page);
  const std::vector<TVPLOCGState> ocgs = BuildOCGStateList(FState->FSelDoc->GetRootDict());
  const TRenderHooks hooks{&FLastRenderWork, FRenderCancel, FPaintObserver, &tree.RenderFonts()};
  // The branch not taken is discarded at compile time, so Target need fit just one of the two
  // functions. The huecheck:: prefix is needed because the member RenderPageToBitmap would
  // otherwise hide the free function. Dpi is multiplied by the render scale: 96 at 1.5 renders at
  // 144.
  if constexpr (std::is_same_v<TTarget, TBitmap24>)
    huecheck::RenderPageToBitmap(dict, Options, TVPLFloatRect{}, ocgs, FState->FRenderCropType, FLastRenderError,
                                 Target, FState->FGDIPlusSettings, Dpi * FState->FRenderScale, hooks);
  else
    RenderPageToBMP(dict, Options, TVPLFloatRect{}, ocgs, FState->FRenderCropType, FLastRenderError, Target,
                    FState->FGDIPlusSettings, Dpi * FState->FRenderScale, hooks);
  return 1;
}

int TVestaPDF::RenderPageToStream(int PageNumber, int Options, std::vector<uint8_t>& Target, double Dpi) {
  return RenderPage(PageNumber, Options, Target, Dpi);
}

int TVestaPDF::RenderPageToBitmap(int PageNumber, int Options, TBitmap24& Target, double Dpi) {
  return RenderPage(PageNumber, Options, Target, Dpi);
}

int TVestaPDF::EncryptionStatus() { return int(FState->FSelDoc->GetEncrypted()); }

int TVestaPDF::Decrypt() {
  if (!FState->FSelDoc->Decrypt()) return 0;
  TPDFPageTree& tree = FState->Tree();
  tree.SetPage(tree.Page());
  return 1;
}

// Answers with numeric codes. Unknown encryption gives 9 whatever the Item, and a decrypted
// document gets fixed answers, with 11 for items not listed, 10 among them.
int TVestaPDF::SecurityInfo(int Item) {
  TPDFDocument& doc = *FState->FSelDoc;
  const TPDFEncrypted state = doc.GetEncrypted();
  if (state == peUnknownEncryption) return 9;
  if (state == peDecrypted) {
    switch (Item) {
      case 0: return 0;
      case 1: case 2: case 11: case 12: return 2;
      case 3: return 4;
      case 4: case 5: case 6: case 7: case 8: case 9: return 6;
      case 13: return 0;
      default: return 11;
    }
  }
  const TPDFEncryption& e = doc.Security().FEncryption;
  const uint32_t p = uint32_t(e.P);
  switch (Item) {
    case 0: return 1;
    case 1: return doc.HasUserPassword() ? 3 : 2;
    case 2: return doc.HasOwnerPassword() ? 3 : 2;
    case 3:
      if (!(p & 4)) return 5;
      // Bit 2048 matters just for lengths other than 40: with bit 4 set, length 40 gives 4
      // regardless, while length 128 without bit 2048 gives 10.
      return (e.Length == 40 || (p & 2048)) ? 4 : 10;
    case 4: return (p & 8) ? 6 : 5;
    case 5: return (p & 16) ? 6 : 5;
    case 6: return (p & 32) ? 6 : 5;
    // This and the next two items need a length of exactly 128 as well as their bit; at 256 they
    // give 5 even with the bit set.
    case 7: return (e.Length == 128 && (p & 256)) ? 6 : 5;
    case 8: return (e.Length == 128 && (p & 512)) ? 6 : 5;
    case 9: return (e.Length == 128 && (p & 1024)) ? 6 : 5;
    case 10:
      if (e.Length == 40) return 7;
      if (e.Length == 128) return e.Algorithm == eaRC4 ? 8 : 12;
      if (e.Length == 256) return (e.V == 5 && e.R == 6) ? 15 : 13;
      // Lengths between the standard ones: 56 gives 14 here, and item 13 then returns the 56
      // itself.
      if (e.Length >= 41 && e.Length <= 127) return 14;
      return 11;
    case 11: return doc.FIsUserPassword ? 3 : 2;
    case 12: return doc.FIsOwnerPassword ? 3 : 2;
    case 13: return (e.Length >= 41 && e.Length <= 127) ? e.Length : 0;
    default: return 11;
  }
}

// Starts at 1, so the blank document stays. With blank, A, B, C and B selected, A goes and B moves
// to index 1, then C goes, leaving blank and B. After an erase i stays put, because the next
// document has moved into that place.
void TVestaPDF::ReleaseUnselectedDocuments() {
  auto& docs = FState->FDocs;
  for (size_t i = 1; i < docs.size();) {
    if (docs[i].get() == FState->FSelDoc) {
      ++i;
      continue;
    }
    // Done before the erase, while the pointer is still valid to compare; SelectDocument then
    // refuses these handles.
    for (TPDFDocument*& h : FState->FIntCasts)
      if (h == docs[i].get()) h = nullptr;
    docs.erase(docs.begin() + std::ptrdiff_t(i));
  }
}

// Counts the blank document too, so a new object reports 1.
int TVestaPDF::DocumentCount() { return int(FState->FDocs.size()); }

int TVestaPDF::SelectedDocument() {
  for (size_t i = 0; i < FState->FIntCasts.size(); ++i)
    if (FState->FIntCasts[i] == FState->FSelDoc) return kHandleBase + int(i);
  return 0;
}

int TVestaPDF::SelectDocument(int Handle) {
  // Computed in 64 bits because subtracting the base from a very negative Handle would overflow an
  // int.
  const int64_t i = int64_t(Handle) - kHandleBase;
  if (i < 0 || i >= int64_t(FState->FIntCasts.size()) || !FState->FIntCasts[size_t(i)]) return 0;
  FState->FSelDoc = FState->FIntCasts[size_t(i)];
  return 1;
}

TPDFDocument& TVestaPDF::SelectedDocumentObject() { return *FState->FSelDoc; }
TPDFPageTree& TVestaPDF::SelectedPageTree() { return FState->Tree(); }

}  // namespace huecheck
