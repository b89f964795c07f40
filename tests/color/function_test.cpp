/*
 * Checks that TPDFFunction::FunctionFactory builds or refuses PDF functions of types 0, 2, 3 and
 * 4, and that RunFunction computes the right outputs. Each test parses dictionary text or wraps
 * sample and program bytes in a stream through a TPool, then passes the object to the factory. A
 * null result means refusal; otherwise Eval runs the function and ExpectNear compares the outputs.
 * Objects reached by reference must be registered with Define before the factory is called, since
 * the lookup knows only the numbers in that map.
 */
#include "pdf/color/PDFFunction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {
namespace {

// A pool whose indirect objects are registered by number.
struct TPool {
  TPDFObjectPool S;
  std::map<int, TPDFObject*> Objects;
  TPool() {
    // The callback captures this, so a TPool must stay where it was constructed: a copy or move
    // would leave the lookup reading the old object's map. An unregistered number yields null,
    // which the "99 0 R" case relies on.
    S.SetOnIndObjLookup([this](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
      auto It = Objects.find(Num);
      return It == Objects.end() ? nullptr : It->second;
    });
  }
  TPDFObject* Parse(const std::string& Text) { return S.Decode(Text); }
  TPDFObject* Stream(const std::string& Dict, std::string Data) {
    return S.NewStreamWithDict(std::move(Data), PDFCast<TPDFDictionary>(S.Decode(Dict)));
  }
  // Defining the same number again replaces the earlier object, and the object is handed back to
  // the caller.
  TPDFObject* Define(int Num, TPDFObject* O) { return Objects[Num] = O; }
};

// Outs 0 asks for as many outputs as the function reports; another value sizes the buffer by hand,
// to request fewer. The buffer starts at -99, so an output that RunFunction leaves unwritten shows
// up in the comparison.
std::vector<double> Eval(const TPDFFunction& F, std::vector<double> X, size_t Outs = 0) {
  if (!Outs) Outs = size_t(F.OutputCount());
  std::vector<double> Y(Outs, -99);
  F.RunFunction(X.data(), X.size(), Y.data(), Y.size());
  return Y;
}

void ExpectNear(const std::vector<double>& A, const std::vector<double>& B, const std::string& What) {
  // A fatal assertion leaves only this helper, not the calling test. It has to come before the
  // loop, which indexes B by A's size.
  ASSERT_EQ(A.size(), B.size()) << What;
  for (size_t I = 0; I < A.size(); ++I) EXPECT_NEAR(A[I], B[I], 1e-6) << What << " #" << I;
}

TEST(PDFFunction, Exponential) {
  TPool P;
  auto F = TPDFFunction::FunctionFactory(P.Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>"));
  ASSERT_TRUE(F);
  EXPECT_EQ(F->OutputCount(), 4);
  EXPECT_EQ(F->Steps(), 2);
  // With N 1 each output is C0 + x * (C1 - C0), so only the last one moves: 0 + 0.5 * 1 = 0.5.
  ExpectNear(Eval(*F, {0.5}), {0, 0, 0, 0.5}, "linear");

  F = TPDFFunction::FunctionFactory(P.Parse("<< /FunctionType 2 /Domain [0 1] /Range [0 1] /N 2 >>"));
  ASSERT_TRUE(F);
  ExpectNear(Eval(*F, {0.5}), {0.25}, "defaults C0 [0] C1 [1], squared");
  ExpectNear(Eval(*F, {3}), {1}, "range clips");
  // A root of a negative input has no value; the output stays a number.
  F = TPDFFunction::FunctionFactory(P.Parse("<< /FunctionType 2 /Domain [0 1] /N 0.5 >>"));
  ExpectNear(Eval(*F, {-1}), {0}, "NaN reads as 0");
}

TEST(PDFFunction, SampledLinearAndBilinear) {
  TPool P;
  auto F = TPDFFunction::FunctionFactory(P.Stream(
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [0 1] >>",
      std::string("\x00\xff", 2)));
  ASSERT_TRUE(F);
  EXPECT_EQ(F->Steps(), 2);
  ExpectNear(Eval(*F, {0.5}), {0.5}, "midpoint");
  ExpectNear(Eval(*F, {-1}), {0}, "domain clip");

  // 2 inputs x 2 outputs, 2x2 grid, first input fastest.
  const unsigned char Data[] = {0, 100, 255, 100, 0, 0, 255, 200};
  F = TPDFFunction::FunctionFactory(P.Stream(
      "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 255 0 255] /Size [2 2] /BitsPerSample 8 >>",
      std::string(reinterpret_cast<const char*>(Data), sizeof Data)));
  ASSERT_TRUE(F);
  // Samples come in pairs, one value per output: (0,0) holds 0 and 100, (1,0) holds 255 and 100,
  // (0,1) holds 0 and 0, (1,1) holds 255 and 200. Without Decode the values map onto Range, so
  // byte 255 reads as 255.
  ExpectNear(Eval(*F, {1, 0}), {255, 100}, "corner");
  // All four corners weigh a quarter: (0 + 255 + 0 + 255) / 4 = 127.5 and (100 + 100 + 0 + 200) /
  // 4 = 100.
  ExpectNear(Eval(*F, {0.5, 0.5}), {127.5, 100}, "centre");
  // The second input sits on a grid line, so only the pairs 0, 0 and 255, 200 count: a quarter of
  // the way gives 63.75 and 50.
  ExpectNear(Eval(*F, {0.25, 1}), {63.75, 50}, "edge");
}

TEST(PDFFunction, SampledBitWidthsAndShortData) {
  TPool P;
  // 4-bit samples 0x1 0x2 0xF, 12-bit 0xABC, 16-bit, 32-bit.
  struct Case {
    // Samples are packed from the high bit down, and Y is the raw sample over 2^Bits - 1, because
    // Range [0 1] stands in for the absent Decode. Bytes 12 f0 hold the 4-bit samples 1, 2 and 15;
    // X 0.5 on a grid of 3 lands on index 0.5 * 2 = 1, giving 2 / 15.
    int Bits;
    std::string Data;
    int Size;
    double X;
    double Y;
  } Cases[] = {
      {4, std::string("\x12\xf0", 2), 3, 1.0, 15.0 / 15},
      {4, std::string("\x12\xf0", 2), 3, 0.5, 2.0 / 15},
      {12, std::string("\xab\xc0\x01", 3), 2, 0, double(0xabc) / 4095},
      {12, std::string("\xab\xc0\x01", 3), 2, 1, 1.0 / 4095},
      {16, std::string("\x80\x00\xff\xff", 4), 2, 0, 32768.0 / 65535},
      {32, std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8), 2, 0, 1},
      {1, std::string("\x40", 1), 3, 0.5, 1},
      {8, std::string("\x10", 1), 4, 1, 0},  // samples past the data read as 0
      {0, std::string("\xff", 1), 2, 1, 0},  // no bits: Decode's start
  };
  for (const Case& C : Cases) {
    std::string Dict = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [" + std::to_string(C.Size) +
                       "] /BitsPerSample " + std::to_string(C.Bits) + " >>";
    auto F = TPDFFunction::FunctionFactory(P.Stream(Dict, C.Data));
    ASSERT_TRUE(F) << C.Bits;
    ExpectNear(Eval(*F, {C.X}), {C.Y}, "bits " + std::to_string(C.Bits) + " x " + std::to_string(C.X));
  }
}

TEST(PDFFunction, SampledHostileSizes) {
  TPool P;
  // A huge grid over a few bytes is read lazily: nothing is allocated for it.
  auto F = TPDFFunction::FunctionFactory(P.Stream(
      "<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [65535 65535 4000] /BitsPerSample 8 >>",
      "abc"));
  ASSERT_TRUE(F);
  // The grid has about 1.7e13 points, yet the reported step count stops at MaxSteps.
  EXPECT_EQ(F->Steps(), TPDFFunction::MaxSteps);
  auto Y = Eval(*F, {0.7, 0.2, 0.9});
  // The third input alone puts the position near index 3599 of 4000, far past the three data
  // bytes, so the samples read there are all 0.
  for (double V : Y) EXPECT_EQ(V, 0);
  // Grids whose offsets overflow, absurd bit widths, and too many values are refused.
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Stream(
      "<< /FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1] /Size [2000000000 2000000000 2000000000 2000000000] /BitsPerSample 8 >>", "")));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(
      P.Stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 64 >>", "")));
  std::string Many = "<< /FunctionType 0 /Domain [";
  for (int I = 0; I < 40; ++I) Many += "0 1 ";
  Many += "] /Range [0 1] /Size [2] /BitsPerSample 8 >>";
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Stream(Many, "")));
  // Sixteen inputs that all fall between grid lines stay bounded in work.
  std::string Wide = "<< /FunctionType 0 /Domain [";
  for (int I = 0; I < 16; ++I) Wide += "0 1 ";
  Wide += "] /Range [0 255] /Size [";
  for (int I = 0; I < 16; ++I) Wide += "2 ";
  Wide += "] /BitsPerSample 8 >>";
  // A grid of 2 in each of 16 dimensions has 2^16 = 65536 points of one byte each, so the table is
  // exactly full and every sample is 128.
  F = TPDFFunction::FunctionFactory(P.Stream(Wide, std::string(65536, '\x80')));
  ASSERT_TRUE(F);
  std::vector<double> X(16, 0.3);
  // Interpolating between equal samples gives 128 whatever corners and weights are used, so this
  // holds even if not all 65536 corners are visited.
  ExpectNear(Eval(*F, X), {128}, "constant table");
}

