// What the fax codec fuzz targets run on one input. Shared by the libFuzzer
// targets and by the test that replays their seed corpus.
//
// CCITT input: a 4-byte header, then the coded data. Byte 0 picks K (bits
// 0-1: -1, 0, 1 or 4) and the flags (bit 2 EncodedByteAlign, 3 EndOfLine,
// 4 EndOfBlock, 5 BlackIs1); bytes 1-2 are Columns (big-endian, 1 to
// 65536); byte 3 is DamagedRowsBeforeError.
// JBIG2 input: a 2-byte length L (big-endian), L bytes of globals, then the
// image's segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/images/CCITTFaxDecoder.h"
#include "pdf/images/JBIG2Decoder.h"

namespace huecheck::fuzz {

inline void RunCCITT(const uint8_t* Data, size_t Size) {
  if (Size < 4) return;
  static constexpr int32_t Ks[4] = {-1, 0, 1, 4};
  TCCITTParams P;
  P.K = Ks[Data[0] & 3];
  P.EncodedByteAlign = Data[0] & 4;
  P.EndOfLine = Data[0] & 8;
  P.EndOfBlock = Data[0] & 16;
  P.BlackIs1 = Data[0] & 32;
  P.Columns = (int32_t(Data[1]) << 8 | Data[2]) + 1;
  P.DamagedRowsBeforeError = Data[3];
  TCCITTFaxDecoder D(P, std::string_view(reinterpret_cast<const char*>(Data) + 4, Size - 4));
  std::vector<uint8_t> Row(D.RowBytes());
  for (int Y = 0; Y < 4096 && D.NextRow(Row.data()); ++Y) {
  }
}

inline void RunJBIG2(const uint8_t* Data, size_t Size) {
  if (Size < 2) return;
  const size_t L = std::min<size_t>(size_t(Data[0]) << 8 | Data[1], Size - 2);
  const std::string_view Globals(reinterpret_cast<const char*>(Data) + 2, L);
  const std::string_view Image(reinterpret_cast<const char*>(Data) + 2 + L, Size - 2 - L);
  // Small limits keep every run fast; the limit logic is what gets tested.
  TJBIG2Limits Limits;
  Limits.MaxWidth = Limits.MaxHeight = 1024;
  Limits.MaxBytes = uint64_t(16) << 20;
  Limits.MaxWork = uint64_t(1) << 22;
  TJBIG2Decoder D;
  if (D.LoadFromByteArray(Image, Globals, Limits)) {
    volatile uint8_t Sink = 0;
    for (int Y = 0; Y < D.Height(); ++Y) Sink = Sink ^ D.Row(Y)[0];
  }
}

}  // namespace huecheck::fuzz
