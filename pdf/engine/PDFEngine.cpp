#include "pdf/engine/PDFEngine.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <type_traits>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/PageRaster.h"
#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck {

namespace {

constexpr int kHandleBase = 0x58000000;
constexpr const char* kProducer = "Huecheck PDF engine";

std::string PDFDateNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
  return buf;
}

}  // namespace

// A loaded document with what the engine keeps for it beside the document:
// the fonts its pages were drawn with, cached for the document's life. The
// fonts go first: their records point into the document's objects.
struct TLoadedDocument {
  std::unique_ptr<TPDFDocument> Document;
  std::unique_ptr<TPDFFontCollection> Fonts;

  // The font collection of rendering, made on first use.
  TPDFFontCollection& RenderFonts() {
    if (!Fonts) Fonts = std::make_unique<TPDFFontCollection>();
    return *Fonts;
  }
};

struct TPDFEngine::TState {
  // Every document created or loaded; index 0 is the blank document.
  std::vector<std::unique_ptr<TLoadedDocument>> FDocs;
  TLoadedDocument* FSel = nullptr;
  TPDFDocument* FSelDoc = nullptr;
  // Handle = kHandleBase + position; released documents leave nullptr.
  std::vector<TLoadedDocument*> FHandles;
  int32_t FDefaultDecodeMode = 2;
  double FRenderScale = 1.0;
  int32_t FRenderCropType = 2;
  TRenderSettings FSettings;

  std::unique_ptr<TPDFDocument> NewDocument() const {
    auto doc = std::make_unique<TPDFDocument>();
    doc->FDecodeMode = FDefaultDecodeMode;
    TPDFPageTree::Install(*doc);
    return doc;
  }
  void Add(std::unique_ptr<TPDFDocument> Doc) {
    auto loaded = std::make_unique<TLoadedDocument>();
    loaded->Document = std::move(Doc);
    Select(loaded.get());
    FHandles.push_back(loaded.get());
    FDocs.push_back(std::move(loaded));
  }
  void Select(TLoadedDocument* Loaded) {
    FSel = Loaded;
    FSelDoc = Loaded->Document.get();
  }
  TPDFPageTree& Tree() const { return *TPDFPageTree::Of(*FSelDoc); }
};

TPDFEngine::TPDFEngine() : FState(std::make_unique<TState>()) {
  auto blank = FState->NewDocument();
  blank->CreateBlank();
  TPDFObjectPool& pool = blank->Pool();
  TPDFDictionary* info = blank->GetInfoDict();
  const std::string now = PDFDateNow();
  info->Add("Producer", pool.NewString(kProducer));
  info->Add("Creator", pool.NewString(kProducer));
  info->Add("CreationDate", pool.NewString(now));
  info->Add("ModDate", pool.NewString(now));
  FState->Add(std::move(blank));
  FState->Tree().SetPage(1);
}

TPDFEngine::~TPDFEngine() = default;

void TPDFEngine::NoteLoadFailure(TLoadFailure Kind, const std::string& Text) {
  FLastLoadFailure = Kind;
  FLastLoadFailureText = Text;
}

void TPDFEngine::NoteLoadFailure(const TPDFDocument& Doc, uint8_t Result) {
  if (Result == lrPasswordFailed)
    NoteLoadFailure(lfUserPassword, "needs a user password");
  else if (!Doc.LoadSawHeader())
    NoteLoadFailure(lfNotPdf, "not a PDF file");
  else
    NoteLoadFailure(lfDamaged, "damaged beyond repair (" +
                                   (Doc.LoadFailure().empty() ? std::string("unknown") : Doc.LoadFailure()) + ")");
}

