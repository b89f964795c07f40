/*
 * Turns fax code bits into rows by table lookup: the next 13 bits index a run table, the next 7 a
 * mode table, and the entry found tells how many bits to consume. DecodeRow1D and DecodeRow2D fill
 * FCur with column positions, PackRow paints them as bits, and Advance then makes FCur the
 * reference FRef of the following two-dimensional row. The search in DecodeRow2D relies on FRef
 * never going backwards and ending in sentinels at FWidth, which ResetReference and Advance set
 * up. The bit reader is held by reference, so its position runs on from row to row and the caller
 * sees it move.
 */
#include "pdf/images/MMRDecoder.h"

#include <algorithm>
#include <array>

namespace huecheck {

namespace {

// One code of the run-length tables: its bits, length and run.
struct TRunCode {
  // Right-aligned, so leading zeros are known only through Bits: 0x07 is 000111 in 6 bits (white
  // run 1) but 0111 in 4 bits (white run 2).
  uint16_t Code;
  uint8_t Bits;
  int16_t Run;
};

// T.4 terminating and makeup codes for white runs.
constexpr TRunCode WhiteCodes[] = {
    {0x35, 8, 0},     {0x07, 6, 1},     {0x07, 4, 2},     {0x08, 4, 3},     {0x0B, 4, 4},     {0x0C, 4, 5},
    {0x0E, 4, 6},     {0x0F, 4, 7},     {0x13, 5, 8},     {0x14, 5, 9},     {0x07, 5, 10},    {0x08, 5, 11},
    {0x08, 6, 12},    {0x03, 6, 13},    {0x34, 6, 14},    {0x35, 6, 15},    {0x2A, 6, 16},    {0x2B, 6, 17},
    {0x27, 7, 18},    {0x0C, 7, 19},    {0x08, 7, 20},    {0x17, 7, 21},    {0x03, 7, 22},    {0x04, 7, 23},
    {0x28, 7, 24},    {0x2B, 7, 25},    {0x13, 7, 26},    {0x24, 7, 27},    {0x18, 7, 28},    {0x02, 8, 29},
    {0x03, 8, 30},    {0x1A, 8, 31},    {0x1B, 8, 32},    {0x12, 8, 33},    {0x13, 8, 34},    {0x14, 8, 35},
    {0x15, 8, 36},    {0x16, 8, 37},    {0x17, 8, 38},    {0x28, 8, 39},    {0x29, 8, 40},    {0x2A, 8, 41},
    {0x2B, 8, 42},    {0x2C, 8, 43},    {0x2D, 8, 44},    {0x04, 8, 45},    {0x05, 8, 46},    {0x0A, 8, 47},
    {0x0B, 8, 48},    {0x52, 8, 49},    {0x53, 8, 50},    {0x54, 8, 51},    {0x55, 8, 52},    {0x24, 8, 53},
    {0x25, 8, 54},    {0x58, 8, 55},    {0x59, 8, 56},    {0x5A, 8, 57},    {0x5B, 8, 58},    {0x4A, 8, 59},
    {0x4B, 8, 60},    {0x32, 8, 61},    {0x33, 8, 62},    {0x34, 8, 63},    {0x1B, 5, 64},    {0x12, 5, 128},
    {0x17, 6, 192},   {0x37, 7, 256},   {0x36, 8, 320},   {0x37, 8, 384},   {0x64, 8, 448},   {0x65, 8, 512},
    {0x68, 8, 576},   {0x67, 8, 640},   {0xCC, 9, 704},   {0xCD, 9, 768},   {0xD2, 9, 832},   {0xD3, 9, 896},
    {0xD4, 9, 960},   {0xD5, 9, 1024},  {0xD6, 9, 1088},  {0xD7, 9, 1152},  {0xD8, 9, 1216},  {0xD9, 9, 1280},
    {0xDA, 9, 1344},  {0xDB, 9, 1408},  {0x98, 9, 1472},  {0x99, 9, 1536},  {0x9A, 9, 1600},  {0x18, 6, 1664},
    {0x9B, 9, 1728},
};

// T.4 terminating and makeup codes for black runs.
constexpr TRunCode BlackCodes[] = {
    {0x37, 10, 0},    {0x02, 3, 1},     {0x03, 2, 2},     {0x02, 2, 3},     {0x03, 3, 4},     {0x03, 4, 5},
    {0x02, 4, 6},     {0x03, 5, 7},     {0x05, 6, 8},     {0x04, 6, 9},     {0x04, 7, 10},    {0x05, 7, 11},
    {0x07, 7, 12},    {0x04, 8, 13},    {0x07, 8, 14},    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},
    {0x08, 10, 18},   {0x67, 11, 19},   {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},
    {0x17, 11, 24},   {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},   {0xD3, 12, 35},
    {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},   {0x6C, 12, 40},   {0x6D, 12, 41},
    {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},   {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},
    {0x64, 12, 48},   {0x65, 12, 49},   {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},
    {0x38, 12, 54},   {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0x0F, 10, 64},   {0xC8, 12, 128},
    {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},  {0x35, 12, 448},  {0x6C, 13, 512},
    {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},  {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},
    {0x73, 13, 960},  {0x74, 13, 1024}, {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280},
    {0x53, 13, 1344}, {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};

// Makeup codes of both colours for runs of 1792 and more.
constexpr TRunCode ExtendedCodes[] = {
    {0x08, 11, 1792}, {0x0C, 11, 1856}, {0x0D, 11, 1920}, {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496}, {0x1F, 12, 2560},
};

// Both markers are negative while real runs start at 0, so callers catch either with one Run < 0
// test.
constexpr int16_t RunBad = -2;
constexpr int16_t RunEOL = -1;
// The longest codes above, the black makeup codes from 512 on, have 13 bits; a smaller value would
// make Free negative in TRunTable::Add.
constexpr int LookupBits = 13;

struct TRunEntry {
  int16_t Run = RunBad;
  uint8_t Bits = 0;
};

// A 13-bit lookup table for one colour: every index that starts with a code
// holds that code's run and length.
struct TRunTable {
  std::array<TRunEntry, 1 << LookupBits> E{};

