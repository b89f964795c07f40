// The JBIG2 decoder on small hand-built segment streams: MMR generic
// regions, a Huffman-coded symbol dictionary in shared globals with a text
// region using it, striped pages of unknown height, regions at negative
// offsets, oversized and hostile headers.
#include <gtest/gtest.h>

#include "images/JBIG2TestUtil.h"
#include "pdf/images/JBIG2Decoder.h"

using namespace huecheck;
using namespace huecheck::faxtest;
using namespace huecheck::jbig2test;

namespace {

bool PagePixel(const TJBIG2Decoder& D, int X, int Y) { return D.Row(Y)[X / 8] >> (7 - X % 8) & 1; }

// Bits written as text ("0110 1"), blanks ignored, then padded to a byte.
std::string Bits(const std::string& Text) {
  TBitString S;
  for (char C : Text)
    if (C == '0' || C == '1') S.B.push_back(C == '1');
  return S.Bytes();
}

// An 8 x 8 symbol (a box outline) in a Huffman-coded symbol dictionary:
// one height class (DH 8 by table B.4), one symbol (DW 8 by B.2, then the
// out-of-band code), the collective bitmap uncoded (size 0 by B.1), and
// the export runs 0 and 1 (B.1).
const uint8_t Box[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};

std::string SymbolDictionary(uint32_t Number) {
  std::string D = Be16(0x0001) + Be32(1) + Be32(1);
  D += Bits("1110100 1110101 111111 00000");
  D += std::string(reinterpret_cast<const char*>(Box), 8);
  D += Bits("00000 00001");
  return Segment(Number, 0, D, {}, 0);
}

// A Huffman-coded text region placing symbol 0 with its top-left corner
// at (X, 2), referring to dictionary Dict.
std::string TextRegion(uint32_t Number, uint8_t Dict, int X) {
  std::string D = RegionInfo(32, 16, 0, 0) + Be16(0x0011) + Be16(0x0000) + Be32(1);
  // Symbol-number code lengths: run code 1 has length 1 (code "0"), the
  // one symbol gets length 1.
  std::string Lengths = "0000 0001";
  for (int I = 2; I < 35; ++I) Lengths += " 0000";
  D += Bits(Lengths + " 0");
  // Strip T -1 + 3 (B.11), first S X (B.6: 00 and 7 bits), symbol "0",
  // end of strip (B.8 out-of-band "01").
  std::string SX;
  for (int I = 6; I >= 0; --I) SX += (X >> I & 1) ? '1' : '0';
  D += Bits("0 101 00" + SX + " 0 01");
  return Segment(Number, 6, D, {Dict});
}

}  // namespace

TEST(JBIG2Decoder, MMRGenericRegionsAndCombination) {
  const TBilevel A = RandomBitmap(40, 20, 1), B = RandomBitmap(40, 20, 2);
  struct Case {
    int Op;
    bool (*Fn)(bool, bool);
  } Cases[] = {
      {0, [](bool P, bool Q) { return P || Q; }},  {1, [](bool P, bool Q) { return P && Q; }},
      {2, [](bool P, bool Q) { return P != Q; }},  {3, [](bool P, bool Q) { return P == Q; }},
      {4, [](bool, bool Q) { return Q; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Op);
    const std::string Data = Segment(0, 48, PageInfo(40, 20)) + MMRRegion(1, A, 0, 0) + MMRRegion(2, B, 0, 0, C.Op);
    TJBIG2Decoder D;
    ASSERT_TRUE(D.LoadFromByteArray(Data)) << D.Error();
    EXPECT_EQ(D.Error(), "");
    ASSERT_EQ(D.Width(), 40);
    ASSERT_EQ(D.Height(), 20);
    int Wrong = 0;
    for (int Y = 0; Y < 20; ++Y)
      for (int X = 0; X < 40; ++X) Wrong += PagePixel(D, X, Y) != C.Fn(A.Get(X, Y), B.Get(X, Y));
    EXPECT_EQ(Wrong, 0);
  }
}

TEST(JBIG2Decoder, SymbolsFromSharedGlobalsAndMissingGlobals) {
  const std::string Globals = SymbolDictionary(0);
  // Two images share the globals, each placing the symbol elsewhere.
  for (int X : {3, 17}) {
    SCOPED_TRACE(X);
    const std::string Data = Segment(1, 48, PageInfo(32, 16)) + TextRegion(2, 0, X);
    TJBIG2Decoder D;
    ASSERT_TRUE(D.LoadFromByteArray(Data, Globals)) << D.Error();
    EXPECT_EQ(D.Error(), "");
    int Wrong = 0;
    for (int Y = 0; Y < 16; ++Y)
      for (int C = 0; C < 32; ++C) {
        const bool In = C >= X && C < X + 8 && Y >= 2 && Y < 10;
        Wrong += PagePixel(D, C, Y) != (In && (Box[Y - 2] >> (7 - (C - X)) & 1));
      }
    EXPECT_EQ(Wrong, 0);
  }
  // Without the globals the text region has no symbols: the page stays
  // blank and the fault is told.
  TJBIG2Decoder D;
  ASSERT_TRUE(D.LoadFromByteArray(Segment(1, 48, PageInfo(32, 16)) + TextRegion(2, 0, 3)));
  EXPECT_NE(D.Error(), "");
  for (int Y = 0; Y < 16; ++Y)
    for (int C = 0; C < 32; ++C) EXPECT_FALSE(PagePixel(D, C, Y));
}

TEST(JBIG2Decoder, StripedPageOfUnknownHeightGrows) {
  const TBilevel Top = RandomBitmap(24, 8, 5), Bottom = RandomBitmap(24, 8, 6);
  const std::string Data = Segment(0, 48, PageInfo(24, 0xFFFFFFFF, false, 0x8008)) + MMRRegion(1, Top, 0, 0) +
                           Segment(2, 50, Be32(7)) + MMRRegion(3, Bottom, 0, 8) + Segment(4, 50, Be32(17)) +
                           Segment(5, 49, "");
  TJBIG2Decoder D;
  ASSERT_TRUE(D.LoadFromByteArray(Data)) << D.Error();
  ASSERT_EQ(D.Height(), 18);  // the last stripe ends at row 17
  int Wrong = 0;
  for (int Y = 0; Y < 18; ++Y)
    for (int X = 0; X < 24; ++X) Wrong += PagePixel(D, X, Y) != (Y < 8 ? Top.Get(X, Y) : Y < 16 && Bottom.Get(X, Y - 8));
  EXPECT_EQ(Wrong, 0);
}

TEST(JBIG2Decoder, RegionAtNegativeOffsetIsClipped) {
  const TBilevel R = RandomBitmap(20, 10, 7);
  const std::string Data = Segment(0, 48, PageInfo(20, 10)) + MMRRegion(1, R, -3, -2);
  TJBIG2Decoder D;
  ASSERT_TRUE(D.LoadFromByteArray(Data)) << D.Error();
  int Wrong = 0;
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 20; ++X) Wrong += PagePixel(D, X, Y) != (X < 17 && Y < 8 && R.Get(X + 3, Y + 2));
  EXPECT_EQ(Wrong, 0);
}

