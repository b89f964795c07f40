/*
 * Builds prefix-code tables and reads integers with them. The lines of a table come from the
 * built-in lists or from a code table segment; the constructor derives the codes from the prefix
 * lengths alone and stores, per length, the first code, the number of codes and where their lines
 * start in FOrder. Decode matches the input against these one bit at a time and then reads the
 * offset. A bad table or an unmatched code throws, whereas false from Decode stands for the
 * out-of-band value.
 */
#include "pdf/images/JBIG2Huffman.h"

#include <algorithm>
#include <array>

#include "pdf/images/JBIG2Bitmap.h"

namespace huecheck {

namespace {

using L = THuffmanLine;
// A Lo line subtracts its offset from the base value, an Up line adds it, and an OOB line has no
// value.
constexpr auto Lo = THuffmanLine::hlLower;
constexpr auto Up = THuffmanLine::hlUpper;
constexpr auto OOB = THuffmanLine::hlOOB;

// A line gives the prefix length, the number of offset bits, the base value and, for special
// lines, the kind. In table 1, {2, 8, 16} covers 16 to 271 and the next line goes on at 272. The
// order of lines matters, since lines of equal length get consecutive codes in that order.
std::vector<THuffmanLine> StandardLines(int N) {
  switch (N) {
    case 1: return {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808, Up}};
    case 2: return {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, 32, 75, Up}, {6, 0, 0, OOB}};
    case 3:
      // The Lo line starts one below the lowest ordinary value: offset 0 gives -257, next to the
      // -256 of the first line.
      return {{8, 8, -256}, {1, 0, 0},  {2, 0, 1},          {3, 0, 2},         {4, 3, 3},
              {5, 6, 11},   {8, 32, -257, Lo}, {7, 32, 75, Up}, {6, 0, 0, OOB}};
    case 4: return {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76, Up}};
    case 5:
      return {{7, 8, -255}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {7, 32, -256, Lo}, {6, 32, 76, Up}};
    case 6:
      return {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512}, {4, 7, -256}, {5, 6, -128}, {5, 5, -64},
              {4, 5, -32},    {2, 7, 0},     {3, 7, 128},  {3, 8, 256},  {4, 9, 512},  {4, 10, 1024},
              {6, 32, -2049, Lo}, {6, 32, 2048, Up}};
    case 7:
      return {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256}, {5, 6, -128}, {5, 5, -64}, {4, 5, -32},
              {4, 5, 0},     {5, 5, 32},   {5, 6, 64},   {4, 7, 128},  {3, 8, 256}, {3, 9, 512},
              {3, 10, 1024}, {5, 32, -1025, Lo}, {5, 32, 2048, Up}};
    case 8:
      // Ranges join without gaps: the line at 646 has 10 offset bits and ends at 1669, just below
      // the Up line's 1670.
      return {{8, 3, -15}, {9, 1, -7},  {8, 1, -5},  {9, 0, -3},  {7, 0, -2},  {4, 0, -1},  {2, 1, 0},
              {5, 0, 2},   {6, 0, 3},   {3, 4, 4},   {6, 1, 20},  {4, 4, 22},  {4, 5, 38},  {5, 6, 70},
              {5, 7, 134}, {6, 7, 262}, {7, 8, 390}, {6, 10, 646}, {9, 32, -16, Lo}, {9, 32, 1670, Up},
              {2, 0, 0, OOB}};
    case 9:
      return {{8, 4, -31},  {9, 2, -15},  {8, 2, -11},  {9, 1, -7},   {7, 1, -5},  {4, 1, -3},  {3, 1, -1},
              {3, 1, 1},    {5, 1, 3},    {6, 1, 5},    {3, 5, 7},    {6, 2, 39},  {4, 5, 43},  {4, 6, 75},
              {5, 7, 139},  {5, 8, 267},  {6, 8, 523},  {7, 9, 779},  {6, 11, 1291}, {9, 32, -32, Lo},
              {9, 32, 3339, Up}, {2, 0, 0, OOB}};
    case 10:
      return {{7, 4, -21},  {8, 0, -5},   {7, 0, -4},   {5, 0, -3},   {2, 2, -2},  {5, 0, 2},   {6, 0, 3},
              {7, 0, 4},    {8, 0, 5},    {2, 6, 6},    {5, 5, 70},   {6, 5, 102}, {6, 6, 134}, {6, 7, 198},
              {6, 8, 326},  {6, 9, 582},  {6, 10, 1094}, {7, 11, 2118}, {8, 32, -22, Lo}, {8, 32, 4166, Up},
              {2, 0, 0, OOB}};
    case 11:
      return {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},  {4, 1, 5},  {5, 1, 7},  {5, 2, 9},  {6, 2, 13},
              {7, 2, 17}, {7, 3, 21}, {7, 4, 29}, {7, 5, 45}, {7, 6, 77}, {7, 32, 141, Up}};
    case 12:
      return {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},  {6, 1, 8},  {7, 0, 10},
              {7, 1, 11}, {7, 2, 13}, {7, 3, 17}, {7, 4, 25}, {8, 5, 41}, {8, 32, 73, Up}};
    case 13:
      return {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},  {5, 0, 4},  {4, 1, 5},  {3, 3, 7},  {6, 1, 15},
              {6, 2, 17}, {6, 3, 21}, {6, 4, 29}, {6, 5, 45}, {7, 6, 77}, {7, 32, 141, Up}};
    case 14: return {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}};
    // Standard() asks for 1 to 15, so this is table 15.
    default:
      return {{7, 4, -24}, {6, 2, -8}, {5, 1, -4}, {4, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1},
              {4, 0, 2},   {5, 1, 3},  {6, 2, 5},  {7, 4, 9},  {7, 32, -25, Lo}, {7, 32, 25, Up}};
  }
}

}  // namespace

