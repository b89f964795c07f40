/*
 * Compiles short calculator programs from text, runs them on a list of numbers and checks the
 * results that come back. Calc carries the first and last tests: it compiles a program, runs it
 * and hands back a chosen number of outputs. The middle test calls Compile alone, to see which
 * texts it refuses. The last one feeds programs that grow, overflow or nest deeply and asks for
 * finite or exact results.
 */
#include "pdf/color/PostScriptCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace huecheck {
namespace {

// Runs a program on the inputs and returns Outs results.
std::vector<double> Calc(const std::string& Program, std::vector<double> In, size_t Outs = 1) {
  TPostScriptProgram P;
  EXPECT_TRUE(P.Compile(Program)) << Program;
  // No row expects -99, so an output that Run leaves unwritten fails the comparison.
  std::vector<double> Out(Outs, -99);
  P.Run(In.data(), In.size(), Out.data(), Out.size());
  return Out;
}

// Inputs are pushed before the program runs, so 0.25 with "1 exch sub" is 1 - 0.25 = 0.75. Results
// read from the bottom of the stack up: "1 2 3 pop exch" leaves 2 1. Shifts work on 32 bits
// without keeping the sign: -8 is fffffff8, and one step right gives 7ffffffc, 2147483644.
TEST(Calculator, Operators) {
  struct Case {
    const char* Program;
    std::vector<double> In;
    std::vector<double> Out;
  } Cases[] = {
      {"{ 1 exch sub }", {0.25}, {0.75}},
      {"{ 2 mul 3 add 4 div }", {1.5}, {1.5}},
      {"{ 7 2 idiv -7 2 idiv 7 -2 mod -7 2 mod }", {}, {3, -3, 1, -1}},
      {"{ 7.5 2.5 idiv }", {}, {4}},  // operands rounded half to even: 8 / 2
      {"{ neg abs sqrt }", {-16}, {4}},
      {"{ 100 log 1 ln }", {}, {2, 0}},
      {"{ 90 sin 180 cos }", {}, {1, -1}},
      {"{ 0 1 atan -1 0 atan 1 1 atan }", {}, {0, 270, 45}},
      {"{ 2 10 exp }", {}, {1024}},
      {"{ -2.5 ceiling -2.5 floor -2.5 truncate -2.5 round 2.5 round -2.7 cvi 2.7 cvr }", {}, {-2, -3, -2, -2, 3, -2, 2.7}},
      {"{ 1 1 eq 1 2 ne 2 1 gt 1 1 ge 2 1 lt 1 2 le }", {}, {1, 1, 1, 1, 0, 1}},
      {"{ 12 10 and 12 10 or 12 10 xor 0 not true not false }", {}, {8, 14, 6, -1, -2, 0}},
      {"{ 1 31 bitshift -8 -1 bitshift 1 40 bitshift }", {}, {-2147483648.0, 2147483644, 0}},
      {"{ dup mul }", {3}, {9}},
      {"{ 1 2 3 3 copy }", {}, {1, 2, 3, 1, 2, 3}},
      {"{ 1 2 3 2 index }", {}, {1, 2, 3, 1}},
      {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}},
      {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
      {"{ 1 2 3 pop exch }", {}, {2, 1}},
      {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.7}, {1}},
      {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.2}, {0}},
      {"{ dup 0.5 lt { pop 7 } if }", {0.2}, {7}},
      {"{ dup 0.5 lt { pop 7 } if }", {0.9}, {0.9}},
      {"{ 2 { 5 } if }", {}, {0}},  // only exactly 1 is true
      {"{ 1 { 0 { 3 } { 4 } ifelse } { 5 } ifelse }", {}, {4}},
      {"{ % comment { }\n 3 +4 .5 1. 1e1 }", {}, {3, 4, 0.5, 1, 10}},
      {"{ 1 0 div 0 ln -1 sqrt }", {}, {0, 0, 0}},  // faults read as 0
      {"{ add }", {}, {0}},                         // popping empty gives 0
      {"{ 1 frobnicate 2 }", {}, {1, 2}},           // unknown names are skipped
  };
  for (const Case& C : Cases) {
    std::vector<double> Out = Calc(C.Program, C.In, C.Out.size());
    for (size_t I = 0; I < C.Out.size(); ++I) EXPECT_NEAR(Out[I], C.Out[I], 1e-9) << C.Program << " #" << I;
  }
}

TEST(Calculator, RejectsMalformedPrograms) {
  TPostScriptProgram P;
  EXPECT_FALSE(P.Compile(""));
  EXPECT_FALSE(P.Compile("1 2 add"));
  EXPECT_FALSE(P.Compile("{ 1 2 add"));
  EXPECT_FALSE(P.Compile(std::string(200, '{') + std::string(200, '}')));
  // The same object has just refused four programs and must still take a good one. Nesting of 50
  // is accepted, 200 is not.
  EXPECT_TRUE(P.Compile(std::string(50, '{') + std::string(50, '}')));
}

TEST(Calculator, HostileProgramsStayBounded) {
  // Exponential copying stops at the stack limit instead of growing.
  std::string Grow = "{ 1";
  for (int I = 0; I < 40; ++I) Grow += " 0 index 1 add dup 1 add copy";
  Grow += " }";
  std::vector<double> Out = Calc(Grow, {});
  EXPECT_TRUE(std::isfinite(Out[0]));
  // Overflowing arithmetic stays finite.
  Out = Calc("{ 10 400 exp dup mul dup sub 1e308 dup add }", {}, 2);
  // 10 to the power 400 is beyond a double, and infinity minus infinity would be NaN. 1e308
  // doubled overflows too. Only finiteness is asked for, not a value.
  EXPECT_TRUE(std::isfinite(Out[0]));
  EXPECT_TRUE(std::isfinite(Out[1]));
  // Pushes past the limit stop the run.
  std::string Many = "{";
  for (int I = 0; I < 5000; ++I) Many += " 1";
  Many += " }";
  Out = Calc(Many, {});
  // Stopping early must still deliver the results already on the stack.
  EXPECT_EQ(Out[0], 1);
  // Deeply chained conditionals compile to a bounded program.
  std::string Deep = "{ 1";
  for (int I = 0; I < 90; ++I) Deep += " { 1";
  // Each level's 1 is the condition the next block's "if" consumes, so just the innermost 1 is
  // left. That makes 91 open braces, which must still compile.
  for (int I = 0; I < 90; ++I) Deep += " } if";
  Deep += " }";
  Out = Calc(Deep, {});
  EXPECT_EQ(Out[0], 1);
}

}  // namespace
}  // namespace huecheck
