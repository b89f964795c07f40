// The PDF object model and the object pool that owns it.
//
// How to use it
// -------------
// * Every object is created by a pool, TPDFObjectPool, through its factories
//   (NewNumeric, NewDictionary, ...) or by parsing (Decode, DecodeWithLength).
//   The pool owns the object and frees it when the pool is cleared or
//   destroyed. Never delete an object yourself and never keep a pointer to an
//   object longer than its pool lives. Containers (arrays, dictionaries,
//   streams) hold plain pointers and own nothing; one object may sit in
//   several containers.
// * Type tests are cheap: O->Kind() or the null-safe casts PDFCast<T>(O),
//   e.g. `if (auto* D = PDFCast<TPDFDictionary>(O)) ...`. PDFCast<T> gives
//   nullptr for a nullptr argument or another kind of object.
// * Indirect references: a TPDFIndRef resolves itself with Obj(), which asks
//   the pool's lookup callback (installed by the document with
//   SetOnIndObjLookup). Obj() is nullptr when there is no callback or no such
//   object; treat that like a missing entry. Dictionary lookups can follow one
//   reference for you: D->FindValueByKeyName("Resources", true), or the
//   shorter D->Get("Resources").
// * Stream data: TPDFStream::RawData() is the data as stored in the file
//   (after decryption, before filters). GetDecodedStream() runs the filter
//   chain (see pdf/syntax/FilterChain.h) and returns a fresh byte string on every
//   call; keep the result when you need it repeatedly.
// * All PDF bytes, names, keys and string values are 8-bit byte strings held
//   in std::string. Unicode text (text strings) is std::u16string.
// * Parsing never throws: DecodeWithLength yields a TPDFNull when nothing can
//   be read (see pdf/syntax/PDFParser.h for the token rules and a lexer).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/PDFWriter.h"

namespace huecheck {

class TPDFObjectPool;
class TPDFObject;
class TPDFNull;
class TPDFBoolean;
class TPDFNumeric;
class TPDFString;
class TPDFName;
class TPDFArray;
class TPDFDictionary;
class TPDFStream;
class TPDFIndRef;

// Type tags of the object classes (the Kind byte).
enum TPDFObjectKind : char {
  stObject = 0,
  stNull = '0',
  stBoolean = 'B',
  stNumeric = 'n',
  stString = 's',
  stName = 'N',
  stArray = 'A',
  stDictionary = 'D',
  stStream = 'S',
  stIndRef = 'I',
};


// Resolves an indirect reference: (the reference asking, object number,
// generation) -> the object, or nullptr when there is none.
using TPDFIndObjLookup =
    std::function<TPDFObject*(TPDFIndRef* Sender, int32_t ObjNum, int32_t GenNum)>;
// Asks the document for a new indirect-object slot for Obj; fills in the
// object and generation numbers. Only editing code uses it.
using TPDFNewIndObj = std::function<void(TPDFObject* Obj, int32_t& ObjNum, int32_t& GenNum)>;
// A lookup used instead of the pool's callback while decoding a stream.
using TPDFRefLookup = std::function<TPDFObject*(TPDFIndRef* Ref)>;

// An object attached to a stream as a cache (for example a decoded object
// stream). The stream does not own it; whoever attaches it frees it.
class TPDFLinkedObject {
 public:
  virtual ~TPDFLinkedObject() = default;
};

// Nesting depth of arrays and dictionaries beyond which the parser ends the
// container early (the same way as at an unreadable token), and beyond which
// the writer and the other recursive walks stop descending.
constexpr int PDFMaxNestingDepth = 256;

// ---------------------------------------------------------------------------

class TPDFObject {
 public:
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;
  virtual ~TPDFObject() = default;

  TPDFObjectPool* Owner() const { return FOwner; }
  char Kind() const { return FKind; }

  bool IsIndirect() const { return FIsIndirect; }
  int32_t IndObjNum() const { return FIndObjNum; }
  int32_t IndGenNum() const { return FIndGenNum; }
  // Marks this object as the top-level value of indirect object ObjNum GenNum.
  void Own(int32_t ObjNum, int32_t GenNum);

