/*
 * Builds, edits, writes and frees a graph of PDF values. The pool owns the objects listed in
 * FObjects, while arrays, dictionaries and streams hold bare pointers to them. RemoveObject frees
 * an object only when no listed object still holds it, so a container must drop its pointer before
 * it asks for removal. Edits set FChanged on the object touched, and change detection walks down
 * from a container to find such flags. Writing recurses through the direct children with a depth
 * count, and references are written as numbers without being followed.
 */
#include "pdf/syntax/PDFObject.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <iterator>

#include "pdf/syntax/PDFWriter.h"

namespace huecheck {

// ---------------------------------------------------------------------------
// Text strings

namespace {

// PDFDocEncoding codes that differ from the character of the same number.
constexpr char16_t kDocHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 98
    0x20AC};                                                         // A0
// Codes 18 to 1F hex in order: the first entry belongs to 18 and the last to 1F.
constexpr char16_t kDocAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};

// The byte-to-character table starts as the identity and is then overwritten where PDFDocEncoding
// differs, so the identity loop has to run first. FFFD marks codes without a character: 7F, 9F and
// AD.
struct TDocTable {
  char16_t ToUnicode[256];
  TDocTable() {
    for (int i = 0; i < 256; ++i) ToUnicode[i] = char16_t(i);
    ToUnicode[0x16] = 0x0017;
    for (int i = 0; i < 8; ++i) ToUnicode[0x18 + i] = kDocAccents[i];
    for (int i = 0; i < 33; ++i) ToUnicode[0x80 + i] = kDocHigh[i];
    ToUnicode[0x7F] = 0xFFFD;
    ToUnicode[0xAD] = 0xFFFD;
  }
};

// Built on first use, which C++ makes thread-safe for a local static, and usable even while other
// static objects are being set up.
const TDocTable& DocTable() {
  static const TDocTable Table;
  return Table;
}

}  // namespace

char16_t PDFDocToUnicode(uint8_t Code) { return DocTable().ToUnicode[Code]; }

// Gives -1 for a character the encoding lacks. FFFD is refused up front because the table uses it
// for undefined codes, and the scan would otherwise return 7F for it.
int UnicodeToPDFDoc(char16_t Ch) {
  if (Ch == 0xFFFD) return -1;
  // The identity range first, then the few remapped codes.
  if (Ch < 256) {
    uint8_t C = uint8_t(Ch);
    if (PDFDocToUnicode(C) == Ch) return C;
  }
  // Reached by characters from 256 up and by those whose own code was remapped. U+20AC is found at
  // A0 and gives 160, while U+00A0 has lost its place to it and gives -1.
  const TDocTable& T = DocTable();
  for (int i = 0; i < 256; ++i)
    if (T.ToUnicode[i] == Ch) return i;
  return -1;
}

// The first two bytes choose the reading: FE FF is UTF-16 with the high byte first, FF FE with the
// low byte first, anything else one PDFDocEncoding byte per character. An odd byte at the end of
// UTF-16 is dropped, so FE FF 00 41 42 gives just U+0041.
std::u16string PDFTextToUnicode(std::string_view Bytes) {
  std::u16string R;
  size_t N = Bytes.size();
  if (N >= 2 && uint8_t(Bytes[0]) == 0xFE && uint8_t(Bytes[1]) == 0xFF) {
    R.reserve((N - 2) / 2);
    for (size_t i = 2; i + 1 < N; i += 2) R.push_back(char16_t((uint8_t(Bytes[i]) << 8) | uint8_t(Bytes[i + 1])));
  } else if (N >= 2 && uint8_t(Bytes[0]) == 0xFF && uint8_t(Bytes[1]) == 0xFE) {
    R.reserve((N - 2) / 2);
    for (size_t i = 2; i + 1 < N; i += 2) R.push_back(char16_t((uint8_t(Bytes[i + 1]) << 8) | uint8_t(Bytes[i])));
  } else {
    const TDocTable& T = DocTable();
    R.resize(N);
    for (size_t i = 0; i < N; ++i) R[i] = T.ToUnicode[uint8_t(Bytes[i])];
  }
  return R;
}

// ---------------------------------------------------------------------------
// TPDFObject

void TPDFObject::Own(int32_t ObjNum, int32_t GenNum) {
  FIsIndirect = true;
  FIndObjNum = ObjNum;
  FIndGenNum = GenNum;
}

std::string TPDFObject::Output() const {
  std::string S;
  OutputTo(S, 0);
  return S;
}

// The object may be deleted by this call, so a caller must not use it afterwards.
void TPDFObject::Purge() { FOwner->RemoveObject(this); }

// The list comes by value because the container has emptied its own member: these pointers are the
// only record of the children left.
void TPDFObject::PurgeChildrenAndSelf(std::vector<TPDFObject*> Children) {
  // The container has already let go of its children, so RemoveObject frees
  // a child unless some other live object still holds it.
  TPDFObjectPool* Pool = FOwner;
  for (TPDFObject* C : Children)
    if (C && C != this) C->Purge();
  // Comes last, since the object may be gone afterwards. It survives where another container still
  // holds it, but then without its former children.
  Pool->RemoveObject(this);
}

// ---------------------------------------------------------------------------
// Scalars

