// The PostScript calculator behind Type 4 functions.
//
// A program such as "{ 1 exch sub }" is compiled once into a flat list of
// operations in which if/ifelse become forward jumps, so a run can never
// loop: it executes at most as many steps as the program has operations.
//
//   TPostScriptProgram P;
//   P.Compile(Bytes);                   // false: not a usable program
//   double In[1] = {0.25}, Out[1];
//   P.Run(In, 1, Out, 1);               // Out[0] == 0.75
//
// Values are doubles, booleans are 1 and 0, integer operators take their
// operands rounded half to even. Popping an empty stack gives 0. Run() does
// not allocate. Faults that PostScript would raise are absorbed: a division
// by zero or a logarithm of a non-positive number gives 0, a result that is
// not a number gives 0, and a run that would grow the stack past MaxStack
// stops where it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace huecheck {

class TPostScriptProgram {
 public:
  static constexpr size_t MaxProgramBytes = 1 << 20;  // source text
  static constexpr size_t MaxOperations = 100000;     // compiled length
  static constexpr int MaxNesting = 100;              // braces deep
  static constexpr size_t MaxStack = 1000;            // values on the stack

  enum class TOp : uint8_t {
    Push, JumpUnless, Jump,
    Add, Sub, Mul, Div, Idiv, Mod, Neg, Abs, Sqrt, Ln, Log, Sin, Cos, Atan, Exp,
    Ceiling, Floor, Truncate, Round, Cvi, Cvr,
    Eq, Ne, Gt, Ge, Lt, Le, And, Or, Xor, Not, Bitshift, True, False,
    Dup, Exch, Pop, Copy, Index, Roll,
  };
  struct TOperation {
    TOp Op;
    uint32_t Target = 0;  // jumps: the operation to continue at
    double Value = 0;     // Push
  };

  // Compiles the program text; on failure the program is empty and false
  // is returned. Unknown operator names are ignored.
  bool Compile(std::string_view Text);
  bool Empty() const { return FTokens.empty(); }
  size_t Size() const { return FTokens.size(); }

  // Pushes the inputs, runs, and pops OutCount results (the last one from
  // the top). Not re-entrant: the value stack belongs to the program.
  void Run(const double* In, size_t InCount, double* Out, size_t OutCount) const;

 private:
  std::vector<TOperation> FTokens;
  mutable std::vector<double> FStack;
};

}  // namespace huecheck
