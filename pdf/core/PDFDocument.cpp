/*
 * Loads PDF bytes and serves their indirect objects on demand, along with the trailer's root, info
 * and ID entries. LoadFromBytes goes through OpenOrRebuild and Open to LoadXRef, which fills
 * XRefTable; MakeSlots turns the table into slots that hold positions in FSource. GetObj on a slot
 * decodes the text, attaches stream data and decrypts the result once a password is accepted.
 * References are resolved by number through FIndObjIndex and FIndObjKey, which must be kept in
 * step with FIndObjList. If the cross-reference data fail or lead to no page tree, Rebuild makes
 * the table from a scan of the file.
 */
#include "pdf/core/PDFDocument.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>

#include "pdf/core/PDFCrypto.h"
#include "pdf/core/PDFParser.h"
#include "pdf/core/VPLRawAnalyser.h"

namespace huecheck {

namespace {

// Header bytes skipped before an object number at most: a slot position far
// from its header is a miss, not a reason to scan the rest of the file.
constexpr size_t kMaxHeaderSkip = 4096;
// Bytes between a dictionary's end and its "stream" keyword that are looked at.
constexpr int64_t kMaxStreamKeywordGap = 65536;

bool IsWhite(char c) { return PDFIsWhite(uint8_t(c)); }
// The point belongs to the token, so "1.5" is taken as one number, which ToInt32 then turns into
// 0, rather than as the two numbers 1 and 5.
bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Pos is 0-based. A position outside s or a count of 0 or less gives an empty view, and a count
// past the end is cut. The result points into s and lasts no longer than it does.
std::string_view SafeSub(std::string_view s, int64_t Pos, int64_t Count) {
  if (Pos < 0 || Count <= 0 || Pos >= int64_t(s.size())) return {};
  return s.substr(size_t(Pos), size_t(std::min<int64_t>(Count, int64_t(s.size()) - Pos)));
}

// The whole token must be an integer that fits: "12" gives 12, while "", "1.5" and "99999999999"
// give 0.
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
  // The text size stands for "no digit found yet"; the first number read replaces it.
  if (FirstDigit) *FirstDigit = Text.size();
  auto number = [&](int32_t& out) {
    // The skip limit is counted anew from where each number is looked for. It bounds the bytes
    // before the number, not its digits.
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
  // i is at most the text size here, so compare cannot throw; at the end of the text it just finds
  // no match.
  if (Text.compare(i, 3, "obj") != 0) return false;
  size_t k = i + 3;
  if (k < Text.size() && !IsWhite(Text[k])) {
    // "obj" glued to a dictionary, string, array or name still counts.
    char c = Text[k];
    // "obj<<" is a header, but "obj<41>" is not, since a single "<" is not accepted.
    bool glued = c == '(' || c == '[' || c == '/' || (c == '<' && k + 1 < Text.size() && Text[k + 1] == '<');
    if (!glued) return false;
  }
  while (k < Text.size() && IsWhite(Text[k])) ++k;
  After = k;
  return true;
}

// Microseconds since the clock's epoch as decimal text, which GetID hashes into a file identifier.
std::string NowText() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

// ---------------------------------------------------------------------------
// Slots

TPDFObject* TPDFIndObj::GetObj() {
  // Decoding can lead to other slots, through an indirect Length or an object stream, so the depth
  // is counted for the whole document. At the limit nullptr comes back with FDecoded still false,
  // and a later call from less deep can decode the slot after all.
  if (!FDecoded) {
    TPDFDocument& doc = *FParent;
    if (doc.FDecodeNesting >= TPDFDocument::MaxDecodeNesting) return nullptr;
    ++doc.FDecodeNesting;
    // The count must go down on a throw too, or failed objects would use up the nesting allowance.
    // FDecoded is already set by then, so the slot is not decoded again.
    try {
      Decode();
    } catch (...) {
      --doc.FDecodeNesting;
      throw;
    }
    --doc.FDecodeNesting;
  }
  // Asked again on later calls while FDecrypted is false: an object decoded before a password was
  // accepted is decrypted the next time it is fetched.
  if (FObj && !FDecrypted) Decrypt();
  return FObj;
}

// Decrypts the object in place, at most once while FDecrypted stands, because a second pass would
// garble the plain text. Without an accepted password it returns before setting the flag, so the
// attempt stays open.
void TPDFIndObj::Decrypt() {
  TPDFDocument& doc = *FParent;
  if (FDecrypted || !FObj || !doc.CanDecrypt()) return;
  FDecrypted = true;
  // The strings of the encryption dictionary are what the keys are derived from and are stored
  // without object encryption, so this object stays as decoded.
  if (FObjNum == doc.FSecurity.FEncryption.DictionaryObjNum && FObjNum != 0) return;
  std::string key = doc.FSecurity.ObjectKey(FObjNum, FGenNum);
  if (key.empty()) return;
  doc.DecryptObject(FObj, key, 0);
}

void TPDFIndObj::Decode() {
  // Set before any work: if decoding leads back to this slot, such as by a Length that refers to
  // its own stream, the inner call does not start Decode again.
  FDecoded = true;
  TPDFDocument& doc = *FParent;
  TPDFStructure& pool = *doc.FStructure;
  TPDFObject* obj = nullptr;

  if (FCompact) {
    FDecrypted = true;  // decrypted with its object stream
    TPDFIndObj* container = nullptr;
    std::string body = doc.CompressedObjectText(*this, container);
    int64_t consumed = 0;
    // The last argument is a 1-based start, so with 1 the consumed count is also the 0-based
    // offset just past the object, which is what AttachStream expects.
    obj = pool.DecodeWithLength(body, consumed, 1);
    if (auto* dict = PDFCast<TPDFDictionary>(obj)) obj = doc.AttachStream(body, consumed, false, dict);
    obj->Own(FObjNum, FGenNum);
    FObj = obj;
    return;
  }

  std::string_view src = doc.FSource;
  int32_t num = 0, gen = 0;
  size_t after = 0;
  // Reading starts one byte before FPosition, and the header reader skips what is not a digit.
  // With FPosition 100 it finds a header at byte 99, or one at byte 100 after a line end.
  size_t start = FPosition > 0 ? size_t(FPosition - 1) : 0;
  bool ok = ReadObjHeader(src, start, num, gen, after) && num == FObjNum && gen == FGenNum;
  if (!ok) {
    // Tries nearby starts for an offset that is slightly off: with FPosition 100 these are bytes
    // 93 to 104. Number and generation must both match the slot, so a neighbouring object is not
    // taken by mistake.
    for (int64_t p = std::max<int64_t>(1, FPosition - 6); p <= FPosition + 5 && !ok; ++p) {
      if (p - 1 >= int64_t(src.size())) break;
      size_t digit = 0;
      ok = ReadObjHeader(src, size_t(p - 1), num, gen, after, &digit) && num == FObjNum && gen == FGenNum;
      // Every start up to the first digit read reads the same header.
      if (!ok && digit < src.size()) p = std::max<int64_t>(p, int64_t(digit) + 1);
    }
  }
  // The slot still gets an object, a null one, so callers of GetObj need no special case;
  // FDecodeError tells it from a real null.
  if (!ok) {
    FDecodeError = true;
    FObj = pool.NewNull();
    return;
  }
  int64_t consumed = 0;
  obj = pool.DecodeWithLength(src, consumed, int64_t(after) + 1);
  // Replaces the estimate from MakeSlots with the length the decoder consumed, which counts from
  // the first byte of the body and not from the header.
  FLength = consumed;
  // after is 0-based, so after + consumed is the offset just past the dictionary. The result is a
  // stream or the same dictionary, and whichever it is takes the object number below.
  if (auto* dict = PDFCast<TPDFDictionary>(obj)) obj = doc.AttachStream(src, int64_t(after) + consumed, true, dict);
  obj->Own(num, gen);
  FObj = obj;
}

// ---------------------------------------------------------------------------
// Document

TPDFDocument::TPDFDocument() : FStructure(std::make_unique<TPDFStructure>()) {
  // Connects references in the object pool to the slots here, so following a reference may decode
  // and decrypt its target. Both callbacks capture this, so the document must stay at its address.
  FStructure->SetOnIndObjLookup([this](TPDFIndRef*, int32_t ObjNum, int32_t GenNum) -> TPDFObject* {
    TPDFIndObj* slot = FindObj(ObjNum, GenNum);
    return slot ? slot->GetObj() : nullptr;
  });
  FStructure->SetOnNewIndObj([this](TPDFObject* Obj, int32_t& ObjNum, int32_t& GenNum) {
    ObjNum = AddIndirectObject(Obj);
    GenNum = 0;
  });
  Clear();
}

// Streams in FStructure hold plain pointers to entries of FObjectStreams, so the pool is destroyed
// before that list. The page tree goes first, being built on top of the document.
TPDFDocument::~TPDFDocument() {
  FPageTree.reset();
  FIndObjList.clear();
  FStructure.reset();
  FObjectStreams.clear();
}

// Brings the document back to an empty state. The new trailer is made after the pool is cleared
// and must exist, because the getters for root, info and ID use FTrailer without a null check.
void TPDFDocument::Clear() {
  FPageTree.reset();
  FStructure->Clear();
  FObjectStreams.clear();
  FTrailer = FStructure->NewDictionary();
  FIndObjList.clear();
  FIndObjIndex.clear();
  FIndObjKey.clear();
  FSource.clear();
  FSource.shrink_to_fit();
  for (int i = 0; i < 3; ++i) {
    FKeywordIndex[i].clear();
    FKeywordIndexBuilt[i] = false;
  }
  // Keyword positions, cross-reference state and password results all describe the old source, so
  // they are dropped together with it.
  ResetXRefState();
  FPassword.clear();
  FIsUserPassword = FIsOwnerPassword = false;
  FUserPasswordBlank = FOwnerPasswordBlank = false;
  FSecurity.Clear();
  FNoPagesDict = false;
  ResetPageTree(nullptr);
}

// Run by Clear and again at the start of LoadXRef. FXRefPos of -1 means that no cross-reference
// data were read, which OpenOrRebuild tests; FTrailerKept of false lets the next trailer in.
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

// The old tree is gone before the factory runs. Without a factory the document simply has no page
// tree.
void TPDFDocument::ResetPageTree(TPDFDictionary* Pages) {
  FPageTree.reset();
  if (FOnCreatePageTree) FPageTree = FOnCreatePageTree(*this, Pages);
}

uint8_t TPDFDocument::LoadFromFile(const std::string& FileName, const std::string& Password) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) throw EPDFFileError("Error");
  return LoadFromStream(in, Password);
}