TEST(PDFFunction, Stitching) {
  TPool P;
  P.Define(5, P.Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"));
  P.Define(6, P.Parse("<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>"));
  auto F = TPDFFunction::FunctionFactory(
      P.Parse("<< /FunctionType 3 /Domain [0 2] /Functions [5 0 R 6 0 R] /Bounds [1] /Encode [0 1 0 1] >>"));
  ASSERT_TRUE(F);
  EXPECT_EQ(F->OutputCount(), 1);  // taken from the sub-functions
  EXPECT_EQ(F->Steps(), 6);
  ExpectNear(Eval(*F, {0.5}), {0.5}, "first");
  // The value tells the two apart: the first function gives 1 here, while the second would give
  // 10.
  ExpectNear(Eval(*F, {1}), {1}, "bound belongs to the first");
  // The second interval [1 2] is encoded to [0 1], so 1.5 becomes 0.5 and the result is 10 + 0.5 *
  // 10 = 15.
  ExpectNear(Eval(*F, {1.5}), {15}, "second");
  ExpectNear(Eval(*F, {2}), {20}, "end");
  ExpectNear(Eval(*F, {7}), {20}, "beyond the domain: last");
  ExpectNear(Eval(*F, {-7}), {0}, "before the domain: first");

  // Reversed encode, missing Encode pairs default to 0 1.
  F = TPDFFunction::FunctionFactory(
      P.Parse("<< /FunctionType 3 /Domain [0 2] /Functions [5 0 R 6 0 R] /Bounds [1] /Encode [1 0] >>"));
  ASSERT_TRUE(F);
  // Encode [1 0] turns 0.25 into 1 - 0.25 = 0.75 before the first function sees it.
  ExpectNear(Eval(*F, {0.25}), {0.75}, "reversed");
  // The second function has no Encode pair, so 1.25 becomes 0.25 and gives 10 + 0.25 * 10 = 12.5.
  ExpectNear(Eval(*F, {1.25}), {12.5}, "default encode");
}

TEST(PDFFunction, StitchingCyclesAndDepthStop) {
  TPool P;
  // 7 contains itself; 8 and 9 contain each other.
  P.Define(7, P.Parse("<< /FunctionType 3 /Domain [0 1] /Functions [7 0 R] /Bounds [] /Encode [0 1] >>"));
  P.Define(8, P.Parse("<< /FunctionType 3 /Domain [0 1] /Functions [9 0 R] >>"));
  P.Define(9, P.Parse("<< /FunctionType 3 /Domain [0 1] /Functions [8 0 R] >>"));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("7 0 R")));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("8 0 R")));
  // A wide fan-out over shared children is cut at the function budget.
  P.Define(10, P.Parse("<< /FunctionType 2 /Domain [0 1] /N 1 >>"));
  std::string Leaf;
  for (int I = 0; I < 40; ++I) Leaf += "10 0 R ";
  // Every level lists the one below 40 times, so object 15 would expand to 40^5 = 102400000
  // leaves. No object contains itself, so a check for cycles alone would not stop this.
  for (int L = 11; L < 16; ++L) {
    std::string Fs;
    for (int I = 0; I < 40; ++I) Fs += std::to_string(L - 1) + " 0 R ";
    P.Define(L, P.Parse("<< /FunctionType 3 /Domain [0 1] /Functions [" + (L == 11 ? Leaf : Fs) + "] >>"));
  }
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("15 0 R")));
  // Unknown types and non-functions give nothing.
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("<< /FunctionType 1 >>")));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("/Identity")));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("99 0 R")));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(nullptr));
}

