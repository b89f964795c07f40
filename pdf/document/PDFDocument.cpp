// TPDFDocument: opening a file (header, the two open attempts), indirect
// objects parsed and decrypted lazily, the object table, the catalog's
// entries and the blank document.
#include "pdf/document/PDFDocument.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "pdf/document/PDFCrypto.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

// Header bytes skipped before an object number at most: a slot position far
// from its header is a miss, not a reason to scan the rest of the file.
constexpr size_t kMaxHeaderSkip = 4096;

bool IsWhite(char c) { return PDFIsWhite(uint8_t(c)); }
bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

int32_t ToInt32(std::string_view t) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return (ec == std::errc() && p == t.data() + t.size() && !t.empty()) ? v : 0;
}

// Reads "num gen keyword" from Text at the 0-based Start. Returns false when
// it does not read as an object header; After is the first byte of the body.
bool ReadObjHeader(std::string_view Text, size_t Start, int32_t& Num, int32_t& Gen, size_t& After,
                   size_t* FirstDigit = nullptr) {
  size_t i = Start;
  if (FirstDigit) *FirstDigit = Text.size();
  auto number = [&](int32_t& out) {
    size_t limit = std::min(Text.size(), i + kMaxHeaderSkip);
    while (i < limit && !IsDigitOrPoint(Text[i])) ++i;
    if (i >= limit) return false;
    size_t s = i;
    while (i < Text.size() && IsDigitOrPoint(Text[i])) ++i;
    out = ToInt32(Text.substr(s, i - s));
    if (FirstDigit && *FirstDigit == Text.size()) *FirstDigit = s;
    return true;
  };
  if (!number(Num) || !number(Gen)) return false;
  while (i < Text.size() && IsWhite(Text[i])) ++i;
  if (Text.compare(i, 3, "obj") != 0) return false;
  size_t k = i + 3;
  if (k < Text.size() && !IsWhite(Text[k])) {
    // "obj" glued to a dictionary, string, array or name still counts.
    char c = Text[k];
    bool glued = c == '(' || c == '[' || c == '/' || (c == '<' && k + 1 < Text.size() && Text[k + 1] == '<');
    if (!glued) return false;
  }
  while (k < Text.size() && IsWhite(Text[k])) ++k;
  After = k;
  return true;
}

std::string NowText() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

// ---------------------------------------------------------------------------
// Slots

TPDFObject* TPDFIndObj::GetObj() {
  if (!FDecoded) {
    TPDFDocument& doc = *FParent;
    if (doc.FDecodeNesting >= TPDFDocument::MaxDecodeNesting) return nullptr;
    ++doc.FDecodeNesting;
    try {
      Decode();
    } catch (...) {
      --doc.FDecodeNesting;
      throw;
    }
    --doc.FDecodeNesting;
  }
  if (FObj && !FDecrypted) Decrypt();
  return FObj;
}

void TPDFIndObj::Decrypt() {
  TPDFDocument& doc = *FParent;
  if (FDecrypted || !FObj || !doc.CanDecrypt()) return;
  FDecrypted = true;
  if (FObjNum == doc.FSecurity.FEncryption.DictionaryObjNum && FObjNum != 0) return;
  TPDFDocument::TObjectKeys keys;
  keys.ObjNum = FObjNum;
  keys.GenNum = FGenNum;
  doc.DecryptObject(FObj, keys, 0);
}