// Needs a seekable stream and reads it from its beginning, whatever its current position. The size
// is checked before the buffer is allocated; failures to read throw, while bad content gives a
// result code.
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

// Reports problems as a result code and lets no exception out of the loading. With a result other
// than lrLoaded the document ends up cleared, so after lrPasswordFailed the caller has to load the
// bytes again with another password.
uint8_t TPDFDocument::LoadFromBytes(std::string Data, const std::string& Password) {
  try {
    if (int64_t(Data.size()) > MaxSourceSize) {
      Clear();
      return lrNotLoadable;
    }
    Clear();
    SourceFileSize = int64_t(Data.size());
    FSource = std::move(Data);
    uint8_t r = OpenOrRebuild(Password);
    size_t hdr = FSource.find("%PDF-");
    // Offsets may count from the header and not from the first byte. With 10 bytes in front, an
    // object listed at 25 stands at 35; cutting the 10 bytes makes 25 right.
    if (r == lrNotLoadable && hdr != std::string::npos && hdr > 0) {
      // Second attempt with everything before the header cut off.
      std::string rest = FSource.substr(hdr);
      Clear();
      FSource = std::move(rest);
      SourceFileSize = int64_t(FSource.size());
      r = OpenOrRebuild(Password);
    }
    if (r != lrLoaded) Clear();
    return r;
  } catch (...) {
    Clear();
    return lrNotLoadable;
  }
}

// Tries the cross-reference data first. If they could not be read, LoadXRef has already rebuilt
// the table and FRepaired is set, so a second scan is skipped. A failed password is not a reason
// to scan either.
uint8_t TPDFDocument::OpenOrRebuild(const std::string& Password) {
  uint8_t r = Open(Password, false);
  if (r == lrNotLoadable && FXRefPos >= 0 && !FRepaired) {
    // The cross-reference data read cleanly but lead to no page tree (offsets
    // that point nowhere, a lost Root): scan the file instead.
    std::string source = std::move(FSource);
    Clear();
    FSource = std::move(source);
    SourceFileSize = int64_t(FSource.size());
    r = Open(Password, true);
  }
  return r;
}