THuffmanTable::THuffmanTable(std::vector<THuffmanLine> Lines, size_t LineLimit) : FLines(std::move(Lines)) {
  if (FLines.size() > LineLimit) throw EJBIG2Error("JBIG2 Huffman table too large");
  // Canonical code assignment: by prefix length, in line order.
  int MaxLen = 0;
  for (const THuffmanLine& Line : FLines) {
    // The lengths index the arrays below and set how many bits Decode reads, so they must be
    // checked before either use.
    if (Line.PrefLen < 0 || Line.PrefLen > 32 || Line.RangeLen < 0 || Line.RangeLen > 32)
      throw EJBIG2Error("JBIG2 Huffman table line out of range");
    MaxLen = std::max(MaxLen, Line.PrefLen);
  }
  FFirst.assign(size_t(MaxLen) + 1, 0);
  FCount.assign(size_t(MaxLen) + 1, 0);
  FStart.assign(size_t(MaxLen) + 1, 0);
  for (const THuffmanLine& Line : FLines) ++FCount[size_t(Line.PrefLen)];
  // A line with prefix length 0 has no code. Its count must not move the first code of length 1,
  // and the loop below leaves it out of FOrder.
  FCount[0] = 0;
  uint64_t First = 0;
  for (int Len = 1; Len <= MaxLen; ++Len) {
    // Table 1 has lengths 1, 2, 3 and 3: the first codes become 0, then (0 + 1) << 1 = 2, then (2
    // + 1) << 1 = 6, which gives 0, 10, 110 and 111.
    First = (First + FCount[size_t(Len) - 1]) << 1;
    FFirst[size_t(Len)] = First;
    FStart[size_t(Len)] = uint32_t(FOrder.size());
    for (size_t I = 0; I < FLines.size(); ++I)
      if (FLines[I].PrefLen == Len) FOrder.push_back(uint32_t(I));
  }
}

const THuffmanTable& THuffmanTable::Standard(int N) {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const std::array<THuffmanTable, 15> Tables = [] {
    std::array<THuffmanTable, 15> T;
    for (int I = 0; I < 15; ++I) T[size_t(I)] = THuffmanTable(StandardLines(I + 1));
    return T;
  }();
  // A number outside 1 to 15 gets the nearest table.
  return Tables[size_t(std::clamp(N, 1, 15) - 1)];
}

