// One open PDF document: the file's bytes, the object pool, one slot per
// indirect object (parsed and decrypted lazily on first use), the trailer,
// the cross-reference state, the security state and the page tree that a
// higher layer attaches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/document/PDFSecurity.h"
#include "pdf/document/PDFXRef.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

class TPDFDocument;

// Load results of TPDFDocument::LoadFromStream.
enum : uint8_t {
  lrLoaded = 0,         // loaded
  lrPasswordFailed = 1, // encrypted and the password was not accepted
  lrNotLoadable = 2,    // not readable as a PDF document
};

// Raised by TPDFDocument::LoadFromFile when the file cannot be opened or is
// too large to be read into memory.
class EPDFFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Something a higher layer attaches to a document that lives and dies with
// it and before its objects (the page tree).
class TPDFDocumentPart {
 public:
  virtual ~TPDFDocumentPart() = default;
};

// One indirect-object slot.
class TPDFIndObj {
 public:
  explicit TPDFIndObj(TPDFDocument* Parent) : FParent(Parent) {}

  // The object, parsed and decrypted on first use; nullptr when there is
  // none (or while the object itself is being parsed: reference cycles end
  // there).
  TPDFObject* GetObj();
  // Decrypts the object's strings and stream data once (no-op unless the
  // document can decrypt).
  void Decrypt();

  // Laid out to take 56 bytes: a document may have millions of slots.
  TPDFDocument* FParent;
  TPDFObject* FObj = nullptr;
  int64_t FPosition = 0;
  int32_t FLength = 0;  // the extent in the file (files stay below 2 GiB)
  int32_t FObjNum = 0;
  int32_t FGenNum = 0;
  int32_t FObjStrNum = 0;
  int32_t FObjStrIndex = 0;
  int32_t FDecodeMode = 2;
  bool FDecoded = false;
  bool FDecrypted = false;
  bool FCompact = false;
  bool FDecodeError = false;
  bool FMade = false;  // made by program code, not read from the file

 private:
  void Decode();
};

// The cache of one decoded object stream, attached to its stream: the
// decoded data and the header's pairs of object number and offset, read as
// plain numbers (no objects). N is what the stream claims, cut to the pairs
// its header holds.
class TPDFObjectStream : public TPDFLinkedObject {
 public:
  struct TEntry {
    int32_t ObjNum = 0;
    uint32_t Offset = 0;  // from First
  };
  std::string DecodedStream;
  std::vector<TEntry> Index;
  int64_t First = 0;
  int64_t N = 0;
};

class TPDFDocument {
 public:
  // The largest file we read into memory (positions are 32-bit in the
  // original design; stay below 2 GiB).
  static constexpr int64_t MaxSourceSize = INT32_MAX;
  // Deepest nesting of object resolutions that parse further objects
  // (stream Length references, object streams).
  static constexpr int MaxDecodeNesting = 48;

  TPDFDocument();
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // Opens the file read-only and loads it. Throws EPDFFileError when the
  // file cannot be opened or read.
  uint8_t LoadFromFile(const std::string& FileName, const std::string& Password);
  uint8_t LoadFromStream(std::istream& Stream, const std::string& Password);
  // The whole file as bytes; Password is UTF-8 text.
  uint8_t LoadFromBytes(std::string Data, const std::string& Password);
  // After a load that gave lrNotLoadable: whether the bytes held a "%PDF-"
  // header anywhere, and what failed last, in words ("no page tree found").
  bool LoadSawHeader() const { return FLoadSawHeader; }
  const std::string& LoadFailure() const { return FLoadFailure; }

  // Makes this a new one-page Letter document.
  void CreateBlank();
  void Clear();

