// TPDFDocument: cross-reference tables and streams, the rebuild by scanning,
// the object slots, and object streams with the stream data they hold.
#include "pdf/document/PDFDocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "pdf/document/XRefRebuildScanner.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

// Bytes between a dictionary's end and its "stream" keyword that are looked at.
constexpr int64_t kMaxStreamKeywordGap = 65536;

std::string_view SafeSub(std::string_view s, int64_t Pos, int64_t Count) {
  if (Pos < 0 || Count <= 0 || Pos >= int64_t(s.size())) return {};
  return s.substr(size_t(Pos), size_t(std::min<int64_t>(Count, int64_t(s.size()) - Pos)));
}

bool IsPDFWhite(char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }

// The pairs of object number and offset at the head of an object stream, at
// most N of them, read up to the first token that is no number. A number is
// taken as a reader takes it (a sign, a fraction that is dropped); an object
// number out of range is kept as -1 so that later pairs keep their places.
void ReadObjectStreamIndex(std::string_view Head, int64_t N, std::vector<TPDFObjectStream::TEntry>& Index) {
  size_t At = 0;
  auto NextNumber = [&](int64_t& Value) {
    for (;;) {
      while (At < Head.size() && IsPDFWhite(Head[At])) ++At;
      if (At < Head.size() && Head[At] == '%') {
        while (At < Head.size() && Head[At] != '\n' && Head[At] != '\r') ++At;
        continue;
      }
      break;
    }
    size_t P = At;
    bool Negative = false;
    if (P < Head.size() && (Head[P] == '+' || Head[P] == '-')) Negative = Head[P++] == '-';
    int64_t V = 0;
    bool Digits = false;
    for (; P < Head.size() && Head[P] >= '0' && Head[P] <= '9'; ++P) {
      if (V < (int64_t(1) << 40)) V = V * 10 + (Head[P] - '0');
      Digits = true;
    }
    if (P < Head.size() && Head[P] == '.')
      for (++P; P < Head.size() && Head[P] >= '0' && Head[P] <= '9'; ++P) Digits = true;
    if (!Digits || (P < Head.size() && !IsPDFWhite(Head[P]) && !std::strchr("()<>[]{}/%", Head[P]))) return false;
    At = P;
    Value = Negative ? -V : V;
    return true;
  };
  // Each pair takes at least four bytes ("1 0 "): N cannot claim more.
  const int64_t Most = std::min<int64_t>(N, int64_t(Head.size() / 4) + 1);
  Index.reserve(size_t(std::max<int64_t>(Most, 0)));
  int64_t Num = 0, Offset = 0;
  while (int64_t(Index.size()) < Most && NextNumber(Num) && NextNumber(Offset)) {
    TPDFObjectStream::TEntry E;
    E.ObjNum = Num >= 0 && Num <= INT32_MAX ? int32_t(Num) : -1;
    E.Offset = Offset >= 0 && Offset <= int64_t(UINT32_MAX) ? uint32_t(Offset) : UINT32_MAX;
    Index.push_back(E);
  }
  Index.shrink_to_fit();
}

}  // namespace

// --- cross-reference loading

void TPDFDocument::XRefItem(int32_t ObjNum, int32_t Gen, char Kind, int64_t Pos) {
  FMaxObjNum = std::max(FMaxObjNum, ObjNum);
  if (Kind != 'n' && Kind != 'c') return;
  if (!XRefObjLoaded.insert(ObjNum).second) return;
  TPDFXRefEntry e;
  e.ObjNum = ObjNum;
  if (Kind == 'n') {
    e.GenNum = Gen;
    e.ObjPos = Pos;
  } else {
    e.Compact = true;
    e.ObjStrNum = int32_t(Pos);
    e.ObjStrIndex = Gen;
  }
  if (XRefTable.capacity() - XRefTable.size() < 10) XRefTable.reserve(XRefTable.capacity() * 2 + 10);
  XRefTable.push_back(e);
}