void TPDFIndObj::Decode() {
  FDecoded = true;
  TPDFDocument& doc = *FParent;
  doc.NoteLoaded(FObjNum);
  TPDFObjectPool& pool = *doc.FPool;
  TPDFObject* obj = nullptr;

  if (FCompact) {
    FDecrypted = true;  // decrypted with its object stream
    TPDFIndObj* container = nullptr;
    std::string body = doc.CompressedObjectText(*this, container);
    int64_t consumed = 0;
    obj = pool.DecodeWithLength(body, consumed, 1);
    if (auto* dict = PDFCast<TPDFDictionary>(obj)) obj = doc.AttachStream(body, consumed, false, dict);
    obj->Own(FObjNum, FGenNum);
    FObj = obj;
    return;
  }

  std::string_view src = doc.FSource;
  int32_t num = 0, gen = 0;
  size_t after = 0;
  size_t start = FPosition > 0 ? size_t(FPosition - 1) : 0;
  bool ok = ReadObjHeader(src, start, num, gen, after) && num == FObjNum && gen == FGenNum;
  if (!ok) {
    for (int64_t p = std::max<int64_t>(1, FPosition - 6); p <= FPosition + 5 && !ok; ++p) {
      if (p - 1 >= int64_t(src.size())) break;
      size_t digit = 0;
      ok = ReadObjHeader(src, size_t(p - 1), num, gen, after, &digit) && num == FObjNum && gen == FGenNum;
      // Every start up to the first digit read reads the same header.
      if (!ok && digit < src.size()) p = std::max<int64_t>(p, int64_t(digit) + 1);
    }
  }
  if (!ok) {
    FDecodeError = true;
    FObj = pool.NewNull();
    return;
  }
  // The object is read within its extent (up to the next object the table
  // knows) or up to its "endobj", whichever is further, with a little room
  // for positions that are a few bytes off: an unterminated string or array
  // ends with the object instead of running through the rest of the file.
  int64_t bound = FPosition + FLength + 16;
  if (const int64_t endobj = doc.NextKeyword(2, int64_t(after)); endobj >= 0) bound = std::max(bound, endobj + 6);
  bound = std::clamp<int64_t>(bound, int64_t(after), int64_t(src.size()));
  int64_t consumed = 0;
  obj = pool.DecodeWithLength(src.substr(0, size_t(bound)), consumed, int64_t(after) + 1);
  FLength = int32_t(std::clamp<int64_t>(consumed, 0, INT32_MAX));
  if (auto* dict = PDFCast<TPDFDictionary>(obj)) obj = doc.AttachStream(src, int64_t(after) + consumed, true, dict);
  obj->Own(num, gen);
  FObj = obj;
}

// ---------------------------------------------------------------------------
// Document

TPDFDocument::TPDFDocument() : FPool(std::make_unique<TPDFObjectPool>()) {
  FPool->SetOnIndObjLookup([this](TPDFIndRef*, int32_t ObjNum, int32_t GenNum) -> TPDFObject* {
    TPDFIndObj* slot = FindObj(ObjNum, GenNum);
    return slot ? slot->GetObj() : nullptr;
  });
  FPool->SetOnNewIndObj([this](TPDFObject* Obj, int32_t& ObjNum, int32_t& GenNum) {
    ObjNum = AddIndirectObject(Obj);
    GenNum = 0;
  });
  Clear();
}

TPDFDocument::~TPDFDocument() {
  FPageTree.reset();
  FIndObjList.clear();
  FPool.reset();
  FObjectStreams.clear();
}

void TPDFDocument::AddLoadNote(const std::string& Text) {
  if (FLoadNotes.size() > 4096 || FLoadNotes.find(Text) != std::string::npos) return;
  if (!FLoadNotes.empty()) FLoadNotes += "\r\n";
  FLoadNotes += Text;
}

void TPDFDocument::Clear() {
  FPageTree.reset();
  FLoadNotes.clear();
  FLoadLog.clear();
  FLoadLogOn = false;
  FPool->Clear();
  FObjectStreams.clear();
  FTrailer = FPool->NewDictionary();
  FIndObjList.clear();
  FIndObjIndex.clear();
  FIndObjKey.clear();
  FSource.clear();
  FSource.shrink_to_fit();
  for (int i = 0; i < 3; ++i) {
    FKeywordIndex[i].clear();
    FKeywordIndexBuilt[i] = false;
  }
  ResetXRefState();
  FPassword.clear();
  FIsUserPassword = FIsOwnerPassword = false;
  FUserPasswordBlank = FOwnerPasswordBlank = false;
  FSecurity.Clear();
  FNoPagesDict = false;
  ResetPageTree(nullptr);
}

