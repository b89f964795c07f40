// The MQ arithmetic decoder of JBIG2 with its context statistics, and the
// integer (IAx) and symbol-ID (IAID) decoding procedures built on it.
//
// Reading past the end of the data feeds 1 bits, as the coder's marker
// rule does; Exhausted() tells when a procedure has gone far beyond the
// end, so that loops driven by counts from the data stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace huecheck {

class TArithmeticDecoderStats {
 public:
  explicit TArithmeticDecoderStats(size_t Contexts = 0) : FState(Contexts, 0) {}
  void Reset() { std::fill(FState.begin(), FState.end(), uint8_t(0)); }
  size_t Size() const { return FState.size(); }
  // Bits 0-6 the probability state index, bit 7 the more probable symbol.
  uint8_t& operator[](size_t Context) { return FState[Context]; }

 private:
  std::vector<uint8_t> FState;
};

class TArithmeticDecoder {
 public:
  // Bytes read past the end beyond which the data counts as used up.
  static constexpr uint32_t MaxBytesPastEnd = 2048;

  TArithmeticDecoder(const uint8_t* Data, size_t Size);

  int DecodeBit(TArithmeticDecoderStats& Stats, uint32_t Context);
  bool Exhausted() const { return FPastEnd > MaxBytesPastEnd; }
  // Bytes consumed so far (where the data after an arithmetic-coded part
  // would start).
  size_t Position() const { return FPos; }

 private:
  void ByteIn();
  uint8_t ByteAt(size_t I) const { return I < FSize ? FData[I] : 0xFF; }

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  uint32_t FC = 0, FA = 0;
  int FCT = 0;
  uint32_t FPastEnd = 0;
};

// IAx: signed integers with an out-of-band value.
class TArithmeticIntDecoder {
 public:
  TArithmeticIntDecoder() : FStats(512) {}
  // False for the out-of-band value.
  bool Decode(TArithmeticDecoder& A, int32_t& Value);
  void Reset() { FStats.Reset(); }

 private:
  TArithmeticDecoderStats FStats;
};

// IAID: symbol numbers of CodeLen bits.
class TArithmeticIAIDDecoder {
 public:
  explicit TArithmeticIAIDDecoder(int CodeLen) : FCodeLen(CodeLen), FStats(size_t(1) << CodeLen) {}
  uint32_t Decode(TArithmeticDecoder& A);

 private:
  int FCodeLen;
  TArithmeticDecoderStats FStats;
};

}  // namespace huecheck
