// The Unicode value of each CID of Adobe's character collections Japan1,
// GB1, CNS1 and Korea1, for drawing CID fonts that are not embedded with an
// installed font. The tables are made on first use by inverting the
// predefined CMaps from Unicode to CID (UniJIS-UTF32-H, UniGB-UTF32-H,
// UniCNS-UTF32-H, UniKS-UTF32-H); the CIDs of vertical forms, which only
// the -V variants map, take the value of their horizontal form. Where several Unicode values map to one
// CID, the lowest is kept, but a value of the private use areas only when
// there is no other, and a radical or a compatibility ideograph only when
// there is no unified ideograph (installed fonts cover those).
//
//   TCIDOrdering O;
//   if (CIDOrderingFromName(Ordering, O)) U = TCIDToUnicode::ForOrdering(O).Lookup(CID);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace huecheck {

class TPredefinedCMaps;

enum TCIDOrdering : uint8_t { coJapan1, coGB1, coCNS1, coKorea1 };

// The ordering of a CIDSystemInfo Ordering string ("Japan1", "GB1", "CNS1",
// "Korea1"); false for any other.
bool CIDOrderingFromName(std::string_view Ordering, TCIDOrdering& Out);

class TCIDToUnicode {
 public:
  // CIDs a table may hold.
  static constexpr uint32_t MaxCIDs = 65536;

  // The table of Ordering, made from TPredefinedCMaps::Shared() once per
  // process; safe to call from several threads. When the CMap cannot be
  // read the table is empty and Error() says why.
  static const TCIDToUnicode& ForOrdering(TCIDOrdering Ordering);
  // A new table from Store (not cached).
  static std::unique_ptr<TCIDToUnicode> Build(TCIDOrdering Ordering, TPredefinedCMaps& Store);

  // The Unicode value of CID, 0 when the collection has none.
  char32_t Lookup(uint32_t CID) const { return CID < FTable.size() ? FTable[CID] : 0; }
  // One more than the highest CID with a value.
  size_t Size() const { return FTable.size(); }
  const std::string& Error() const { return FError; }

 private:
  std::vector<char32_t> FTable;
  std::string FError;
};

}  // namespace huecheck