void TPDFDocument::ResetXRefState() {
  XRefTable.clear();
  XRefObjLoaded.clear();
  XRefPosList.clear();
  FXRefPos = -1;
  FHasXRefStream = false;
  FRepaired = false;
  FMaxObjNum = 0;
  FTrailerKept = false;
}

void TPDFDocument::ResetPageTree(TPDFDictionary* Pages) {
  FPageTree.reset();
  if (FOnCreatePageTree) FPageTree = FOnCreatePageTree(*this, Pages);
}

uint8_t TPDFDocument::LoadFromFile(const std::string& FileName, const std::string& Password) {
  errno = 0;
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw EPDFFileError(errno ? std::strerror(errno) : "cannot be opened");
  return LoadFromStream(in, Password);
}

uint8_t TPDFDocument::LoadFromStream(std::istream& Stream, const std::string& Password) {
  Stream.seekg(0, std::ios::end);
  std::streamoff size = Stream.tellg();
  if (size < 0) throw EPDFFileError("Error");
  if (size > MaxSourceSize) throw EPDFFileError("File too large");
  Stream.seekg(0, std::ios::beg);
  std::string data(size_t(size), '\0');
  if (size > 0 && !Stream.read(data.data(), size)) throw EPDFFileError("Error");
  return LoadFromBytes(std::move(data), Password);
}

uint8_t TPDFDocument::LoadFromBytes(std::string Data, const std::string& Password) {
  FLoadFailure.clear();
  FLoadSawHeader = false;
  try {
    if (int64_t(Data.size()) > MaxSourceSize) {
      Clear();
      FLoadSawHeader = true;
      FLoadFailure = "larger than 2 GiB";
      return lrNotLoadable;
    }
    Clear();
    SourceFileSize = int64_t(Data.size());
    FSource = std::move(Data);
    FHeaderOptional = false;
    size_t hdr = FSource.find("%PDF-");
    FLoadSawHeader = hdr != std::string::npos;
    uint8_t r = OpenOrRebuild(Password);
    if (r == lrNotLoadable && hdr != std::string::npos && hdr > 0) {
      // Second attempt with everything before the header cut off; when that
      // fails too (the "header" stood inside the data), a last one on the
      // whole file as a file without header.
      std::string whole = std::move(FSource);
      Clear();
      FSource = whole.substr(hdr);
      SourceFileSize = int64_t(FSource.size());
      r = OpenOrRebuild(Password);
      if (r == lrNotLoadable) {
        Clear();
        FSource = std::move(whole);
        SourceFileSize = int64_t(FSource.size());
        FHeaderOptional = true;
        r = OpenOrRebuild(Password);
      }
    }
    if (r != lrLoaded) Clear();
    return r;
  } catch (const std::bad_alloc&) {
    Clear();
    FLoadFailure = "out of memory";
    return lrNotLoadable;
  } catch (const std::exception& E) {
    Clear();
    FLoadFailure = E.what();
    return lrNotLoadable;
  } catch (...) {
    Clear();
    FLoadFailure = "unexpected failure";
    return lrNotLoadable;
  }
}

uint8_t TPDFDocument::OpenOrRebuild(const std::string& Password) {
  uint8_t r = Open(Password, false);
  if (r == lrNotLoadable && FXRefPos >= 0 && !FRepaired) {
    // The cross-reference data read cleanly but lead to no page tree (offsets
    // that point nowhere, a lost Root): scan the file instead.
    std::string source = std::move(FSource);
    Clear();
    FSource = std::move(source);
    SourceFileSize = int64_t(FSource.size());
    AddLoadNote("Cross-reference data lead to no page tree: rebuilt by scanning the file");
    r = Open(Password, true);
  }
  return r;
}