  // --- objects
  TPDFObjectPool& Pool() { return *FPool; }
  TPDFIndObj* FindObj(int32_t ObjNum, int32_t GenNum = 0) const;
  // FindObj + GetObj, nullptr when missing.
  TPDFObject* GetObject(int32_t ObjNum);
  int32_t GetObjCount() const { return int32_t(FIndObjList.size()); }
  TPDFIndObj* GetSlot(int32_t Index) const {
    return Index >= 0 && size_t(Index) < FIndObjList.size() ? const_cast<TPDFIndObj*>(&FIndObjList[size_t(Index)]) : nullptr;
  }
  bool GetObjectDecodeError(int32_t ObjNum);
  // Whether object ObjNum has been read (and is held in the pool).
  bool IsLoaded(int32_t ObjNum) const;
  // Frees object ObjNum as read from the file, to be read again when next
  // asked for, so that a pass over a long document need not hold every page
  // it has done. Only an object read from the file that nothing has changed
  // or kept goes (see TPDFObjectPool::ReleaseTree); the caller makes sure
  // nothing still points into it. True when it went.
  bool ReleaseObject(int32_t ObjNum);
  // The load log: the numbers of the objects read from the file since it was
  // started or last taken (an object read again is listed again).
  void StartLoadLog() { FLoadLog.clear(); FLoadLogOn = true; }
  std::vector<int32_t> TakeLoadLog() { return std::exchange(FLoadLog, {}); }
  void NoteLoaded(int32_t ObjNum) { if (FLoadLogOn) FLoadLog.push_back(ObjNum); }
  // Registers Obj as a new indirect object (next free number, generation 0,
  // already decoded and plain); returns its object number.
  int32_t AddIndirectObject(TPDFObject* Obj);
  // A new reference to a new indirect object holding Obj.
  TPDFIndRef* NewIndirect(TPDFObject* Obj);
  // Removes the slot with these numbers and rebuilds the lookup index.
  void DeleteSlot(int32_t ObjNum, int32_t GenNum);

  TPDFDictionary* Trailer() const { return FTrailer; }
  TPDFDictionary* GetRootDict();
  TPDFDictionary* GetPagesDict();
  // A new page tree root over every page dictionary of the file (Type Page),
  // in file order, for a file whose page tree is missing or leads to no
  // page; nullptr when the file holds none.
  TPDFDictionary* RebuiltPagesDict();
  // True when the trailer names a catalog that has no Pages entry at all.
  bool CatalogWithoutPages();
  TPDFDictionary* GetInfoDict();
  TPDFArray* GetID();

  // --- security
  TPDFEncrypted GetEncrypted();
  bool CanDecrypt();
  bool HasUserPassword();
  bool HasOwnerPassword();
  int32_t EncryptionStrength();
  // Decrypts the whole document in memory and removes its encryption.
  bool Decrypt();
  // Decrypts object ObjNum and everything reachable from it.
  void DecryptByNumber(int32_t ObjNum);
  TPDFSecurityHandler& Security() { return FSecurity; }

  // --- page tree (attached by the pages layer)
  using TPageTreeFactory = std::function<std::unique_ptr<TPDFDocumentPart>(TPDFDocument&, TPDFDictionary*)>;
  TPageTreeFactory FOnCreatePageTree;
  TPDFDocumentPart* PageTreePart() const { return FPageTree.get(); }
  // Builds the page tree over Pages (or an empty one for nullptr).
  void ResetPageTree(TPDFDictionary* Pages);

  // --- state
  bool FLoadSawHeader = false;
  std::string FLoadFailure;
  std::string FSource;
  int64_t SourceFileSize = 0;
  std::string FVersion;
  std::string SourceFileName;
  int32_t FDecodeMode = 2;
  bool FNoPagesDict = false;
  bool FChanged = false;
  double FScale = 1.0;