int TPDFEngine::LoadFromFile(const std::string& FileName, const std::string& Password) {
  FLastErrorCode = 0;
  NoteLoadFailure(lfNone, "");
  int result = 0;
  // What the system says about the name decides the failures before reading.
  struct stat info {};
  if (::stat(FileName.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      NoteLoadFailure(lfNoSuchFile, "no such file");
    else
      NoteLoadFailure(lfUnreadable, std::string("cannot be read (") + std::strerror(error) + ")");
  } else if (S_ISDIR(info.st_mode)) {
    NoteLoadFailure(lfUnreadable, std::string("cannot be read (") + std::strerror(EISDIR) + ")");
  } else if (!S_ISREG(info.st_mode)) {
    NoteLoadFailure(lfUnreadable, "cannot be read (not a regular file)");
  } else {
    try {
      auto doc = FState->NewDocument();
      const uint8_t r = doc->LoadFromFile(FileName, Password);
      if (r == lrLoaded) {
        doc->SourceFileName = FileName;
        FState->Add(std::move(doc));
        result = 1;
      } else {
        FLastErrorCode = r == lrPasswordFailed ? 404 : 401;
        NoteLoadFailure(*doc, r);
      }
    } catch (const EPDFFileError& E) {
      FLastErrorCode = 401;
      NoteLoadFailure(lfUnreadable, std::string("cannot be read (") + E.what() + ")");
    } catch (const std::bad_alloc&) {
      FLastErrorCode = 401;
      NoteLoadFailure(lfDamaged, "damaged beyond repair (out of memory)");
    } catch (const std::exception& E) {
      FLastErrorCode = 401;
      NoteLoadFailure(lfDamaged, std::string("damaged beyond repair (") + E.what() + ")");
    } catch (...) {
      FLastErrorCode = 401;
      NoteLoadFailure(lfDamaged, "damaged beyond repair (unexpected failure)");
    }
  }
  if (result != 1 && FLastErrorCode == 0) FLastErrorCode = 401;
  return result;
}

int TPDFEngine::LoadFromStream(const std::vector<uint8_t>& Data, const std::string& Password) {
  FLastErrorCode = 0;
  NoteLoadFailure(lfNone, "");
  try {
    auto doc = FState->NewDocument();
    const uint8_t r = doc->LoadFromBytes(std::string(Data.begin(), Data.end()), Password);
    if (r != lrLoaded) {
      FLastErrorCode = r == lrPasswordFailed ? 404 : 401;
      NoteLoadFailure(*doc, r);
      return 0;
    }
    FState->Add(std::move(doc));
    return 1;
  } catch (const std::bad_alloc&) {
    FLastErrorCode = 401;
    NoteLoadFailure(lfDamaged, "damaged beyond repair (out of memory)");
    return 0;
  } catch (const std::exception& E) {
    FLastErrorCode = 401;
    NoteLoadFailure(lfDamaged, std::string("damaged beyond repair (") + E.what() + ")");
    return 0;
  } catch (...) {
    FLastErrorCode = 401;
    NoteLoadFailure(lfDamaged, "damaged beyond repair (unexpected failure)");
    return 0;
  }
}

int TPDFEngine::LastErrorCode() {
  int c = FLastErrorCode;
  FLastErrorCode = 0;
  return c;
}

int TPDFEngine::PageCount() { return FState->Tree().GetPageCount(); }

int TPDFEngine::SelectPage(int PageNumber) {
  TPDFPageTree& tree = FState->Tree();
  tree.SetPage(PageNumber);
  return tree.Page() == PageNumber ? 1 : 0;
}

int TPDFEngine::SelectedPage() { return FState->Tree().Page(); }
double TPDFEngine::PageWidth() { return FState->Tree().GetPageWidth() * FState->FSelDoc->FScale; }
double TPDFEngine::PageHeight() { return FState->Tree().GetPageHeight() * FState->FSelDoc->FScale; }

int TPDFEngine::CombineContentStreams() {
  FState->FSelDoc->FChanged = true;
  TPDFPageTree& tree = FState->Tree();
  const bool merged = tree.CombineLayers();
  tree.SetPage(tree.Page());
  return merged ? 1 : 0;
}

template <class TTarget>
void TPDFEngine::RenderPageObject(TPDFDictionary* Page, int Options, TTarget& Target, double Dpi) {
  FLastRenderError.clear();
  FLastRenderWork = 0;
  TPDFDictionary* root = FState->FSelDoc->GetRootDict();
  const std::vector<TOptionalContentState> ocgs = BuildOCGStateList(root);
  const TRenderHooks hooks{&FLastRenderWork, FRenderCancel, FPaintObserver, &FState->FSel->RenderFonts(),
                           root ? root->GetDict("AcroForm") : nullptr};
  if constexpr (std::is_same_v<TTarget, TBitmap24>)
    huecheck::RenderPageToBitmap(Page, Options, TFloatRect{}, ocgs, FState->FRenderCropType, FLastRenderError,
                                 Target, FState->FSettings, Dpi * FState->FRenderScale, hooks);
  else
    RenderPageToBMP(Page, Options, TFloatRect{}, ocgs, FState->FRenderCropType, FLastRenderError, Target,
                    FState->FSettings, Dpi * FState->FRenderScale, hooks);
}

template <class TTarget>
int TPDFEngine::RenderPage(int PageNumber, int Options, TTarget& Target, double Dpi) {
  TPDFPageTree& tree = FState->Tree();
  const int selected = tree.Page();
  const int count = tree.GetPageCount();
  int page = PageNumber < 1 ? 1 : PageNumber;
  if (page > count) page = count;
  if (page == selected && tree.PageDict()) {
    RenderPageObject(tree.PageDict(), Options, Target, Dpi);
    return 1;
  }
  struct TReselect {
    TPDFPageTree& Tree;
    int Page;
    ~TReselect() { Tree.SetPage(Page); }
  } reselect{tree, selected};
  RenderPageObject(tree.GetPage(page), Options, Target, Dpi);
  return 1;
}

int TPDFEngine::RenderPageToStream(int PageNumber, int Options, std::vector<uint8_t>& Target, double Dpi) {
  return RenderPage(PageNumber, Options, Target, Dpi);
}

int TPDFEngine::RenderPageToBitmap(int PageNumber, int Options, TBitmap24& Target, double Dpi) {
  return RenderPage(PageNumber, Options, Target, Dpi);
}

int TPDFEngine::RenderSelectedPageToStream(int Options, std::vector<uint8_t>& Target, double Dpi) {
  RenderPageObject(FState->Tree().PageDict(), Options, Target, Dpi);
  return 1;
}

int TPDFEngine::RenderSelectedPageToBitmap(int Options, TBitmap24& Target, double Dpi) {
  RenderPageObject(FState->Tree().PageDict(), Options, Target, Dpi);
  return 1;
}

int TPDFEngine::EncryptionStatus() { return int(FState->FSelDoc->GetEncrypted()); }

int TPDFEngine::Decrypt() {
  if (!FState->FSelDoc->Decrypt()) return 0;
  TPDFPageTree& tree = FState->Tree();
  tree.SetPage(tree.Page());
  return 1;
}

int TPDFEngine::SecurityInfo(int Item) {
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
      return (e.Length == 40 || (p & 2048)) ? 4 : 10;
    case 4: return (p & 8) ? 6 : 5;
    case 5: return (p & 16) ? 6 : 5;
    case 6: return (p & 32) ? 6 : 5;
    case 7: return (e.Length == 128 && (p & 256)) ? 6 : 5;
    case 8: return (e.Length == 128 && (p & 512)) ? 6 : 5;
    case 9: return (e.Length == 128 && (p & 1024)) ? 6 : 5;
    case 10:
      if (e.Length == 40) return 7;
      if (e.Length == 128) return e.Algorithm == eaRC4 ? 8 : 12;
      if (e.Length == 256) return (e.V == 5 && e.R == 6) ? 15 : 13;
      if (e.Length >= 41 && e.Length <= 127) return 14;
      return 11;
    case 11: return doc.FIsUserPassword ? 3 : 2;
    case 12: return doc.FIsOwnerPassword ? 3 : 2;
    case 13: return (e.Length >= 41 && e.Length <= 127) ? e.Length : 0;
    default: return 11;
  }
}