void TPDFNull::OutputTo(std::string& Out, int) const { Out += "null"; }

void TPDFBoolean::OutputTo(std::string& Out, int) const { Out += FValue ? "true" : "false"; }

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN, infinities and values outside
// 32 bits give 0.
int32_t TPDFNumeric::AsInteger() const {
  if (!std::isfinite(FValue)) return 0;
  double R = std::nearbyint(FValue);  // default rounding: ties to even
  // Tested after rounding and before the cast, because converting a double that does not fit an
  // int32_t is undefined.
  if (R < -2147483648.0 || R > 2147483647.0) return 0;
  return int32_t(R);
}

void TPDFNumeric::OutputTo(std::string& Out, int) const { Out += PDFFormatNumber(FValue, FOwner->PDFPrecNum); }

std::u16string TPDFString::AsTextString() const { return PDFTextToUnicode(FValue); }

// Options 0 and 2 try one byte per character, others go straight to UTF-16; from 2 up the string
// is written as hex, below that as a literal. One character without a PDFDocEncoding code moves
// the whole text to UTF-16, as a string cannot mix the two.
void TPDFString::SetToTextString(std::u16string_view Text, int Option) {
  bool Single = (Option == 0 || Option == 2);
  std::string Bytes;
  if (Single) {
    Bytes.reserve(Text.size());
    for (char16_t Ch : Text) {
      int C = UnicodeToPDFDoc(Ch);
      if (C < 0) {
        Single = false;
        break;
      }
      Bytes.push_back(char(C));
    }
  }
  if (!Single) {
    // Assigning rather than appending throws away the single bytes gathered before the attempt
    // failed.
    Bytes.assign("\xFE\xFF");
    for (char16_t Ch : Text) {
      Bytes.push_back(char(Ch >> 8));
      Bytes.push_back(char(Ch & 0xFF));
    }
  }
  FValue = std::move(Bytes);
  FStringMode = (Option >= 2) ? smHex : smLiteral;
  FChanged = true;
}

void TPDFString::OutputTo(std::string& Out, int) const { PDFWriteString(Out, FValue, FStringMode); }

void TPDFName::OutputTo(std::string& Out, int) const { PDFWriteName(Out, FValue); }

// Asks the pool's lookup on each call and keeps no result, so renumbering takes effect at once.
// Null when the pool has no lookup set.
TPDFObject* TPDFIndRef::Obj() {
  const TPDFIndObjLookup& L = FOwner->OnIndObjLookup();
  if (!L) return nullptr;
  return L(this, ObjNum, GenNum);
}

void TPDFIndRef::CopyRef(const TPDFIndRef* Other) {
  if (!Other) return;
  ObjNum = Other->ObjNum;
  GenNum = Other->GenNum;
  FChanged = true;
}

void TPDFIndRef::OutputTo(std::string& Out, int) const {
  Out += std::to_string(ObjNum);
  Out += ' ';
  Out += std::to_string(GenNum);
  Out += " R";
}

void TPDFIndRef::ShiftIndRef(int32_t Offset) {
  // Added as unsigned numbers, where overflow wraps; signed overflow would be undefined. The
  // generation number stays as it is.
  ObjNum = int32_t(uint32_t(ObjNum) + uint32_t(Offset));
  FChanged = true;
}

// ---------------------------------------------------------------------------
// TPDFArray

TPDFObject* TPDFArray::GetItemFollow(int32_t Index) const { return FollowRef(GetItem(Index)); }

// A null item or the array itself is ignored without notice. The array stores the pointer only,
// and the pool goes on owning the item.
void TPDFArray::Add(TPDFObject* Item) {
  if (!Item || Item == this) return;
  FItems.push_back(Item);
  FChanged = true;
}

// An Index equal to the count appends; anything beyond it is ignored.
void TPDFArray::Insert(int32_t Index, TPDFObject* Item) {
  if (!Item || Item == this || Index < 0 || size_t(Index) > FItems.size()) return;
  FItems.insert(FItems.begin() + Index, Item);
  FChanged = true;
}

void TPDFArray::Delete(int32_t Index) {
  if (Index < 0 || size_t(Index) >= FItems.size()) return;
  TPDFObject* Old = FItems[size_t(Index)];
  FItems.erase(FItems.begin() + Index);
  FChanged = true;
  // Works only after the erase above: while this array still listed the item, RemoveObject would
  // find a holder and keep it. An item that also stands elsewhere survives.
  if (Old && Old != this) FOwner->RemoveObject(Old);
}

// ByOutput compares written text, so a different object that writes the same, such as another
// reference reading 5 0 R, can be the one removed. Otherwise the pointer itself must match. Either
// way just the first match goes.
void TPDFArray::DeleteObj(TPDFObject* Item, bool ByOutput) {
  if (!Item) return;
  if (ByOutput) {
    int32_t I = ItemIndexMatch(Item);
    if (I >= 0) Delete(I);
    return;
  }
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == Item) {
      Delete(int32_t(i));
      return;
    }
}

void TPDFArray::Replace(int32_t Index, TPDFObject* Item) {
  if (!Item || Item == this || Index < 0 || size_t(Index) >= FItems.size()) return;
  TPDFObject* Old = FItems[size_t(Index)];
  FItems[size_t(Index)] = Item;
  FChanged = true;
  // The slot already holds the new item, so the old one is freed unless something else holds it.
  // Putting the same item back must not remove it.
  if (Old && Old != Item && Old != this) FOwner->RemoveObject(Old);
}