TEST(JBIG2Decoder, OversizedDimensionsAreBounded) {
  const TBilevel R = RandomBitmap(16, 8, 9);
  TJBIG2Limits L;
  L.MaxWidth = 16;
  L.MaxHeight = 8;
  L.MaxBytes = 1 << 20;
  // A page of 2^31 - 1 square is cut to the image's size.
  TJBIG2Decoder D;
  ASSERT_TRUE(D.LoadFromByteArray(Segment(0, 48, PageInfo(0x7FFFFFFF, 0x7FFFFFFF)) + MMRRegion(1, R, 0, 0), {}, L));
  EXPECT_EQ(D.Width(), 16);
  EXPECT_EQ(D.Height(), 8);
  EXPECT_TRUE(PagePixel(D, 5, 3) == R.Get(5, 3));
  // A region of 2^31 - 1 square stops decoding; the page keeps what came
  // before it.
  const std::string Huge = Segment(2, 38, RegionInfo(0x7FFFFFFF, 0x7FFFFFFF, 0, 0) + char(1) + std::string(8, '\0'));
  ASSERT_TRUE(D.LoadFromByteArray(Segment(0, 48, PageInfo(16, 8)) + MMRRegion(1, R, 0, 0) + Huge, {}, L));
  EXPECT_NE(D.Error(), "");
  EXPECT_TRUE(PagePixel(D, 5, 3) == R.Get(5, 3));
  // A region within the side limit but beyond the byte budget, likewise.
  const std::string Big = Segment(2, 38, RegionInfo(1 << 20, 1 << 20, 0, 0) + char(1) + std::string(8, '\0'));
  L.MaxHeight = 1 << 20;
  ASSERT_TRUE(D.LoadFromByteArray(Segment(0, 48, PageInfo(16, 8)) + Big, {}, L));
  EXPECT_NE(D.Error(), "");
}

TEST(JBIG2Decoder, HostileAndTruncatedStreamsEndQuietly) {
  const TBilevel R = RandomBitmap(64, 32, 11);
  const std::string Good = Segment(0, 48, PageInfo(64, 32)) + MMRRegion(1, R, 0, 0);
  TJBIG2Decoder D;
  // Cut anywhere: never more than the page, no failure escapes.
  for (size_t N = 0; N <= Good.size(); N += 3) {
    D.LoadFromByteArray(Good.substr(0, N));
    if (D.Height() > 0) {
      EXPECT_EQ(D.Width(), 64);
    }
  }
  // A file header with a page count, sequential organisation.
  const std::string File = std::string("\x97\x4A\x42\x32\x0D\x0A\x1A\x0A\x01", 9) + Be32(1) + Good;
  ASSERT_TRUE(D.LoadFromByteArray(File)) << D.Error();
  EXPECT_TRUE(PagePixel(D, 10, 10) == R.Get(10, 10));
  // Referred-segment counts, symbol counts and grid sizes out of range.
  const std::string Cases[] = {
      Segment(0, 48, PageInfo(8, 8)) + Be32(1) + char(0) + Be32(0xFFFFFFFF) + std::string(40, '\0'),
      Segment(0, 48, PageInfo(8, 8)) + Segment(1, 0, Be16(0) + std::string(8, '\0') + Be32(1) + Be32(0xFFFFFF)),
      Segment(0, 48, PageInfo(8, 8)) + Segment(1, 22, RegionInfo(8, 8, 0, 0) + char(0) + Be32(1 << 30) +
                                                    Be32(1 << 30) + Be32(0) + Be32(0) + Be16(0) + Be16(0)),
      Segment(0, 48, PageInfo(8, 8)) + Segment(1, 53, std::string("\x00\x00\x00\x00\x00\x7F\xFF\xFF\xFF", 9)),
  };
  for (const std::string& C : Cases) {
    D.LoadFromByteArray(C);
    EXPECT_NE(D.Error(), "");
  }
  EXPECT_FALSE(D.LoadFromByteArray(""));
  EXPECT_FALSE(D.LoadFromByteArray(MMRRegion(1, R, 0, 0)));  // no page information
}
