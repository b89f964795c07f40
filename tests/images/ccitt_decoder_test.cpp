// The CCITT fax decoder against libtiff's encoders: exact round trips of
// random bitmaps in every coding, with and without end-of-line codes and
// byte alignment whatever the parameters claim, and the handling of
// damaged, truncated and terminated data.
#include <gtest/gtest.h>

#include "images/FaxTestUtil.h"
#include "pdf/images/CCITTFaxDecoder.h"

using namespace huecheck;
using namespace huecheck::faxtest;

namespace {

std::vector<uint8_t> Decode(const TCCITTParams& P, const std::string& Data, int MaxRows, int32_t& Rows) {
  return TCCITTFaxDecoder::DecodeAll(P, Data, MaxRows, Rows);
}

// The first Rows rows of B.
std::vector<uint8_t> RowsOf(const TBilevel& B, int Rows) {
  return std::vector<uint8_t>(B.Bits.begin(), B.Bits.begin() + long(size_t(Rows) * B.Stride()));
}

const std::pair<int, int> Sizes[] = {{1, 3}, {7, 5}, {100, 40}, {1728, 30}, {3001, 12}};

}  // namespace

TEST(CCITTDecoder, Group4RoundTrips) {
  for (auto [W, H] : Sizes) {
    SCOPED_TRACE(W);
    const TBilevel B = RandomBitmap(W, H, uint32_t(W * 31 + H));
    const std::string Data = TiffEncode(B, COMPRESSION_CCITTFAX4);
    ASSERT_FALSE(Data.empty());
    TCCITTParams P;
    P.K = -1;
    P.Columns = W;
    int32_t Rows = 0;
    // Rows not given: the end-of-block mark ends the image.
    EXPECT_EQ(Decode(P, Data, 1 << 20, Rows), B.Bits);
    EXPECT_EQ(Rows, H);
    P.Rows = H;
    P.EndOfBlock = false;
    EXPECT_EQ(Decode(P, Data, 1 << 20, Rows), B.Bits);
  }
}

// Group 3 data in every shape: end-of-line codes present or absent, rows
// byte-aligned or not, and EndOfLine claiming the truth or the opposite.
TEST(CCITTDecoder, Group3RoundTripsWithAndWithoutEndOfLineAndAlignment) {
  for (int K : {0, 1}) {
    for (auto [W, H] : Sizes) {
      const TBilevel B = RandomBitmap(W, H, uint32_t(W * 7 + H + K));
      const std::string G3 = TiffEncode(B, COMPRESSION_CCITTFAX3, K ? GROUP3OPT_2DENCODING : 0);
      ASSERT_FALSE(G3.empty());
      const auto Rows = SplitRows(G3);
      ASSERT_EQ(Rows.size(), size_t(H));
      for (bool EOL : {false, true})
        for (bool Aligned : {false, true})
          for (bool Claim : {false, true}) {
            SCOPED_TRACE(testing::Message() << "K " << K << " W " << W << " EOL " << EOL << " aligned " << Aligned
                                            << " claims EOL " << Claim);
            TCCITTParams P;
            P.K = K;
            P.Columns = W;
            P.EncodedByteAlign = Aligned;
            P.EndOfLine = Claim;
            int32_t N = 0;
            EXPECT_EQ(Decode(P, JoinRows(Rows, EOL, Aligned), H, N), B.Bits);
            EXPECT_EQ(N, H);
          }
    }
  }
}