// LoadXRef comes first because it supplies the trailer and the slots, then the password check,
// then the pages, which may need decrypting to be read.
uint8_t TPDFDocument::Open(const std::string& Password, bool ForceRebuild) {
  if (!PDFCheckHeader(FSource, FVersion) || !LoadXRef(ForceRebuild)) return lrNotLoadable;
  uint8_t r = lrNotLoadable;
  // The argument false returns the entry as stored, so a reference shows up as a reference and is
  // not followed.
  TPDFObject* enc = FTrailer->FindValueByKeyName("Encrypt", false);
  if (auto* ref = PDFCast<TPDFIndRef>(enc); ref && !PDFCast<TPDFDictionary>(ref->Obj())) {
    // A reference to a missing or broken object protects nothing: the file
    // is read as a plain one.
    FTrailer->DeleteEntryByKeyName("Encrypt");
    // Makes the next GetEncrypted read the trailer afresh, now without its Encrypt entry.
    FSecurity.FEncryption.Extracted = false;
    enc = nullptr;
  }
  if (PDFCast<TPDFDictionary>(enc) || PDFCast<TPDFIndRef>(enc)) {
    // The empty password is tried first to learn whether the file opens without one, which
    // HasUserPassword and HasOwnerPassword report later. CheckPassword starts over on each call,
    // so a non-empty Password decides alone: a wrong one fails even where the empty one was
    // accepted.
    CheckPassword("");
    FUserPasswordBlank = FIsUserPassword;
    FOwnerPasswordBlank = FIsUserPassword && FIsOwnerPassword;
    if (!Password.empty()) CheckPassword(Password);
    r = lrPasswordFailed;
    if (FIsUserPassword || FIsOwnerPassword) {
      if (!FTrailer->FindValueByKeyName("ID", false)) {
        // Keys were computed without an ID, as the file was written.
        Decrypt();
        // Comes after Decrypt on purpose: ExtractEncryption reads FirstID from this entry, so an
        // ID added earlier could change the keys.
        GetID();
      }
      // The password is right, but the file counts as loaded only when a page tree is found below.
      r = lrNotLoadable;
    }
  }
  FNoPagesDict = false;
  TPDFDictionary* pages = r == lrPasswordFailed ? nullptr : GetPagesDict();
  if (r == lrPasswordFailed || !pages) {
    FNoPagesDict = true;
    return r;
  }
  ResetPageTree(pages);
  return lrLoaded;
}

// --- cross-reference loading

void TPDFDocument::XRefItem(int32_t ObjNum, int32_t Gen, char Kind, int64_t Pos) {
  // Raised before the kind is looked at, so entries that get no table row still count towards the
  // highest number.
  FMaxObjNum = std::max(FMaxObjNum, ObjNum);
  if (Kind != 'n' && Kind != 'c') return;
  // The first entry reported for a number wins and later ones are dropped, so the order in which
  // the reader reports its sections matters.
  if (!XRefObjLoaded.insert(ObjNum).second) return;
  TPDFXRefEntry e;
  e.ObjNum = ObjNum;
  if (Kind == 'n') {
    e.GenNum = Gen;
    e.ObjPos = Pos;
  } else {
    e.Compact = true;
    // For a compressed object the two number arguments change meaning: Pos carries the number of
    // the object stream and Gen the index inside it.
    e.ObjStrNum = int32_t(Pos);
    e.ObjStrIndex = Gen;
  }
  // Grows the table while fewer than 10 places are spare: at capacity 1000 with 991 entries, 9 are
  // left and 2010 are reserved.
  if (XRefTable.capacity() - XRefTable.size() < 10) XRefTable.reserve(XRefTable.capacity() * 2 + 10);
  XRefTable.push_back(e);
}

// Keeps the first trailer reported. The flag is set before decoding, so a first one that is not a
// dictionary still shuts out the later ones. The removed keys describe a cross-reference section
// or its stream, not the document.
void TPDFDocument::XRefTrailer(const std::string& Text) {
  if (FTrailerKept) return;
  FTrailerKept = true;
  if (auto* dict = PDFCast<TPDFDictionary>(FStructure->Decode(Text))) {
    for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) dict->DeleteEntryByKeyName(key);
    FTrailer = dict;
  }
}

// A positive position records a section that was read; the same position negated takes it back by
// writing 0 over it. MakeSlots uses the list as borders between objects, where a 0 ends no slot.
void TPDFDocument::XRefRead(int64_t Pos) {
  if (Pos > 0) {
    XRefPosList.push_back(Pos);
  } else if (Pos < 0) {
    for (int64_t& p : XRefPosList)
      if (p == -Pos) p = 0;
  }
}

bool TPDFDocument::LoadXRef(bool ForceRebuild) {
  ResetXRefState();
  // Null until a trailer is read, so that Rebuild can tell a missing trailer from an empty one.
  FTrailer = nullptr;
  XRefTable.reserve(1000);
  if (ForceRebuild) return Rebuild();

  TPDFXRefReader reader(FSource.data(), int64_t(FSource.size()));
  reader.FOnXRefItem = [this](int32_t n, int32_t g, char k, int64_t p) { XRefItem(n, g, k, p); };
  reader.FOnXRefTrailer = [this](const std::string& t) { XRefTrailer(t); };
  reader.FOnXRefRead = [this](int64_t p) { XRefRead(p); };
  const int64_t p = reader.FindXRefPos();
  bool ok = reader.ReadXRef(p);
  // Set just for a clean read; OpenOrRebuild uses it to decide whether a scan could still help.
  if (ok) FXRefPos = p;
  XRefTable.shrink_to_fit();
  FHasXRefStream = reader.FHasXRefStream;

  // A table numbered one too high: "1 0 obj" stands where it says object 2.
  if (!XRefTable.empty() && XRefTable[0].ObjNum == 2 && FTrailer &&
      FTrailer->IntValue("Size", -1) == int32_t(XRefTable.size()) + 1 &&
      SafeSub(FSource, XRefTable[0].ObjPos, 7) == "1 0 obj") {
    // With entries for objects 2 to 6 there are five, and a Size of 6 fits numbers 1 to 5, so each
    // number goes down by one.
    for (TPDFXRefEntry& e : XRefTable) --e.ObjNum;
  }
  MakeSlots();

  // More than five entries that all stand at position 0 give nothing to read from, so the table is
  // given up in favour of a scan.
  if (ok && XRefTable.size() > 5 &&
      std::all_of(XRefTable.begin(), XRefTable.end(), [](const TPDFXRefEntry& e) { return e.ObjPos == 0; }))
    ok = false;

  if (!ok) return Rebuild();
  return true;
}

// Replaces the table with the objects whose headers the scan finds, keeping the reader's trailer
// unless the scan supplies one that decodes. Returns false when there is neither a trailer nor a
// Catalog; even then an empty trailer is left in place for later callers.
bool TPDFDocument::Rebuild() {
  TPDFDictionary* readerTrailer = FTrailer;
  TVPLRawAnalyser scan;
  scan.LoadFromStream(FSource);
  XRefTable.clear();
  // Repeated object numbers are kept here; BuildIndex decides which of them a lookup finds.
  for (int i = 0; i < scan.FObjectCount; ++i) {
    TPDFXRefEntry e;
    e.ObjNum = scan.GetObjNum(i);
    e.GenNum = scan.GetGenNum(i);
    e.ObjPos = scan.GetLocation(i);
    XRefTable.push_back(e);
  }
  if (!scan.FTrailer.empty())
    if (auto* dict = PDFCast<TPDFDictionary>(FStructure->Decode(scan.FTrailer))) FTrailer = dict;
  FRepaired = true;
  MakeSlots();

  // Beyond the scan for headers: a trailer without Root borrows what the
  // cross-reference data said, objects of object streams join the table, and
  // a Catalog found in the file stands in for a missing Root.
  if (FTrailer && readerTrailer && FTrailer != readerTrailer && !FTrailer->FindValueByKeyName("Root", false))
    for (const char* key : {"Root", "Info", "ID", "Encrypt"})
      if (!FTrailer->FindValueByKeyName(key, false))
        if (TPDFObject* v = readerTrailer->FindValueByKeyName(key, false)) FTrailer->Add(key, v);
  // In an encrypted file the object streams cannot be read yet, because Open checks the password
  // after this returns.
  if (!FTrailer || !FTrailer->FindValueByKeyName("Encrypt", false)) AddObjectStreamEntries();
  if (!FTrailer || !PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true))) {
    TPDFIndObj* catalog = nullptr;
    // FIndObjList runs in file order, so among several Catalogs the one furthest into the file is
    // taken.
    for (const auto& slot : FIndObjList)
      if (auto* d = PDFCast<TPDFDictionary>(slot->GetObj()); d && d->DictType() == "Catalog") catalog = slot.get();
    if (catalog) {
      if (!FTrailer) FTrailer = FStructure->NewDictionary();
      FTrailer->Add("Root", FStructure->NewIndirectRef(catalog->FObjNum, catalog->FGenNum));
    }
  }
  if (!FTrailer) {
    FTrailer = FStructure->NewDictionary();
    return false;
  }
  return true;
}

