// CMaps: how the bytes of a string shown with a composite (Type 0) font
// become character codes and CIDs, and how a ToUnicode CMap turns codes
// into Unicode text.
//
// How to use it
// -------------
// * Predefined CMaps ("90ms-RKSJ-H", "UniJIS-UCS2-H", ...) come from
//   TPredefinedCMaps (PredefinedCMaps.h), which reads each one once per
//   process. Identity-H and Identity-V are built in: TPDFCMap::Identity().
// * An embedded CMap (an Encoding or ToUnicode stream): decode the stream
//   and call Load with a lookup for the CMap that "usecmap" names, usually
//   the predefined store:
//
//     TPDFCMapChain Chain;
//     std::string Error;
//     auto Lookup = [&](const std::string& Name, TPDFCMapChain& C, std::string& E) {
//       return TPredefinedCMaps::Shared().Get(Name, C, E);
//     };
//     std::shared_ptr<const TPDFCMap> M = TPDFCMap::Load(Text, Lookup, Chain, Error);
//
//   Load always returns a CMap (possibly without any mapping; see Empty());
//   Error is empty when the text and its parents were read without trouble,
//   otherwise it says what went wrong, for the page's error text. A parent
//   given in another way (a UseCMap stream in the stream dictionary) is
//   loaded inside the chain under a key of the caller's and attached before
//   the CMap is shared:
//
//     std::unique_ptr<TPDFCMap> M = TPDFCMap::ParseText(Text, &Error);
//     if (Chain.Enter("obj " + std::to_string(ParentStream->IndObjNum()), Error)) {
//       auto Parent = TPDFCMap::Load(ParentText, Lookup, Chain, Error);
//       Chain.Leave();
//       M->SetParent(Parent);
//     }
// * Showing a string: SplitCodes (or ReadCode in a loop) cuts the bytes by
//   the codespace ranges, LookupCID maps each code to a CID; for a
//   ToUnicode CMap LookupUnicode gives the Unicode values of a code.
//
// Reading follows what PDF readers commonly do with real files: mapping
// blocks are read wherever they stand (with or without "begincmap"), every
// entry up to the block's end keyword counts whatever number precedes the
// block, an entry that cannot be read is skipped, and where entries overlap
// the later one wins.
//
// A CMap is immutable once shared (std::shared_ptr<const TPDFCMap>) and then
// safe to use from several threads. The "usecmap" parent is kept by
// reference; lookups try the CMap itself first, then each parent in turn.
//
// Hostile text is bounded: mappings are kept as ranges (a range over four
// billion codes costs one entry), a bfrange array maps no more codes than it
// has elements, a CMap holds at most MaxEntries entries, chains of parents
// are at most TPDFCMapChain::MaxDepth deep and a cycle is refused.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/CodeRanges.h"

namespace huecheck {

class TPDFCMap;

// The CMaps being loaded, outermost first, while a chain of "usecmap"
// parents is resolved: refuses a CMap that is already being loaded (a cycle)
// and chains deeper than MaxDepth. Keys are the caller's: a predefined name,
// or for example "obj 12" for a stream.
class TPDFCMapChain {
 public:
  static constexpr size_t MaxDepth = 16;

  // False (and nothing entered) on a cycle or when the chain is full; Error
  // then says which.
  bool Enter(const std::string& Key, std::string& Error);
  void Leave() {
    if (!FKeys.empty()) FKeys.pop_back();
  }
  size_t Depth() const { return FKeys.size(); }

 private:
  std::vector<std::string> FKeys;
};

// A CMap name as it may appear in a message: printable ASCII ("?" for other
// bytes), at most 64 bytes.
std::string CMapNameForMessage(std::string_view Name);

// Resolves the parent that a CMap's "usecmap" names. Returns nullptr (with
// Error set) when there is none.
using TPDFCMapLookup =
    std::function<std::shared_ptr<const TPDFCMap>(const std::string& Name, TPDFCMapChain& Chain, std::string& Error)>;

class TPDFCMap {
 public:
  // A code read from a string.
  struct TCode {
    uint32_t Code = 0;   // the bytes, big-endian
    uint8_t Length = 0;  // bytes taken, 1 to 4
    bool Valid = false;  // the bytes lie in a codespace range
  };

  // Mapping entries (codespace, cid, notdef and bf ranges together) one CMap
  // may hold; entries beyond are dropped with an error.
  static constexpr size_t MaxEntries = size_t(1) << 18;
  // Codespace ranges one CMap may hold (real ones have a handful).
  static constexpr size_t MaxCodespaceRanges = 4096;
  // UTF-16 units kept of one bf destination (512 bytes).
  static constexpr size_t MaxDestinationUnits = 256;

  // Identity-H (Vertical false) or Identity-V: two-byte codes, CID = code,
  // and as a ToUnicode map Unicode = code. Shared, made once.
  static std::shared_ptr<const TPDFCMap> Identity(bool Vertical);

  // Parses CMap text. The parent named by "usecmap" (UseCMapName) is not
  // looked up. Never fails: what cannot be read is skipped, and Error (when
  // given) receives a description of the first problem.
  static std::unique_ptr<TPDFCMap> ParseText(std::string_view Text, std::string* Error = nullptr);

  // Parses Text and resolves its "usecmap" chain through Lookup, to any
  // depth. Chain holds the CMaps being loaded around this one (empty for a
  // CMap loaded on its own); the caller enters its own key first when the
  // text could name itself. Error receives the problems of the text and of
  // the parent lookup.
  static std::shared_ptr<const TPDFCMap> Load(std::string_view Text, const TPDFCMapLookup& Lookup,
                                              TPDFCMapChain& Chain, std::string& Error);