THuffmanTable THuffmanTable::FromSegment(const uint8_t* Data, size_t Size) {
  // One byte of flags and two 32-bit bounds come before the packed lines.
  if (Size < 9) throw EJBIG2Error("JBIG2 code table too short");
  const uint8_t Flags = Data[0];
  const bool HasOOB = Flags & 1;
  // Both field widths lie between 1 and 8: flags 0x42 give 2 bits for prefix lengths and 5 for
  // range lengths.
  const int PS = ((Flags >> 1) & 7) + 1, RS = ((Flags >> 4) & 7) + 1;
  const auto Int32 = [&](size_t At) {
    return int32_t(uint32_t(Data[At]) << 24 | uint32_t(Data[At + 1]) << 16 | uint32_t(Data[At + 2]) << 8 | Data[At + 3]);
  };
  const int64_t Low = Int32(1), High = Int32(5);
  if (Low >= High) throw EJBIG2Error("JBIG2 code table range empty");
  TJBIG2BitReader R(Data + 9, Size - 9);
  std::vector<THuffmanLine> Lines;
  // Cur has 64 bits, so stepping past a High near the 32-bit limit cannot overflow.
  for (int64_t Cur = Low; Cur < High;) {
    if (Lines.size() >= MaxLines || R.Overrun()) throw EJBIG2Error("JBIG2 code table too large");
    // The prefix length comes first in the data, and the declarators are evaluated in this order.
    const int PrefLen = int(R.ReadBits(PS)), RangeLen = int(R.ReadBits(RS));
    Lines.push_back({PrefLen, RangeLen, int32_t(Cur)});
    // RangeLen can be as large as 255 here, too much for the shift; the constructor refuses
    // lengths above 32 later.
    Cur += int64_t(1) << std::min(RangeLen, 32);
  }
  // The open-ended lines, and the out-of-band line if flagged, store just a prefix length; their
  // order here is the order in the data.
  Lines.push_back({int(R.ReadBits(PS)), 32, int32_t(Low - 1), Lo});
  Lines.push_back({int(R.ReadBits(PS)), 32, int32_t(High), Up});
  if (HasOOB) Lines.push_back({int(R.ReadBits(PS)), 0, 0, OOB});
  return THuffmanTable(std::move(Lines));
}

bool THuffmanTable::Decode(TJBIG2BitReader& R, int32_t& Value) const {
  uint64_t Code = 0;
  for (size_t Len = 1; Len < FFirst.size(); ++Len) {
    Code = Code << 1 | R.ReadBit();
    // With table 1 and the bits 10, length 1 fails because code 1 is beyond its single code 0. At
    // length 2 the code 2 equals the first code and selects {2, 8, 16}; an offset of 5 then gives
    // 21.
    if (Code < FFirst[Len] || Code - FFirst[Len] >= FCount[Len]) continue;
    const THuffmanLine& Line = FLines[FOrder[FStart[Len] + size_t(Code - FFirst[Len])]];
    // Returns before any offset is read and leaves Value as it was.
    if (Line.Kind == THuffmanLine::hlOOB) return false;
    const int64_t Offset = int64_t(R.ReadBits(Line.RangeLen));
    int64_t V = Line.Kind == THuffmanLine::hlLower ? int64_t(Line.RangeLow) - Offset : int64_t(Line.RangeLow) + Offset;
    // A 32-bit offset can carry the sum out of range. INT32_MIN is left out as well, so a result
    // can be negated without overflow.
    V = std::clamp<int64_t>(V, INT32_MIN + 1, INT32_MAX);
    Value = int32_t(V);
    return true;
  }
  // Reached when no length matches, as with an incomplete set of codes or a table without any.
  throw EJBIG2Error("JBIG2 Huffman code not in the table");
}

}  // namespace huecheck