uint8_t TPDFDocument::Open(const std::string& Password, bool ForceRebuild) {
  // A file without the "%PDF-" header is read all the same, as readers do
  // (one that holds no PDF structure fails in the cross-reference load). A
  // header further in fails this attempt: the next one starts there.
  if (!PDFCheckHeader(FSource, FVersion)) {
    if (!FHeaderOptional && FSource.find("%PDF-") != std::string::npos) {
      FLoadFailure = "no header at the start of the file";
      return lrNotLoadable;
    }
    FVersion.clear();
  }
  if (!LoadXRef(ForceRebuild)) {
    FLoadFailure = "no trailer and no catalog found";
    return lrNotLoadable;
  }
  uint8_t r = lrNotLoadable;
  TPDFObject* enc = FTrailer->FindValueByKeyName("Encrypt", false);
  if (auto* ref = PDFCast<TPDFIndRef>(enc); ref && !PDFCast<TPDFDictionary>(ref->Obj())) {
    // A reference to a missing or broken object protects nothing: the file
    // is read as a plain one.
    FTrailer->DeleteEntryByKeyName("Encrypt");
    FSecurity.FEncryption.Extracted = false;
    enc = nullptr;
  }
  if (PDFCast<TPDFDictionary>(enc) || PDFCast<TPDFIndRef>(enc)) {
    CheckPassword("");
    FUserPasswordBlank = FIsUserPassword;
    FOwnerPasswordBlank = FIsUserPassword && FIsOwnerPassword;
    if (!Password.empty()) CheckPassword(Password);
    r = lrPasswordFailed;
    // Strings and streams in clear (Identity crypt filters, only embedded
    // files encrypted) open without any password.
    const bool clear = GetEncrypted() == peEncrypted && !FSecurity.FEncryption.NeedsKey();
    if (FIsUserPassword || FIsOwnerPassword || clear) {
      if (!FTrailer->FindValueByKeyName("ID", false)) {
        // Keys were computed without an ID, as the file was written.
        Decrypt();
        GetID();
      }
      // Objects of object streams that a rebuild could not reach before the
      // streams could be decrypted.
      if (FRepaired) AddObjectStreamEntries();
      r = lrNotLoadable;
    }
  }
  FNoPagesDict = false;
  TPDFDictionary* pages = r == lrPasswordFailed ? nullptr : GetPagesDict();
  // A Pages entry that leads nowhere (a missing object, another type): the
  // pages of the file, found by their type. A catalog without any Pages entry
  // has no pages, however many page objects the file holds that nothing
  // reaches: such a document does not load, as in every other reader.
  const bool noPagesEntry = !pages && r != lrPasswordFailed && CatalogWithoutPages();
  if (!pages && r != lrPasswordFailed && !noPagesEntry) pages = RebuiltPagesDict();
  if (r == lrPasswordFailed || !pages) {
    FNoPagesDict = true;
    if (r != lrPasswordFailed) FLoadFailure = noPagesEntry ? "the catalog has no Pages entry" : "no page tree found";
    return r;
  }
  // The table was read to make the slots: a document of millions of objects
  // does not keep it beside them.
  std::vector<TPDFXRefEntry>().swap(XRefTable);
  std::set<int32_t>().swap(XRefObjLoaded);
  ResetPageTree(pages);
  return lrLoaded;
}

TPDFIndObj* TPDFDocument::FindObj(int32_t ObjNum, int32_t) const {
  auto it = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), ObjNum);
  if (it == FIndObjIndex.end() || *it != ObjNum) return nullptr;
  return const_cast<TPDFIndObj*>(&FIndObjList[size_t(FIndObjKey[size_t(it - FIndObjIndex.begin())])]);
}

TPDFObject* TPDFDocument::GetObject(int32_t ObjNum) {
  TPDFIndObj* slot = FindObj(ObjNum);
  return slot ? slot->GetObj() : nullptr;
}

bool TPDFDocument::IsLoaded(int32_t ObjNum) const {
  const TPDFIndObj* slot = FindObj(ObjNum);
  return slot && slot->FDecoded && slot->FObj;
}