TEST(PDFFunction, Calculator) {
  TPool P;
  // Object 3 is the number 4, so the FunctionType below must be followed through its reference to
  // be seen as a calculator function.
  P.Define(3, P.S.NewNumeric(4));
  auto F = TPDFFunction::FunctionFactory(
      P.Stream("<< /FunctionType 3 0 R /Domain [0 1] /Range [0 1] >>", "{ 1 exch sub }"));
  ASSERT_TRUE(F);
  ExpectNear(Eval(*F, {0.25}), {0.75}, "invert");
  ExpectNear(Eval(*F, {-2}), {1}, "input not clipped, output clipped");

  // Outputs are popped with the last on top; inputs past the domain count are ignored.
  F = TPDFFunction::FunctionFactory(P.Stream(
      "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 10 0 10 0 10] >>", "{ 2 copy add }"));
  ASSERT_TRUE(F);
  // "2 copy add" leaves 0.25, 0.5, 0.75 with the sum on top, and the top value fills the last
  // output. The extra input 7 must not reach the stack.
  ExpectNear(Eval(*F, {0.25, 0.5, 7}), {0.25, 0.5, 0.75}, "three outputs");
  // With room for one output the result is the bottom value 0.25, not the 0.75 on top.
  ExpectNear(Eval(*F, {0.25, 0.5}, 1), {0.25}, "first output only");

  // A program without its braces is refused, and so is a plain dictionary, which has no program at
  // all.
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "1 add")));
  EXPECT_FALSE(TPDFFunction::FunctionFactory(P.Parse("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>")));
}

}  // namespace
}  // namespace huecheck