  // Kept objects are held by a cache that outlives the page they were read
  // for (a font, a CMap): ReleaseTree leaves every tree that holds one.
  void Keep() { FKept = true; }
  bool IsKept() const { return FKept; }

  // The object's own changed flag; GetHasChanged also asks the children.
  bool Changed() const { return FChanged; }
  void SetChanged(bool Value) { FChanged = Value; }
  virtual bool GetHasChanged() const { return FChanged; }

  // The object in PDF syntax.
  std::string Output() const;
  // Appends the object in PDF syntax to Out; Depth bounds the recursion.
  virtual void OutputTo(std::string& Out, int Depth = 0) const = 0;

  // Removes the object (and, for containers, its children) from the pool.
  // The object is freed: do not touch it afterwards.
  virtual void Purge();
  // Adds Offset to the object numbers of every reference inside.
  virtual void ShiftIndRef(int32_t Offset) { (void)Offset; }
  // True when Child is a direct child (item, key, value, stream dictionary).
  virtual bool HasChild(const TPDFObject* Child) const { (void)Child; return false; }

  bool IsNull() const { return FKind == stNull; }
  bool IsBoolean() const { return FKind == stBoolean; }
  bool IsNumeric() const { return FKind == stNumeric; }
  bool IsString() const { return FKind == stString; }
  bool IsName() const { return FKind == stName; }
  bool IsArray() const { return FKind == stArray; }
  bool IsDictionary() const { return FKind == stDictionary; }
  bool IsStream() const { return FKind == stStream; }
  bool IsIndRef() const { return FKind == stIndRef; }

 protected:
  TPDFObject(TPDFObjectPool* Owner, char KindTag) : FOwner(Owner), FKind(KindTag) {}
  // Purge helper for containers: detaches and purges Children, then removes
  // this object from the pool.
  void PurgeChildrenAndSelf(std::vector<TPDFObject*> Children);

  TPDFObjectPool* FOwner;
  bool FIsIndirect = false;
  int32_t FIndObjNum = 0;
  int32_t FIndGenNum = 0;
  bool FChanged = false;
  bool FKept = false;
  char FKind;

  friend class TPDFObjectPool;
  friend class TPDFParser;
};

// Null-safe checked casts on the type tag.
template <class T>
inline T* PDFCast(TPDFObject* O) {
  return (O && O->Kind() == T::KindTag) ? static_cast<T*>(O) : nullptr;
}
template <class T>
inline const T* PDFCast(const TPDFObject* O) {
  return (O && O->Kind() == T::KindTag) ? static_cast<const T*>(O) : nullptr;
}

class TPDFNull final : public TPDFObject {
 public:
  static constexpr char KindTag = stNull;
  explicit TPDFNull(TPDFObjectPool* Owner) : TPDFObject(Owner, KindTag) {}
  void OutputTo(std::string& Out, int Depth = 0) const override;
};

class TPDFBoolean final : public TPDFObject {
 public:
  static constexpr char KindTag = stBoolean;
  TPDFBoolean(TPDFObjectPool* Owner, bool Value) : TPDFObject(Owner, KindTag), FValue(Value) {}
  bool AsBoolean() const { return FValue; }
  void SetTo(bool Value) { FValue = Value; FChanged = true; }
  void OutputTo(std::string& Out, int Depth = 0) const override;

 private:
  bool FValue;
};

class TPDFNumeric final : public TPDFObject {
 public:
  static constexpr char KindTag = stNumeric;
  TPDFNumeric(TPDFObjectPool* Owner, double Value) : TPDFObject(Owner, KindTag), FValue(Value) {}
  double AsDouble() const { return FValue; }
  // Rounded to nearest, ties to even; 0 when the value does not fit 32 bits.
  int32_t AsInteger() const;
  void SetTo(double Value) { FValue = Value; FChanged = true; }
  void OutputTo(std::string& Out, int Depth = 0) const override;

