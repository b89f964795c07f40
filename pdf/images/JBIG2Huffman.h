// JBIG2 Huffman coding: the standard tables B.1 to B.15, tables coded in
// the data (code-table segments and the symbol-ID table of text regions),
// and the bit reader they decode from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace huecheck {

// Most significant bit first over a byte range; past the end it reads 0
// and sets Overrun.
class TJBIG2BitReader {
 public:
  TJBIG2BitReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint32_t ReadBit() {
    if (FByte >= FSize) {
      FOverrun = true;
      return 0;
    }
    const uint32_t B = FData[FByte] >> (7 - FBit) & 1;
    if (++FBit == 8) FBit = 0, ++FByte;
    return B;
  }
  uint32_t ReadBits(int N) {
    uint32_t V = 0;
    for (int I = 0; I < N; ++I) V = V << 1 | ReadBit();
    return V;
  }
  void AlignToByte() {
    if (FBit) FBit = 0, ++FByte;
  }
  // Skips Bytes whole bytes from a byte boundary.
  void SkipBytes(size_t Bytes) {
    AlignToByte();
    if (Bytes > FSize - std::min(FByte, FSize)) FOverrun = true;
    FByte = std::min(FSize, FByte + Bytes);
  }
  size_t BytePosition() const { return FByte; }
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }
  bool Overrun() const { return FOverrun; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FByte = 0;
  int FBit = 0;
  bool FOverrun = false;
};

struct THuffmanLine {
  int PrefLen;
  int RangeLen;
  int32_t RangeLow;
  enum TKind : uint8_t { hlNormal, hlLower, hlUpper, hlOOB } Kind = hlNormal;
};

class THuffmanTable {
 public:
  // Lines beyond this many are refused.
  static constexpr size_t MaxLines = 4096;

  THuffmanTable() = default;
  explicit THuffmanTable(std::vector<THuffmanLine> Lines, size_t LineLimit = MaxLines);
  // Standard table B.N (1 to 15).
  static const THuffmanTable& Standard(int N);
  // A table from a code-table segment's data; throws EJBIG2Error.
  static THuffmanTable FromSegment(const uint8_t* Data, size_t Size);

  // False for the out-of-band value; throws EJBIG2Error for a code that is
  // not in the table.
  bool Decode(TJBIG2BitReader& R, int32_t& Value) const;
  bool Empty() const { return FLines.empty(); }

 private:
  std::vector<THuffmanLine> FLines;
  // Canonical codes: those of one length are consecutive numbers from
  // FFirst[len], FCount[len] of them, for the lines FOrder[FStart[len]...].
  std::vector<uint64_t> FFirst;
  std::vector<uint32_t> FCount, FStart;
  std::vector<uint32_t> FOrder;
};

}  // namespace huecheck