void TPDFEngine::ReleaseUnselectedDocuments() {
  auto& docs = FState->FDocs;
  for (size_t i = 1; i < docs.size();) {
    if (docs[i].get() == FState->FSel) {
      ++i;
      continue;
    }
    for (TLoadedDocument*& h : FState->FHandles)
      if (h == docs[i].get()) h = nullptr;
    docs.erase(docs.begin() + std::ptrdiff_t(i));
  }
}

int TPDFEngine::DocumentCount() { return int(FState->FDocs.size()); }

int TPDFEngine::SelectedDocument() {
  for (size_t i = 0; i < FState->FHandles.size(); ++i)
    if (FState->FHandles[i] == FState->FSel) return kHandleBase + int(i);
  return 0;
}

int TPDFEngine::SelectDocument(int Handle) {
  const int64_t i = int64_t(Handle) - kHandleBase;
  if (i < 0 || i >= int64_t(FState->FHandles.size()) || !FState->FHandles[size_t(i)]) return 0;
  FState->Select(FState->FHandles[size_t(i)]);
  return 1;
}

TPDFDocument& TPDFEngine::SelectedDocumentObject() { return *FState->FSelDoc; }
TPDFPageTree& TPDFEngine::SelectedPageTree() { return FState->Tree(); }

}  // namespace huecheck