void TPDFDocument::AddObjectStreamEntries() {
  // Limits the loop to the entries present at the start, not those appended while it runs.
  const size_t plain = XRefTable.size();
  std::set<int32_t> known;
  for (const TPDFXRefEntry& e : XRefTable) known.insert(e.ObjNum);
  for (size_t k = 0; k < plain; ++k) {
    // A copy, not a reference: push_back below may move the table's storage.
    const TPDFXRefEntry e = XRefTable[k];
    // A text search near the object's position spares decoding objects that do not mention the
    // type at all.
    if (SafeSub(FSource, e.ObjPos, 4096).find("/ObjStm") == std::string_view::npos) continue;
    TPDFIndObj* slot = FindObj(e.ObjNum);
    // A compressed entry names its stream by number, which resolves to the last slot with that
    // number. Older copies of the stream are therefore skipped, as their indexes would be applied
    // to the wrong data.
    if (!slot || slot->FPosition != e.ObjPos) continue;
    auto* stream = PDFCast<TPDFStream>(slot->GetObj());
    if (!stream || stream->GetDict()->DictType() != "ObjStm") continue;
    TPDFObjectStream* os = ObjectStreamOf(stream);
    if (!os->IndexArray) continue;
    // The header holds pairs of number and offset: in "11 0 12 35" items 0 and 2 are the object
    // numbers 11 and 12. An incomplete last pair is ignored.
    for (int64_t i = 0; i < os->N && 2 * i + 1 < os->IndexArray->GetCount(); ++i) {
      auto* num = PDFCast<TPDFNumeric>(os->IndexArray->GetItem(int32_t(2 * i)));
      // Checked before the conversion, since casting a double outside the range of int32_t is
      // undefined.
      if (!num || num->AsDouble() < 0 || num->AsDouble() > INT32_MAX) continue;
      const int32_t n = int32_t(num->AsDouble());
      // A number already known from the file body, or from an earlier object stream, is not
      // replaced.
      if (!known.insert(n).second) continue;
      TPDFXRefEntry c;
      c.ObjNum = n;
      c.Compact = true;
      c.ObjStrNum = e.ObjNum;
      c.ObjStrIndex = int32_t(i);
      XRefTable.push_back(c);
    }
  }
  if (XRefTable.size() > plain) MakeSlots();
}

// Rebuilds the slots from XRefTable in file order, which the searches for a Catalog or Pages
// dictionary rely on. The old slots are destroyed, so pointers to them must not be kept across
// this call.
void TPDFDocument::MakeSlots() {
  FIndObjList.clear();
  std::vector<int64_t> bounds;
  bounds.reserve(XRefTable.size() + XRefPosList.size());
  for (const TPDFXRefEntry& e : XRefTable) bounds.push_back(e.ObjPos);
  for (int64_t p : XRefPosList) bounds.push_back(p);
  std::sort(bounds.begin(), bounds.end());

  std::vector<size_t> order(XRefTable.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return XRefTable[a].ObjPos < XRefTable[b].ObjPos; });
  const int64_t end = int64_t(FSource.size());
  FIndObjList.reserve(order.size());
  for (size_t i : order) {
    const TPDFXRefEntry& e = XRefTable[i];
    if (e.GenNum < 0) continue;
    // A slot reaches to the next greater position of an object or cross-reference section, or to
    // the end of the file. With objects at 15 and 80 and a section at 200, the lengths are 65 and
    // 120.
    auto next = std::upper_bound(bounds.begin(), bounds.end(), e.ObjPos);
    int64_t extentEnd = next == bounds.end() ? end : *next;
    auto slot = std::make_unique<TPDFIndObj>(this);
    slot->FDecodeMode = FDecodeMode;
    slot->FPosition = e.ObjPos;
    slot->FLength = std::max<int64_t>(0, extentEnd - e.ObjPos);
    slot->FObjNum = e.ObjNum;
    slot->FGenNum = e.GenNum;
    slot->FCompact = e.Compact;
    slot->FObjStrNum = e.ObjStrNum;
    slot->FObjStrIndex = e.ObjStrIndex;
    FIndObjList.push_back(std::move(slot));
  }
  BuildIndex();
}

// Must run again after slots are erased or reordered, since FIndObjKey stores positions in
// FIndObjList. Slots numbered 5, 2, 5 at file positions 10, 40, 90 give FIndObjIndex 2, 5, 5 and
// FIndObjKey 1, 2, 0, so FindObj(5) returns the slot at 90.
void TPDFDocument::BuildIndex() {
  // Sorted by object number; among slots with the same number (possible
  // after a rebuild) the one that stands last in the file comes first, so
  // that it is the one a lookup finds.
  std::vector<int32_t> order(FIndObjList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const TPDFIndObj& x = *FIndObjList[size_t(a)];
    const TPDFIndObj& y = *FIndObjList[size_t(b)];
    if (x.FObjNum != y.FObjNum) return x.FObjNum < y.FObjNum;
    return x.FPosition > y.FPosition;
  });
  FIndObjIndex.resize(order.size());
  FIndObjKey = order;
  for (size_t i = 0; i < order.size(); ++i) FIndObjIndex[i] = FIndObjList[size_t(order[i])]->FObjNum;
}

// The generation is not compared, so a reference with an outdated one still finds the object.
// lower_bound lands on the first of equal numbers, the one BuildIndex put in front. The slot is
// returned without being decoded.
TPDFIndObj* TPDFDocument::FindObj(int32_t ObjNum, int32_t) const {
  auto it = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), ObjNum);
  if (it == FIndObjIndex.end() || *it != ObjNum) return nullptr;
  return FIndObjList[size_t(FIndObjKey[size_t(it - FIndObjIndex.begin())])].get();
}

TPDFObject* TPDFDocument::GetObject(int32_t ObjNum) {
  TPDFIndObj* slot = FindObj(ObjNum);
  return slot ? slot->GetObj() : nullptr;
}

