// The engine's facade: one object through which a client loads documents,
// selects a document and a page, reads page sizes and renders a page to a
// BMP byte stream (or straight into a raster). Load failures become a 0
// result and a last-error code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace huecheck {

class TBitmap24;
class TPDFDictionary;
class TPDFDocument;
class TPDFPageTree;
class TPDFPaintObserver;

// Why the last load failed.
enum TLoadFailure {
  lfNone,          // the last load succeeded (or none was made)
  lfNoSuchFile,    // no file of that name
  lfUnreadable,    // a folder, or a file that cannot be opened or read
  lfNotPdf,        // no "%PDF-" header and nothing a rebuild could read
  lfUserPassword,  // encrypted, and the empty password opens it as neither user nor owner
  lfDamaged,       // a PDF file that even a rebuild of its cross-references cannot load
};

class TPDFEngine {
 public:
  TPDFEngine();
  ~TPDFEngine();
  TPDFEngine(const TPDFEngine&) = delete;
  TPDFEngine& operator=(const TPDFEngine&) = delete;

  // 1 = loaded and selected; 0 = failed, see LastErrorCode (401, 404).
  int LoadFromFile(const std::string& FileName, const std::string& Password);
  int LoadFromStream(const std::vector<uint8_t>& Data, const std::string& Password);
  // The last error code; reading it resets it to 0.
  int LastErrorCode();
  // Why the last load failed, kind and words: "no such file", "cannot be
  // read (Permission denied)", "not a PDF file", "needs a user password",
  // "damaged beyond repair (no page tree found)". Not reset by reading.
  TLoadFailure LastLoadFailure() const { return FLastLoadFailure; }
  const std::string& LastLoadFailureText() const { return FLastLoadFailureText; }

  int PageCount();
  int SelectPage(int PageNumber);
  int SelectedPage();
  double PageWidth();
  double PageHeight();
  int CombineContentStreams();

  // Renders a page (clamped to 1..PageCount) at Dpi; options 0 writes a
  // 24-bit BMP into Target from its start. Content errors land in
  // LastRenderError(); other failures propagate as exceptions.
  int RenderPageToStream(int PageNumber, int Options, std::vector<uint8_t>& Target, double Dpi);
  // The same into a raster: the pixels the BMP would hold.
  int RenderPageToBitmap(int PageNumber, int Options, TBitmap24& Target, double Dpi);
  // The same for the selected page (SelectPage), as it stands after
  // CombineContentStreams: the page is not looked up again.
  int RenderSelectedPageToStream(int Options, std::vector<uint8_t>& Target, double Dpi);
  int RenderSelectedPageToBitmap(int Options, TBitmap24& Target, double Dpi);
  const std::string& LastRenderError() const { return FLastRenderError; }
  // The work the last rendered page took, in the units of its work budget.
  uint64_t LastRenderWork() const { return FLastRenderWork; }
  // A flag that calls off renders while it is set (another thread may set
  // it); the page is then drawn only as far as it got. Null for none.
  void SetRenderCancel(const std::atomic<bool>* Cancel) { FRenderCancel = Cancel; }
  // Tells Observer of every painting operation of later renders (not owned;
  // null for none).
  void SetPaintObserver(TPDFPaintObserver* Observer) { FPaintObserver = Observer; }

  // Standard security handler.
  int EncryptionStatus();
  int Decrypt();
  int SecurityInfo(int Item);

  // Frees every loaded document except the selected one (the blank document
  // stays). A folder run calls it after each successful load so that memory
  // does not grow with the number of files.
  void ReleaseUnselectedDocuments();

  int DocumentCount();
  int SelectedDocument();
  int SelectDocument(int Handle);

  // The selected document and its page tree (never null), for the renderer.
  TPDFDocument& SelectedDocumentObject();
  TPDFPageTree& SelectedPageTree();

 private:
  template <class TTarget>
  int RenderPage(int PageNumber, int Options, TTarget& Target, double Dpi);
  template <class TTarget>
  void RenderPageObject(TPDFDictionary* Page, int Options, TTarget& Target, double Dpi);

  struct TState;
  std::unique_ptr<TState> FState;
  // Sets the last load failure from a document that did not load.
  void NoteLoadFailure(const TPDFDocument& Doc, uint8_t Result);
  void NoteLoadFailure(TLoadFailure Kind, const std::string& Text);

  int FLastErrorCode = 0;
  TLoadFailure FLastLoadFailure = lfNone;
  std::string FLastLoadFailureText;
  std::string FLastRenderError;
  uint64_t FLastRenderWork = 0;
  const std::atomic<bool>* FRenderCancel = nullptr;
  TPDFPaintObserver* FPaintObserver = nullptr;
};

}  // namespace huecheck