// As Replace, but the old item stays in the pool, for callers that go on using it.
void TPDFArray::ReplaceNoKill(int32_t Index, TPDFObject* Item) {
  if (!Item || Item == this || Index < 0 || size_t(Index) >= FItems.size()) return;
  FItems[size_t(Index)] = Item;
  FChanged = true;
}

// Only shortens: a Count at or above the present size changes nothing. The items cut off stay in
// the pool.
void TPDFArray::TruncateNoKill(int32_t Count) {
  if (Count < 0 || size_t(Count) >= FItems.size()) return;
  FItems.resize(size_t(Count));
  FChanged = true;
}

// NewPosition is the index the item has afterwards, counted with the item already taken out: in A
// B C D, moving 0 to 2 gives B C A D.
void TPDFArray::Move(int32_t Index, int32_t NewPosition) {
  int32_t N = GetCount();
  if (Index < 0 || Index >= N || NewPosition < 0 || NewPosition >= N || Index == NewPosition) return;
  TPDFObject* O = FItems[size_t(Index)];
  FItems.erase(FItems.begin() + Index);
  FItems.insert(FItems.begin() + NewPosition, O);
  FChanged = true;
}

// Count is the number of items still to come, not the total.
void TPDFArray::ReserveItems(int32_t Count) {
  if (Count > 0) FItems.reserve(FItems.size() + size_t(Count));
}

void TPDFArray::Clear() {
  std::vector<TPDFObject*> Old;
  // Emptied before the loop, because RemoveObject asks every listed container, this one included,
  // whether it still holds the item.
  Old.swap(FItems);
  FChanged = true;
  for (TPDFObject* O : Old)
    if (O && O != this) FOwner->RemoveObject(O);
}

// True for an empty array. A reference counts as not numeric, even where it leads to a number.
bool TPDFArray::AllItemsNumeric() const {
  for (TPDFObject* O : FItems)
    if (!O || !O->IsNumeric()) return false;
  return true;
}

// Compares against the items as they are written, so Text must be spelled the way OutputTo spells
// it.
bool TPDFArray::HasMatchingChild(std::string_view Text) const {
  for (TPDFObject* O : FItems)
    if (O && O->Output() == Text) return true;
  return false;
}

int32_t TPDFArray::ItemIndexMatch(const TPDFObject* Item) const {
  if (!Item) return -1;
  std::string T = Item->Output();
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] && FItems[i]->Output() == T) return int32_t(i);
  return -1;
}

namespace {
// Change detection walks containers; a cycle made by program code (an array
// holding itself) is cut off by the depth bound.
bool ChildChanged(const TPDFObject* O, int Depth);
}  // namespace

bool TPDFArray::GetHasChanged() const { return ChildChanged(this, 0); }

// Past the depth bound a null stands in for the array, which ends the output of a cycle and keeps
// the brackets around it balanced.
void TPDFArray::OutputTo(std::string& Out, int Depth) const {
  if (Depth > PDFMaxNestingDepth) {
    Out += "null";
    return;
  }
  size_t LastBreak = Out.size();
  Out += "[ ";
  for (TPDFObject* O : FItems) {
    if (O)
      O->OutputTo(Out, Depth + 1);
    else
      Out += "null";
    // Dictionaries end their output with a line break, which already separates them from the next
    // item.
    if (Out.back() != '\n') Out += ' ';
    // Checked after a whole item, so that no item is split: a line may run past 80 bytes by the
    // length of its last one.
    if (Out.size() - LastBreak > 80) {
      Out += '\n';
      LastBreak = Out.size();
    }
  }
  Out += ']';
}

void TPDFArray::Purge() {
  std::vector<TPDFObject*> Old;
  Old.swap(FItems);
  PurgeChildrenAndSelf(std::move(Old));
}

// Renumbers the references among the items and those in nested direct objects. The targets are not
// visited.
void TPDFArray::ShiftIndRef(int32_t Offset) {
  for (TPDFObject* O : FItems)
    if (O && O != this) O->ShiftIndRef(Offset);
}

// Looks at direct items only and by pointer. RemoveObject relies on this answer to decide whether
// an object may be freed.
bool TPDFArray::HasChild(const TPDFObject* Child) const {
  return std::find(FItems.begin(), FItems.end(), Child) != FItems.end();
}

// ---------------------------------------------------------------------------
// TPDFDictionary

void TPDFDictionary::Add(std::string_view Key, TPDFObject* Value) {
  // One entry per key: an existing key keeps its name object and place and gets the new value. The
  // value it replaces stays in the pool, unlike in TPDFArray::Replace.
  if (!Value || Value == this) return;
  int32_t I = FindIndexByKeyName(Key);
  if (I >= 0) {
    FEntries[size_t(I)].Value = Value;
  } else {
    FEntries.push_back({FOwner->NewCommonName(Key), Value});
  }
  FChanged = true;
}

