/*
 * Decodes arithmetic-coded data bit by bit and builds integers and symbol numbers from those bits.
 * DecodeBit splits the interval kept in FA and FC, moves the context's state along QeTable and
 * refills through ByteIn. The two value decoders pick each context from the bits they have just
 * read, so values must be read in the order they were coded or the statistics fall out of step.
 */
#include "pdf/images/JBIG2Arithmetic.h"

#include <algorithm>

namespace huecheck {

namespace {

// Probability estimation: Qe, next index after the more and the less
// probable symbol, and whether the less probable one switches the sense.
struct TQe {
  uint16_t Qe;
  uint8_t NMPS, NLPS, Switch;
};

// States start at 0 and no next index exceeds 46, so the lookup stays inside the table.
constexpr TQe QeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

TArithmeticDecoder::TArithmeticDecoder(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {
  FC = uint32_t(ByteAt(0)) << 16;
  ByteIn();
  FC <<= 7;
  FCT -= 7;
  FA = 0x8000;
}

void TArithmeticDecoder::ByteIn() {
  // Counts calls, not bytes: at the end of the data FPos stops moving, yet the count must go on
  // growing for Exhausted() to turn true.
  if (FPos + 1 >= FSize) ++FPastEnd;
  if (ByteAt(FPos) == 0xFF) {
    if (ByteAt(FPos + 1) > 0x8F) {
      // A marker: 1 bits from here on.
      FC += 0xFF00;
      FCT = 8;
    } else {
      // After 0xFF a byte brings seven new bits, its top bit being a stuffed one that overlaps the
      // bits before, hence the shift by 9 and the count of 7.
      ++FPos;
      FC += uint32_t(ByteAt(FPos)) << 9;
      FCT = 7;
    }
  } else {
    ++FPos;
    FC += uint32_t(ByteAt(FPos)) << 8;
    FCT = 8;
  }
}

int TArithmeticDecoder::DecodeBit(TArithmeticDecoderStats& Stats, uint32_t Context) {
  uint8_t& S = Stats[Context];
  const TQe& Q = QeTable[S & 0x7F];
  int MPS = S >> 7;
  int D;
  FA -= Q.Qe;
  // A fresh context has Qe 0x5601: FA drops from 0x8000 to 0x29FF, which is below Qe, so this
  // branch yields the more probable symbol, 0, and moves to state 1.
  if ((FC >> 16) < Q.Qe) {
    // The less probable symbol's interval, unless the exchange applies.
    if (FA < Q.Qe) {
      D = MPS;
      S = uint8_t(MPS << 7 | Q.NMPS);
    } else {
      D = 1 - MPS;
      if (Q.Switch) MPS = 1 - MPS;
      S = uint8_t(MPS << 7 | Q.NLPS);
    }
    FA = Q.Qe;
  } else {
    FC -= uint32_t(Q.Qe) << 16;
    // FA still has its top bit, so neither a shift nor a change of state is due.
    if (FA & 0x8000) return MPS;
    if (FA < Q.Qe) {
      D = 1 - MPS;
      if (Q.Switch) MPS = 1 - MPS;
      S = uint8_t(MPS << 7 | Q.NLPS);
    } else {
      D = MPS;
      S = uint8_t(MPS << 7 | Q.NMPS);
    }
  }
  // Renormalisation.
  do {
    if (FCT == 0) ByteIn();
    FA <<= 1;
    FC <<= 1;
    --FCT;
  } while (!(FA & 0x8000));
  return D;
}

bool TArithmeticIntDecoder::Decode(TArithmeticDecoder& A, int32_t& Value) {
  uint32_t Prev = 1;
  const auto Bit = [&]() {
    const int D = A.DecodeBit(FStats, Prev);
    // From 256 on, Prev keeps the last eight bits under a fixed leading 1, which holds the context
    // below 512.
    Prev = Prev < 256 ? (Prev << 1 | uint32_t(D)) : (((Prev << 1 | uint32_t(D)) & 511) | 256);
    return D;
  };
  const int S = Bit();
  int Bits;
  uint32_t Offset;
  // Each further 1 in the prefix picks a wider range: after the sign, the bits 1, 0 and then 0101
  // give 4 + 5 = 9.
  if (!Bit()) {
    Bits = 2, Offset = 0;
  } else if (!Bit()) {
    Bits = 4, Offset = 4;
  } else if (!Bit()) {
    Bits = 6, Offset = 20;
  } else if (!Bit()) {
    Bits = 8, Offset = 84;
  } else if (!Bit()) {
    Bits = 12, Offset = 340;
  } else {
    Bits = 32, Offset = 4436;
  }
  uint64_t V = 0;
  for (int I = 0; I < Bits; ++I) V = V << 1 | uint64_t(Bit());
  V += Offset;
  // Minus zero is the out-of-band value; Value stays untouched.
  if (S && V == 0) return false;
  // Values beyond 32 bits only come from garbage; keep them in range.
  V = std::min<uint64_t>(V, 0x7FFFFFFF);
  Value = S ? -int32_t(V) : int32_t(V);
  return true;
}

uint32_t TArithmeticIAIDDecoder::Decode(TArithmeticDecoder& A) {
  // The leading 1 gives prefixes of different lengths different contexts and is subtracted at the
  // end: bits 101 make 13, and 13 - 8 = 5.
  uint32_t Prev = 1;
  for (int I = 0; I < FCodeLen; ++I) Prev = Prev << 1 | uint32_t(A.DecodeBit(FStats, Prev));
  return Prev - (uint32_t(1) << FCodeLen);
}

}  // namespace huecheck