TEST(CCITTDecoder, LibtiffGroup3AsWrittenAndModifiedHuffman) {
  const TBilevel B = RandomBitmap(203, 25, 5);
  struct Case {
    const char* Name;
    int Compression;
    uint32_t Options;
    int K;
    bool Aligned;
  } Cases[] = {
      {"1-D with end-of-line codes", COMPRESSION_CCITTFAX3, 0, 0, false},
      {"1-D, fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 0, true},
      {"2-D with end-of-line codes", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, false},
      {"2-D, fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, 4, true},
      {"modified Huffman", COMPRESSION_CCITTRLE, 0, 0, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCCITTParams P;
    P.K = C.K;
    P.Columns = B.W;
    P.EncodedByteAlign = C.Aligned;
    int32_t N = 0;
    EXPECT_EQ(Decode(P, TiffEncode(B, C.Compression, C.Options), B.H, N), B.Bits);
  }
}

TEST(CCITTDecoder, ByteAlignedGroup4) {
  // 16 columns: a white row (V0), a row white 4 black 4 white 8
  // (horizontal mode, V0), the same row again (three V0): each row padded
  // to a byte.
  const std::string Data("\x80\x36\xE0\xE0", 4);
  TCCITTParams P;
  P.K = -1;
  P.Columns = 16;
  P.EncodedByteAlign = true;
  int32_t N = 0;
  EXPECT_EQ(Decode(P, Data, 10, N), (std::vector<uint8_t>{0, 0, 0x0F, 0, 0x0F, 0}));
  EXPECT_EQ(N, 3);
}

TEST(CCITTDecoder, TruncatedDataKeepsItsRows) {
  const TBilevel B = RandomBitmap(500, 60, 9);
  struct Case {
    const char* Name;
    int Compression;
    uint32_t Options;
    int K;
  } Cases[] = {
      {"group 4", COMPRESSION_CCITTFAX4, 0, -1},
      {"group 3 1-D", COMPRESSION_CCITTFAX3, 0, 0},
      {"group 3 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Data = TiffEncode(B, C.Compression, C.Options);
    TCCITTParams P;
    P.K = C.K;
    P.Columns = B.W;
    int32_t N = 0;
    const std::vector<uint8_t> Out = Decode(P, Data.substr(0, Data.size() / 2), B.H, N);
    // Roughly half the rows, all but the last one whole and right.
    EXPECT_GT(N, B.H / 4);
    EXPECT_LT(N, B.H);
    EXPECT_EQ(std::vector<uint8_t>(Out.begin(), Out.begin() + long(size_t(N - 1) * B.Stride())), RowsOf(B, N - 1));
  }
}

TEST(CCITTDecoder, DamagedRowsUpToTheLimitAreSkipped) {
  // One-dimensional rows with end-of-line codes; rows 10 and 20 turned into
  // garbage (eight zero bits and a 1 start no code), of which nothing
  // decodes. A tolerated damaged row comes out white and decoding goes on
  // after the next end-of-line code; the first one beyond the limit ends the
  // picture before it. The row limit is far above the 30 rows of the data.
  const TBilevel B = RandomBitmap(300, 30, 11);
  auto Rows = SplitRows(TiffEncode(B, COMPRESSION_CCITTFAX3, 0));
  ASSERT_EQ(Rows.size(), 30u);
  for (int Y : {10, 20}) {
    Rows[size_t(Y)].assign(8, false);
    Rows[size_t(Y)].insert(Rows[size_t(Y)].end(), 30, true);
  }
  const std::string Data = JoinRows(Rows, true, false);
  struct TCase {
    int Limit, Rows;
  };
  for (const TCase& C : {TCase{0, 10}, TCase{1, 20}, TCase{2, 30}}) {
    SCOPED_TRACE(testing::Message() << "limit " << C.Limit);
    TCCITTParams P;
    P.Columns = B.W;
    P.DamagedRowsBeforeError = C.Limit;
    TCCITTFaxDecoder D(P, Data);
    std::vector<uint8_t> Row(D.RowBytes());
    int Y = 0;
    for (; Y < 1000 && D.NextRow(Row.data()); ++Y) {
      const auto Want = B.Bits.begin() + long(size_t(Y) * B.Stride());
      if (Y == 10 || Y == 20)
        EXPECT_EQ(Row, std::vector<uint8_t>(B.Stride(), 0)) << "row " << Y;
      else
        EXPECT_TRUE(std::equal(Row.begin(), Row.end(), Want)) << "row " << Y;
    }
    EXPECT_EQ(Y, C.Rows);
  }
}

namespace {

// Rows drawn so that the two-dimensional coder needs every mode: black runs
// whose edges move by -3..+3 from the row above (each vertical mode), runs of
// the row above that end before the next change of this row, in white and in
// black (pass), and runs far from any edge above, some longer than 63
// (horizontal). Edges at both ends of the row and at a distance of 4 (just
// beyond vertical reach) too. Each row lists its black runs [start, end).
TBilevel EveryModeBitmap(int LeadingWhiteRows) {
  const std::vector<std::vector<std::pair<int, int>>> Runs = {
      {},                      // all white: V0 against the white line above
      {{30, 70}},              // horizontal
      {{31, 69}},              // VR1, VL1
      {{33, 67}},              // VR2, VL2
      {{36, 64}},              // VR3, VL3
      {{33, 67}},              // VL3, VR3
      {{31, 69}},              // VL2, VR2
      {{30, 70}},              // VL1, VR1
      {{30, 70}, {100, 104}},  // V0, V0, horizontal
      {{30, 70}, {110, 118}},  // V0, V0, pass over 100..104 (white), horizontal from 104
      {{30, 70}},              // V0, V0, pass over 110..118, V0
      {{30, 50}, {55, 70}},    // V0, horizontal
      {{30, 70}},              // V0, pass over 50..55 (black), V0
      {{2, 5}, {10, 90}},      // horizontal, horizontal with a makeup code
      {{0, 3}},                // VL2 at the left edge, VL2, pass over 10..90
      {{117, 120}},            // pass over 0..3, VL3 against the right edge
      {{113, 120}},            // VL4 is no mode: horizontal
      {{0, 120}},              // black across the row
      {{4, 116}},              // VR4 out of reach: horizontal
  };
  const int W = 120;
  TBilevel B{W, LeadingWhiteRows + int(Runs.size()), {}};
  B.Bits.assign(B.Stride() * size_t(B.H), 0);
  for (size_t Y = 0; Y < Runs.size(); ++Y)
    for (auto [Start, End] : Runs[Y])
      for (int X = Start; X < End; ++X) B.Set(X, LeadingWhiteRows + int(Y));
  return B;
}

}  // namespace

TEST(CCITTDecoder, EveryTwoDimensionalModeRoundTrips) {
  // Group 4, then two-dimensional Group 3, where libtiff codes every fourth
  // row in one dimension: white rows in front move the designed rows so that
  // each of them is coded in two dimensions in some round.
  for (int Lead = 0; Lead < 4; ++Lead) {
    SCOPED_TRACE(testing::Message() << Lead << " white rows in front");
    const TBilevel B = EveryModeBitmap(Lead);
    struct TCase {
      int Compression;
      uint32_t Options;
      int K;
    };
    for (const TCase& C :
         {TCase{COMPRESSION_CCITTFAX4, 0, -1}, TCase{COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 4}}) {
      SCOPED_TRACE(testing::Message() << "K " << C.K);
      const std::string Data = TiffEncode(B, C.Compression, C.Options);
      ASSERT_FALSE(Data.empty());
      TCCITTParams P;
      P.K = C.K;
      P.Columns = B.W;
      int32_t N = 0;
      EXPECT_EQ(Decode(P, Data, 1000, N), B.Bits);
      EXPECT_EQ(N, B.H);
    }
  }
}

TEST(CCITTDecoder, EndOfBlockRowsAndHostileInput) {
  const TBilevel B = RandomBitmap(64, 8, 3);
  TCCITTParams P;
  P.K = -1;
  P.Columns = 64;
  int32_t N = 0;
  // Data after the end-of-block mark is not read.
  EXPECT_EQ(Decode(P, TiffEncode(B, COMPRESSION_CCITTFAX4) + std::string(50, '\xAA'), 100, N), B.Bits);
  // Rows limits the image.
  P.Rows = 3;
  EXPECT_EQ(Decode(P, TiffEncode(B, COMPRESSION_CCITTFAX4), 100, N), RowsOf(B, 3));
  EXPECT_EQ(N, 3);

  // Nothing, zeros, ones, and widths out of range end quietly.
  for (int K : {-1, 0, 1})
    for (const std::string& Data : {std::string(), std::string(100, '\0'), std::string(100, '\xFF')}) {
      TCCITTParams Q;
      Q.K = K;
      Q.Columns = 100;
      Decode(Q, Data, 1000, N);
      EXPECT_LE(N, 1000);
    }
  for (int32_t Columns : {0, -5, TCCITTFaxDecoder::MaxColumns + 1}) {
    TCCITTParams Q;
    Q.Columns = Columns;
    EXPECT_TRUE(Decode(Q, "\x80\x80", 10, N).empty());
    EXPECT_EQ(N, 0);
  }
}