bool TPDFDocument::GetObjectDecodeError(int32_t ObjNum) {
  TPDFIndObj* slot = FindObj(ObjNum);
  if (!slot) return false;
  // Decodes the slot first, because FDecodeError is set during decoding and says nothing before
  // it.
  slot->GetObj();
  return slot->FDecodeError;
}

// Gives Obj a slot of its own with generation 0 and returns its number: one above the highest in
// use, or 1 in an empty document.
int32_t TPDFDocument::AddIndirectObject(TPDFObject* Obj) {
  int32_t num = 1;
  if (!FIndObjIndex.empty() && FIndObjIndex.back() < INT32_MAX) {
    num = std::max(FIndObjIndex.back() + 1, 1);
  } else {
    // The highest number is taken (a file may use 2147483647): the first
    // free one instead.
    for (int32_t n : FIndObjIndex) {
      // The numbers are sorted, so the first gap shows when n passes num: 1, 2, 4, 2147483647
      // gives 3.
      if (n < num) continue;
      if (n > num) break;
      ++num;
    }
  }
  auto slot = std::make_unique<TPDFIndObj>(this);
  slot->FObjNum = num;
  // The object exists in memory and is plain, so both flags keep GetObj from looking for it in the
  // file or running it through decryption.
  slot->FDecoded = true;
  slot->FDecrypted = true;
  slot->FObj = Obj;
  slot->FDecodeMode = FDecodeMode;
  Obj->Own(num, 0);
  FIndObjList.push_back(std::move(slot));
  // The index stays sorted by number, its keys beside it.
  const auto at = std::lower_bound(FIndObjIndex.begin(), FIndObjIndex.end(), num) - FIndObjIndex.begin();
  FIndObjIndex.insert(FIndObjIndex.begin() + at, num);
  FIndObjKey.insert(FIndObjKey.begin() + at, int32_t(FIndObjList.size() - 1));
  // The sum is made as a double because 2147483647 + 1 does not fit int32_t. FTrailer may still be
  // null while cross-reference data are loading.
  if (FTrailer) FTrailer->Add("Size", FStructure->NewNumeric(double(num) + 1));
  FMaxObjNum = std::max(FMaxObjNum, num);
  return num;
}

TPDFIndRef* TPDFDocument::NewIndirect(TPDFObject* Obj) {
  return FStructure->NewIndirectRef(AddIndirectObject(Obj), 0);
}

// Matches the generation too, unlike FindObj. Erasing shifts the slots behind it, so the index has
// to be rebuilt.
void TPDFDocument::DeleteSlot(int32_t ObjNum, int32_t GenNum) {
  auto it = std::find_if(FIndObjList.begin(), FIndObjList.end(), [&](const std::unique_ptr<TPDFIndObj>& s) {
    return s->FObjNum == ObjNum && s->FGenNum == GenNum;
  });
  if (it == FIndObjList.end()) return;
  FIndObjList.erase(it);
  BuildIndex();
}

// --- object streams and stream data

TPDFObjectStream* TPDFDocument::ObjectStreamOf(TPDFStream* Stream) {
  // The parsed header and decoded data are linked to the stream, so reading many objects from one
  // stream decodes it once.
  if (auto* cached = dynamic_cast<TPDFObjectStream*>(Stream->LinkedObject())) return cached;
  auto os = std::make_unique<TPDFObjectStream>();
  TPDFDictionary* d = Stream->GetDict();
  auto* first = PDFCast<TPDFNumeric>(d->FindValueByKeyName("First", true));
  auto* n = PDFCast<TPDFNumeric>(d->FindValueByKeyName("N", true));
  os->First = first ? int64_t(first->AsInteger()) : 0;
  os->N = n ? int64_t(n->AsInteger()) : 0;
  os->DecodedStream = Stream->GetDecodedStream();
  // The header is bare numbers, so brackets are put around its First bytes to let the ordinary
  // decoder return them as an array.
  std::string head = "[ ";
  head += SafeSub(os->DecodedStream, 0, os->First);
  head += " ]";
  os->IndexArray = PDFCast<TPDFArray>(FStructure->Decode(head));
  // A plain pointer; FObjectStreams owns the object. Moving the unique_ptr into the list, or the
  // list growing, does not move what it points to.
  Stream->SetLinkedObject(os.get());
  FObjectStreams.push_back(std::move(os));
  return FObjectStreams.back().get();
}

// Returns the text of one object in an object stream, or "null" when the container or its index
// does not fit the slot. Fetching the container through GetObj also decrypts it, so the text is
// plain once a password is accepted.
std::string TPDFDocument::CompressedObjectText(const TPDFIndObj& Slot, TPDFIndObj*& Container) {
  const std::string failed = "null";
  Container = FindObj(Slot.FObjStrNum);
  // An object stream may not itself sit in another one; refusing that also ends chains of
  // containers that lead back to themselves.
  if (!Container || Container == &Slot || Container->FCompact) return failed;
  auto* stream = PDFCast<TPDFStream>(Container->GetObj());
  if (!stream || stream->GetDict()->DictType() != "ObjStm") return failed;
  TPDFObjectStream* os = ObjectStreamOf(stream);
  const int64_t idx = Slot.FObjStrIndex;
  // Guarantees that both items of the pair exist, and also item 2 * idx + 3 below: for idx = N - 2
  // that is 2 * N - 1, the last one.
  if (os->First <= 0 || os->N <= 0 || idx < 0 || idx >= os->N || !os->IndexArray ||
      os->IndexArray->GetCount() < 2 * os->N)
    return failed;
  auto* num = PDFCast<TPDFNumeric>(os->IndexArray->GetItem(int32_t(2 * idx)));
  auto* off = PDFCast<TPDFNumeric>(os->IndexArray->GetItem(int32_t(2 * idx + 1)));
  // The number in the stream's index must be the slot's own, so a wrong index in the table cannot
  // deliver a different object.
  if (!num || num->AsDouble() != double(Slot.FObjNum) || !off) return failed;
  const int64_t o = int64_t(off->AsDouble());
  // An object ends where the next one starts, and the last one at the end of the data. With First
  // 12 and offsets 0 and 35, the first object is the 35 bytes from byte 12.
  int64_t e = int64_t(os->DecodedStream.size());
  if (idx < os->N - 1)
    if (auto* nextOff = PDFCast<TPDFNumeric>(os->IndexArray->GetItem(int32_t(2 * idx + 3))))
      e = int64_t(nextOff->AsDouble());
  return std::string(SafeSub(os->DecodedStream, os->First + o, e - o));
}

// Returns the first occurrence at or after From, or -1. The lists belong to the current FSource,
// and Clear discards them; replacing the source without it would leave stale positions. Hits for
// "stream" include the tail of "endstream".
int64_t TPDFDocument::NextKeyword(int Which, int64_t From) const {
  static const std::string_view words[3] = {"stream", "endstream", "endobj"};
  std::vector<int64_t>& idx = FKeywordIndex[Which];
  if (!FKeywordIndexBuilt[Which]) {
    // One pass over the file per keyword; every later search is a lookup.
    FKeywordIndexBuilt[Which] = true;
    std::string_view src = FSource;
    for (size_t p = src.find(words[Which]); p != std::string_view::npos; p = src.find(words[Which], p + 1))
      idx.push_back(int64_t(p));
  }
  auto it = std::lower_bound(idx.begin(), idx.end(), From);
  return it == idx.end() ? -1 : *it;
}