void TPDFDocument::XRefTrailer(const std::string& Text) {
  if (FTrailerKept) return;
  FTrailerKept = true;
  if (auto* dict = PDFCast<TPDFDictionary>(FPool->Decode(Text))) {
    for (const char* key : {"Prev", "Type", "W", "Index", "Length", "Filter"}) dict->DeleteEntryByKeyName(key);
    FTrailer = dict;
  }
}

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
  FTrailer = nullptr;
  XRefTable.reserve(1000);
  if (ForceRebuild) return Rebuild();

  TPDFXRefReader reader(FSource.data(), int64_t(FSource.size()));
  reader.FOnXRefItem = [this](int32_t n, int32_t g, char k, int64_t p) { XRefItem(n, g, k, p); };
  reader.FOnXRefTrailer = [this](const std::string& t) { XRefTrailer(t); };
  reader.FOnXRefRead = [this](int64_t p) { XRefRead(p); };
  const int64_t p = reader.FindXRefPos();
  bool ok = reader.ReadXRef(p);
  if (ok) FXRefPos = p;
  XRefTable.shrink_to_fit();
  FHasXRefStream = reader.FHasXRefStream;

  // A table numbered one too high: "1 0 obj" stands where it says object 2.
  if (!XRefTable.empty() && XRefTable[0].ObjNum == 2 && FTrailer &&
      FTrailer->IntValue("Size", -1) == int32_t(XRefTable.size()) + 1 &&
      SafeSub(FSource, XRefTable[0].ObjPos, 7) == "1 0 obj") {
    for (TPDFXRefEntry& e : XRefTable) --e.ObjNum;
  }
  MakeSlots();

  if (!ok) {
    AddLoadNote(p <= 0 ? "No cross-reference table found: rebuilt by scanning the file"
                       : "Cross-reference table damaged: rebuilt by scanning the file");
  } else if (XRefTable.size() > 5 && std::all_of(XRefTable.begin(), XRefTable.end(),
                                                 [](const TPDFXRefEntry& e) { return e.ObjPos == 0; })) {
    ok = false;
    AddLoadNote("Cross-reference table gives no object positions: rebuilt by scanning the file");
  }

  if (!ok) return Rebuild();
  return true;
}

bool TPDFDocument::Rebuild() {
  TPDFDictionary* readerTrailer = FTrailer;
  TXRefRebuildScanner scan;
  scan.LoadFromStream(FSource);
  XRefTable.clear();
  for (int i = 0; i < scan.FObjectCount; ++i) {
    TPDFXRefEntry e;
    e.ObjNum = scan.GetObjNum(i);
    e.GenNum = scan.GetGenNum(i);
    e.ObjPos = scan.GetLocation(i);
    XRefTable.push_back(e);
  }
  FTrailer = nullptr;
  if (!scan.FTrailer.empty())
    if (auto* dict = PDFCast<TPDFDictionary>(FPool->Decode(scan.FTrailer))) FTrailer = dict;
  FRepaired = true;
  MakeSlots();

  // Beyond the scan for headers. Files with cross-reference streams have no
  // trailer keyword: the dictionary of the newest such stream stands in for
  // it (it is newer than a trailer that stands before it). A trailer without
  // Root borrows what those stream dictionaries and the cross-reference data
  // said. Objects of object streams join the table, and a Catalog found in
  // the file stands in for a missing Root.
  int64_t xrefAt = -1;
  TPDFDictionary* xrefDict = LastXRefStreamDict(xrefAt);
  if (xrefDict && (!FTrailer || xrefAt > scan.FTrailerPos)) std::swap(FTrailer, xrefDict);
  if (!FTrailer) FTrailer = readerTrailer ? readerTrailer : xrefDict;
  for (TPDFDictionary* other : {xrefDict, readerTrailer}) {
    if (!FTrailer || !other || other == FTrailer || FTrailer->FindValueByKeyName("Root", false)) continue;
    for (const char* key : {"Root", "Info", "ID", "Encrypt"})
      if (!FTrailer->FindValueByKeyName(key, false))
        if (TPDFObject* v = other->FindValueByKeyName(key, false)) FTrailer->Add(key, v);
  }
  // In an encrypted file the object streams can only be read once the
  // password is known (the open routine adds their objects then).
  if (!FTrailer || !FTrailer->FindValueByKeyName("Encrypt", false)) AddObjectStreamEntries();
  if (!FTrailer || !PDFCast<TPDFDictionary>(FTrailer->FindValueByKeyName("Root", true))) {
    TPDFIndObj* catalog = nullptr;
    for (TPDFIndObj& slot : FIndObjList)
      if (auto* d = PDFCast<TPDFDictionary>(slot.GetObj()); d && d->DictType() == "Catalog") catalog = &slot;
    if (catalog) {
      if (!FTrailer) FTrailer = FPool->NewDictionary();
      FTrailer->Add("Root", FPool->NewIndirectRef(catalog->FObjNum, catalog->FGenNum));
    }
  }
  if (!FTrailer) {
    FTrailer = FPool->NewDictionary();
    return false;
  }
  return true;
}

