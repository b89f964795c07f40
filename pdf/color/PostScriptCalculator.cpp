/*
 * Compiles calculator program text into a flat list of operations and runs it on a stack of
 * doubles. Compile works in two passes: ParseBlock reads the text into nested blocks, then Emit
 * flattens them into FTokens, turning if and ifelse into forward jumps. Run loads the inputs onto
 * FStack, steps through the list and pops the outputs off the top. Numbers and truth values share
 * that stack, and popping it when empty reads 0, so a program that runs short of values still
 * gives defined results.
 */
#include "pdf/color/PostScriptCalculator.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>

namespace huecheck {

namespace {

using TOp = TPostScriptProgram::TOp;
using TOperation = TPostScriptProgram::TOperation;

enum class TKw : uint8_t { None, If, IfElse };

struct TKeyword {
  TOp Op;
  TKw Kw;
};

// if and ifelse carry Pop as their operation, which Emit falls back on when their blocks are
// missing.
const std::unordered_map<std::string_view, TKeyword>& Keywords() {
  static const std::unordered_map<std::string_view, TKeyword> Table = {
      {"add", {TOp::Add, TKw::None}},         {"sub", {TOp::Sub, TKw::None}},
      {"mul", {TOp::Mul, TKw::None}},         {"div", {TOp::Div, TKw::None}},
      {"idiv", {TOp::Idiv, TKw::None}},       {"mod", {TOp::Mod, TKw::None}},
      {"neg", {TOp::Neg, TKw::None}},         {"abs", {TOp::Abs, TKw::None}},
      {"sqrt", {TOp::Sqrt, TKw::None}},       {"ln", {TOp::Ln, TKw::None}},
      {"log", {TOp::Log, TKw::None}},         {"sin", {TOp::Sin, TKw::None}},
      {"cos", {TOp::Cos, TKw::None}},         {"atan", {TOp::Atan, TKw::None}},
      {"exp", {TOp::Exp, TKw::None}},         {"ceiling", {TOp::Ceiling, TKw::None}},
      {"floor", {TOp::Floor, TKw::None}},     {"truncate", {TOp::Truncate, TKw::None}},
      {"round", {TOp::Round, TKw::None}},     {"cvi", {TOp::Cvi, TKw::None}},
      {"cvr", {TOp::Cvr, TKw::None}},         {"eq", {TOp::Eq, TKw::None}},
      {"ne", {TOp::Ne, TKw::None}},           {"gt", {TOp::Gt, TKw::None}},
      {"ge", {TOp::Ge, TKw::None}},           {"lt", {TOp::Lt, TKw::None}},
      {"le", {TOp::Le, TKw::None}},           {"and", {TOp::And, TKw::None}},
      {"or", {TOp::Or, TKw::None}},           {"xor", {TOp::Xor, TKw::None}},
      {"not", {TOp::Not, TKw::None}},         {"bitshift", {TOp::Bitshift, TKw::None}},
      {"true", {TOp::True, TKw::None}},       {"false", {TOp::False, TKw::None}},
      {"dup", {TOp::Dup, TKw::None}},         {"exch", {TOp::Exch, TKw::None}},
      {"pop", {TOp::Pop, TKw::None}},         {"copy", {TOp::Copy, TKw::None}},
      {"index", {TOp::Index, TKw::None}},     {"roll", {TOp::Roll, TKw::None}},
      {"if", {TOp::Pop, TKw::If}},            {"ifelse", {TOp::Pop, TKw::IfElse}},
  };
  return Table;
}

inline bool IsWhite(unsigned char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }
inline bool IsDelimiter(unsigned char C) {
  return C == '{' || C == '}' || C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' ||
         C == '/' || C == '%';
}

// The whole token must be a finite number. from_chars takes no leading plus, so that is removed
// first. It does accept inf and nan, which the first-character test keeps out. A number beyond
// double range also fails and is then ignored like an unknown word.
bool ParseNumber(std::string_view T, double& V) {
  if (!T.empty() && T[0] == '+') T.remove_prefix(1);
  if (T.empty()) return false;
  const char C = T[0];
  if (!(C == '-' || C == '.' || (C >= '0' && C <= '9'))) return false;
  auto [End, Ec] = std::from_chars(T.data(), T.data() + T.size(), V);
  return Ec == std::errc() && End == T.data() + T.size() && std::isfinite(V);
}

// A parsed block: operations and nested blocks in program order.
struct TItem {
  TOperation Op{TOp::Push};
  TKw Kw = TKw::None;
  int Block = -1;  // index into TParser::Blocks when this item is a block
};

struct TParser {
  std::string_view S;
  size_t Pos = 0;
  size_t Ops = 0;
  std::vector<std::vector<TItem>> Blocks;