// Returns the new stream, or Dict unchanged when no stream data follow it. Length is set to the
// number of bytes taken, whatever the file said, and the changed marks are cleared since loading
// is not an edit.
TPDFObject* TPDFDocument::AttachStream(std::string_view Text, int64_t DictEnd, bool InSource, TPDFDictionary* Dict) {
  std::string data;
  if (!LocateStream(Text, DictEnd, InSource, Dict, data)) return Dict;
  TPDFStream* s = FStructure->NewStreamWithDict(std::move(data), Dict);
  Dict->Add("Length", FStructure->NewNumeric(double(s->RawData().size())));
  Dict->SetChanged(false);
  s->SetChanged(false);
  return s;
}

bool TPDFDocument::LocateStream(std::string_view Text, int64_t DictEnd, bool InSource, TPDFDictionary* Dict,
                                std::string& Data) {
  const int64_t size = int64_t(Text.size());
  if (size - DictEnd < 14) return false;
  // Text from the file uses the shared keyword lists, so a file with many streams is not searched
  // over and over. Text from an object stream is searched directly, as those lists hold file
  // offsets.
  auto next = [&](int which, int64_t from) -> int64_t {
    if (InSource) return NextKeyword(which, from);
    static const std::string_view words[3] = {"stream", "endstream", "endobj"};
    size_t p = Text.find(words[which], size_t(from));
    return p == std::string_view::npos ? -1 : int64_t(p);
  };
  // Outside the text this gives a byte that is neither a blank nor a line end, so the loops below
  // stop at both ends without checks of their own.
  auto at = [&](int64_t i) { return i >= 0 && i < size ? Text[size_t(i)] : '\x01'; };
  int64_t st = next(0, DictEnd);
  int64_t eo = next(2, DictEnd);
  // A "stream" beyond the next "endobj" belongs to another object.
  if (st < 0 || (eo >= 0 && eo < st) || st - DictEnd > kMaxStreamKeywordGap) return false;
  int64_t d = st + 6;
  while (at(d) == 0 || at(d) == 9 || at(d) == 12 || at(d) == ' ') ++d;
  // Takes one line end, CR, LF or CR LF, so further line ends count as data. Without a line end
  // the keyword does not start a stream.
  if (at(d) == '\r') {
    ++d;
    if (at(d) == '\n') ++d;
  } else if (at(d) == '\n') {
    ++d;
  } else {
    return false;
  }

  TPDFObject* lenObj = Dict->FindValueByKeyName("Length", false);
  // Fetches the length through its slot, which may decode another object; GetObj's nesting limit
  // holds here too.
  if (auto* ref = PDFCast<TPDFIndRef>(lenObj)) {
    TPDFIndObj* slot = FindObj(ref->ObjNum, ref->GenNum);
    lenObj = slot ? slot->GetObj() : nullptr;
  }
  double length = 0;
  if (!lenObj) {
    // Without a usable Length the data run up to the next "endstream", including a line end in
    // front of it.
    int64_t es = next(1, d);
    if (es < 0) return false;
    length = double(es - d);
  } else if (auto* n = PDFCast<TPDFNumeric>(lenObj)) {
    length = n->AsDouble();
  } else {
    return false;
  }

  const double l = std::nearbyint(length);  // ties to even
  // Compared as doubles before the conversion, so a negative or oversized length goes on to the
  // keyword search below.
  if (l >= 0 && l <= double(size - d)) {
    int64_t e = d + int64_t(l);
    if (at(e) == '\n') ++e;
    if (at(e) == '\r') ++e;
    if (at(e) == '\n') ++e;
    for (int k = 0; k < 50 && (at(e) == 0 || at(e) == 9 || at(e) == 12 || at(e) == ' '); ++k) ++e;
    // Length is accepted when "endstream" follows the data after an optional line end and blanks.
    // For Length 5 and "HELLO" CR LF "endstream", the CR and LF are stepped over and "HELLO" is
    // the data.
    if (Text.compare(size_t(std::min(e, size)), 9, "endstream") == 0) {
      Data = std::string(Text.substr(size_t(d), size_t(l)));
      return true;
    }
  }
  // Wrong length: the data end before the end-of-line that precedes the
  // next "endstream".
  int64_t es = next(1, d);
  int64_t eo2 = next(2, d);
  if (es < 0 || (eo2 >= 0 && eo2 < es)) return false;
  // Steps back over blanks, then over one line end: from "HELLO " CR LF "endstream" the data are
  // "HELLO " with its space. If nothing is left, last is d - 1 and the data are empty.
  int64_t last = es - 1;
  while (last >= d && (at(last) == 0 || at(last) == 9 || at(last) == 12 || at(last) == ' ')) --last;
  if (last >= d && at(last) == '\n') --last;
  if (last >= d && at(last) == '\r') --last;
  if (last >= d && at(last) == '\n') --last;
  Data = std::string(Text.substr(size_t(d), size_t(std::max<int64_t>(0, last - d + 1))));
  return true;
}

// --- root, pages, info, ID

TPDFDictionary* TPDFDocument::GetRootDict() {
  // Does not return null: a missing Root is created as a new indirect object, so calling this can
  // change the document.
  if (auto* root = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true))) return root;
  TPDFDictionary* root = FStructure->NewDictionary();
  FTrailer->Add("Root", NewIndirect(root));
  return root;
}

TPDFDictionary* TPDFDocument::GetPagesDict() {
  auto* pages = PDFCast<TPDFDictionary>(GetRootDict()->FindValueByKeyName("Pages", true));
  if (!pages) return nullptr;
  // Just a Type with another name starts the search; a missing Type is accepted. The search
  // decodes the whole slot list and can end with nullptr.
  if (auto* t = PDFCast<TPDFName>(pages->FindValueByKeyName("Type", false)); t && t->Value() != "Pages") {
    // A misspelt root: take the last Pages dictionary of the file instead.
    TPDFDictionary* found = nullptr;
    for (size_t i = 0; i < FIndObjList.size(); ++i) {
      TPDFObject* o = FIndObjList[i]->GetObj();
      if (auto* d = PDFCast<TPDFDictionary>(o); d && d->DictType() == "Pages") found = d;
    }
    return found;
  }
  return pages;
}