bool TPDFDocument::HeadHolds(const TPDFIndObj& Slot, std::string_view Text) const {
  // Within the object's extent (or, once parsed, the text it took): the
  // searches of a whole scan read the file once, however many objects it
  // holds.
  const int64_t extent = std::min<int64_t>(Slot.FLength + 16, 4096);
  return SafeSub(FSource, Slot.FPosition, extent).find(Text) != std::string_view::npos;
}

TPDFDictionary* TPDFDocument::LastXRefStreamDict(int64_t& Position) {
  Position = -1;
  for (auto it = FIndObjList.rbegin(); it != FIndObjList.rend(); ++it) {
    TPDFIndObj& slot = *it;
    if (slot.FCompact || !HeadHolds(slot, "/XRef")) continue;
    auto* stream = PDFCast<TPDFStream>(slot.GetObj());
    if (!stream || stream->GetDict()->DictType() != "XRef") continue;
    // A copy without the keys of the stream itself, as a trailer has.
    TPDFDictionary* trailer = FPool->NewDictionary();
    for (const TPDFEntry& e : stream->GetDict()->Entries()) {
      const std::string& key = e.Key->Value();
      if (key != "Prev" && key != "Type" && key != "W" && key != "Index" && key != "Length" && key != "Filter" &&
          key != "DecodeParms")
        trailer->Add(key, e.Value);
    }
    Position = slot.FPosition;
    return trailer;
  }
  return nullptr;
}

void TPDFDocument::AddObjectStreamEntries() {
  std::set<int32_t> known;
  for (const TPDFXRefEntry& e : XRefTable) known.insert(e.ObjNum);
  const size_t plain = XRefTable.size();
  for (size_t k = 0; k < plain; ++k) {
    const TPDFXRefEntry e = XRefTable[k];
    // An object stream by its header numbers: its Type may be missing or
    // wrong, as readers accept.
    if (e.Compact) continue;
    TPDFIndObj* slot = FindObj(e.ObjNum);
    if (!slot || slot->FPosition != e.ObjPos || !HeadHolds(*slot, "/First")) continue;
    auto* stream = PDFCast<TPDFStream>(slot->GetObj());
    if (!stream) continue;
    TPDFObjectStream* os = ObjectStreamOf(stream);
    for (size_t i = 0; i < os->Index.size(); ++i) {
      const int32_t n = os->Index[i].ObjNum;
      if (n < 0 || !known.insert(n).second) continue;
      TPDFXRefEntry c;
      c.ObjNum = n;
      c.Compact = true;
      c.ObjStrNum = e.ObjNum;
      c.ObjStrIndex = int32_t(i);
      XRefTable.push_back(c);
      // A slot of its own beside the others, which keep what they decoded.
      NewSlot(c, 0);
    }
  }
  if (XRefTable.size() > plain) BuildIndex();
}

void TPDFDocument::NewSlot(const TPDFXRefEntry& E, int64_t Extent) {
  TPDFIndObj& slot = FIndObjList.emplace_back(this);
  slot.FDecodeMode = FDecodeMode;
  slot.FPosition = E.ObjPos;
  slot.FLength = int32_t(std::clamp<int64_t>(Extent, 0, INT32_MAX));
  slot.FObjNum = E.ObjNum;
  slot.FGenNum = E.GenNum;
  slot.FCompact = E.Compact;
  slot.FObjStrNum = E.ObjStrNum;
  slot.FObjStrIndex = E.ObjStrIndex;
}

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
  for (size_t i : order) {
    const TPDFXRefEntry& e = XRefTable[i];
    if (e.GenNum < 0) continue;
    auto next = std::upper_bound(bounds.begin(), bounds.end(), e.ObjPos);
    int64_t extentEnd = next == bounds.end() ? end : *next;
    NewSlot(e, std::max<int64_t>(0, extentEnd - e.ObjPos));
  }
  BuildIndex();
}