// Stores the caller's own name object for a new key. When the key exists already, Key is not used
// and remains with the pool.
void TPDFDictionary::AddEntry(TPDFName* Key, TPDFObject* Value) {
  if (!Key || !Value || Value == this) return;
  int32_t I = FindIndexByKeyName(Key->Value());
  if (I >= 0)
    FEntries[size_t(I)].Value = Value;
  else
    FEntries.push_back({Key, Value});
  FChanged = true;
}

int32_t TPDFDictionary::FindIndexByKeyName(std::string_view Key) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Key->Value() == Key) return int32_t(i);
  return -1;
}

TPDFObject* TPDFDictionary::FindValueByKeyName(std::string_view Key, bool FollowRef) const {
  int32_t I = FindIndexByKeyName(Key);
  if (I < 0) return nullptr;
  TPDFObject* V = FEntries[size_t(I)].Value;
  // Qualified because the parameter of the same name hides the function here.
  return FollowRef ? huecheck::FollowRef(V) : V;
}

TPDFStream* TPDFDictionary::GetStream(std::string_view Key) const { return PDFCast<TPDFStream>(Get(Key)); }

double TPDFDictionary::GetNumber(std::string_view Key, double Default) const {
  if (auto* N = PDFCast<TPDFNumeric>(Get(Key))) return N->AsDouble();
  return Default;
}

std::string TPDFDictionary::GetName(std::string_view Key) const {
  if (auto* N = PDFCast<TPDFName>(Get(Key))) return N->Value();
  return {};
}

// Read without following a reference, so an indirect Type gives an empty string and no lookup is
// started.
std::string TPDFDictionary::DictType() const {
  if (auto* N = PDFCast<TPDFName>(FindValueByKeyName("Type", false))) return N->Value();
  return {};
}

int32_t TPDFDictionary::IntValue(std::string_view Key, int32_t Default) const { return IntParam(this, Key, Default); }

// Names and strings come back as their plain value, arrays as written text. A missing key and a
// value of another kind, such as a number, both give an empty string.
std::string TPDFDictionary::StringValue(std::string_view Key) const {
  TPDFObject* V = Get(Key);
  if (!V) return {};
  switch (V->Kind()) {
    case stName:
      return static_cast<TPDFName*>(V)->Value();
    case stString:
      return static_cast<TPDFString*>(V)->AsString();
    case stArray:
      return V->Output();
    default:
      return {};
  }
}

// Takes the entry out but leaves its key and value in the pool; PurgeKey is the variant that also
// frees.
bool TPDFDictionary::DeleteEntryByKeyName(std::string_view Key) {
  int32_t I = FindIndexByKeyName(Key);
  if (I < 0) return false;
  FEntries.erase(FEntries.begin() + I);
  FChanged = true;
  return true;
}

void TPDFDictionary::PurgeKey(std::string_view Key) {
  int32_t I = FindIndexByKeyName(Key);
  if (I < 0) return;
  // Copied, since the erase below overwrites the slot, and erased before the purge so that this
  // dictionary no longer counts as a holder.
  TPDFEntry E = FEntries[size_t(I)];
  FEntries.erase(FEntries.begin() + I);
  FChanged = true;
  // Arrays and dictionaries go together with what they contain. A value of another kind, a stream
  // included, stays in the pool.
  if (E.Value && E.Value != this && (E.Value->IsDictionary() || E.Value->IsArray())) E.Value->Purge();
  if (E.Key && !E.Key->IsCommon()) FOwner->RemoveObject(E.Key);
}

// Forgets the entries without freeing anything; Clear also hands keys and values to RemoveObject.
void TPDFDictionary::RemoveKeys() {
  FEntries.clear();
  FChanged = true;
}

void TPDFDictionary::RenameKey(std::string_view OldKey, std::string_view NewKey) {
  int32_t I = FindIndexByKeyName(OldKey);
  if (I < 0 || OldKey == NewKey) return;
  // Renaming onto an existing key would break the one-entry-per-key rule:
  // the renamed entry replaces the other one.
  int32_t J = FindIndexByKeyName(NewKey);
  TPDFName* K = FEntries[size_t(I)].Key;
  if (K->IsCommon()) {
    // A shared key object must not change under other dictionaries.
    FEntries[size_t(I)].Key = FOwner->NewName(NewKey);
  } else {
    // Only this entry's key is meant to change, so a name that is not shared is altered in place
    // and no new object is needed.
    K->SetTo(std::string(NewKey));
  }
  if (J >= 0) FEntries.erase(FEntries.begin() + J);
  FChanged = true;
}

void TPDFDictionary::Clear() {
  std::vector<TPDFEntry> Old;
  Old.swap(FEntries);
  FChanged = true;
  // Common names are passed along too; RemoveObject leaves those alone.
  for (const TPDFEntry& E : Old) {
    if (E.Value && E.Value != this) FOwner->RemoveObject(E.Value);
    if (E.Key) FOwner->RemoveObject(E.Key);
  }
}

