// What the fonts fuzz targets run on one input. Shared by the libFuzzer
// targets and by the test that replays the seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/CIDWidths.h"
#include "pdf/fonts/PDFCMap.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck::fuzz {

// The input as CMap text: parsed with its usecmap chain (every name
// resolves to the input itself, so chains end in a cycle), then the input's
// own bytes are cut into codes and looked up. An array or a dictionary in
// the input is read as W and W2 arrays or as a CIDFont dictionary.
inline void RunCMap(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);

  TPDFCMapLookup Lookup = [&](const std::string& Name, TPDFCMapChain& Chain,
                              std::string& Error) -> std::shared_ptr<const TPDFCMap> {
    if (!Chain.Enter(Name, Error)) return nullptr;
    auto M = TPDFCMap::Load(Text, Lookup, Chain, Error);
    Chain.Leave();
    return M;
  };
  TPDFCMapChain Chain;
  std::string Error;
  std::shared_ptr<const TPDFCMap> M = TPDFCMap::Load(Text, Lookup, Chain, Error);
  if (Chain.Depth() != 0) __builtin_trap();

  for (const TPDFCMap* Map : {M.get(), TPDFCMap::Identity(M->IsVertical()).get()}) {
    std::vector<TPDFCMap::TCode> Codes;
    Map->SplitCodes(Text, Codes);
    size_t Total = 0;
    std::u32string U;
    for (size_t I = 0; I < Codes.size(); ++I) {
      const auto& C = Codes[I];
      if (C.Length < 1 || C.Length > 4) __builtin_trap();
      Total += C.Length;
      if (I >= 512) continue;  // the lookups of a few hundred codes say enough
      uint32_t CID = 0;
      (void)Map->LookupCID(C.Code, CID);
      if (Map->LookupUnicode(C.Code, U) && U.empty()) __builtin_trap();
    }
    if (Total != Size) __builtin_trap();
  }
  size_t Ranges = 0;
  M->ForEachCIDRange([&](uint32_t Low, uint32_t High, uint32_t) {
    if (High < Low) __builtin_trap();
    ++Ranges;
  });

  // Metrics from the first array or dictionary in the input.
  size_t At = Text.find_first_of("[<");
  if (At == std::string_view::npos) return;
  TPDFObjectPool Pool;
  TPDFObject* Obj = Pool.Decode(Text.substr(At));
  TCIDWidths W;
  if (auto* A = PDFCast<TPDFArray>(Obj)) {
    W.ReadW(A);
    W.ReadW2(A);
  } else if (auto* D = PDFCast<TPDFDictionary>(Obj)) {
    W.ReadFont(D);
  }
  for (uint32_t CID : {0u, 1u, 100u, 65535u, 0xFFFFFFFFu}) {
    (void)W.Width(CID);
    (void)W.Vertical(CID);
  }
}

}  // namespace huecheck::fuzz