void TPDFDocument::BuildIndex() {
  // Sorted by object number; among slots with the same number (possible
  // after a rebuild) the one that stands last in the file comes first, so
  // that it is the one a lookup finds.
  std::vector<int32_t> order(FIndObjList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const TPDFIndObj& x = FIndObjList[size_t(a)];
    const TPDFIndObj& y = FIndObjList[size_t(b)];
    if (x.FObjNum != y.FObjNum) return x.FObjNum < y.FObjNum;
    return x.FPosition > y.FPosition;
  });
  FIndObjIndex.resize(order.size());
  FIndObjKey = order;
  for (size_t i = 0; i < order.size(); ++i) FIndObjIndex[i] = FIndObjList[size_t(order[i])].FObjNum;
}

// --- object streams and stream data

TPDFObjectStream* TPDFDocument::ObjectStreamOf(TPDFStream* Stream) {
  if (auto* cached = dynamic_cast<TPDFObjectStream*>(Stream->LinkedObject())) return cached;
  auto os = std::make_unique<TPDFObjectStream>();
  TPDFDictionary* d = Stream->GetDict();
  auto* first = PDFCast<TPDFNumeric>(d->FindValueByKeyName("First", true));
  auto* n = PDFCast<TPDFNumeric>(d->FindValueByKeyName("N", true));
  os->First = first ? int64_t(first->AsInteger()) : 0;
  // An N beyond 32 bits claims more pairs than any header holds: it is cut
  // to the header's pairs below, as a smaller N too large is.
  os->N = !n ? 0 : n->AsDouble() >= double(INT32_MAX) ? INT32_MAX : int64_t(n->AsInteger());
  Stream->SetLinkedObject(os.get());
  FObjectStreams.push_back(std::move(os));
  TPDFObjectStream* cache = FObjectStreams.back().get();
  // A stream without the header numbers is no object stream: not decoded.
  if (cache->First <= 0 || cache->N <= 0) return cache;
  cache->DecodedStream = Stream->GetDecodedStream();
  const std::string_view Head = SafeSub(cache->DecodedStream, 0, cache->First);
  ReadObjectStreamIndex(Head, cache->N, cache->Index);
  if (int64_t(cache->Index.size()) < cache->N) {
    AddLoadNote("Object stream " + std::to_string(Stream->IndObjNum()) + " claims " + std::to_string(cache->N) +
                " objects, its header holds " + std::to_string(cache->Index.size()));
    cache->N = int64_t(cache->Index.size());
  }
  return cache;
}

std::string TPDFDocument::CompressedObjectText(const TPDFIndObj& Slot, TPDFIndObj*& Container) {
  const std::string failed = "null";
  Container = FindObj(Slot.FObjStrNum);
  if (!Container || Container == &Slot || Container->FCompact) return failed;
  // Any stream with the header numbers serves: a wrong or missing Type is
  // accepted, as readers do.
  auto* stream = PDFCast<TPDFStream>(Container->GetObj());
  if (!stream) return failed;
  TPDFObjectStream* os = ObjectStreamOf(stream);
  const int64_t idx = Slot.FObjStrIndex;
  if (os->First <= 0 || idx < 0 || idx >= int64_t(os->Index.size())) return failed;
  const TPDFObjectStream::TEntry& entry = os->Index[size_t(idx)];
  if (entry.ObjNum != Slot.FObjNum) return failed;
  const int64_t o = entry.Offset;
  int64_t e = int64_t(os->DecodedStream.size());
  if (size_t(idx) + 1 < os->Index.size()) e = os->Index[size_t(idx) + 1].Offset;
  return std::string(SafeSub(os->DecodedStream, os->First + o, e - o));
}