  // Attaches the "usecmap" parent (nullptr detaches). Refused (false) when
  // the chain would grow deeper than TPDFCMapChain::MaxDepth. Only before the
  // CMap is shared.
  bool SetParent(std::shared_ptr<const TPDFCMap> Parent);

  // --- What the text says -------------------------------------------------

  // The CMapName entry ("" when absent).
  const std::string& Name() const { return FName; }
  // The name the "usecmap" operator gives ("" when none).
  const std::string& UseCMapName() const { return FUseCMapName; }
  const TPDFCMap* Parent() const { return FParent.get(); }
  // WMode: 1 vertical, 0 horizontal; a CMap without the entry takes its
  // parent's.
  int WMode() const { return FWMode; }
  bool IsVertical() const { return FWMode == 1; }
  // The CMapType entry, -1 when absent.
  int CMapType() const { return FCMapType; }
  // The CIDSystemInfo entries ("" and -1 when absent).
  const std::string& Registry() const { return FRegistry; }
  const std::string& Ordering() const { return FOrdering; }
  int Supplement() const { return FSupplement; }
  bool IsIdentity() const { return FIdentity; }
  // No codespace range and no mapping, here or in a parent.
  bool Empty() const { return FChainEmpty; }

  // --- Cutting strings into codes -----------------------------------------

  // The code at Bytes[Pos] (Pos < Bytes.size()). The bytes are matched
  // against the codespace ranges of 1, 2, 3 and 4 bytes in that order; the
  // first range that holds them decides the length. Bytes that no range
  // holds give an invalid code as long as the shortest codespace range, but
  // never past the end of Bytes: Valid is false, and the code is shown as
  // CID 0 without looking it up.
  // Without any codespace range (broken embedded CMaps), codes are as long
  // as the codes of the mapping entries, or two bytes.
  TCode ReadCode(std::string_view Bytes, size_t Pos) const;
  // All codes of Bytes, appended to Codes.
  void SplitCodes(std::string_view Bytes, std::vector<TCode>& Codes) const;

  // --- Lookups --------------------------------------------------------------

  // The CID of Code: true when a cidchar or cidrange maps it (in this CMap or
  // a parent; the nearest wins). Otherwise false, and CID is the notdef CID:
  // that of a notdefrange holding Code, else 0. A CMap whose chain has no
  // cid mapping at all but bf mappings uses the first UTF-16 unit of the bf
  // destination as the CID.
  bool LookupCID(uint32_t Code, uint32_t& CID) const;
  // The Unicode values of Code from bfchar and bfrange (UTF-16 destinations
  // decoded, surrogate pairs joined); false and Out empty when none. A CMap
  // whose chain has no bf mapping but cid mappings gives the CID as the
  // value; Identity gives the code itself.
  bool LookupUnicode(uint32_t Code, std::u32string& Out) const;

  // Calls F(Low, High, FirstCID) for every cid range of this CMap and then
  // of each parent; a code of a parent's range may be mapped otherwise here.
  void ForEachCIDRange(const std::function<void(uint32_t Low, uint32_t High, uint32_t FirstCID)>& F) const;

  // Sizes, for tests and the benchmark.
  size_t CIDRangeCount() const { return FCIDRanges.size(); }
  size_t BFRangeCount() const { return FBFRanges.size(); }

 private:
  using TCodespace = TCodeRange<uint8_t>;  // the value is unused
  // Where a range's value starts: code Origin has Value (a CID, or the index
  // of a bf destination), Origin + k has Value + k (for bf: the last UTF-16
  // unit + k).
  struct TMapValue {
    uint32_t Origin = 0;
    uint32_t Value = 0;
    bool operator==(const TMapValue&) const = default;
  };
  using TMapRange = TCodeRange<TMapValue>;
  struct TDestination {
    uint32_t Start;  // in FUnits
    uint32_t Count;
  };
  class TParser;

  TPDFCMap() = default;
  // Builds the codespace that ReadCode uses (own and inherited ranges, or
  // inferred ones) and the inherited flags, once the parent is known.
  void Finish();
  bool LookupOwnCID(uint32_t Code, uint32_t& CID) const;
  bool LookupOwnUnicode(uint32_t Code, std::u32string& Out) const;

  std::string FName;
  std::string FUseCMapName;
  std::string FRegistry;
  std::string FOrdering;
  int FSupplement = -1;
  int FCMapType = -1;
  int FOwnWMode = -1;  // -1: not given
  int FWMode = 0;
  bool FIdentity = false;

  // As read, sorted and merged, per code length (index 0 = one byte).
  std::vector<TCodespace> FOwnCodespace[4];
  // What ReadCode uses: own and inherited ranges, or inferred ones.
  std::vector<TCodespace> FCodespace[4];
  uint8_t FShortestCode = 2;
  bool FChainHasCodespace = false;
  // Bit n-1: a mapping entry has an n-byte code (own, and here or in a
  // parent).
  uint8_t FCodeLengths = 0;
  uint8_t FChainCodeLengths = 0;
  // One-byte codes of mapping entries (own, and here or in a parent).
  std::bitset<256> FOneByteCodes;
  std::bitset<256> FChainOneByteCodes;

  std::vector<TMapRange> FCIDRanges;
  std::vector<TCodeRange<uint32_t>> FNotdefRanges;  // Value: the CID
  std::vector<TMapRange> FBFRanges;
  std::vector<TDestination> FDestinations;
  std::vector<char16_t> FUnits;

  std::shared_ptr<const TPDFCMap> FParent;
  size_t FDepth = 0;  // parents above this one
  // Anywhere in the chain.
  bool FChainHasCID = false;
  bool FChainHasBF = false;
  bool FChainEmpty = true;
};

}  // namespace huecheck