// Within one pool the copy is shallow: both dictionaries then hold the same value objects, and an
// edit made inside one shows in both. With OnlyMissing, keys already present keep their values.
void TPDFDictionary::CopyFrom(const TPDFDictionary* Other, bool OnlyMissing) {
  if (!Other || Other == this) return;
  const TPDFDictionary* Src = Other;
  // Objects must not cross pools, as each pool deletes its own. The other dictionary is therefore
  // written out and parsed again here. References keep their numbers and from then on resolve in
  // this pool.
  if (Other->Owner() != FOwner) {
    TPDFObject* Copy = FOwner->Decode(Other->Output());
    Src = PDFCast<TPDFDictionary>(Copy);
    if (!Src) return;
  }
  for (const TPDFEntry& E : Src->FEntries) {
    if (!E.Key || !E.Value || E.Value == this) continue;
    int32_t I = FindIndexByKeyName(E.Key->Value());
    if (I >= 0) {
      if (!OnlyMissing) FEntries[size_t(I)].Value = E.Value;
    } else {
      FEntries.push_back(E);
    }
  }
  FChanged = true;
}

void TPDFDictionary::Assign(const TPDFDictionary* Other) { CopyFrom(Other, false); }
void TPDFDictionary::AddDict(const TPDFDictionary* Other) { CopyFrom(Other, true); }

bool TPDFDictionary::GetHasChanged() const { return ChildChanged(this, 0); }

void TPDFDictionary::OutputTo(std::string& Out, int Depth) const {
  if (Depth > PDFMaxNestingDepth) {
    Out += "null";
    return;
  }
  size_t N = FEntries.size();
  // A single entry stays on one line unless OldFormat is set. An empty dictionary in the new
  // format comes out as << >>.
  bool LF = N > 1 || FOwner->OldFormat;
  Out += "<<";
  Out += LF ? '\n' : ' ';
  for (const TPDFEntry& E : FEntries) {
    if (!E.Key || !E.Value) {
      // A percent sign starts a PDF comment that runs to the end of the line, so the line break is
      // needed or the closing brackets would be swallowed.
      Out += "% bug \n";
      continue;
    }
    E.Key->OutputTo(Out, Depth + 1);
    Out += ' ';
    E.Value->OutputTo(Out, Depth + 1);
    if (LF && Out.back() != '\n') Out += '\n';
  }
  if (N == 1 && !FOwner->OldFormat) Out += ' ';
  Out += ">>\n";
}

void TPDFDictionary::Purge() {
  std::vector<TPDFObject*> Children;
  Children.reserve(FEntries.size() * 2);
  for (const TPDFEntry& E : FEntries) {
    // Common names are shared with other dictionaries and are left out of the purge.
    if (E.Key && !E.Key->IsCommon()) Children.push_back(E.Key);
    if (E.Value) Children.push_back(E.Value);
  }
  FEntries.clear();
  PurgeChildrenAndSelf(std::move(Children));
}

void TPDFDictionary::ShiftIndRef(int32_t Offset) {
  for (const TPDFEntry& E : FEntries)
    if (E.Value && E.Value != this) E.Value->ShiftIndRef(Offset);
}

bool TPDFDictionary::HasChild(const TPDFObject* Child) const {
  // Keys count as held too, so a name object used as a key here is not freed when another holder
  // lets go of it.
  for (const TPDFEntry& E : FEntries)
    if (E.Key == Child || E.Value == Child) return true;
  return false;
}