 private:
  double FValue;
};

class TPDFString final : public TPDFObject {
 public:
  static constexpr char KindTag = stString;
  TPDFString(TPDFObjectPool* Owner, std::string Value, TPDFStringMode Mode)
      : TPDFObject(Owner, KindTag), FValue(std::move(Value)), FStringMode(Mode) {}
  const std::string& AsString() const { return FValue; }
  // Text string: UTF-16 with a byte-order mark (FE FF or FF FE), else
  // PDFDocEncoding.
  std::u16string AsTextString() const;
  TPDFStringMode StringMode() const { return FStringMode; }
  void SetStringMode(TPDFStringMode Mode) { FStringMode = Mode; FChanged = true; }
  void SetTo(std::string Value) { FValue = std::move(Value); FChanged = true; }
  // Options 0 and 2: PDFDocEncoding when every character has a code there,
  // else UTF-16BE with a marker; 1 and 3: always UTF-16BE with a marker.
  // 0 and 1 give literal mode, 2 and 3 hex mode.
  void SetToTextString(std::u16string_view Text, int Option);
  // Direct access for the security handler (decryption in place).
  std::string& MutableValue() { return FValue; }
  void OutputTo(std::string& Out, int Depth = 0) const override;

 private:
  std::string FValue;
  TPDFStringMode FStringMode;
};

class TPDFName final : public TPDFObject {
 public:
  static constexpr char KindTag = stName;
  TPDFName(TPDFObjectPool* Owner, std::string Value) : TPDFObject(Owner, KindTag), FValue(std::move(Value)) {}
  // The name without the slash, #xx escapes decoded.
  const std::string& Value() const { return FValue; }
  bool IsCommon() const { return FCommon; }
  void SetTo(std::string Value) { FValue = std::move(Value); FChanged = true; }
  void OutputTo(std::string& Out, int Depth = 0) const override;

 private:
  std::string FValue;
  bool FCommon = false;
  friend class TPDFObjectPool;
};

class TPDFIndRef final : public TPDFObject {
 public:
  static constexpr char KindTag = stIndRef;
  TPDFIndRef(TPDFObjectPool* Owner, int32_t ObjNum, int32_t GenNum)
      : TPDFObject(Owner, KindTag), ObjNum(ObjNum), GenNum(GenNum) {}
  // The referenced object through the pool's lookup, or nullptr.
  TPDFObject* Obj();
  void CopyRef(const TPDFIndRef* Other);
  void OutputTo(std::string& Out, int Depth = 0) const override;
  void ShiftIndRef(int32_t Offset) override;

  int32_t ObjNum;
  int32_t GenNum;
};

class TPDFArray final : public TPDFObject {
 public:
  static constexpr char KindTag = stArray;
  explicit TPDFArray(TPDFObjectPool* Owner) : TPDFObject(Owner, KindTag) {}

  int32_t GetCount() const { return int32_t(FItems.size()); }
  // nullptr when Index is out of range.
  TPDFObject* GetItem(int32_t Index) const {
    return (Index >= 0 && size_t(Index) < FItems.size()) ? FItems[size_t(Index)] : nullptr;
  }
  // The item, one reference followed (nullptr when unresolvable).
  TPDFObject* GetItemFollow(int32_t Index) const;
  const std::vector<TPDFObject*>& Items() const { return FItems; }

  void Add(TPDFObject* Item);
  void Insert(int32_t Index, TPDFObject* Item);       // Index 0..count
  void Delete(int32_t Index);                         // also removes it from the pool
  void DeleteObj(TPDFObject* Item, bool ByOutput);    // first match only
  void Replace(int32_t Index, TPDFObject* Item);      // old item removed from the pool
  void ReplaceNoKill(int32_t Index, TPDFObject* Item);
  // Drops the items from Count on without removing them from the pool (they
  // may be held elsewhere).
  void TruncateNoKill(int32_t Count);
  void Move(int32_t Index, int32_t NewPosition);
  void ReserveItems(int32_t Count);
  int32_t Reserved() const { return int32_t(FItems.capacity() - FItems.size()); }
  void Clear();  // removes the items from the pool and empties the array
  bool AllItemsNumeric() const;
  bool HasMatchingChild(std::string_view Text) const;
  int32_t ItemIndexMatch(const TPDFObject* Item) const;

  bool GetHasChanged() const override;
  void OutputTo(std::string& Out, int Depth = 0) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* Child) const override;

 private:
  std::vector<TPDFObject*> FItems;
  friend class TPDFParser;
  friend class TPDFObjectPool;
};

