#include "pdf/syntax/SimpleFilters.h"

#include <algorithm>
#include <cstdint>

#include "pdf/syntax/FilterLimits.h"
#include "pdf/syntax/HexText.h"

namespace huecheck {

static std::string ASCII85DecodeImpl(std::string_view Data) {
  // Room for the whole output at once: z stands for four bytes, so growing
  // by doubling would hold up to three times the output while it copies.
  const size_t Limit = MaxDecodedSize();
  size_t Zeros = 0;
  for (char Ch : Data) Zeros += Ch == 'z';
  std::string Out;
  Out.reserve(std::min(Limit, Zeros * 4 + (Data.size() - Zeros) / 5 * 4 + 4));
  uint32_t Digits[5];
  int Count = 0;
  for (char Ch : Data) {
    uint8_t C = uint8_t(Ch);
    if (C == 9 || C == 10 || C == 13 || C == 32) continue;
    if (Out.size() + 4 > Limit) return Out;
    if (C == 'z') {
      Out.append(4, '\0');
      Count = 0;
      continue;
    }
    if (C < '!' || C > 'u') break;
    Digits[Count++] = C - 33u;
    if (Count == 5) {
      uint32_t V = 0;
      for (int k = 0; k < 5; ++k) V = V * 85 + Digits[k];  // wraps like a 32-bit sum
      Out.push_back(char(V >> 24));
      Out.push_back(char(V >> 16));
      Out.push_back(char(V >> 8));
      Out.push_back(char(V));
      Count = 0;
    }
  }
  if (Count > 1) {
    for (int k = Count; k < 5; ++k) Digits[k] = 84;
    uint32_t V = 0;
    for (int k = 0; k < 5; ++k) V = V * 85 + Digits[k];
    for (int k = 0; k < Count - 1; ++k) Out.push_back(char(V >> (24 - 8 * k)));
  }
  return Out;
}

// The end marker ">" is simply skipped, like every other byte that is not a
// letter or digit.
static std::string ASCIIHexDecodeImpl(std::string_view Data) { return DecodeHexText(Data); }

static std::string RunLengthDecodeImpl(std::string_view Data) {
  std::string Out;
  const size_t Limit = MaxDecodedSize();
  size_t N = Data.size(), i = 0;
  while (i < N) {
    uint8_t L = uint8_t(Data[i++]);
    if (L == 128) break;
    if (L < 128) {
      size_t Take = std::min<size_t>(size_t(L) + 1, N - i);
      if (Out.size() + Take > Limit) break;
      Out.append(Data.data() + i, Take);
      i += Take;
    } else {
      if (i >= N) break;
      size_t Rep = 257 - size_t(L);
      if (Out.size() + Rep > Limit) break;
      Out.append(Rep, Data[i++]);
    }
  }
  return Out;
}

std::string ASCII85Decode(std::string_view Data) {
  return DecodeNoThrow([&] { return ASCII85DecodeImpl(Data); });
}
std::string ASCIIHexDecode(std::string_view Data) {
  return DecodeNoThrow([&] { return ASCIIHexDecodeImpl(Data); });
}
std::string RunLengthDecode(std::string_view Data) {
  return DecodeNoThrow([&] { return RunLengthDecodeImpl(Data); });
}

}  // namespace huecheck