TPDFDictionary* TPDFDocument::GetInfoDict() {
  if (auto* info = PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Info", true))) return info;
  TPDFDictionary* info = FStructure->NewDictionary();
  FTrailer->Add("Info", NewIndirect(info));
  return info;
}

TPDFArray* TPDFDocument::GetID() {
  if (auto* id = PDFCast<TPDFArray>(FTrailer->FindValueByKeyName("ID", false))) return id;
  FTrailer->DeleteEntryByKeyName("ID");
  // A new identifier has two equal halves, as PDF expects of a file that has not been updated
  // since it was made.
  const std::string digest = pdfcrypto::MD5(NowText());
  TPDFArray* id = FStructure->NewArray();
  id->Add(FStructure->NewString(digest, smHex));
  id->Add(FStructure->NewString(digest, smHex));
  FTrailer->Add("ID", id);
  return id;
}

// --- blank document

void TPDFDocument::CreateBlank() {
  Clear();
  FVersion = "1.4";
  TPDFStructure& pool = *FStructure;
  TPDFDictionary* pages = pool.NewDictionary();
  TPDFDictionary* page = pool.NewDictionary();
  TPDFDictionary* catalog = pool.NewDictionary();
  TPDFDictionary* info = pool.NewDictionary();
  // The pages node and the page refer to each other through Kids and Parent, so both get their
  // numbers, 1 and 2 after the Clear, before either is filled.
  const int32_t pagesNum = AddIndirectObject(pages);
  const int32_t pageNum = AddIndirectObject(page);

  page->Add("Type", pool.NewCommonName("Page"));
  page->Add("Parent", pool.NewIndirectRef(pagesNum, 0));
  // 612 by 792 units of 1/72 inch is 8.5 by 11 inches.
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
  // Comes last, so that the page tree is built from a finished pages dictionary.
  ResetPageTree(pages);
}

// --- security

void TPDFDocument::ExtractEncryption() {
  TPDFEncryption& e = FSecurity.FEncryption;
  e.Reset();
  // Set before the dictionary is fetched: decoding it can reach CanDecrypt and GetEncrypted, which
  // would otherwise start the extraction again.
  e.Extracted = true;
  e.Length = 0;
  FSecurity.FirstID.clear();
  if (auto* id = PDFCast<TPDFArray>(FTrailer->FindValueByKeyName("ID", false)))
    if (auto* s = PDFCast<TPDFString>(id->GetItem(0))) FSecurity.FirstID = s->AsString();

  TPDFObject* entry = FTrailer->FindValueByKeyName("Encrypt", false);
  e.DictionaryPresent = entry != nullptr;
  if (!entry) return;
  if (auto* ref = PDFCast<TPDFIndRef>(entry)) {
    // Recorded before the slot is fetched, because TPDFIndObj::Decrypt compares against it to
    // leave this object as it is.
    e.DictionaryObjNum = ref->ObjNum;
    TPDFIndObj* slot = FindObj(ref->ObjNum, ref->GenNum);
    entry = slot ? slot->GetObj() : nullptr;
  }
  auto* d = PDFCast<TPDFDictionary>(entry);
  if (!d) return;
  auto num = [&](TPDFDictionary* dict, const char* key, double def) {
    auto* n = PDFCast<TPDFNumeric>(dict->FindValueByKeyName(key, false));
    return n ? n->AsDouble() : def;
  };
  auto str = [&](const char* key) {
    auto* s = PDFCast<TPDFString>(d->FindValueByKeyName(key, false));
    return s ? s->AsString() : std::string();
  };
  auto name = [&](TPDFDictionary* dict, const char* key) {
    auto* n = PDFCast<TPDFName>(dict ? dict->FindValueByKeyName(key, false) : nullptr);
    return n ? n->Value() : std::string();
  };
  const int32_t v = int32_t(num(d, "V", 0));
  const int32_t r = int32_t(num(d, "R", 0));
  const double length = num(d, "Length", 40);
  int32_t p = 0;
  if (auto* pn = PDFCast<TPDFNumeric>(d->FindValueByKeyName("P", false))) {
    const double pv = pn->AsDouble();
    // P is a signed 32-bit value, but some files write it unsigned: 4294967292 becomes -4. The cap
    // keeps the value within int64_t before the cast.
    if (pv >= 0) {
      const double rounded = std::nearbyint(std::min(pv, 9.2e18));
      p = int32_t(uint32_t(uint64_t(int64_t(rounded)) & 0xFFFFFFFFu));
    } else {
      p = pn->AsInteger();
    }
  }
  // Returning before V is stored makes GetEncrypted report an unknown encryption for other
  // security handlers.
  if (name(d, "Filter") != "Standard") return;

  // Crypt filters of V 4 and 5: StdCF used for strings and streams.
  auto* cf = PDFCast<TPDFDictionary>(d->FindValueByKeyName("CF", false));
  auto* stdcf = cf ? PDFCast<TPDFDictionary>(cf->FindValueByKeyName("StdCF", false)) : nullptr;
  // Strings and streams must both name StdCF and the filter must exist; other combinations end up
  // as unknown.
  const bool stdFilters = name(d, "StrF") == "StdCF" && name(d, "StmF") == "StdCF" && stdcf;
  const std::string cfm = name(stdcf, "CFM");
  // The filter's Length is taken in bytes and the result is in bits, so 16 gives 128; def is
  // already in bits.
  auto cfLength = [&](double def) {
    auto* n = stdcf ? PDFCast<TPDFNumeric>(stdcf->FindValueByKeyName("Length", false)) : nullptr;
    return n ? n->AsDouble() * 8 : def;
  };

  bool known = true;
  if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
    e.Length = (v == 1 && r == 2) ? 40 : int32_t(length);
    e.Algorithm = eaRC4;
  } else if (v == 4 && r == 4 && stdFilters && cfm == "AESV2") {
    e.Length = int32_t(cfLength(128));
    e.Algorithm = eaAES128;
  } else if (v == 4 && r == 4 && stdFilters && cfm == "V2") {
    e.Length = int32_t(cfLength(40));
    e.Algorithm = eaRC4;
  } else if (v == 5 && (r == 5 || r == 6) && stdFilters && cfm == "AESV3") {
    e.Length = int32_t(cfLength(128));
    e.Algorithm = eaAES256;
    e.OE = str("OE");
    e.UE = str("UE");
    e.Perms = str("Perms");
  } else {
    known = false;
  }
  if (!known) {
    // The length is kept for EncryptionStrength, but V stays unset, which marks the scheme as one
    // that cannot be decrypted.
    e.Length = int32_t(length);
    return;
  }
  e.V = v;
  e.R = r;
  e.O = str("O");
  e.U = str("U");
  e.P = p;
  if (v == 4 || v == 5)
    if (auto* b = PDFCast<TPDFBoolean>(d->FindValueByKeyName("EncryptMetadata", false)))
      e.EncryptMetadata = b->AsBoolean();
  FSecurity.SetPermissionsFromP();
}

// Extracts the settings on first use and keeps them until Extracted is reset, so whoever changes
// the Encrypt entry must reset it. A V other than 0 means the combination is supported.
TPDFEncrypted TPDFDocument::GetEncrypted() {
  if (!FSecurity.FEncryption.Extracted) ExtractEncryption();
  const TPDFEncryption& e = FSecurity.FEncryption;
  if (!e.DictionaryPresent) return peDecrypted;
  return e.V != 0 ? peEncrypted : peUnknownEncryption;
}