bool TPDFDocument::ReleaseObject(int32_t ObjNum) {
  TPDFIndObj* slot = FindObj(ObjNum);
  if (!slot || !slot->FDecoded || !slot->FObj || slot->FMade || slot->FDecodeError) return false;
  // Objects being read at the moment (a reference cycle in progress) stay.
  if (FDecodeNesting > 0) return false;
  if (!FPool->ReleaseTree(slot->FObj)) return false;
  slot->FObj = nullptr;
  slot->FDecoded = false;
  slot->FDecrypted = false;
  return true;
}

bool TPDFDocument::GetObjectDecodeError(int32_t ObjNum) {
  TPDFIndObj* slot = FindObj(ObjNum);
  if (!slot) return false;
  slot->GetObj();
  return slot->FDecodeError;
}

int32_t TPDFDocument::AddIndirectObject(TPDFObject* Obj) {
  int32_t num = 1;
  // Above every object of the file and every number its references name
  // (an object the file lacks must not turn into one made here).
  const int32_t highest = std::max(FIndObjIndex.empty() ? 0 : FIndObjIndex.back(), FPool->MaxReferencedNumber());
  if (highest < INT32_MAX) {
    num = std::max(highest + 1, 1);
  } else {
    // The highest number is taken (a file may use 2147483647): the first
    // free one instead.
    for (int32_t n : FIndObjIndex) {
      if (n < num) continue;
      if (n > num) break;
      ++num;
    }
  }
  TPDFIndObj& slot = FIndObjList.emplace_back(this);
  slot.FObjNum = num;
  slot.FMade = true;
  slot.FDecoded = true;
  slot.FDecrypted = true;
  slot.FObj = Obj;
  slot.FDecodeMode = FDecodeMode;
  Obj->Own(num, 0);
  // The index stays sorted by number, its keys beside it.
  const auto at = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), num) - FIndObjIndex.begin();
  FIndObjIndex.insert(FIndObjIndex.begin() + at, num);
  FIndObjKey.insert(FIndObjKey.begin() + at, int32_t(FIndObjList.size() - 1));
  if (FTrailer) FTrailer->Add("Size", FPool->NewNumeric(double(num) + 1));
  FMaxObjNum = std::max(FMaxObjNum, num);
  return num;
}

TPDFIndRef* TPDFDocument::NewIndirect(TPDFObject* Obj) {
  return FPool->NewIndirectRef(AddIndirectObject(Obj), 0);
}

void TPDFDocument::DeleteSlot(int32_t ObjNum, int32_t GenNum) {
  auto it = std::find_if(FIndObjList.begin(), FIndObjList.end(), [&](const TPDFIndObj& s) {
    return s.FObjNum == ObjNum && s.FGenNum == GenNum;
  });
  if (it == FIndObjList.end()) return;
  FIndObjList.erase(it);
  BuildIndex();
}


// --- root, pages, info, ID

TPDFDictionary* TPDFDocument::GetRootDict() {
  if (auto* root = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true))) return root;
  TPDFDictionary* root = FPool->NewDictionary();
  FTrailer->Add("Root", NewIndirect(root));
  return root;
}

TPDFDictionary* TPDFDocument::GetPagesDict() {
  auto* pages = PDFCast<TPDFDictionary>(GetRootDict()->FindValueByKeyName("Pages", true));
  if (!pages) return nullptr;
  if (auto* t = PDFCast<TPDFName>(pages->FindValueByKeyName("Type", false)); t && t->Value() != "Pages") {
    // A misspelt root: take the last Pages dictionary of the file instead.
    TPDFDictionary* found = nullptr;
    for (size_t i = 0; i < FIndObjList.size(); ++i) {
      TPDFObject* o = FIndObjList[i].GetObj();
      if (auto* d = PDFCast<TPDFDictionary>(o); d && d->DictType() == "Pages") found = d;
    }
    return found;
  }
  return pages;
}

bool TPDFDocument::CatalogWithoutPages() {
  auto* root = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true));
  return root && root->FindIndexByKeyName("Pages") < 0;
}