  // Cross-reference state.
  std::vector<TPDFXRefEntry> XRefTable;
  std::set<int32_t> XRefObjLoaded;
  std::vector<int64_t> XRefPosList;
  int64_t FXRefPos = -1;
  bool FHasXRefStream = false;
  bool FRepaired = false;
  // What loading had to mend or leave out (a cross-reference table rebuilt
  // by scanning the file, an object stream that claims more objects than it
  // holds), one line each: the document's error text. Empty for a sound file.
  std::string FLoadNotes;
  void AddLoadNote(const std::string& Text);
  int32_t FMaxObjNum = 0;

  // Security state.
  std::string FPassword;
  bool FIsUserPassword = false;
  bool FIsOwnerPassword = false;
  bool FUserPasswordBlank = false;
  bool FOwnerPasswordBlank = false;

 private:
  friend class TPDFIndObj;

  uint8_t OpenOrRebuild(const std::string& Password);
  uint8_t Open(const std::string& Password, bool ForceRebuild);
  bool LoadXRef(bool ForceRebuild);
  bool Rebuild();
  void AddObjectStreamEntries();
  // The dictionary of the last cross-reference stream in the file as a
  // trailer, and where that stream stands; nullptr when there is none.
  TPDFDictionary* LastXRefStreamDict(int64_t& Position);
  // Appends a slot for E to FIndObjList.
  void NewSlot(const TPDFXRefEntry& E, int64_t Extent);
  // Text stands in the first bytes of the slot's object.
  bool HeadHolds(const TPDFIndObj& Slot, std::string_view Text) const;
  void MakeSlots();
  void BuildIndex();
  void ResetXRefState();
  void XRefItem(int32_t ObjNum, int32_t Gen, char Kind, int64_t Pos);
  void XRefTrailer(const std::string& Text);
  void XRefRead(int64_t Pos);
  void CheckPassword(const std::string& Password);
  void ExtractEncryption();

  // Decoding support.
  std::string CompressedObjectText(const TPDFIndObj& Slot, TPDFIndObj*& Container);
  TPDFObjectStream* ObjectStreamOf(TPDFStream* Stream);
  // The dictionary at DictEnd's left, turned into a stream when data follow.
  TPDFObject* AttachStream(std::string_view Text, int64_t DictEnd, bool InSource, TPDFDictionary* Dict);
  bool LocateStream(std::string_view Text, int64_t DictEnd, bool InSource, TPDFDictionary* Dict, std::string& Data);
  int64_t NextKeyword(int Which, int64_t From) const;  // 0 "stream", 1 "endstream", 2 "endobj"
  // The keys of one object, made on first use for each crypt method.
  struct TObjectKeys {
    int32_t ObjNum = 0, GenNum = 0;
    std::string Key[4];
    bool Made[4] = {false, false, false, false};
  };
  const std::string& KeyFor(TObjectKeys& Keys, TPDFCryptMethod Method);
  // How the data of Stream are encrypted.
  TPDFCryptMethod StreamMethod(TPDFStream* Stream);
  void DecryptObject(TPDFObject* Obj, TObjectKeys& Keys, int Depth);

  std::unique_ptr<TPDFObjectPool> FPool;
  // Slots in a deque: they never move, and cost no allocation each.
  std::deque<TPDFIndObj> FIndObjList;
  std::vector<int32_t> FIndObjIndex;  // object numbers, ascending
  std::vector<int32_t> FIndObjKey;    // slot positions for FIndObjIndex
  TPDFDictionary* FTrailer = nullptr;
  std::unique_ptr<TPDFDocumentPart> FPageTree;
  std::vector<std::unique_ptr<TPDFObjectStream>> FObjectStreams;
  TPDFSecurityHandler FSecurity;
  int FDecodeNesting = 0;
  std::vector<int32_t> FLoadLog;
  bool FLoadLogOn = false;
  bool FTrailerKept = false;
  bool FHeaderOptional = false;  // open even with a "%PDF-" beyond the header window
  mutable std::vector<uint32_t> FKeywordIndex[3];  // positions (files stay below 2 GiB)
  mutable bool FKeywordIndexBuilt[3] = {false, false, false};
};

}  // namespace huecheck
