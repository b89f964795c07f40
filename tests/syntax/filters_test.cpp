// Stream filters: each decoder on known vectors and on damaged input, the
// predictors, the filter chain with its parameters, and the output limit.
#include <gtest/gtest.h>

#include <malloc.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pdf/syntax/FilterLimits.h"
#include "pdf/syntax/FlateFilter.h"
#include "pdf/syntax/LZWFilter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/Predictors.h"
#include "pdf/syntax/SimpleFilters.h"

using namespace huecheck;

namespace {

std::string Bytes(std::initializer_list<int> L) {
  std::string S;
  for (int B : L) S.push_back(char(B));
  return S;
}

std::string Pseudo(size_t N, uint32_t Seed, int Alphabet = 256) {
  std::mt19937 G(Seed);
  std::string S(N, '\0');
  for (char& C : S) C = char(G() % unsigned(Alphabet));
  return S;
}

std::string RawDeflate(std::string_view Data) {
  z_stream Z{};
  deflateInit2(&Z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string Out(deflateBound(&Z, uLong(Data.size())), '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = uInt(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = uInt(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

// PNG row filters applied forward, the way an encoder writes them.
std::string PNGEncode(const std::string& Raw, size_t RowLen, size_t Bpp, int Type) {
  std::string Out;
  std::string Prev(RowLen, '\0');
  for (size_t At = 0; At < Raw.size(); At += RowLen) {
    std::string Row = Raw.substr(At, RowLen);
    Row.resize(RowLen, '\0');
    Out.push_back(char(Type));
    for (size_t j = 0; j < RowLen; ++j) {
      int A = j >= Bpp ? uint8_t(Row[j - Bpp]) : 0, B = uint8_t(Prev[j]), C = j >= Bpp ? uint8_t(Prev[j - Bpp]) : 0;
      int Pred = 0;
      switch (Type) {
        case 1: Pred = A; break;
        case 2: Pred = B; break;
        case 3: Pred = (A + B) / 2; break;
        case 4: {
          int P = A + B - C, PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
          Pred = (PA <= PB && PA <= PC) ? A : (PB <= PC ? B : C);
          break;
        }
      }
      Out.push_back(char(uint8_t(Row[j]) - Pred));
    }
    Prev = Row;
  }
  return Out;
}

// A plain LZW encoder (clear code first, end code last) that switches code
// widths early or late as a decoder with that EarlyChange setting expects.
std::string LZWEncode(const std::string& Data, bool Early) {
  std::string Out;
  uint32_t Acc = 0;
  int AccBits = 0;
  int Width = 9;
  auto Put = [&](uint32_t Code) {
    Acc = (Acc << Width) | Code;
    AccBits += Width;
    while (AccBits >= 8) {
      Out.push_back(char(Acc >> (AccBits - 8)));
      AccBits -= 8;
    }
    Acc &= (1u << AccBits) - 1;
  };
  // The table maps (prefix code, next byte) to a code.
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> Table;
  uint32_t Next = 258;
  Put(256);
  bool Have = false;
  uint32_t W = 0;
  for (char Ch : Data) {
    uint8_t C = uint8_t(Ch);
    if (!Have) {
      W = C;
      Have = true;
      continue;
    }
    auto It = Table.find({W, C});
    if (It != Table.end()) {
      W = It->second;
      continue;
    }
    Put(W);
    uint32_t E = Next++;
    Table[{W, C}] = E;
    if (Early ? E + 1 >= (1u << Width) : E >= (1u << Width)) {
      if (Width < 12) ++Width;
    }
    if (E >= 4000) {
      Put(256);
      Width = 9;
      Table.clear();
      Next = 258;
    }
    W = C;
  }
  if (Have) Put(W);
  Put(257);
  if (AccBits > 0) Out.push_back(char(Acc << (8 - AccBits)));
  return Out;
}

// LZW codes (early change) of Size zeros: runs of ever longer length, the
// table cleared before it fills. About a thousand to one.
std::string LZWZeroRuns(size_t Size) {
  std::string Out;
  uint32_t Acc = 0;
  int AccBits = 0;
  auto Put = [&](uint32_t Code, int Width) {
    Acc = (Acc << Width) | Code;
    AccBits += Width;
    while (AccBits >= 8) {
      Out.push_back(char(Acc >> (AccBits - 8)));
      AccBits -= 8;
    }
    Acc &= (1u << AccBits) - 1;
  };
  int Width = 9;
  for (size_t Left = Size; Left > 0;) {
    Put(256, Width);
    Width = 9;
    Put(0, Width);
    --Left;
    size_t Run = 2;
    for (uint32_t Next = 258; Left > 0 && Next < 4093; ++Run) {
      Put(Next++, Width);
      Left -= std::min(Left, Run);
      if (Next + 1 >= (1u << Width) && Width < 12) ++Width;
    }
  }
  Put(257, Width);
  if (AccBits > 0) Out.push_back(char(Acc << (8 - AccBits)));
  return Out;
}

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 if absent.
long StatusKiB(const std::string& Key) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(Key, 0) == 0) return std::stol(Line.substr(Key.size()));
  return -1;
}

}  // namespace

TEST(Flate, RoundTripAndDamage) {
  std::string Plain = Pseudo(200000, 1, 16);
  std::string Z = FlateEncode(Plain);
  ASSERT_LT(Z.size(), Plain.size());
  EXPECT_EQ(FlateDecode(Z), Plain);
  EXPECT_EQ(FlateDecode(FlateEncode("")), "");

  // Cut in the middle: the bytes inflated so far, a prefix of the data.
  std::string Cut = FlateDecode(std::string_view(Z).substr(0, Z.size() / 2));
  EXPECT_GT(Cut.size(), 0u);
  EXPECT_LT(Cut.size(), Plain.size());
  EXPECT_EQ(Cut, Plain.substr(0, Cut.size()));

  // Raw deflate without the zlib header yields nothing.
  EXPECT_EQ(FlateDecode(RawDeflate(Plain)), "");
  // A wrong Adler-32 trailer is not checked: every byte comes out.
  std::string BadSum = Z;
  BadSum.back() ^= 0x55;
  EXPECT_EQ(FlateDecode(BadSum), Plain);
  // Damage inside the data: inflation stops at the damage with what it has,
  // which starts with the undamaged part.
  std::string Damaged = Z;
  for (size_t i = Z.size() / 3; i < Z.size() / 3 + 16; ++i) Damaged[i] = char(0xFF);
  std::string D = FlateDecode(Damaged);
  EXPECT_GT(D.size(), 0u);
  EXPECT_EQ(D.substr(0, 1000), Plain.substr(0, 1000));
  EXPECT_EQ(FlateDecode(""), "");
  EXPECT_EQ(FlateDecode("garbage"), "");
}

TEST(Flate, DamagedAndUnusualStreamsGiveZlibsBytes) {
  // Streams are inflated by a fast decoder that gives up on anything but a
  // clean stream; what comes out must always be what zlib alone makes of
  // the stream, as far as it goes.
  const auto ZlibAlone = [](std::string_view Data) {
    z_stream Z{};
    inflateInit(&Z);
    std::string Out;
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = uInt(Data.size());
    for (;;) {
      char Buf[4096];
      Z.next_out = reinterpret_cast<Bytef*>(Buf);
      Z.avail_out = sizeof(Buf);
      const int R = inflate(&Z, Z_NO_FLUSH);
      Out.append(Buf, sizeof(Buf) - Z.avail_out);
      if (R != Z_OK || (Z.avail_out != 0 && Z.avail_in == 0)) break;
    }
    inflateEnd(&Z);
    return Out;
  };
  const std::string Plain = Pseudo(300000, 9, 7);
  const std::string Z = FlateEncode(Plain);
  std::vector<std::pair<std::string, std::string>> Streams;
  for (const size_t Cut : {size_t(1), size_t(2), size_t(3), size_t(100), Z.size() / 2, Z.size() - 5, Z.size() - 1})
    Streams.emplace_back("cut at " + std::to_string(Cut), Z.substr(0, Cut));
  for (const size_t At : {size_t(2), size_t(3), size_t(50), Z.size() / 4, Z.size() - 6}) {
    std::string D = Z;
    D[At] = char(D[At] ^ 0x5A);
    Streams.emplace_back("byte " + std::to_string(At) + " changed", D);
  }
  std::string Header = Z;
  Header[0] = char(0x88);  // a window larger than zlib allows
  Streams.emplace_back("window 64K", Header);
  Header[0] = char(0x78);
  Header[1] = char(0xBB);  // a preset dictionary
  Streams.emplace_back("preset dictionary", Header);
  Streams.emplace_back("trailing bytes", Z + "endstream");
  for (const auto& [What, Stream] : Streams) {
    const std::string Expected = ZlibAlone(Stream);
    EXPECT_TRUE(FlateDecode(Stream) == Expected) << What;
    EXPECT_TRUE(FlateDecode(Stream, Plain.size()) == Expected) << What << ", with the size expected";
  }
}

TEST(Flate, LargeOutputsComeOutWhole) {
  // Far more output than input: the decoders grow their output in blocks,
  // which must join without a seam. Rows of 1000 bytes with a PNG tag each,
  // 24 MB in all, the last row short.
  const std::string Period = Pseudo(20000, 7);
  std::string Plain;
  while (Plain.size() < (24u << 20)) Plain += Period;
  Plain.resize((24u << 20) + 300);
  std::string Z = FlateEncode(Plain);
  ASSERT_LT(Z.size(), Plain.size() / 100);
  EXPECT_TRUE(FlateDecode(Z) == Plain);
  EXPECT_TRUE(LZWDecode(LZWEncode(Plain.substr(0, 3u << 20), true), TPredictorParms(), true) ==
              Plain.substr(0, 3u << 20));

  TPredictorParms P;
  P.Predictor = 10;
  P.Columns = 999;
  std::string Rows;
  for (size_t At = 0; At < Plain.size(); At += 1000) {
    std::string Row = Plain.substr(At, 1000);
    Row[0] = 0;  // tag None: the row as it stands
    Rows += Row;
  }
  const std::string Out = FlateDecodePredictor(FlateEncode(Rows), P);
  const size_t FullRows = Plain.size() / 1000;
  ASSERT_EQ(Out.size(), (FullRows + 1) * 999);
  for (size_t R : {size_t(0), FullRows / 2, FullRows - 1})
    EXPECT_EQ(Out.substr(R * 999, 999), Rows.substr(R * 1000 + 1, 999)) << "row " << R;
  // The short last row is padded with zeros.
  const std::string Last = Rows.substr(FullRows * 1000 + 1);
  EXPECT_EQ(Out.substr(FullRows * 999), Last + std::string(999 - Last.size(), '\0'));
}

TEST(Flate, OutputsBeyondTheJoinedSizeAreInflatedIntoOneBuffer) {
  // Above 32 MiB the stream is measured and inflated again into one buffer:
  // the bytes must be the same as a single pass gives, whole below the
  // limit and cut exactly at it, with and without a predictor's spare room.
  const size_t Saved = MaxDecodedSize();
  const std::string Period = Pseudo(30011, 3);
  std::string Plain;
  while (Plain.size() < (40u << 20)) Plain += Period;
  Plain.resize((40u << 20) + 77);
  const std::string Z = FlateEncode(Plain);
  EXPECT_TRUE(FlateDecode(Z) == Plain);
  const std::string Short = FlateDecode(Z.substr(0, Z.size() - 5000));  // truncated: what came out
  EXPECT_GT(Short.size(), size_t(39) << 20);
  EXPECT_TRUE(Short == Plain.substr(0, Short.size()));
  SetMaxDecodedSize(36u << 20);
  const std::string Cut = FlateDecode(Z);
  EXPECT_EQ(Cut.size(), size_t(36) << 20);
  EXPECT_TRUE(Cut == Plain.substr(0, Cut.size()));
  TPredictorParms P;
  P.Predictor = 2;
  P.Columns = 1000;
  P.Colors = 1;
  P.BitsPerComponent = 8;
  const std::string Predicted = FlateDecodePredictor(Z, P);
  EXPECT_NEAR(double(Predicted.size()), double(size_t(36) << 20), 1000);
  EXPECT_EQ(Predicted.substr(0, 2), (std::string{Plain[0], char(Plain[0] + Plain[1])}));
  SetMaxDecodedSize(Saved);
}

TEST(Flate, ASizeHintNeverChangesTheBytes) {
  // An image's decoder names the size it expects; the stream may inflate to
  // exactly that, more, less, or be cut short, and the hint may be absurd:
  // the bytes are always those of a decode without a hint.
  const size_t Saved = MaxDecodedSize();
  const std::string Period = Pseudo(7001, 5);
  std::string Plain;
  while (Plain.size() < (20u << 20)) Plain += Period;
  Plain.resize((20u << 20) + 11);  // beyond the largest block the output grows by
  const std::string Z = FlateEncode(Plain);
  const std::string Truncated = Z.substr(0, Z.size() / 2);
  const std::string Small = FlateEncode(Plain.substr(0, 5000));
  std::string BadSum = Small;  // a wrong Adler-32 trailer
  BadSum.back() ^= 0x55;
  std::string Damaged = Small;
  for (size_t i = Small.size() / 2; i < Small.size() / 2 + 8; ++i) Damaged[i] = char(0xFF);
  const size_t N = Plain.size();
  for (const size_t Hint : {size_t(1), N - 1, N, N + 1, N + 64, N + 65, N * 2, size_t(1) << 40}) {
    EXPECT_TRUE(FlateDecode(Z, Hint) == Plain) << "hint " << Hint;
    EXPECT_TRUE(FlateDecode(Truncated, Hint) == FlateDecode(Truncated)) << "hint " << Hint;
    EXPECT_EQ(FlateDecode(Small, Hint), Plain.substr(0, 5000)) << "hint " << Hint;
  }
  // An overstated hint leaves no block of its size behind the output.
  EXPECT_LT(FlateDecode(Small, size_t(4) << 20).capacity(), size_t(1) << 20);
  for (const size_t Hint : {size_t(4999), size_t(5000), size_t(5001), size_t(1) << 20}) {
    EXPECT_EQ(FlateDecode(BadSum, Hint), Plain.substr(0, 5000)) << "hint " << Hint;
    EXPECT_EQ(FlateDecode(Damaged, Hint), FlateDecode(Damaged)) << "hint " << Hint;
  }
  // With a predictor's spare row, and at a lower output limit.
  TPredictorParms P;
  P.Predictor = 2;
  P.Columns = 1000;
  const std::string Predicted = FlateDecodePredictor(Z, P);
  for (const size_t Hint : {N - 1, N, N + 1, size_t(1) << 40})
    EXPECT_TRUE(FlateDecodePredictor(Z, P, Hint) == Predicted) << "hint " << Hint;
  SetMaxDecodedSize(8u << 20);
  const std::string Cut = FlateDecode(Z);
  EXPECT_EQ(Cut.size(), size_t(8) << 20);
  for (const size_t Hint : {N, size_t(8) << 20, (size_t(8) << 20) - 64})
    EXPECT_TRUE(FlateDecode(Z, Hint) == Cut) << "hint " << Hint;
  SetMaxDecodedSize(Saved);
}

TEST(Flate, PNGPredictorsOfEveryType) {
  struct TShape {
    int Colors, Bpc, Columns;
    size_t Bpp;
  };
  // 8-bit RGB uses 3 bytes per pixel, 4-bit RGB 2, 1-bit gray 1, 16-bit
  // gray 2.
  const TShape Shapes[] = {{3, 8, 7, 3}, {3, 4, 5, 2}, {1, 1, 20, 1}, {1, 16, 6, 2}, {4, 8, 3, 4}};
  for (const TShape& S : Shapes) {
    size_t RowLen = (size_t(S.Colors * S.Bpc * S.Columns) + 7) / 8;
    std::string Raw = Pseudo(RowLen * 6, unsigned(S.Colors * 100 + S.Bpc));
    for (int Type = 0; Type <= 4; ++Type) {
      TPredictorParms P;
      P.Predictor = 10 + Type;  // the tag byte decides, whatever 10..15 says
      P.Colors = S.Colors;
      P.BitsPerComponent = S.Bpc;
      P.Columns = S.Columns;
      std::string Enc = FlateEncode(PNGEncode(Raw, RowLen, S.Bpp, Type));
      EXPECT_EQ(FlateDecodePredictor(Enc, P), Raw) << "colors " << S.Colors << " bpc " << S.Bpc << " type " << Type;
      P.Predictor = 15;
      EXPECT_EQ(FlateDecodePredictor(Enc, P), Raw);
    }
  }
}

TEST(Flate, PNGShortLastRowAndOddTags) {
  TPredictorParms P;
  P.Predictor = 12;
  P.Columns = 4;
  // Two rows: Up-filtered full row, then a short row of two bytes.
  std::string Pred = Bytes({0, 1, 2, 3, 4, 2, 1, 1});
  std::string Out = ApplyPredictor(Pred, P);
  EXPECT_EQ(Out, Bytes({1, 2, 3, 4, 2, 3, 3, 4}));
  // An unknown tag leaves its row as it is.
  EXPECT_EQ(ApplyPredictor(Bytes({9, 5, 6, 7, 8}), P), Bytes({5, 6, 7, 8}));
  // Up on the first row adds nothing; Sub wraps modulo 256.
  EXPECT_EQ(ApplyPredictor(Bytes({2, 5, 6, 7, 8}), P), Bytes({5, 6, 7, 8}));
  EXPECT_EQ(ApplyPredictor(Bytes({1, 200, 100, 0, 0}), P), Bytes({200, 44, 44, 44}));
}

TEST(Flate, PaethTiesPickInTheOrderLeftAboveUpperLeft) {
  // Two rows of two 1-byte pixels: an unfiltered row [c b], then a Paeth row
  // whose second pixel has left a, above b, upper left c, so that its
  // distances pa = |b-c|, pb = |a-c|, pc = |a+b-2c| tie. A tie goes to a
  // before b before c. The first pixel of the Paeth row has only an above
  // neighbour (c), which it always takes. Expected bytes are worked by hand.
  struct TCase {
    const char* Tie;
    std::string Filtered, Decoded;
  };
  const TCase Cases[] = {
      // c 10, b 20, a 5: pa 10, pb 5, pc 5 -> b (20); c would give 11.
      {"pb == pc < pa", Bytes({0, 10, 20, 4, 251, 1}), Bytes({10, 20, 5, 21})},
      // c 100, b 250, a 25: pa 150, pb 75, pc 75 -> b (250); the sum wraps to 4.
      {"pb == pc < pa, wrapping", Bytes({0, 100, 250, 4, 181, 10}), Bytes({100, 250, 25, 4})},
      // c 10, b 5, a 20: pa 5, pb 10, pc 5 -> a (20); c would give 11.
      {"pa == pc < pb", Bytes({0, 10, 5, 4, 10, 1}), Bytes({10, 5, 20, 21})},
      // c 10, b 13, a 7: pa 3, pb 3, pc 0 -> c (10); a would give 8, b 14.
      {"pa == pb > pc", Bytes({0, 10, 13, 4, 253, 1}), Bytes({10, 13, 7, 11})},
      // c 10, b 20, a 20: pa 10, pb 10, pc 20 -> a (20).
      {"pa == pb < pc", Bytes({0, 10, 20, 4, 10, 1}), Bytes({10, 20, 20, 21})},
      // c 255, b 0, a 0: p -255, pa 255, pb 255, pc 510 -> a (0); c would give 4.
      {"pa == pb < pc, p below zero", Bytes({0, 255, 0, 4, 1, 5}), Bytes({255, 0, 0, 5})},
      // All three 50: every distance 0 -> 50.
      {"pa == pb == pc", Bytes({0, 50, 50, 4, 0, 1}), Bytes({50, 50, 50, 51})},
  };
  TPredictorParms P;
  P.Predictor = 14;
  P.Columns = 2;
  for (const TCase& C : Cases) EXPECT_EQ(ApplyPredictor(C.Filtered, P), C.Decoded) << C.Tie;
}

TEST(Flate, TIFFPredictor) {
  TPredictorParms P;
  P.Predictor = 2;
  // 8-bit RGB, 3 pixels per row, two rows.
  P.Colors = 3;
  P.Columns = 3;
  std::string Diff = Bytes({10, 20, 30, 1, 1, 1, 255, 0, 2, 5, 5, 5, 0, 0, 0, 1, 2, 3});
  EXPECT_EQ(ApplyPredictor(Diff, P), Bytes({10, 20, 30, 11, 21, 31, 10, 21, 33, 5, 5, 5, 5, 5, 5, 6, 7, 8}));
  // 1-bit gray: every bit is the running sum modulo 2 of the bits so far.
  P.Colors = 1;
  P.BitsPerComponent = 1;
  P.Columns = 8;
  EXPECT_EQ(ApplyPredictor(Bytes({0x80, 0x01}), P), Bytes({0xFF, 0x01}));
  // 2-bit, two components: each component runs on its own.
  P.Colors = 2;
  P.BitsPerComponent = 2;
  P.Columns = 2;
  EXPECT_EQ(ApplyPredictor(Bytes({0x6D}), P), Bytes({0x63}));  // 01 10 | 11 01 -> 01 10 | 00 11
  // 16-bit gray.
  P.Colors = 1;
  P.BitsPerComponent = 16;
  P.Columns = 2;
  EXPECT_EQ(ApplyPredictor(Bytes({0x01, 0xFF, 0x00, 0x02}), P), Bytes({0x01, 0xFF, 0x02, 0x01}));
  // 4-bit RGB: three components, each summed with its own left neighbour.
  P.Colors = 3;
  P.BitsPerComponent = 4;
  P.Columns = 2;
  EXPECT_EQ(ApplyPredictor(Bytes({0x12, 0x31, 0x11}), P), Bytes({0x12, 0x32, 0x34}));  // 1 2 3 | 1 1 1 -> 1 2 3 | 2 3 4
  // A huge component count with packed components: no per-component table
  // is allocated, the single row is undone in place.
  P.Colors = 1 << 20;
  P.BitsPerComponent = 1;
  P.Columns = 1;
  EXPECT_EQ(ApplyPredictor(Bytes({0xFF}), P).size(), size_t(1) << 17);
  P.Colors = 1;
  P.BitsPerComponent = 16;
  // Predictors 3..9: no prediction, rows still padded.
  P.Predictor = 5;
  P.BitsPerComponent = 8;
  P.Columns = 4;
  EXPECT_EQ(ApplyPredictor(Bytes({1, 2, 3, 4, 5}), P), Bytes({1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(Flate, PickedRowsReadAsTheWholeOutputsRows) {
  // A reduced image reads every F-th row: the picked rows must be those of
  // the whole decode, whatever the predictor, wherever the stream ends and
  // whatever the image's row says against the predictor's.
  struct TCase {
    int Predictor, Colors, Bpc, Columns;
    size_t Stride;  // the image's row, not always the predictor's
    const char* What;
  };
  const TCase Cases[] = {{1, 1, 8, 1, 37, "no predictor"},
                         {12, 3, 8, 50, 150, "PNG up"},
                         {15, 3, 8, 50, 150, "PNG, rows of mixed tags"},
                         {11, 1, 1, 70, 9, "PNG sub, 1 bit"},
                         {2, 3, 8, 50, 150, "TIFF 8 bit"},
                         {2, 1, 4, 33, 17, "TIFF 4 bit"},
                         {5, 1, 8, 40, 40, "rows padded only"},
                         {12, 1, 8, 64, 150, "predictor row shorter than the image's"},
                         {12, 0, 8, 64, 150, "predictor without a row"}};
  const size_t Height = 301;
  const size_t Saved = MaxDecodedSize();
  for (const TCase& Case : Cases)
    for (const size_t Limit : {Saved, size_t(20000)}) {  // the output limit cuts the whole decode too
      const TCase& C = Case;
      SetMaxDecodedSize(Limit);
      TPredictorParms P;
      P.Predictor = C.Predictor;
      P.Colors = C.Colors;
      P.BitsPerComponent = C.Bpc;
      P.Columns = C.Columns;
      const size_t R = (size_t(std::max(C.Colors, 1) * C.Bpc * C.Columns) + 7) / 8;
      std::string Stored = Pseudo(C.Stride * Height, unsigned(C.Predictor * 7 + C.Bpc), 5);
      if (C.Predictor >= 10) {  // tags 0..4, one a row
        std::string Tagged;
        for (size_t At = 0, Row = 0; At < Stored.size(); At += R, ++Row) Tagged += char(Row % 5) + Stored.substr(At, R);
        Stored = Tagged;
      }
      const std::string Z = FlateEncode(Stored);
      std::string Damaged = Z;
      for (size_t i = Z.size() / 3; i < Z.size() / 3 + 6; ++i) Damaged[i] = char(0xFF);
      const std::vector<std::pair<std::string, std::string>> Streams = {
          {"whole", Z}, {"cut", Z.substr(0, Z.size() / 2)}, {"cut early", Z.substr(0, 40)}, {"damaged", Damaged}};
      for (const auto& [Name, Stream] : Streams) {
        const std::string All = C.Predictor > 1 ? FlateDecodePredictor(Stream, P) : FlateDecode(Stream);
        for (const uint64_t F : {2, 3, 10, 400}) {
          std::vector<uint64_t> Rows;
          for (uint64_t Y = 0; Y * F < Height; ++Y) Rows.push_back(std::min<uint64_t>(Y * F + F / 2, Height - 1));
          std::string Expected;
          for (uint64_t Row : Rows) {
            if (Row * C.Stride >= All.size()) break;
            Expected += All.substr(Row * C.Stride, C.Stride);
            if (All.size() < (Row + 1) * C.Stride) break;
          }
          EXPECT_EQ(FlateDecodeRows(Stream, P, C.Stride, Rows), Expected)
              << C.What << ", " << Name << ", every " << F << ", limit " << MaxDecodedSize();
        }
      }
    }
  SetMaxDecodedSize(Saved);
  // Rows out of order end the picking; no rows or no row size, nothing.
  const std::string Z = FlateEncode(Pseudo(1000, 3));
  EXPECT_EQ(FlateDecodeRows(Z, TPredictorParms(), 10, {5, 3, 7}), FlateDecode(Z).substr(50, 10));
  EXPECT_EQ(FlateDecodeRows(Z, TPredictorParms(), 10, {}), "");
  EXPECT_EQ(FlateDecodeRows(Z, TPredictorParms(), 0, {1}), "");
  EXPECT_EQ(FlateDecodeRows(Z, TPredictorParms(), 1000, {uint64_t(1) << 62}), "");
}

TEST(Flate, PredictorParametersThatDescribeNoRow) {
  // Zero or negative sizes and absurd column counts leave the data alone
  // (no division by zero, no gigantic zero-padded row).
  std::string Data = Bytes({1, 2, 3, 4});
  for (auto [Colors, Bpc, Columns] : {std::tuple{0, 8, 1}, {1, 0, 1}, {1, 8, 0}, {-3, 8, 1}, {32, 16, 2147483647}}) {
    TPredictorParms P;
    P.Predictor = 12;
    P.Colors = Colors;
    P.BitsPerComponent = Bpc;
    P.Columns = Columns;
    EXPECT_EQ(ApplyPredictor(Data, P), Data) << Colors << " " << Bpc << " " << Columns;
  }
}

TEST(LZW, KnownVectorAndRoundTrips) {
  // The classic example: "-----A---B" with early change.
  std::string Enc = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
  EXPECT_EQ(LZWDecode(Enc, TPredictorParms(), true), "-----A---B");

  for (bool Early : {true, false}) {
    for (size_t N : {size_t(0), size_t(1), size_t(700), size_t(300000)}) {
      std::string Plain = Pseudo(N, unsigned(N), 7);
      EXPECT_EQ(LZWDecode(LZWEncode(Plain, Early), TPredictorParms(), Early), Plain) << N << " early " << Early;
    }
  }
  // Highly repetitive input exercises the code-not-yet-defined case.
  std::string Runs(100000, 'x');
  EXPECT_EQ(LZWDecode(LZWEncode(Runs, true), TPredictorParms(), true), Runs);
}

TEST(LZW, EarlyChangeSwitchesWidthOneCodeSooner) {
  // Enough distinct pairs to pass 511 table entries.
  std::string Plain = Pseudo(4000, 7);
  std::string EarlyEnc = LZWEncode(Plain, true), LateEnc = LZWEncode(Plain, false);
  EXPECT_EQ(LZWDecode(EarlyEnc, TPredictorParms(), true), Plain);
  EXPECT_EQ(LZWDecode(LateEnc, TPredictorParms(), false), Plain);
  // Read with the other setting, the width change lands on the wrong code.
  std::string Mixed = LZWDecode(EarlyEnc, TPredictorParms(), false);
  EXPECT_NE(Mixed, Plain);
  // Both agree on everything before the switch.
  size_t Same = 0;
  while (Same < Mixed.size() && Mixed[Same] == Plain[Same]) ++Same;
  EXPECT_GT(Same, 250u);
}

TEST(LZW, DamagedAndTruncatedInput) {
  std::string Plain = Pseudo(5000, 3, 5);
  std::string Enc = LZWEncode(Plain, true);
  // Without the end code (cut): a prefix, ending cleanly.
  std::string Cut = LZWDecode(std::string_view(Enc).substr(0, Enc.size() / 2), TPredictorParms(), true);
  EXPECT_EQ(Cut, Plain.substr(0, Cut.size()));
  EXPECT_GT(Cut.size(), 1000u);
  // Random bytes never crash or loop.
  for (uint32_t Seed = 0; Seed < 200; ++Seed) {
    std::string Junk = Pseudo(1 + Seed * 7, Seed);
    LZWDecode(Junk, TPredictorParms(), Seed & 1);
  }
  EXPECT_EQ(LZWDecode("", TPredictorParms(), true), "");
}

// A stream that decodes to the output limit is held once. LZW output grows
// in blocks joined into one string, each freed as soon as it is copied;
// under the allocator settings the checker runs with (requests below 32 MiB
// served from the heap, which keeps what is freed), blocks of 16 MiB stayed
// resident after the join and the peak was twice the output. ASCII85 of z
// (four zeros a byte) grew its string by doubling, up to three times. A PNG
// predictor whose one row is claimed far longer than the data held a row of
// zeros above it as large as that claim, besides the padded row.
TEST(Filters, AStreamAtTheOutputLimitPeaksNearItsSizeOnce) {
  if (!std::ofstream("/proc/self/clear_refs") || StatusKiB("VmHWM:") < 0)
    GTEST_SKIP() << "the peak resident size cannot be reset here";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine: peaks mean nothing here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine: peaks mean nothing here";
#endif
#endif
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
  struct TCase {
    const char* Name;
    std::string Encoded;
    std::string (*Decode)(std::string_view);
    size_t Size;
  };
  const TCase Cases[] = {
      {"LZW", LZWZeroRuns(MaxDecodedSize() + 4096),
       [](std::string_view In) { return LZWDecode(In, TPredictorParms(), true); }, MaxDecodedSize()},
      {"ASCII85", std::string(MaxDecodedSize() / 4 + 1024, 'z'), [](std::string_view In) { return ASCII85Decode(In); },
       MaxDecodedSize()},
      {"PNG predictor", FlateEncode(std::string(4096, '\0')),
       [](std::string_view In) {
         TPredictorParms P;
         P.Predictor = 12;
         P.Columns = int32_t(MaxDecodedSize() / 2);
         return FlateDecodePredictor(In, P);
       },
       MaxDecodedSize() / 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long Before = StatusKiB("VmRSS:");
    const std::string Out = C.Decode(C.Encoded);
    const long Peak = StatusKiB("VmHWM:");
    ASSERT_EQ(Out.size(), C.Size);
    EXPECT_EQ(Out.find_first_not_of('\0'), std::string::npos);
    EXPECT_LT(Peak - Before, long(Out.size() / 1024) * 3 / 2);
  }
}

TEST(LZW, PredictorsApply) {
  // TIFF prediction on 8-bit data and PNG prediction both undo after LZW.
  std::string Raw = Bytes({10, 20, 30, 40, 50, 60});
  TPredictorParms P;
  P.Predictor = 2;
  P.Colors = 1;
  P.Columns = 3;
  EXPECT_EQ(LZWDecode(LZWEncode(Bytes({10, 10, 10, 40, 10, 10}), true), P, true), Raw);
  P.Predictor = 12;
  EXPECT_EQ(LZWDecode(LZWEncode(PNGEncode(Raw, 3, 1, 1), true), P, true), Raw);
}

TEST(ASCII85, Vectors) {
  EXPECT_EQ(ASCII85Decode("87cURD_*#4DfTZ)+T~>"), "Hello, World!");
  EXPECT_EQ(ASCII85Decode("87cUR D_*#4\r\nDfTZ)\t+T"), "Hello, World!");
  EXPECT_EQ(ASCII85Decode("z@:E^~>"), std::string("\0\0\0\0abc", 7));
  EXPECT_EQ(ASCII85Decode("s8W-!"), Bytes({255, 255, 255, 255}));
  // "z" inside a group: four zero bytes, the two digits dropped.
  EXPECT_EQ(ASCII85Decode("87z"), std::string(4, '\0'));
  // A final single digit gives nothing; any other byte ends the data.
  EXPECT_EQ(ASCII85Decode("8"), "");
  EXPECT_EQ(ASCII85Decode(std::string("87cUR\0D_*#4", 11)), "Hell");
  EXPECT_EQ(ASCII85Decode("87cUR\fD_"), "Hell");
  EXPECT_EQ(ASCII85Decode("87cURD_*#4~>87cUR"), "Hello, W");
  // A group above 2^32 wraps instead of overflowing.
  EXPECT_EQ(ASCII85Decode("uuuuu").size(), 4u);
}

TEST(ASCIIHexAndRunLength, Vectors) {
  EXPECT_EQ(ASCIIHexDecode("48656C6C6F>"), "Hello");
  EXPECT_EQ(ASCIIHexDecode("4>"), "@");
  EXPECT_EQ(ASCIIHexDecode("48 65\n6c 6c 6f"), "Hello");
  EXPECT_EQ(ASCIIHexDecode("4G41"), Bytes({0, 0x41}));  // "4G" is no hex pair
  EXPECT_EQ(ASCIIHexDecode("41>42"), "AB");            // data after ">" still count
  EXPECT_EQ(ASCIIHexDecode(""), "");

  EXPECT_EQ(RunLengthDecode(Bytes({2, 'a', 'b', 'c', 254, 'x', 128, 1, 'y', 'z'})), "abcxxx");
  EXPECT_EQ(RunLengthDecode(Bytes({129, 'q'})), std::string(128, 'q'));
  EXPECT_EQ(RunLengthDecode(Bytes({5, 'a', 'b'})), "ab");  // fewer bytes than announced
  EXPECT_EQ(RunLengthDecode(Bytes({200})), "");             // repeat without its byte
}

namespace {

// A stream made by parsing its dictionary and attaching raw data.
TPDFStream* MakeStream(TPDFObjectPool& P, std::string_view Dict, std::string Data) {
  auto* D = PDFCast<TPDFDictionary>(P.Decode(Dict));
  EXPECT_NE(D, nullptr) << Dict;
  return P.NewStreamWithDict(std::move(Data), D);
}

std::string A85Encode(std::string_view Data) {
  std::string Out;
  for (size_t i = 0; i < Data.size(); i += 4) {
    uint32_t V = 0;
    size_t N = std::min<size_t>(4, Data.size() - i);
    for (size_t k = 0; k < 4; ++k) V = V << 8 | (k < N ? uint8_t(Data[i + k]) : 0);
    char G[5];
    for (int k = 4; k >= 0; --k) {
      G[k] = char('!' + V % 85);
      V /= 85;
    }
    Out.append(G, N + 1);
  }
  return Out + "~>";
}

}  // namespace

TEST(FilterChain, ChainsAndParameters) {
  TPDFObjectPool P;
  std::string Raw = Pseudo(5 * 40, 11, 9);
  std::string Png = FlateEncode(PNGEncode(Raw, 5, 1, 2));

  // Two stages, parameters for the second only.
  TPDFStream* S = MakeStream(P, "<</Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null <</Predictor 12 /Columns 5>>]>>",
                             A85Encode(Png));
  EXPECT_EQ(S->GetDecodedStream(), Raw);

  // DP stands in for a missing DecodeParms; a single dictionary belongs to
  // the first filter.
  S = MakeStream(P, "<</Filter /FlateDecode /DP <</Predictor 12 /Columns 5>>>>", Png);
  EXPECT_EQ(S->GetDecodedStream(), Raw);
  S = MakeStream(P, "<</Filter /Fl /DecodeParms <</Predictor 12 /Columns 5>> /DP <</Columns 9>>>>", Png);
  EXPECT_EQ(S->GetDecodedStream(), Raw);

  // Without parameters the predictor tags stay in the data.
  S = MakeStream(P, "<</Filter /FlateDecode>>", Png);
  EXPECT_EQ(S->GetDecodedStream().size(), Raw.size() / 5 * 6);

  // No filter, an unknown filter, an image codec last: data as they are.
  EXPECT_EQ(MakeStream(P, "<<>>", "plain")->GetDecodedStream(), "plain");
  EXPECT_EQ(MakeStream(P, "<</Filter /Bogus>>", "plain")->GetDecodedStream(), "plain");
  EXPECT_EQ(MakeStream(P, "<</Filter [/AHx /LZW /Crypt]>>", "plain")->GetDecodedStream(), "plain");
  std::string Jpeg = "\xFF\xD8 jpeg";
  EXPECT_EQ(MakeStream(P, "<</Filter [/A85 /DCTDecode]>>", A85Encode(Jpeg))->GetDecodedStream(), Jpeg);
  // Items of a Filter array that are not names are left out.
  EXPECT_EQ(MakeStream(P, "<</Filter [1 /ASCIIHexDecode (x)]>>", "414243>")->GetDecodedStream(), "ABC");

  // RunLength and LZW with EarlyChange 0.
  EXPECT_EQ(MakeStream(P, "<</Filter /RL>>", Bytes({1, 'o', 'k', 128}))->GetDecodedStream(), "ok");
  std::string Text = Pseudo(3000, 5, 30);
  EXPECT_EQ(MakeStream(P, "<</Filter /LZWDecode /DecodeParms <</EarlyChange 0>>>>", LZWEncode(Text, false))
                ->GetDecodedStream(),
            Text);
  EXPECT_EQ(MakeStream(P, "<</Filter /LZWDecode>>", LZWEncode(Text, true))->GetDecodedStream(), Text);
}

TEST(FilterChain, ReferencesResolveThroughPoolOrLookup) {
  TPDFObjectPool P;
  TPDFObject* FilterName = P.Decode("/ASCIIHexDecode");
  TPDFObject* Parms = P.Decode("<</Predictor 12 /Columns 2>>");
  TPDFObject* Cols = P.Decode("2");
  P.SetOnIndObjLookup([&](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
    if (Num == 7) return FilterName;
    if (Num == 8) return Parms;
    if (Num == 9) return Cols;
    return nullptr;
  });
  TPDFStream* S = MakeStream(P, "<</Filter 7 0 R>>", "4142");
  EXPECT_EQ(S->GetDecodedStream(), "AB");
  std::string Z = FlateEncode(Bytes({0, 1, 2, 2, 2, 2})), ZHex;
  for (char C : Z) {
    char B[3];
    std::snprintf(B, sizeof B, "%02x", unsigned(uint8_t(C)));
    ZHex += B;
  }
  // Two PNG rows of two bytes: None [1 2], then Up [2 2] -> [3 4].
  S = MakeStream(P, "<</Filter [7 0 R /FlateDecode] /DecodeParms [null 8 0 R]>>", ZHex);
  EXPECT_EQ(S->GetDecodedStream(), Bytes({1, 2, 3, 4}));
  S = MakeStream(P, "<</Filter /FlateDecode /DecodeParms <</Predictor 12 /Columns 9 0 R>>>>",
                 FlateEncode(Bytes({0, 1, 2, 2, 2, 2})));
  EXPECT_EQ(S->GetDecodedStream(), Bytes({1, 2, 3, 4}));

  // A lookup given by the caller replaces the pool's.
  S = MakeStream(P, "<</Filter 5 0 R>>", "4142");
  EXPECT_EQ(S->GetDecodedStream(), "4142");  // 5 0 R resolves to nothing in the pool
  TPDFObject* Hex = P.Decode("/ASCIIHexDecode");
  EXPECT_EQ(S->GetDecodedStreamWithLookup([&](TPDFIndRef* R) -> TPDFObject* { return R->ObjNum == 5 ? Hex : nullptr; }),
            "AB");
}

TEST(FilterChain, OutputLimitStopsCleanly) {
  size_t Saved = MaxDecodedSize();
  SetMaxDecodedSize(1 << 20);
  std::string Zeros(8 << 20, '\0');
  std::string Bomb = FlateEncode(Zeros);
  EXPECT_LT(Bomb.size(), 10000u);
  EXPECT_EQ(FlateDecode(Bomb).size(), size_t(1) << 20);
  // Nested bombs: each stage stops at the limit.
  TPDFObjectPool P;
  TPDFStream* S = MakeStream(P, "<</Filter [/FlateDecode /FlateDecode]>>", FlateEncode(Bomb));
  EXPECT_LE(S->GetDecodedStream().size(), size_t(1) << 20);
  std::string RL;
  for (int i = 0; i < 20000; ++i) RL += Bytes({129, 7});
  EXPECT_EQ(RunLengthDecode(RL).size(), size_t(1) << 20);
  size_t LZWOut = LZWDecode(LZWEncode(Zeros.substr(0, 3 << 20), true), TPredictorParms(), true).size();
  EXPECT_LE(LZWOut, size_t(1) << 20);
  EXPECT_GT(LZWOut, (size_t(1) << 20) - 4096);
  EXPECT_LE(ASCII85Decode(std::string(1 << 19, 'z')).size(), size_t(1) << 20);
  // A Filter array repeating an expanding filter stops once the chain has
  // produced twice the limit, instead of working through every stage.
  std::string Many = "<</Filter [";
  for (int i = 0; i < 5000; ++i) Many += "/RL ";
  Many += "]>>";
  std::string Seed;
  for (int i = 0; i < 64; ++i) Seed += Bytes({129, 129});
  S = MakeStream(P, Many, Seed);
  EXPECT_LE(S->GetDecodedStream().size(), size_t(1) << 20);
  // A row wider than the limit is not padded out.
  TPredictorParms Wide{12, 1, 8, 4 << 20};
  EXPECT_EQ(ApplyPredictor(Bytes({0, 1}), Wide), Bytes({0, 1}));
  SetMaxDecodedSize(Saved);
}