  // Fills every index whose leading bits are the code, whatever follows it. White run 2 is 0111 in
  // 4 bits: Free is 9, First is 7 << 9 = 3584, and entries 3584 to 4095 all give run 2 with 4 bits
  // to skip. No code is a prefix of another, so the order of the Add calls does not matter.
  void Add(const TRunCode& C) {
    const int Free = LookupBits - C.Bits;
    const uint32_t First = uint32_t(C.Code) << Free;
    for (uint32_t I = 0; I < (1u << Free); ++I) E[First + I] = TRunEntry{C.Run, C.Bits};
  }
  template <size_t N>
  explicit TRunTable(const TRunCode (&Codes)[N]) {
    for (const TRunCode& C : Codes) Add(C);
    for (const TRunCode& C : ExtendedCodes) Add(C);
    // The end-of-line code sits in both colour tables as a run of -1, so DecodeRun meets it by the
    // same lookup as a run.
    Add(TRunCode{uint16_t(TMMRDecoder::EOLCode), uint8_t(TMMRDecoder::EOLBits), RunEOL});
  }
};

// Built at the first call and read-only afterwards; the language makes the initialisation of a
// local static thread-safe, so decoders on several threads can share it.
const TRunTable& WhiteTable() {
  static const TRunTable T(WhiteCodes);
  return T;
}

const TRunTable& BlackTable() {
  static const TRunTable T(BlackCodes);
  return T;
}

// Two-dimensional mode codes, looked up by their first 7 bits.
enum TMode : int8_t { mdBad, mdPass, mdHorizontal, mdV0, mdVR1, mdVR2, mdVR3, mdVL1, mdVL2, mdVL3, mdExtension, mdZeros };

struct TModeEntry {
  TMode Mode = mdBad;
  uint8_t Bits = 0;
};

struct TModeTable {
  std::array<TModeEntry, 128> E{};
  // Same scheme as the run table with 7 bits: pass mode is 0001, so Free is 3 and entries 8 to 15
  // are filled.
  void Add(uint32_t Code, int Bits, TMode M) {
    const int Free = 7 - Bits;
    for (uint32_t I = 0; I < (1u << Free); ++I) E[(Code << Free) + I] = TModeEntry{M, uint8_t(Bits)};
  }
  // The eleven codes fill 64+16+16+16+8+2+2+1+1+1+1 = 128 entries, the whole table, so no lookup
  // returns the default mdBad.
  TModeTable() {
    Add(0x1, 1, mdV0);
    Add(0x3, 3, mdVR1);
    Add(0x2, 3, mdVL1);
    Add(0x1, 3, mdHorizontal);
    Add(0x1, 4, mdPass);
    Add(0x3, 6, mdVR2);
    Add(0x2, 6, mdVL2);
    Add(0x3, 7, mdVR3);
    Add(0x2, 7, mdVL3);
    Add(0x1, 7, mdExtension);
    // Seven zero bits are no mode by themselves; DecodeRow2D looks at 12 bits to see whether they
    // begin an end-of-line code.
    Add(0x0, 7, mdZeros);
  }
};

const TModeTable& ModeTable() {
  static const TModeTable T;
  return T;
}

}  // namespace

// Counts on a copy of the reader, so the real position does not move. With Limit 11 and the bits
// 00000100000, V is 32, Lead drops from 10 to 5 and the result is 10 - 5 = 5.
int TFaxBitReader::CountZeros(int Limit) const {
  int N = 0;
  TFaxBitReader R = *this;
  while (N < Limit) {
    const int Take = std::min(16, Limit - N);
    const uint32_t V = R.Peek(Take);
    if (V != 0) {
      int Lead = Take - 1;
      while (!(V >> Lead & 1)) --Lead;
      return N + (Take - 1 - Lead);
    }
    N += Take;
    R.Skip(Take);
    // Bits past the end read as 0, so without this stop the count would run on to Limit through
    // data that is not there.
    if (R.AtEnd()) return N;
  }
  return N;
}

// A Width below 1 becomes 1, so a row has at least one column. FMaxChanges is computed from
// FWidth, which works because FWidth is declared, and so initialised, before it. For 1728 columns
// the cap is 3464 elements.
TMMRDecoder::TMMRDecoder(TFaxBitReader& Bits, int Width)
    : FBits(Bits), FWidth(std::max(Width, 1)), FMaxChanges(size_t(FWidth) * 2 + 8) {
  FCur.reserve(FMaxChanges);
  ResetReference();
}

void TMMRDecoder::ResetReference() {
  FRef.assign(4, FWidth);
  FCur.clear();
}

// Clamps to the row and refuses elements past the cap. Runs of length zero add elements without
// moving along the row, so the row width alone would not bound FCur.
bool TMMRDecoder::Push(int Pos) {
  if (FCur.size() >= FMaxChanges) return false;
  FCur.push_back(std::min(Pos, FWidth));
  return true;
}

TFaxRowResult TMMRDecoder::Fail(TFaxRowResult R) {
  // The row keeps what was decoded; a black run whose end was not read is
  // dropped, so the rest of the row is white.
  if (FCur.size() % 2 == 1) FCur.pop_back();
  return R;
}

// Adds makeup codes until a code below 64 ends the run: white 200 is makeup 192 followed by
// terminating 8. The marker results are returned without skipping, which leaves an end-of-line
// code in place for the caller to read.
int TMMRDecoder::DecodeRun(bool Black) {
  const TRunTable& T = Black ? BlackTable() : WhiteTable();
  int Total = 0;
  for (;;) {
    // Data that ends gives RunBad as well; the row decoders ask AtEnd again to tell frEndOfData
    // from frBadCode.
    if (FBits.AtEnd()) return RunBad;
    const TRunEntry& E = T.E[FBits.Peek(LookupBits)];
    if (E.Run == RunBad || E.Run == RunEOL) return E.Run;
    FBits.Skip(E.Bits);
    Total += E.Run;
    if (E.Run < 64) return Total;
    // A row is never longer than a few million pixels; makeup codes past
    // that are garbage.
    if (Total > FWidth + 2560) return RunBad;
  }
}

// Runs alternate from white, so a row that starts black carries a white run of 0 first: runs 0, 3,
// 7 on a width of 10 give the elements 0, 3, 10.
TFaxRowResult TMMRDecoder::DecodeRow1D() {
  FCur.clear();
  int Pos = 0;
  bool Black = false;
  while (Pos < FWidth) {
    const int Run = DecodeRun(Black);
    if (Run < 0) return Fail(Run == RunEOL ? frEOL : FBits.AtEnd() ? frEndOfData : frBadCode);
    Pos = std::min(Pos + Run, FWidth);
    if (!Push(Pos)) return Fail(frBadCode);
    Black = !Black;
  }
  return frOK;
}

TFaxRowResult TMMRDecoder::DecodeRow2D() {
  FCur.clear();
  // A position left of the first column, so that a reference change at column 0 still lies right
  // of a0 and can be b1.
  int A0 = -1;
  // FCur has an odd size exactly while Black is true; Fail and PackRow read the colour of the last
  // element from that parity.
  bool Black = false;
  // Kept from code to code, as b1 usually lies close by; the first inner loop moves it back when a
  // vertical-left code put a0 before earlier elements.
  size_t B = 0;
  const std::vector<int>& R = FRef;
  while (A0 < FWidth) {
    // b1: the first element of the reference row right of a0 that turns
    // to the colour opposite a0's (even entries turn black); b2 the next.
    while (B > 0 && R[B - 1] > A0) --B;
    while (R[B] <= A0) ++B;
    // With reference elements 3 and 7, a0 = 4 and white, the search stops at index 1 (7, which
    // turns white), so b1 is the next one, a sentinel. The scan stops at the first sentinel at the
    // latest, this step and B + 1 go two further, and the sentinels cover that.
    if ((B & 1) != size_t(Black)) ++B;
    const int B1 = R[B], B2 = R[B + 1];

    if (FBits.AtEnd()) return Fail(frEndOfData);
    const TModeEntry& M = ModeTable().E[FBits.Peek(7)];
    const int Start = std::max(A0, 0);
    int A1;
    switch (M.Mode) {
      // The run goes on under b2 in the same colour, so no element is pushed and Black stays.
      case mdPass:
        FBits.Skip(M.Bits);
        A0 = B2;
        continue;
      case mdHorizontal: {
        FBits.Skip(M.Bits);
        const int Run1 = DecodeRun(Black);
        if (Run1 < 0) return Fail(Run1 == RunEOL ? frEOL : FBits.AtEnd() ? frEndOfData : frBadCode);
        const int Run2 = DecodeRun(!Black);
        const int P1 = std::min(Start + Run1, FWidth);
        if (Run2 < 0) {
          // The first run was read whole. If it was black, P1 closes it and it stays; if it was
          // white, P1 opens a black run of unknown end, which Fail drops again.
          Push(P1);
          return Fail(Run2 == RunEOL ? frEOL : FBits.AtEnd() ? frEndOfData : frBadCode);
        }
        const int P2 = std::min(P1 + Run2, FWidth);
        if (!Push(P1) || !Push(P2)) return Fail(frBadCode);
        A0 = P2;
        continue;
      }
      case mdV0: A1 = B1; break;
      case mdVR1: A1 = B1 + 1; break;
      case mdVR2: A1 = B1 + 2; break;
      case mdVR3: A1 = B1 + 3; break;
      case mdVL1: A1 = B1 - 1; break;
      case mdVL2: A1 = B1 - 2; break;
      case mdVL3: A1 = B1 - 3; break;
      case mdExtension: {
        // The mode code has not been skipped, so these ten bits are its 0000001 followed by 111.
        if (FBits.Peek(10) != 0x0F) return Fail(frBadCode);  // only uncompressed mode is defined
        FBits.Skip(10);
        const TFaxRowResult U = Uncompressed(A0, Black);
        if (U != frOK) return Fail(U);
        continue;
      }
      case mdZeros:
        // Nothing is consumed here, so the caller finds the end-of-line code still ahead.
        return Fail(FBits.Peek(EOLBits) == EOLCode ? frEOL : FBits.AtEnd() ? frEndOfData : frBadCode);
      default:
        return Fail(frBadCode);
    }
    FBits.Skip(M.Bits);
    // A change left of a0 would make the row run backwards: b1 = 1 with mdVL3 gives -2. A change
    // past the right edge is let through, as Push clamps it and the loop then ends.
    if (A1 < Start) return Fail(frBadCode);
    if (!Push(A1)) return Fail(frBadCode);
    A0 = A1;
    Black = !Black;
  }
  return frOK;
}

// Uncompressed mode: 0^n 1 (n < 5) gives n white pixels and one black;
// 000001 gives five white pixels; 0^n 1 T (n 6 to 10) gives n - 6 white
// pixels and leaves the mode, T being the colour of the next run.
TFaxRowResult TMMRDecoder::Uncompressed(int& A0, bool& Black) {
  // A0 and Black are written back only on frOK. A position is pushed only when the colour changes,
  // so neighbouring patterns of one colour merge: 001 at column 10 in white pushes 12 and moves
  // Pos to 13.
  int Pos = std::max(A0, 0);
  bool Colour = Black;  // the colour of the pixels at Pos
  const auto SetColour = [&](bool C) {
    if (C != Colour) {
      if (!Push(Pos)) return false;
      Colour = C;
    }
    return true;
  };
  for (;;) {
    if (FBits.AtEnd()) return frEndOfData;
    const int Zeros = FBits.CountZeros(11);
    if (Zeros >= 11) return frBadCode;
    if (Zeros == 5) {
      FBits.Skip(6);
      if (!SetColour(false)) return frBadCode;
      Pos = std::min(Pos + 5, FWidth);
      continue;
    }
    FBits.Skip(Zeros + 1);
    if (Zeros >= 6) {
      if (!SetColour(false)) return frBadCode;
      Pos = std::min(Pos + Zeros - 6, FWidth);
      const bool Next = FBits.Read(1) != 0;
      if (!SetColour(Next)) return frBadCode;
      A0 = Pos;
      Black = Next;
      // The next code starts a new run at a0; a zero-length row end is fine.
      return frOK;
    }
    if (Zeros > 0) {
      if (!SetColour(false)) return frBadCode;
      Pos = std::min(Pos + Zeros, FWidth);
    }
    if (!SetColour(true)) return frBadCode;
    Pos = std::min(Pos + 1, FWidth);
    // The row is full after a black pixel, so it ends here without waiting for the code that
    // leaves the mode.
    if (Pos >= FWidth) {
      A0 = FWidth;
      Black = Colour;
      return frOK;
    }
  }
}

void TMMRDecoder::PackRow(uint8_t* Out) const {
  const size_t Bytes = (size_t(FWidth) + 7) / 8;
  std::fill(Out, Out + Bytes, uint8_t(0));
  // Elements go in pairs, start and end of a black run; a last start without an end runs to the
  // right edge.
  for (size_t I = 0; I + 1 <= FCur.size(); I += 2) {
    const int From = FCur[I];
    const int To = I + 1 < FCur.size() ? FCur[I + 1] : FWidth;
    if (To <= From) continue;
    int X = From;
    // Leading partial byte, whole bytes, trailing partial byte.
    while (X < To && (X & 7)) {
      Out[X >> 3] |= uint8_t(0x80 >> (X & 7));
      ++X;
    }
    // For a run from 3 to 18 the first loop sets bits 3 to 7, the fill writes byte 1, and the last
    // loop sets bits 16 and 17. A run inside one byte is finished by a single-bit loop, as
    // WholeEnd is then not beyond X.
    const int WholeEnd = To & ~7;
    if (X < WholeEnd) {
      std::fill(Out + (X >> 3), Out + (WholeEnd >> 3), uint8_t(0xFF));
      X = WholeEnd;
    }
    while (X < To) {
      Out[X >> 3] |= uint8_t(0x80 >> (X & 7));
      ++X;
    }
  }
}

void TMMRDecoder::Advance() {
  FRef.assign(FCur.begin(), FCur.end());
  // Elements must not go backwards for the b1 search.
  for (size_t I = 1; I < FRef.size(); ++I) FRef[I] = std::max(FRef[I], FRef[I - 1]);
  // Gives the b1 search a stop and room for b2 even when the row had no elements at all. FCur is
  // left as it is, so Changes still shows the row.
  for (int I = 0; I < 4; ++I) FRef.push_back(FWidth);
}

void TMMRDecoder::RepeatReference() {
  // The sentinels must not count as elements of the row. A black run reaching the edge loses its
  // end here too, which PackRow reads as running to FWidth.
  FCur.assign(FRef.begin(), FRef.end());
  while (!FCur.empty() && FCur.back() >= FWidth) FCur.pop_back();
}

}  // namespace huecheck