struct TPDFEntry {
  TPDFName* Key = nullptr;
  TPDFObject* Value = nullptr;
};

class TPDFDictionary final : public TPDFObject {
 public:
  static constexpr char KindTag = stDictionary;
  explicit TPDFDictionary(TPDFObjectPool* Owner) : TPDFObject(Owner, KindTag) {}

  // Sets Key -> Value (an existing key keeps its position); the key object
  // is made with NewCommonName. Adding the dictionary to itself is ignored.
  void Add(std::string_view Key, TPDFObject* Value);
  // The same with a key object of the caller's (must belong to this pool).
  void AddEntry(TPDFName* Key, TPDFObject* Value);

  int32_t FindIndexByKeyName(std::string_view Key) const;
  // The value or nullptr; with FollowRef a reference is resolved once.
  TPDFObject* FindValueByKeyName(std::string_view Key, bool FollowRef = false) const;
  // Shorthand for FindValueByKeyName(Key, true).
  TPDFObject* Get(std::string_view Key) const { return FindValueByKeyName(Key, true); }
  // Typed shorthands (one reference followed; nullptr on a missing entry or
  // another kind of object).
  TPDFDictionary* GetDict(std::string_view Key) const { return PDFCast<TPDFDictionary>(Get(Key)); }
  TPDFArray* GetArray(std::string_view Key) const { return PDFCast<TPDFArray>(Get(Key)); }
  TPDFStream* GetStream(std::string_view Key) const;
  // The value of a numeric entry, or Default.
  double GetNumber(std::string_view Key, double Default) const;
  // The value of a name entry, or the empty string.
  std::string GetName(std::string_view Key) const;

  int32_t GetCount() const { return int32_t(FEntries.size()); }
  // An empty entry (both pointers nullptr) when Index is out of range.
  TPDFEntry GetEntry(int32_t Index) const {
    return (Index >= 0 && size_t(Index) < FEntries.size()) ? FEntries[size_t(Index)] : TPDFEntry{};
  }
  const std::vector<TPDFEntry>& Entries() const { return FEntries; }

  // The value of Type when it is a name (not followed), else "".
  std::string DictType() const;
  int32_t IntValue(std::string_view Key, int32_t Default) const;
  std::string StringValue(std::string_view Key) const;

  bool DeleteEntryByKeyName(std::string_view Key);
  void PurgeKey(std::string_view Key);
  void RemoveKeys();
  void RenameKey(std::string_view OldKey, std::string_view NewKey);
  void Clear();
  // Copies Other's entries (the same objects when both share a pool; across
  // pools by writing Other and parsing the text into this pool).
  void Assign(const TPDFDictionary* Other);
  // As Assign, adding only keys that are missing here.
  void AddDict(const TPDFDictionary* Other);

  bool GetHasChanged() const override;
  void OutputTo(std::string& Out, int Depth = 0) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* Child) const override;

 private:
  void CopyFrom(const TPDFDictionary* Other, bool OnlyMissing);
  std::vector<TPDFEntry> FEntries;
  friend class TPDFParser;
};

class TPDFStream final : public TPDFObject {
 public:
  static constexpr char KindTag = stStream;
  // A stream with a new empty dictionary in the same pool.
  explicit TPDFStream(TPDFObjectPool* Owner);
  // A stream over an existing dictionary of the same pool and raw data
  // (Length is not touched).
  TPDFStream(TPDFObjectPool* Owner, TPDFDictionary* Dictionary, std::string Data);

  TPDFDictionary* GetDict() const { return FDictionary; }
  // Replaces the dictionary; the old one is removed from the pool.
  void SetDict(TPDFDictionary* Dictionary);

  // The data as stored (after decryption, before filters).
  const std::string& RawData() const { return FStream; }
  // Direct access for the security handler and the loader; does not touch
  // Length.
  std::string& MutableRawData() { return FStream; }
  // Stores Data and sets Length to its size.
  void SetStream(std::string Data);
  // With Compress the data are deflated and Filter becomes FlateDecode;
  // without, Filter (and DecodeParms) are dropped.
  void SetTo(std::string_view Data, bool Compress);
  void ReadFromStream(std::istream& Source, bool Deflate);