  // Reads the block whose "{" was just consumed; returns its index or -1.
  int ParseBlock(int Depth) {
    // Emit recurses along the same nesting, so this limit bounds the call depth of both passes.
    if (Depth > TPostScriptProgram::MaxNesting) return -1;
    // Kept as an index because parsing a nested block can move the storage of Blocks.
    const int Index = int(Blocks.size());
    Blocks.emplace_back();
    while (true) {
      while (Pos < S.size() && IsWhite(S[Pos])) ++Pos;
      if (Pos >= S.size()) return -1;  // unterminated
      const unsigned char C = S[Pos];
      if (C == '%') {
        while (Pos < S.size() && S[Pos] != '\n' && S[Pos] != '\r') ++Pos;
        continue;
      }
      if (C == '}') {
        ++Pos;
        return Index;
      }
      // Unknown words and nested blocks count too, so this bounds the parsing work as well as the
      // code length.
      if (++Ops > TPostScriptProgram::MaxOperations) return -1;
      TItem It;
      if (C == '{') {
        ++Pos;
        const int Sub = ParseBlock(Depth + 1);
        if (Sub < 0) return -1;
        It.Block = Sub;
        Blocks[Index].push_back(It);
        continue;
      }
      size_t Start = Pos;
      if (IsDelimiter(C)) {
        ++Pos;  // a stray delimiter is a token of its own and is ignored
      } else {
        while (Pos < S.size() && !IsWhite(S[Pos]) && !IsDelimiter(S[Pos])) ++Pos;
      }
      std::string_view T = S.substr(Start, Pos - Start);
      double V;
      if (ParseNumber(T, V)) {
        It.Op = {TOp::Push, 0, V};
      } else {
        auto K = Keywords().find(T);
        // No item is stored, so an unknown word between a block and its if does not separate them.
        if (K == Keywords().end()) continue;  // unknown operator: ignored
        It.Op = {K->second.Op, 0, 0};
        It.Kw = K->second.Kw;
      }
      Blocks[Index].push_back(It);
    }
  }