namespace {
// Stops at the first changed object found. References are not followed, so an edit to an indirect
// target does not mark the object that refers to it. Keys are not visited either: RenameKey flags
// the dictionary itself.
bool ChildChanged(const TPDFObject* O, int Depth) {
  if (O->Changed()) return true;
  if (Depth > PDFMaxNestingDepth) return false;
  switch (O->Kind()) {
    case stArray:
      for (TPDFObject* C : static_cast<const TPDFArray*>(O)->Items())
        if (C && ChildChanged(C, Depth + 1)) return true;
      return false;
    case stDictionary:
      for (const TPDFEntry& E : static_cast<const TPDFDictionary*>(O)->Entries())
        if (E.Value && ChildChanged(E.Value, Depth + 1)) return true;
      return false;
    case stStream: {
      // New data set the stream's own flag, checked above, so only the dictionary is left to look
      // at.
      const TPDFDictionary* D = static_cast<const TPDFStream*>(O)->GetDict();
      return D && ChildChanged(D, Depth + 1);
    }
    default:
      return false;
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// TPDFStream

TPDFStream::TPDFStream(TPDFObjectPool* Owner) : TPDFObject(Owner, KindTag), FDictionary(Owner->NewDictionary()) {
  // NewDictionary hands out objects marked as changed. Without this, clearing the stream's own
  // flag would not be enough for GetHasChanged to turn false.
  FDictionary->SetChanged(false);
}

// Takes dictionary and data as they are and leaves Length alone, unlike SetStream.
TPDFStream::TPDFStream(TPDFObjectPool* Owner, TPDFDictionary* Dictionary, std::string Data)
    : TPDFObject(Owner, KindTag), FDictionary(Dictionary ? Dictionary : Owner->NewDictionary()), FStream(std::move(Data)) {}

void TPDFStream::SetDict(TPDFDictionary* Dictionary) {
  if (!Dictionary || Dictionary == FDictionary) return;
  TPDFDictionary* Old = FDictionary;
  FDictionary = Dictionary;
  FChanged = true;
  // Removes the old dictionary object alone; its values stay in the pool. The new one must be in
  // place first, or the old would still count as held.
  FOwner->RemoveObject(Old);
}

// Data are the bytes as stored, after any filter. Length follows them, but Filter is left to the
// caller.
void TPDFStream::SetStream(std::string Data) {
  FStream = std::move(Data);
  // Not followed on purpose: a Length given as a reference is replaced by a direct number, and the
  // object it pointed to is not altered.
  auto* Len = PDFCast<TPDFNumeric>(FDictionary->FindValueByKeyName("Length", false));
  if (Len)
    Len->SetTo(double(FStream.size()));
  else
    FDictionary->Add("Length", FOwner->NewNumeric(double(FStream.size())));
  FChanged = true;
}


void TPDFStream::ReadFromStream(std::istream& Source, bool Deflate) {
  // The extra parentheses keep this from being parsed as a function declaration. Reading starts at
  // the source's current position and runs to its end.
  std::string Data((std::istreambuf_iterator<char>(Source)), std::istreambuf_iterator<char>());
  SetTo(Data, Deflate);
}


bool TPDFStream::GetHasChanged() const { return ChildChanged(this, 0); }

// The data go out unaltered, so Length must already agree with them. The line break before
// endstream is not part of the data and not counted there.
void TPDFStream::OutputTo(std::string& Out, int Depth) const {
  FDictionary->OutputTo(Out, Depth + 1);
  Out += "stream\n";
  Out += FStream;
  Out += "\nendstream";
}

void TPDFStream::Purge() {
  // The stream keeps a fresh empty dictionary: when another container still
  // holds the stream, RemoveObject leaves it alive and it must stay usable.
  TPDFDictionary* D = FDictionary;
  FDictionary = FOwner->NewDictionary();
  PurgeChildrenAndSelf({D});
}

void TPDFStream::ShiftIndRef(int32_t Offset) {
  if (FDictionary) FDictionary->ShiftIndRef(Offset);
}

bool TPDFStream::HasChild(const TPDFObject* Child) const { return Child == FDictionary; }

// ---------------------------------------------------------------------------
// TPDFObjectPool

namespace {
// Names the pool shares one object for. They are matched against the bytes
// of files, so they stand exactly as files carry them ("Vtag" marks the
// content layers the page tree adds; files written by the same engine family
// may carry "VestaPDF" too).
constexpr std::string_view kCommonNames[] = {
    "MediaBox", "Length",  "CropBox",   "Type",      "Subtype",         "Name",        "Pages",  "Page",
    "Parent",   "Font",    "Contents",  "BaseFont",  "PDF",             "Text",        "ImageB", "ImageC",
    "ImageI",   "Resources", "ProcSet", "ExtGState", "Type1",           "TrueType",    "WinAnsiEncoding",
    "Filter",   "FlateDecode", "Annot", "URI",       "Goto",            "XYZ",         "Vtag",   "VestaPDF"};

// Position of V in the list of common names, or -1.
static_assert(std::size(kCommonNames) == 31);
// The position is also the name's slot in FCommonNames.
int CommonNameIndex(std::string_view V) {
  for (size_t I = 0; I < std::size(kCommonNames); ++I)
    if (kCommonNames[I] == V) return int(I);
  return -1;
}
}  // namespace

TPDFObjectPool::TPDFObjectPool() { Clear(); }

TPDFObjectPool::~TPDFObjectPool() { FreeAll(); }

void TPDFObjectPool::FreeAll() {
  // Released objects are still listed in FObjects: freed with the rest.
  FReleased.clear();
  std::vector<TPDFObject*> Old;
  Old.swap(FObjects);
  for (TPDFObject* O : Old) delete O;
}

// Queues a whole tree for freeing, or returns false and queues nothing. Holders outside the tree
// are not looked for, unlike in RemoveObject, so the caller must know that nobody else uses its
// objects.
bool TPDFObjectPool::ReleaseTree(TPDFObject* Root) {
  if (!Root) return false;
  // Gather the tree first and free nothing unless all of it may go.
  std::vector<std::pair<TPDFObject*, int>> Todo{{Root, 0}};
  std::vector<TPDFObject*> Tree;
  while (!Todo.empty()) {
    auto [O, Depth] = Todo.back();
    Todo.pop_back();
    if (auto* N = PDFCast<TPDFName>(O); N && N->FCommon) continue;
    // Objects that were edited or marked as kept stop the release. The depth bound also ends the
    // walk on a cycle, which would otherwise never run out of work.
    if (O->FChanged || O->FKept || Depth > PDFMaxNestingDepth) return false;
    Tree.push_back(O);
    if (auto* A = PDFCast<TPDFArray>(O)) {
      for (TPDFObject* I : A->Items())
        if (I) Todo.emplace_back(I, Depth + 1);
    } else if (auto* D = PDFCast<TPDFDictionary>(O)) {
      for (const TPDFEntry& E : D->Entries()) {
        if (E.Key) Todo.emplace_back(E.Key, Depth + 1);
        if (E.Value) Todo.emplace_back(E.Value, Depth + 1);
      }
    } else if (auto* S = PDFCast<TPDFStream>(O)) {
      if (S->LinkedObject()) return false;
      if (S->GetDict()) Todo.emplace_back(S->GetDict(), Depth + 1);
    }
  }
  // A tree the parser made holds each object once; one edited by hand might
  // not.
  std::sort(Tree.begin(), Tree.end());
  Tree.erase(std::unique(Tree.begin(), Tree.end()), Tree.end());
  FReleased.insert(FReleased.end(), Tree.begin(), Tree.end());
  // Freeing walks the whole object list, so it waits for a batch: 4096 objects in pools up to
  // 32768, an eighth of the list above that, such as 10000 of 80000.
  if (FReleased.size() >= std::max<size_t>(4096, FObjects.size() / 8)) FreeReleased();
  return true;
}

void TPDFObjectPool::FreeReleased() {
  if (FReleased.empty()) return;
  std::sort(FReleased.begin(), FReleased.end());
  // Separate calls may have queued the same object, and deleting it twice must not happen.
  FReleased.erase(std::unique(FReleased.begin(), FReleased.end()), FReleased.end());
  // Taken off the list in one pass that keeps the order of the rest, and before the deletes, so
  // that the list never names a freed object.
  std::erase_if(FObjects, [this](TPDFObject* O) { return std::binary_search(FReleased.begin(), FReleased.end(), O); });
  for (TPDFObject* O : FReleased) delete O;
  FReleased.clear();
}

void TPDFObjectPool::Clear() {
  FreeAll();
  // FreeAll has just deleted these names, and NewCommonName would otherwise hand out dead
  // pointers.
  FCommonNames.fill(nullptr);
  FMaxReferenced = 0;
  OldFormat = true;
  PDFPrecision = "0.0000";
  PDFPrecNum = 4;
}

// An object must be added just once, since FreeAll deletes every entry of the list. The list grows
// when fewer than 100 places are free: 300 objects reserve 1300 places, 5000 reserve 10000.
void TPDFObjectPool::AddObject(TPDFObject* Obj) {
  if (!Obj) return;
  // Geometric growth keeps millions of objects cheap to add.
  if (FObjects.capacity() - FObjects.size() < 100) FObjects.reserve(std::max<size_t>(FObjects.size() * 2, FObjects.size() + 1000));
  FObjects.push_back(Obj);
}

void TPDFObjectPool::ReserveObjects(int32_t Count) {
  if (Count > 0) FObjects.reserve(FObjects.size() + size_t(Count));
}

// Frees the object itself and not its children. Common names, objects this pool does not list and
// objects something still holds are left alone. Each call may scan the whole pool, so removing
// many objects one by one is slow in a large file.
void TPDFObjectPool::RemoveObject(TPDFObject* Obj) {
  if (!Obj) return;
  if (auto* N = PDFCast<TPDFName>(Obj); N && N->FCommon) return;
  // Searched from the back, where the newest objects stand.
  auto It = std::find(FObjects.rbegin(), FObjects.rend(), Obj);
  if (It == FObjects.rend()) return;
  for (TPDFObject* O : FObjects)
    if (O != Obj && O->HasChild(Obj)) return;
  // The base of a reverse iterator lies one element further on, so it is advanced once to name the
  // element found.
  FObjects.erase(std::next(It).base());
  delete Obj;
}

// Objects made here start as changed. The flag is set after the constructor, and ReleaseTree
// refuses the object until it is cleared.
template <class T, class... A>
T* TPDFObjectPool::Make(A&&... Args) {
  T* O = new T(this, std::forward<A>(Args)...);
  AddObject(O);
  O->FChanged = true;
  return O;
}

TPDFNull* TPDFObjectPool::NewNull() { return Make<TPDFNull>(); }
TPDFBoolean* TPDFObjectPool::NewBoolean(bool Value) { return Make<TPDFBoolean>(Value); }
TPDFNumeric* TPDFObjectPool::NewNumeric(double Value) { return Make<TPDFNumeric>(Value); }
TPDFName* TPDFObjectPool::NewName(std::string_view Value) { return Make<TPDFName>(std::string(Value)); }

TPDFName* TPDFObjectPool::NewCommonName(std::string_view Value) {
  // A common name, once found or made, stays the first live one with its
  // value (common names are never removed): kept, so that program code
  // adding keys to thousands of objects does not search the pool each time.
  const int I = CommonNameIndex(Value);
  TPDFName* N = I >= 0 ? FCommonNames[size_t(I)] : nullptr;
  if (!N && I >= 0) {
    FreeReleased();  // a released name must not become a common one
    N = FindName(Value);
  }
  if (!N) N = NewName(Value);
  // Set for names outside the list as well, so RemoveObject never frees a key that
  // TPDFDictionary::Add made; it lasts until the pool is cleared.
  N->FCommon = true;
  if (I >= 0) FCommonNames[size_t(I)] = N;
  return N;
}

TPDFString* TPDFObjectPool::NewString(std::string_view Value, TPDFStringMode Mode) {
  return Make<TPDFString>(std::string(Value), Mode);
}

TPDFString* TPDFObjectPool::NewTextString(std::u16string_view Text, int Option) {
  TPDFString* S = Make<TPDFString>(std::string(), smLiteral);
  S->SetToTextString(Text, Option);
  return S;
}

TPDFArray* TPDFObjectPool::NewArray() { return Make<TPDFArray>(); }

// Null items are left out, so the array can be shorter than Items.
TPDFArray* TPDFObjectPool::NewArray(const std::vector<TPDFObject*>& Items) {
  TPDFArray* A = Make<TPDFArray>();
  A->FItems.reserve(Items.size());
  for (TPDFObject* O : Items)
    if (O && O != A) A->FItems.push_back(O);
  return A;
}

TPDFArray* TPDFObjectPool::NewIntArray(const std::vector<int32_t>& Values) {
  TPDFArray* A = Make<TPDFArray>();
  A->FItems.reserve(Values.size());
  for (int32_t V : Values) A->FItems.push_back(NewNumeric(V));
  return A;
}

TPDFArray* TPDFObjectPool::NewDoubleArray(const std::vector<double>& Values) {
  TPDFArray* A = Make<TPDFArray>();
  A->FItems.reserve(Values.size());
  for (double V : Values) A->FItems.push_back(NewNumeric(V));
  return A;
}

TPDFDictionary* TPDFObjectPool::NewDictionary() { return Make<TPDFDictionary>(); }

TPDFIndRef* TPDFObjectPool::NewIndirectRef(int32_t ObjNum, int32_t GenNum) {
  return Make<TPDFIndRef>(ObjNum, GenNum);
}

TPDFStream* TPDFObjectPool::NewStream(std::string_view Data, bool Compress) {
  TPDFStream* S = Make<TPDFStream>();
  S->SetTo(Data, Compress);
  return S;
}

// Writes UTF-16 with its mark even for plain text, where SetToTextString may use single bytes: A
// becomes FE FF 00 41.
TPDFStream* TPDFObjectPool::NewTextStream(std::u16string_view Text, bool Compress) {
  std::string Bytes("\xFE\xFF");
  for (char16_t Ch : Text) {
    Bytes.push_back(char(Ch >> 8));
    Bytes.push_back(char(Ch & 0xFF));
  }
  return NewStream(Bytes, Compress);
}

TPDFStream* TPDFObjectPool::NewStreamWithDict(std::string Data, TPDFDictionary* Dictionary) {
  // A dictionary of another pool would be deleted by that pool while the stream still used it, so
  // an empty one takes its place.
  if (Dictionary && Dictionary->Owner() != this) Dictionary = nullptr;
  return Make<TPDFStream>(Dictionary, std::move(Data));
}

// Scans the list in order and returns the first name with exactly this value, common or not.
TPDFName* TPDFObjectPool::FindName(std::string_view Value) const {
  for (TPDFObject* O : FObjects)
    if (auto* N = PDFCast<TPDFName>(O); N && N->Value() == Value) return N;
  return nullptr;
}


// ---------------------------------------------------------------------------
// Small readers

TPDFObject* FollowRef(TPDFObject* O, const TPDFRefLookup& Lookup) {
  // Follows one step only; what is not a reference comes back unchanged. The result can be null
  // when the target is not found.
  auto* R = PDFCast<TPDFIndRef>(O);
  if (!R) return O;
  return Lookup ? Lookup(R) : R->Obj();
}

int32_t IntParam(const TPDFDictionary* Dict, std::string_view Key, int32_t Default, const TPDFRefLookup& Lookup) {
  if (!Dict) return Default;
  // Default covers a missing or non-numeric value. A number that does not fit 32 bits gives 0
  // instead, as AsInteger does.
  if (auto* N = PDFCast<TPDFNumeric>(FollowRef(Dict->FindValueByKeyName(Key), Lookup))) return N->AsInteger();
  return Default;
}

bool ExactNumbers(const TPDFArray* A, int32_t Count, double* Out) {
  return A && A->GetCount() == Count && LeadingNumbers(A, Count, Out);
}

// Out needs room for Count numbers. On failure it may be partly filled: if the third of four items
// is not a finite number, the first two have been written.
bool LeadingNumbers(const TPDFArray* A, int32_t Count, double* Out) {
  if (!A || A->GetCount() < Count) return false;
  for (int32_t I = 0; I < Count; ++I) {
    auto* N = PDFCast<TPDFNumeric>(A->GetItemFollow(I));
    if (!N || !std::isfinite(N->AsDouble())) return false;
    Out[I] = N->AsDouble();
  }
  return true;
}

// Takes both forms such an entry may have, a lone name or an array of names, and gives an empty
// string when neither yields a name.
std::string FirstName(TPDFObject* O) {
  O = FollowRef(O);
  if (auto* N = PDFCast<TPDFName>(O)) return N->Value();
  if (auto* A = PDFCast<TPDFArray>(O))
    if (auto* N = PDFCast<TPDFName>(A->GetItemFollow(0))) return N->Value();
  return {};
}

std::vector<double> NumbersOf(TPDFObject* O, size_t Max) {
  std::vector<double> Out;
  auto* A = PDFCast<TPDFArray>(FollowRef(O));
  if (!A) return Out;
  const size_t N = std::min(size_t(A->GetCount()), Max);
  Out.reserve(N);
  for (size_t I = 0; I < N; ++I) {
    auto* Num = PDFCast<TPDFNumeric>(A->GetItemFollow(int32_t(I)));
    // A zero holds the place of anything that is not a finite number, so later values keep their
    // positions: 1 null 3 gives 1, 0, 3. LeadingNumbers rejects such an array instead.
    Out.push_back(Num && std::isfinite(Num->AsDouble()) ? Num->AsDouble() : 0.0);
  }
  return Out;
}

}  // namespace huecheck