  // The data through the filter chain; a new byte string on every call.
  std::string GetDecodedStream() const;
  // As above, with room for Spare more bytes after them where the filters
  // allow it without a copy.
  std::string GetDecodedStream(size_t Spare) const;
  // As above, references in the filter entries resolved through Lookup.
  std::string GetDecodedStreamWithLookup(const TPDFRefLookup& Lookup) const;
  // The decoded data without a copy where possible: a view of the raw data
  // when the stream names no filter, otherwise of Store, which receives the
  // decoded bytes. The view is valid while the stream and Store are.
  std::string_view DecodedView(std::string& Store) const;
  // The decoded bytes read as a text string (see TPDFString::AsTextString).
  std::u16string GetDecodedTextStream() const;

  TPDFLinkedObject* LinkedObject() const { return FLinkedObject; }
  void SetLinkedObject(TPDFLinkedObject* Linked) { FLinkedObject = Linked; }

  bool GetHasChanged() const override;
  void OutputTo(std::string& Out, int Depth = 0) const override;
  void Purge() override;
  void ShiftIndRef(int32_t Offset) override;
  bool HasChild(const TPDFObject* Child) const override;

 private:
  TPDFDictionary* FDictionary;
  std::string FStream;
  TPDFLinkedObject* FLinkedObject = nullptr;
};

// ---------------------------------------------------------------------------

// The object pool of one document (or a short-lived private pool for parsing
// a fragment). Owns every object it creates; not copyable.
class TPDFObjectPool {
 public:
  TPDFObjectPool();
  ~TPDFObjectPool();
  TPDFObjectPool(const TPDFObjectPool&) = delete;
  TPDFObjectPool& operator=(const TPDFObjectPool&) = delete;

  // Frees every object and resets the writing settings.
  void Clear();

  // Takes ownership of Obj (which must have been made for this pool).
  void AddObject(TPDFObject* Obj);
  // The highest object number a reference read from the file names, found
  // or not: objects made by program code are numbered above it, so that a
  // reference to an object the file lacks never finds one of them.
  void NoteReferencedNumber(int32_t ObjNum) { FMaxReferenced = std::max(FMaxReferenced, ObjNum); }
  int32_t MaxReferencedNumber() const { return FMaxReferenced; }
  void ReserveObjects(int32_t Count);
  // Live objects (released ones not counted).
  int32_t GetObjectCount() const { return int32_t(FObjects.size() - FReleased.size()); }
  TPDFObject* GetObject(int32_t Index) const {
    return (Index >= 0 && size_t(Index) < FObjects.size()) ? FObjects[size_t(Index)] : nullptr;
  }
  // Frees Obj unless it is a common name or another live object still holds
  // it as a direct child. Slow (asks every object); meant for editing.
  void RemoveObject(TPDFObject* Obj);
  // Frees Root and everything it holds directly (not what its references
  // name; common names stay), for an object read from a file that its user
  // is done with. Nothing is freed, and false returned, when one of them has
  // been changed, is kept (see TPDFObject::Keep), carries a linked object,
  // or when the tree is nested deeper than PDFMaxNestingDepth. The objects
  // leave the pool in batches, so that freeing many small trees costs about
  // what making them did.
  bool ReleaseTree(TPDFObject* Root);

  TPDFNull* NewNull();
  TPDFBoolean* NewBoolean(bool Value);
  TPDFNumeric* NewNumeric(double Value);
  TPDFName* NewName(std::string_view Value);
  // An interned key name for program code (see the list of common names).
  TPDFName* NewCommonName(std::string_view Value);
  TPDFString* NewString(std::string_view Value, TPDFStringMode Mode = smLiteral);
  TPDFString* NewTextString(std::u16string_view Text, int Option = 0);
  TPDFArray* NewArray();
  TPDFArray* NewArray(const std::vector<TPDFObject*>& Items);
  TPDFArray* NewIntArray(const std::vector<int32_t>& Values);
  TPDFArray* NewDoubleArray(const std::vector<double>& Values);
  TPDFDictionary* NewDictionary();
  TPDFIndRef* NewIndirectRef(int32_t ObjNum, int32_t GenNum);
  TPDFStream* NewStream(std::string_view Data, bool Compress);
  TPDFStream* NewTextStream(std::u16string_view Text, bool Compress);
  // Raw data and an existing dictionary of this pool (Length untouched).
  TPDFStream* NewStreamWithDict(std::string Data, TPDFDictionary* Dictionary);

