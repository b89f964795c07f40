// PDF functions: sampled (type 0), exponential (2), stitching (3) and
// PostScript calculator (4).
//
// Building one from a PDF object (a function dictionary, or a stream whose
// dictionary is used; references are followed through the pool):
//
//   std::unique_ptr<TPDFFunction> F = TPDFFunction::FunctionFactory(Obj);
//   if (!F) ...   // no usable function: treat as absent
//
// Evaluating it:
//
//   double In[1] = {Tint};
//   double Out[TPDFFunction::MaxValues];
//   F->RunFunction(In, 1, Out, F->OutputCount());
//
// RunFunction reads InputCount() inputs (missing ones read as 0) and writes
// min(OutCount, OutputCount()) outputs, each clipped to Range when the
// function has one and always a finite number. It does not allocate. A
// function is evaluated on one thread at a time (type 4 keeps its stack).
//
// Hostile input is bounded: at most MaxValues inputs and outputs, sampled
// tables are read straight from the decoded bytes (never expanded), stitching
// stops at MaxDepth levels, at MaxFunctions functions per factory call and at
// a function that contains itself (such a function is not built), and calculator programs are bounded in
// length, nesting and stack (see PostScriptCalculator.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/color/PostScriptCalculator.h"

namespace huecheck {

class TPDFObject;
class TPDFDictionary;

class TPDFFunction {
 public:
  static constexpr int MaxValues = 32;       // inputs and outputs
  static constexpr int MaxDepth = 16;        // stitching levels
  static constexpr int MaxFunctions = 1024;  // functions built by one factory call
  static constexpr int MaxSteps = 4096;      // ceiling of Steps()

  // Limits and cycle detection while one function tree is built.
  struct TBuildContext {
    int Depth = 0;
    int Built = 0;
    std::set<const TPDFObject*> Open;  // dictionaries of the functions being built
  };

  virtual ~TPDFFunction() = default;

  // Nullptr for a missing or malformed source or an unknown function type.
  static std::unique_ptr<TPDFFunction> FunctionFactory(TPDFObject* Source);
  static std::unique_ptr<TPDFFunction> FunctionFactory(TPDFObject* Source, TBuildContext& Ctx);

  virtual void RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const = 0;

  int FunctionType() const { return FFunctionType; }
  int InputCount() const { return FInputValueCount; }
  int OutputCount() const { return FOutputValueCount; }
  // An estimate of the colour steps the function produces over its domain
  // (2 .. MaxSteps), used for shading colour stops.
  int Steps() const { return FSteps; }
  const std::vector<double>& Domain() const { return FDomain; }
  const std::vector<double>& Range() const { return FRange; }

 protected:
  explicit TPDFFunction(int Type) : FFunctionType(Type) {}
  // Reads Domain and Range; false when the counts exceed MaxValues.
  bool ReadCommon(const TPDFDictionary& Dict);
  // Clips Y[k] to Range_k and replaces non-finite values.
  void ClipOutputs(double* Y, size_t Count) const;
  double DomainLo(int I) const { return 2 * I < int(FDomain.size()) ? FDomain[size_t(2 * I)] : 0; }
  double DomainHi(int I) const { return 2 * I + 1 < int(FDomain.size()) ? FDomain[size_t(2 * I + 1)] : 1; }

  int FFunctionType;
  std::vector<double> FDomain, FRange;
  int FInputValueCount = 0;
  int FOutputValueCount = 0;
  int FSteps = 2;
};

// Sampled function: multilinear interpolation over a grid of samples.
class TPDFType0Function : public TPDFFunction {
 public:
  // Varying dimensions interpolated per evaluation; beyond this the nearest
  // grid line is taken, which keeps each evaluation to 2^8 grid points.
  static constexpr int MaxInterpolated = 8;

  TPDFType0Function() : TPDFFunction(0) {}
  bool Create(const TPDFDictionary& Dict, std::string Samples);
  void RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const override;

 private:
  double Sample(uint64_t Index) const;

  std::vector<uint32_t> FSize;     // grid points per input, at least 1
  std::vector<uint64_t> FStride;   // sample offset of one step per input
  int FBitsPerSample = 0;
  int FOrder = 1;                  // read, but evaluation is always linear
  std::vector<double> FEncode, FDecode;
  std::string FSamples;            // the packed sample bytes
  uint64_t FSampleCount = 0;       // whole samples held by FSamples
};

// Exponential interpolation y = C0 + x^N (C1 - C0).
class TPDFType2Function : public TPDFFunction {
 public:
  TPDFType2Function() : TPDFFunction(2) {}
  bool Create(const TPDFDictionary& Dict);
  void RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const override;

 private:
  std::vector<double> FC0{0}, FC1{1};
  double FN = 1;
};

// Stitching of one-input sub-functions over subintervals of the domain.
class TPDFType3Function : public TPDFFunction {
 public:
  TPDFType3Function() : TPDFFunction(3) {}
  bool Create(const TPDFDictionary& Dict, TBuildContext& Ctx);
  void RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const override;

 private:
  std::vector<double> FBounds;  // with the domain's end appended
  std::vector<double> FEncode;
  std::vector<std::unique_ptr<TPDFFunction>> FNArray;
};

// PostScript calculator program.
class TPDFType4Function : public TPDFFunction {
 public:
  TPDFType4Function() : TPDFFunction(4) {}
  bool Create(const TPDFDictionary& Dict, std::string_view Program);
  void RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const override;

 private:
  TPostScriptProgram FProgram;
};

}  // namespace huecheck