TPDFDictionary* TPDFDocument::RebuiltPagesDict() {
  // Every definition a lookup finds, in file order; an object of an object
  // stream stands where its stream stands. Each object is parsed once (the
  // slots keep what they parsed).
  struct TAt {
    int64_t Pos;
    int32_t Index;
    TPDFIndObj* Slot;
  };
  std::vector<TAt> order;
  for (TPDFIndObj& s : FIndObjList) {
    if (s.FMade || FindObj(s.FObjNum) != &s) continue;
    if (!s.FCompact) {
      order.push_back({s.FPosition, 0, &s});
    } else if (TPDFIndObj* stream = FindObj(s.FObjStrNum)) {
      order.push_back({stream->FPosition, s.FObjStrIndex, &s});
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const TAt& a, const TAt& b) { return a.Pos != b.Pos ? a.Pos < b.Pos : a.Index < b.Index; });
  TPDFObjectPool& pool = *FPool;
  TPDFArray* kids = pool.NewArray();
  for (const TAt& at : order)
    if (auto* d = PDFCast<TPDFDictionary>(at.Slot->GetObj()); d && d->DictType() == "Page")
      kids->Add(pool.NewIndirectRef(at.Slot->FObjNum, at.Slot->FGenNum));
  if (kids->GetCount() == 0) return nullptr;
  TPDFDictionary* root = pool.NewDictionary();
  root->Add("Type", pool.NewCommonName("Pages"));
  root->Add("Kids", kids);
  root->Add("Count", pool.NewNumeric(double(kids->GetCount())));
  AddIndirectObject(root);
  return root;
}

TPDFDictionary* TPDFDocument::GetInfoDict() {
  if (auto* info = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Info", true))) return info;
  TPDFDictionary* info = FPool->NewDictionary();
  FTrailer->Add("Info", NewIndirect(info));
  return info;
}

TPDFArray* TPDFDocument::GetID() {
  if (auto* id = PDFCast<TPDFArray>(FTrailer->FindValueByKeyName("ID", false))) return id;
  FTrailer->DeleteEntryByKeyName("ID");
  const std::string digest = pdfcrypto::MD5(NowText());
  TPDFArray* id = FPool->NewArray();
  id->Add(FPool->NewString(digest, smHex));
  id->Add(FPool->NewString(digest, smHex));
  FTrailer->Add("ID", id);
  return id;
}

// --- blank document

void TPDFDocument::CreateBlank() {
  Clear();
  FVersion = "1.4";
  TPDFObjectPool& pool = *FPool;
  TPDFDictionary* pages = pool.NewDictionary();
  TPDFDictionary* page = pool.NewDictionary();
  TPDFDictionary* catalog = pool.NewDictionary();
  TPDFDictionary* info = pool.NewDictionary();
  const int32_t pagesNum = AddIndirectObject(pages);
  const int32_t pageNum = AddIndirectObject(page);

  page->Add("Type", pool.NewCommonName("Page"));
  page->Add("Parent", pool.NewIndirectRef(pagesNum, 0));
  page->Add("MediaBox", pool.NewIntArray({0, 0, 612, 792}));
  page->Add("CropBox", pool.NewIntArray({0, 0, 612, 792}));
  TPDFDictionary* res = pool.NewDictionary();
  TPDFArray* procset = pool.NewArray();
  for (const char* n : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) procset->Add(pool.NewCommonName(n));
  res->Add("ProcSet", procset);
  page->Add("Resources", res);

  pages->Add("Type", pool.NewCommonName("Pages"));
  pages->Add("Count", pool.NewNumeric(1));
  TPDFArray* kids = pool.NewArray();
  kids->Add(pool.NewIndirectRef(pageNum, 0));
  pages->Add("Kids", kids);

  const int32_t catalogNum = AddIndirectObject(catalog);
  catalog->Add("Type", pool.NewName("Catalog"));
  catalog->Add("Pages", pool.NewIndirectRef(pagesNum, 0));
  FTrailer->Add("Root", pool.NewIndirectRef(catalogNum, 0));
  const int32_t infoNum = AddIndirectObject(info);
  FTrailer->Add("Info", pool.NewIndirectRef(infoNum, 0));
  GetID();
  ResetPageTree(pages);
}

}  // namespace huecheck