  // The first live name with exactly this value, or nullptr.
  TPDFName* FindName(std::string_view Value) const;

  // Parses one object from Text (never throws; a TPDFNull when nothing can
  // be read).
  TPDFObject* Decode(std::string_view Text);
  // Parses one object starting at the 1-based position StartPos; ObjectLength
  // receives the number of bytes consumed from StartPos.
  TPDFObject* DecodeWithLength(std::string_view Text, int64_t& ObjectLength, int64_t StartPos = 1);
  // Content-stream literal string (with its parentheses) -> bytes.
  static std::string DecodeString(std::string_view Literal);
  // "<...>" -> bytes; any other text gives "".
  static std::string DecodeHex(std::string_view Text);

  void SetOnIndObjLookup(TPDFIndObjLookup Lookup) { FOnIndObjLookup = std::move(Lookup); }
  const TPDFIndObjLookup& OnIndObjLookup() const { return FOnIndObjLookup; }
  void SetOnNewIndObj(TPDFNewIndObj Callback) { FOnNewIndObj = std::move(Callback); }
  const TPDFNewIndObj& OnNewIndObj() const { return FOnNewIndObj; }

  // Writing settings (see Output).
  bool OldFormat = true;
  std::string PDFPrecision = "0.0000";
  int32_t PDFPrecNum = 4;

 private:
  template <class T, class... A>
  T* Make(A&&... Args);
  void FreeAll();
  // Takes the released objects out of FObjects and frees them.
  void FreeReleased();

  std::vector<TPDFObject*> FObjects;
  // Released, still allocated until the next FreeReleased (so that no new
  // object can take an address FObjects still lists).
  std::vector<TPDFObject*> FReleased;
  std::array<TPDFName*, 31> FCommonNames{};  // found or made by NewCommonName
  int32_t FMaxReferenced = 0;
  TPDFIndObjLookup FOnIndObjLookup;
  TPDFNewIndObj FOnNewIndObj;
  friend class TPDFParser;
};

// Small readers shared by every part that looks into objects.

// One reference followed: what a reference points to (nullptr when it points
// nowhere), resolved through Lookup when one is given and through the pool
// otherwise; any other object as it is.
TPDFObject* FollowRef(TPDFObject* O, const TPDFRefLookup& Lookup = nullptr);

// The integer value of entry Key (the entry's reference followed, see
// FollowRef; the number rounded as TPDFNumeric::AsInteger does), or Default
// when Dict is nullptr or the entry is missing or no number.
int32_t IntParam(const TPDFDictionary* Dict, std::string_view Key, int32_t Default,
                 const TPDFRefLookup& Lookup = nullptr);

// Exactly Count finite numbers of the array A (each item's reference
// followed) into Out; false when A is nullptr, has another number of items,
// or some item is no finite number (Out may then be partly written).
bool ExactNumbers(const TPDFArray* A, int32_t Count, double* Out);
// As ExactNumbers, but A may hold more items than the Count read.
bool LeadingNumbers(const TPDFArray* A, int32_t Count, double* Out);

// A name's value, or that of the first item of an array when it is a name
// (a colour space family, a filter); empty otherwise.
std::string FirstName(TPDFObject* O);

// The numbers of the array O (O's reference and each item's followed), at
// most Max of them; items that are no finite number read as 0. Empty when O
// is no array.
std::vector<double> NumbersOf(TPDFObject* O, size_t Max);

// Text strings: PDFDocEncoding <-> Unicode.
char16_t PDFDocToUnicode(uint8_t Code);
// The PDFDocEncoding code of Ch, or -1 when it has none.
int UnicodeToPDFDoc(char16_t Ch);
// Bytes of a text string (UTF-16 with marker, or PDFDocEncoding) -> Unicode.
std::u16string PDFTextToUnicode(std::string_view Bytes);

}  // namespace huecheck