int64_t TPDFDocument::NextKeyword(int Which, int64_t From) const {
  static const std::string_view words[3] = {"stream", "endstream", "endobj"};
  std::vector<uint32_t>& idx = FKeywordIndex[Which];
  if (!FKeywordIndexBuilt[Which]) {
    // One pass over the file per keyword; every later search is a lookup.
    FKeywordIndexBuilt[Which] = true;
    std::string_view src = FSource;
    for (size_t p = src.find(words[Which]); p != std::string_view::npos; p = src.find(words[Which], p + 1))
      idx.push_back(uint32_t(p));
    idx.shrink_to_fit();
  }
  auto it = std::lower_bound(idx.begin(), idx.end(), From);
  return it == idx.end() ? -1 : *it;
}

TPDFObject* TPDFDocument::AttachStream(std::string_view Text, int64_t DictEnd, bool InSource, TPDFDictionary* Dict) {
  std::string data;
  if (!LocateStream(Text, DictEnd, InSource, Dict, data)) return Dict;
  TPDFStream* s = FPool->NewStreamWithDict(std::move(data), Dict);
  // Length now says what was found. The value read is set, or replaced and
  // freed (a reference), so that a stream read again leaves nothing behind.
  const double found = double(s->RawData().size());
  TPDFObject* before = Dict->FindValueByKeyName("Length", false);
  if (auto* n = PDFCast<TPDFNumeric>(before)) {
    n->SetTo(found);
    n->SetChanged(false);
  } else {
    TPDFNumeric* length = FPool->NewNumeric(found);
    length->SetChanged(false);
    Dict->Add("Length", length);
    if (before) FPool->ReleaseTree(before);
  }
  Dict->SetChanged(false);
  s->SetChanged(false);
  return s;
}

bool TPDFDocument::LocateStream(std::string_view Text, int64_t DictEnd, bool InSource, TPDFDictionary* Dict,
                                std::string& Data) {
  const int64_t size = int64_t(Text.size());
  if (size - DictEnd < 14) return false;
  auto next = [&](int which, int64_t from) -> int64_t {
    if (InSource) return NextKeyword(which, from);
    static const std::string_view words[3] = {"stream", "endstream", "endobj"};
    size_t p = Text.find(words[which], size_t(from));
    return p == std::string_view::npos ? -1 : int64_t(p);
  };
  auto at = [&](int64_t i) { return i >= 0 && i < size ? Text[size_t(i)] : '\x01'; };
  int64_t st = next(0, DictEnd);
  int64_t eo = next(2, DictEnd);
  if (st < 0 || (eo >= 0 && eo < st) || st - DictEnd > kMaxStreamKeywordGap) return false;
  int64_t d = st + 6;
  while (at(d) == 0 || at(d) == 9 || at(d) == 12 || at(d) == ' ') ++d;
  if (at(d) == '\r') {
    ++d;
    if (at(d) == '\n') ++d;
  } else if (at(d) == '\n') {
    ++d;
  } else {
    return false;
  }

  TPDFObject* lenObj = Dict->FindValueByKeyName("Length", false);
  if (auto* ref = PDFCast<TPDFIndRef>(lenObj)) {
    TPDFIndObj* slot = FindObj(ref->ObjNum, ref->GenNum);
    lenObj = slot ? slot->GetObj() : nullptr;
  }
  double length = 0;
  if (!lenObj) {
    int64_t es = next(1, d);
    if (es < 0) return false;
    length = double(es - d);
  } else if (auto* n = PDFCast<TPDFNumeric>(lenObj)) {
    length = n->AsDouble();
  } else {
    return false;
  }

  const double l = std::nearbyint(length);  // ties to even
  if (l >= 0 && l <= double(size - d)) {
    int64_t e = d + int64_t(l);
    if (at(e) == '\n') ++e;
    if (at(e) == '\r') ++e;
    if (at(e) == '\n') ++e;
    for (int k = 0; k < 50 && (at(e) == 0 || at(e) == 9 || at(e) == 12 || at(e) == ' '); ++k) ++e;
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
  int64_t last = es - 1;
  while (last >= d && (at(last) == 0 || at(last) == 9 || at(last) == 12 || at(last) == ' ')) --last;
  if (last >= d && at(last) == '\n') --last;
  if (last >= d && at(last) == '\r') --last;
  if (last >= d && at(last) == '\n') --last;
  Data = std::string(Text.substr(size_t(d), size_t(std::max<int64_t>(0, last - d + 1))));
  return true;
}

}  // namespace huecheck
