#include "pdf/fonts/CIDToUnicode.h"

#include <mutex>

#include "pdf/fonts/PredefinedCMaps.h"

namespace huecheck {

namespace {

constexpr std::string_view GOrderingNames[] = {"Japan1", "GB1", "CNS1", "Korea1"};
constexpr std::string_view GSourceCMaps[] = {"UniJIS-UTF32", "UniGB-UTF32", "UniCNS-UTF32", "UniKS-UTF32"};

// Codes an inversion looks at in all; a sound CMap maps about 20 000.
constexpr uint64_t MaxCodes = uint64_t(1) << 22;

// How much a Unicode value is worth as the value of a CID, lower is better:
// private use is a last resort, and radicals and compatibility ideographs
// lose to the unified ideographs that installed fonts cover.
int Rank(char32_t U) {
  if ((U >= 0xE000 && U <= 0xF8FF) || U >= 0xF0000) return 2;
  if ((U >= 0x2E80 && U <= 0x2FDF) || (U >= 0xF900 && U <= 0xFAFF) || (U >= 0x2F800 && U <= 0x2FA1F)) return 1;
  return 0;
}

// Whether U should replace Old as the value of a CID.
bool Better(char32_t U, char32_t Old) {
  if (Old == 0) return true;
  int A = Rank(U), B = Rank(Old);
  return A != B ? A < B : U < Old;
}

}  // namespace

bool CIDOrderingFromName(std::string_view Ordering, TCIDOrdering& Out) {
  for (size_t I = 0; I < std::size(GOrderingNames); ++I)
    if (Ordering == GOrderingNames[I]) {
      Out = TCIDOrdering(I);
      return true;
    }
  return false;
}

std::unique_ptr<TCIDToUnicode> TCIDToUnicode::Build(TCIDOrdering Ordering, TPredefinedCMaps& Store) {
  auto T = std::make_unique<TCIDToUnicode>();
  uint64_t Budget = MaxCodes;
  // The horizontal CMap gives the values; its vertical variant adds the
  // CIDs of vertical forms, which take the value of their horizontal form.
  for (int Pass = 0; Pass < 2; ++Pass) {
    const std::string Name = std::string(GSourceCMaps[Ordering]) + (Pass ? "-V" : "-H");
    std::string Error;
    std::shared_ptr<const TPDFCMap> M = Store.Get(Name, Error);
    if (!M) {
      if (T->FError.empty()) T->FError = Error;
      continue;
    }
    // Each code of the CMap is a Unicode value (UTF-32). Codes of a parent
    // are checked against the CMap's own mapping.
    const bool Check = M->Parent() != nullptr;
    M->ForEachCIDRange([&](uint32_t Low, uint32_t High, uint32_t FirstCID) {
      for (uint64_t Code = Low; Code <= High && Budget; ++Code, --Budget) {
        uint64_t CID = FirstCID + (Code - Low);
        if (CID >= MaxCIDs || Code > 0x10FFFF) break;
        uint32_t Mapped = 0;
        if (Check && (!M->LookupCID(uint32_t(Code), Mapped) || Mapped != CID)) continue;
        if (CID >= T->FTable.size()) T->FTable.resize(CID + 1, 0);
        char32_t& Slot = T->FTable[CID];
        if (Pass == 0 ? Better(char32_t(Code), Slot) : Slot == 0) Slot = char32_t(Code);
      }
    });
  }
  if (!Budget) T->FError = std::string(GSourceCMaps[Ordering]) + "-H: too many codes; the table is incomplete";
  return T;
}

const TCIDToUnicode& TCIDToUnicode::ForOrdering(TCIDOrdering Ordering) {
  static std::once_flag Once[4];
  static std::unique_ptr<TCIDToUnicode> Tables[4];
  const size_t I = size_t(Ordering) & 3;
  std::call_once(Once[I], [&] { Tables[I] = Build(TCIDOrdering(I), TPredefinedCMaps::Shared()); });
  return *Tables[I];
}

}  // namespace huecheck