bool TPDFDocument::CanDecrypt() {
  return (FIsUserPassword || FIsOwnerPassword) && GetEncrypted() == peEncrypted;
}

bool TPDFDocument::HasUserPassword() { return GetEncrypted() == peEncrypted && !FUserPasswordBlank; }
bool TPDFDocument::HasOwnerPassword() { return GetEncrypted() == peEncrypted && !FOwnerPasswordBlank; }
int32_t TPDFDocument::EncryptionStrength() {
  // Called for its side effect: it makes sure that Length has been extracted.
  GetEncrypted();
  return FSecurity.FEncryption.Length;
}

void TPDFDocument::CheckPassword(const std::string& Password) {
  FIsUserPassword = FIsOwnerPassword = false;
  const TPDFEncrypted state = GetEncrypted();
  if (state == peDecrypted) {
    // Without encryption the empty password counts as right and a non-empty one as wrong.
    FIsUserPassword = FIsOwnerPassword = Password.empty();
    return;
  }
  if (state != peEncrypted) {
    FPassword.clear();
    FSecurity.IndObjEncKey.clear();
    return;
  }
  if (FSecurity.CheckUserPassword(Password)) {
    FIsUserPassword = true;
    FPassword = Password;
    FSecurity.IndObjEncKey = FSecurity.EncryptionKey;
  }
  const bool aes256 = FSecurity.FEncryption.Algorithm == eaAES256;
  // Runs even after the user check succeeded, so one password can set both flags. With AES-256 an
  // empty password is not tried as owner password.
  if ((!aes256 || !Password.empty()) && FSecurity.CheckOwnerPassword(Password)) {
    FIsOwnerPassword = true;
    FPassword = Password;
    FSecurity.IndObjEncKey = FSecurity.EncryptionKey;
  }
  if (!FIsUserPassword && !FIsOwnerPassword) {
    FPassword.clear();
    FSecurity.IndObjEncKey.clear();
  } else if (FIsUserPassword && !FIsOwnerPassword && !aes256) {
    // The failed owner check derived another key; the object key comes from
    // the accepted password.
    FSecurity.EncryptionKey = FSecurity.IndObjEncKey;
  }
}

// Decrypts strings and stream data in place under one key. References are left alone, since their
// targets have slots and keys of their own. The changed marks are put back, because decrypting is
// not an edit.
void TPDFDocument::DecryptObject(TPDFObject* Obj, const std::string& Key, int Depth) {
  if (!Obj || Depth > PDFMaxNestingDepth) return;
  switch (Obj->SpyType()) {
    case stString: {
      auto* s = static_cast<TPDFString*>(Obj);
      const bool changed = s->Changed();
      s->MutableValue() = FSecurity.DecryptBytes(Key, s->AsString());
      s->SetChanged(changed);
      break;
    }
    case stArray:
      for (TPDFObject* item : static_cast<TPDFArray*>(Obj)->Items()) DecryptObject(item, Key, Depth + 1);
      break;
    case stDictionary:
      for (const TPDFEntry& entry : static_cast<TPDFDictionary*>(Obj)->Entries())
        DecryptObject(entry.Value, Key, Depth + 1);
      break;
    case stStream: {
      auto* s = static_cast<TPDFStream*>(Obj);
      TPDFDictionary* d = s->GetDict();
      const bool changed = s->Changed(), dchanged = d->Changed();
      s->MutableRawData() = FSecurity.DecryptBytes(Key, s->RawData());
      auto* len = PDFCast<TPDFNumeric>(d->FindValueByKeyName("Length", false));
      if (len) {
        const bool lchanged = len->Changed();
        // Decrypting can change the size, as AES data carry an initial vector and padding, so
        // Length has to follow the new data.
        len->SetTo(double(s->RawData().size()));
        len->SetChanged(lchanged);
      } else {
        d->Add("Length", FStructure->NewNumeric(double(s->RawData().size())));
      }
      DecryptObject(d, Key, Depth + 1);
      s->SetChanged(changed);
      d->SetChanged(dchanged);
      break;
    }
    default:
      break;
  }
}

// Decrypts the whole document and removes its encryption; returns false if it is not encrypted in
// a known way or no password was accepted.
bool TPDFDocument::Decrypt() {
  if (GetEncrypted() != peEncrypted || !(FIsUserPassword || FIsOwnerPassword)) return false;
  for (size_t i = 0; i < FIndObjList.size(); ++i) {
    TPDFIndObj& slot = *FIndObjList[i];
    // Objects in object streams become readable with their container, whose data this loop
    // decrypts.
    if (slot.FCompact) continue;
    // One object that cannot be decoded must not stop the rest; running out of memory does.
    try {
      slot.GetObj();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
    slot.FDecrypted = false;
  }
  // Fetched before the entry is deleted, since it is still needed to find the slot of the
  // encryption dictionary, which goes too.
  TPDFObject* enc = FTrailer->FindValueByKeyName("Encrypt", false);
  FTrailer->DeleteEntryByKeyName("Encrypt");
  if (auto* ref = PDFCast<TPDFIndRef>(enc)) {
    TPDFIndObj* slot = FindObj(ref->ObjNum, ref->GenNum);
    if (slot && PDFCast<TPDFDictionary>(slot->GetObj())) DeleteSlot(slot->FObjNum, slot->FGenNum);
  }
  FSecurity.FEncryption.Extracted = false;
  return true;
}

void TPDFDocument::DecryptByNumber(int32_t ObjNum) {
  // Walks everything reachable from the object without recursion, also
  // through objects that were decrypted before; a visited set ends
  // reference cycles.
  std::set<int32_t> seen;
  std::vector<int32_t> todo{ObjNum};
  while (!todo.empty()) {
    int32_t n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    TPDFIndObj* slot = FindObj(n);
    if (!slot) continue;
    TPDFObject* obj = slot->GetObj();  // decrypts it on first use
    std::vector<std::pair<TPDFObject*, int>> stack{{obj, 0}};
    while (!stack.empty()) {
      auto [o, depth] = stack.back();
      stack.pop_back();
      // Depth counts nesting within one object; a referenced object starts again at 0.
      if (!o || depth > PDFMaxNestingDepth) continue;
      if (auto* r = PDFCast<TPDFIndRef>(o)) {
        todo.push_back(r->ObjNum);
      } else if (auto* a = PDFCast<TPDFArray>(o)) {
        for (TPDFObject* item : a->Items()) stack.push_back({item, depth + 1});
      } else if (auto* d = PDFCast<TPDFDictionary>(o)) {
        for (const TPDFEntry& e : d->Entries()) stack.push_back({e.Value, depth + 1});
      } else if (auto* s = PDFCast<TPDFStream>(o)) {
        stack.push_back({s->GetDict(), depth + 1});
      }
    }
  }
}

}  // namespace huecheck