  // Flattens a block into Code; pending blocks are consumed by if/ifelse.
  void Emit(int Index, std::vector<TOperation>& Code) {
    // Blocks seen since the last operation. Clearing it after each operation drops blocks that no
    // if or ifelse picks up.
    std::vector<int> Pending;
    for (const TItem& It : Blocks[size_t(Index)]) {
      if (It.Block >= 0) {
        Pending.push_back(It.Block);
        continue;
      }
      if (It.Kw == TKw::If && !Pending.empty()) {
        const size_t J = Code.size();
        Code.push_back({TOp::JumpUnless});
        Emit(Pending.back(), Code);
        Code[J].Target = uint32_t(Code.size());
      } else if (It.Kw == TKw::IfElse && Pending.size() >= 2) {
        // At the start of Code, { 5 } { 6 } ifelse becomes JumpUnless 3, Push 5, Jump 4, Push 6.
        // Targets are filled in once the block lengths are known, through indexes because Code may
        // move as it grows.
        const size_t J = Code.size();
        Code.push_back({TOp::JumpUnless});
        Emit(Pending[Pending.size() - 2], Code);
        const size_t K = Code.size();
        Code.push_back({TOp::Jump});
        Code[J].Target = uint32_t(Code.size());
        Emit(Pending.back(), Code);
        Code[K].Target = uint32_t(Code.size());
      } else {
        // if/ifelse without their blocks just drop the condition
        Code.push_back(It.Op);
      }
      Pending.clear();
    }
  }
};

inline double Finite(double V) {
  if (std::isnan(V)) return 0;
  if (V > DBL_MAX) return DBL_MAX;
  if (V < -DBL_MAX) return -DBL_MAX;
  return V;
}

// Rounds to nearest and saturates before the cast, which is undefined outside int32_t: 3e9 gives
// 2147483647.
inline int32_t ToInt(double V) {
  if (std::isnan(V)) return 0;
  V = std::nearbyint(V);
  if (V >= 2147483647.0) return INT32_MAX;
  if (V <= -2147483648.0) return INT32_MIN;
  return int32_t(V);
}

constexpr double DegToRad = std::numbers::pi / 180.0;

}  // namespace

bool TPostScriptProgram::Compile(std::string_view Text) {
  FTokens.clear();
  if (Text.size() > MaxProgramBytes) return false;
  TParser P;
  P.S = Text;
  while (P.Pos < Text.size() && Text[P.Pos] != '{') ++P.Pos;
  if (P.Pos >= Text.size()) return false;
  ++P.Pos;
  // Parsing ends at the brace that closes the outermost block; text after it is not read.
  const int Root = P.ParseBlock(1);
  if (Root < 0) return false;
  std::vector<TOperation> Code;
  P.Emit(Root, Code);
  FTokens = std::move(Code);
  // Sizing the stack here spares Run the allocation.
  FStack.assign(MaxStack, 0.0);
  return true;
}

void TPostScriptProgram::Run(const double* In, size_t InCount, double* Out, size_t OutCount) const {
  if (FStack.size() < MaxStack) FStack.assign(MaxStack, 0.0);
  double* St = FStack.data();
  size_t N = 0;
  auto Pop = [&]() -> double { return N ? St[--N] : 0.0; };
  // Pushes never exceed MaxStack: every operation pushes at most as many
  // values as it has checked room for.
  for (size_t I = 0; I < InCount && N < MaxStack; ++I) St[N++] = Finite(In[I]);

  const size_t Count = FTokens.size();
  for (size_t Pc = 0; Pc < Count; ++Pc) {
    const TOperation& T = FTokens[Pc];
    // Room for two is required because Dup and Exch push two values, and on an empty stack their
    // pops free no slot. The outputs are still taken from what the stack holds.
    if (N + 2 > MaxStack && (T.Op == TOp::Push || T.Op == TOp::Dup || T.Op == TOp::Index || T.Op == TOp::True ||
                             T.Op == TOp::False || T.Op == TOp::Exch))
      break;  // stack full: stop here
    switch (T.Op) {
      case TOp::Push: St[N++] = T.Value; break;
      case TOp::JumpUnless:
        // The loop adds 1 afterwards, hence the target minus 1. Emit creates only forward jumps,
        // so a program cannot loop and ends within Count steps.
        if (Pop() != 1.0) Pc = size_t(T.Target) - 1;
        break;
      case TOp::Jump: Pc = size_t(T.Target) - 1; break;
      // The top of the stack is the right operand, so B is popped first: 7 2 sub gives 5.
      case TOp::Add: { double B = Pop(), A = Pop(); St[N++] = Finite(A + B); break; }
      case TOp::Sub: { double B = Pop(), A = Pop(); St[N++] = Finite(A - B); break; }
      case TOp::Mul: { double B = Pop(), A = Pop(); St[N++] = Finite(A * B); break; }
      case TOp::Div: { double B = Pop(), A = Pop(); St[N++] = B == 0 ? 0 : Finite(A / B); break; }
      case TOp::Idiv: {
        // 64 bits hold -2147483648 / -1, which would overflow int32_t. The quotient truncates
        // towards zero, so -7 2 idiv gives -3.
        int64_t B = ToInt(Pop()), A = ToInt(Pop());
        St[N++] = B == 0 ? 0 : double(A / B);
        break;
      }
      case TOp::Mod: {
        int64_t B = ToInt(Pop()), A = ToInt(Pop());
        // The remainder takes the sign of the dividend: -7 2 mod gives -1.
        St[N++] = B == 0 ? 0 : double(A % B);
        break;
      }
      case TOp::Neg: { double A = Pop(); St[N++] = -A; break; }
      case TOp::Abs: { double A = Pop(); St[N++] = std::fabs(A); break; }
      // Here and in the logarithms, an input outside the function's domain gives 0 instead of NaN
      // or infinity.
      case TOp::Sqrt: { double A = Pop(); St[N++] = A > 0 ? std::sqrt(A) : 0; break; }
      case TOp::Ln: { double A = Pop(); St[N++] = A > 0 ? std::log(A) : 0; break; }
      case TOp::Log: { double A = Pop(); St[N++] = A > 0 ? std::log10(A) : 0; break; }
      case TOp::Sin: { double A = Pop(); St[N++] = std::sin(std::fmod(A, 360.0) * DegToRad); break; }
      case TOp::Cos: { double A = Pop(); St[N++] = std::cos(std::fmod(A, 360.0) * DegToRad); break; }
      case TOp::Atan: {
        double Den = Pop(), Num = Pop();
        // atan2 can return negative angles, which move up by a full turn: -1 0 atan gives 270. A
        // tiny negative angle can round to exactly 360 after the addition and then becomes 0.
        double A = std::atan2(Num, Den) / DegToRad;
        if (A < 0) A += 360;
        St[N++] = A >= 360 ? 0 : A;
        break;
      }
      case TOp::Exp: { double E = Pop(), B = Pop(); St[N++] = Finite(std::pow(B, E)); break; }
      case TOp::Ceiling: { double A = Pop(); St[N++] = std::ceil(A); break; }
      case TOp::Floor: { double A = Pop(); St[N++] = std::floor(A); break; }
      case TOp::Truncate: { double A = Pop(); St[N++] = std::trunc(A); break; }
      // Halves go up, below zero too: 2.5 gives 3 and -2.5 gives -2.
      case TOp::Round: { double A = Pop(); St[N++] = Finite(std::floor(A + 0.5)); break; }
      case TOp::Cvi: { double A = Pop(); St[N++] = std::trunc(A); break; }
      case TOp::Cvr: break;
      case TOp::Eq: { double B = Pop(), A = Pop(); St[N++] = A == B; break; }
      case TOp::Ne: { double B = Pop(), A = Pop(); St[N++] = A != B; break; }
      case TOp::Gt: { double B = Pop(), A = Pop(); St[N++] = A > B; break; }
      case TOp::Ge: { double B = Pop(), A = Pop(); St[N++] = A >= B; break; }
      case TOp::Lt: { double B = Pop(), A = Pop(); St[N++] = A < B; break; }
      case TOp::Le: { double B = Pop(), A = Pop(); St[N++] = A <= B; break; }
      case TOp::And: { int32_t B = ToInt(Pop()), A = ToInt(Pop()); St[N++] = A & B; break; }
      case TOp::Or: { int32_t B = ToInt(Pop()), A = ToInt(Pop()); St[N++] = A | B; break; }
      case TOp::Xor: { int32_t B = ToInt(Pop()), A = ToInt(Pop()); St[N++] = A ^ B; break; }
      case TOp::Not: { double A = Pop(); St[N++] = ~ToInt(A); break; }
      case TOp::Bitshift: {
        int32_t Shift = ToInt(Pop());
        uint32_t V = uint32_t(ToInt(Pop()));
        // Shifting by 32 or more is undefined in C++, so such counts give 0; the test also keeps
        // -Shift from overflowing. 5 2 bitshift gives 20, and 20 -2 bitshift gives 5.
        if (Shift >= 32 || Shift <= -32) V = 0;
        else if (Shift >= 0) V <<= Shift;
        else V >>= -Shift;
        St[N++] = int32_t(V);
        break;
      }
      case TOp::True: St[N++] = 1; break;
      case TOp::False: St[N++] = 0; break;
      case TOp::Dup: { double A = Pop(); St[N++] = A; St[N++] = A; break; }
      case TOp::Exch: { double B = Pop(), A = Pop(); St[N++] = B; St[N++] = A; break; }
      case TOp::Pop: Pop(); break;
      case TOp::Copy: {
        int32_t K = ToInt(Pop());
        if (K <= 0) break;
        size_t Take = std::min<size_t>(size_t(K), N);
        // Setting Pc to Count ends the loop, since the break leaves only the switch.
        if (N + Take > MaxStack) { Pc = Count; break; }
        std::copy(St + N - Take, St + N, St + N);
        N += Take;
        break;
      }
      case TOp::Index: {
        int32_t K = ToInt(Pop());
        // Index 0 is the top: with 10 20 30 on the stack, 2 index pushes 10. An index outside the
        // stack pushes 0.
        double A = (K >= 0 && size_t(K) < N) ? St[N - 1 - size_t(K)] : 0.0;
        St[N++] = A;
        break;
      }
      case TOp::Roll: {
        int64_t J = ToInt(Pop());
        int32_t K = ToInt(Pop());
        if (K <= 0) break;
        size_t M = std::min<size_t>(size_t(K), N);
        if (M < 2) break;
        // Reduces the shift to 0..M - 1, so a negative one becomes its positive equivalent: -1
        // over 3 values is 2, and (a b c) 3 -1 roll gives (b c a).
        J %= int64_t(M);
        if (J < 0) J += int64_t(M);
        // positive J moves values toward the top: (a b c) 3 1 roll -> (c a b)
        std::rotate(St + N - M, St + N - size_t(J), St + N);
        break;
      }
    }
  }
  // The top of the stack is the last output, so filling runs backwards and a short stack leaves
  // zeros in front: 0.2 0.7 with three outputs gives 0, 0.2, 0.7.
  for (size_t I = OutCount; I-- > 0;) Out[I] = Pop();
}

}  // namespace huecheck
