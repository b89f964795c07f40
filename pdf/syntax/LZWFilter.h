// The LZW filter (with early change or without) and its predictors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/syntax/Predictors.h"

namespace huecheck {

// LZW with 9- to 12-bit codes, most significant bit first, then the
// predictor Parms name.
std::string LZWDecode(std::string_view Data, const TPredictorParms& Parms, bool EarlyChange);

// The LZW decoder state; LZWDecode is a shorthand for it.
class TBlockOutput;

class TPDFLZWDecompressor {
 public:
  explicit TPDFLZWDecompressor(bool EarlyChange) : FEarlyChange(EarlyChange) {}
  std::string Decompress(std::string_view Input);

 private:
  uint32_t ReadCode();
  void ResetTable();
  void AddEntry(uint32_t Prefix, uint8_t Byte);
  bool Emit(uint32_t Code);  // false once the output is at its limit

  bool FEarlyChange;
  uint32_t FInitialCodeSize = 9;
  uint32_t FCodeSize = 9;
  std::string_view FInput;
  TBlockOutput* FOut = nullptr;
  uint64_t FBitPos = 0;
  uint32_t FEOICode = 257;
  uint32_t FClearCode = 256;
  uint32_t FNextCode = 258;
  uint32_t FChangeCode = 510;
  // The code table as prefix links: entry = entry[FPrefix] + FSuffix.
  uint16_t FPrefix[4096] = {};
  uint8_t FSuffix[4096] = {};
  uint8_t FFirst[4096] = {};
  uint16_t FLength[4096] = {};
};

}  // namespace huecheck
