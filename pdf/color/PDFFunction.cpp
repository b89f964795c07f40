/*
 * Turns a PDF function dictionary or stream into an evaluator and computes colour values with it.
 * The factory picks a class by FunctionType and calls its Create, which begins with ReadCommon and
 * returns false on malformed input, so a caller gets either a ready object or nullptr. Stitching
 * functions call the factory again for their parts, sharing one build context that bounds depth
 * and number. RunFunction then computes outputs from the parsed tables and ends in ClipOutputs,
 * which makes them finite and fits them to Range.
 */
#include "pdf/color/PDFFunction.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// Lo first, then Hi: an inverted interval yields Hi.
inline double ClipTo(double V, double Lo, double Hi) {
  if (V < Lo) V = Lo;
  if (V > Hi) V = Hi;
  return V;
}

// NaN needs its own test because it compares false with both limits, so clamp alone would not
// replace it.
inline double Finite(double V) {
  if (std::isnan(V)) return 0;
  return std::clamp(V, -DBL_MAX, DBL_MAX);
}

inline double At(const std::vector<double>& V, size_t I, double Default) { return I < V.size() ? V[I] : Default; }

// The negated test also sends NaN to 2. The ceiling is tested before the cast, since converting a
// double too large for int is undefined.
inline int ClampSteps(double S) {
  if (!(S >= 2)) return 2;
  return S > TPDFFunction::MaxSteps ? TPDFFunction::MaxSteps : int(S);
}

// A plain dictionary has no stream and gives empty data: a sampled function then reads its samples
// as 0, while a calculator program fails to compile.
std::string DecodedData(TPDFStream* S) {
  if (!S) return {};
  try {
    return S->GetDecodedStream();
  } catch (...) {
    return {};  // undecodable data reads as no data
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::unique_ptr<TPDFFunction> TPDFFunction::FunctionFactory(TPDFObject* Source) {
  TBuildContext Ctx;
  return FunctionFactory(Source, Ctx);
}

std::unique_ptr<TPDFFunction> TPDFFunction::FunctionFactory(TPDFObject* Source, TBuildContext& Ctx) {
  Source = FollowRef(Source);
  auto* Stream = PDFCast<TPDFStream>(Source);
  const TPDFDictionary* Dict = Stream ? Stream->GetDict() : PDFCast<TPDFDictionary>(Source);
  if (!Dict) return nullptr;
  // Open holds only the dictionaries on the path from the root, so a function inside itself is
  // refused while two siblings may share one dictionary.
  if (Ctx.Depth >= MaxDepth || Ctx.Built >= MaxFunctions || Ctx.Open.count(Dict)) return nullptr;
  ++Ctx.Built;

  auto* TypeNum = PDFCast<TPDFNumeric>(Dict->Get("FunctionType"));
  if (!TypeNum) return nullptr;
  switch (TypeNum->AsInteger()) {
    case 0: {
      auto F = std::make_unique<TPDFType0Function>();
      if (F->Create(*Dict, DecodedData(Stream))) return F;
      return nullptr;
    }
    case 2: {
      auto F = std::make_unique<TPDFType2Function>();
      if (F->Create(*Dict)) return F;
      return nullptr;
    }
    case 3: {
      auto F = std::make_unique<TPDFType3Function>();
      // Only stitching recurses into the factory, so only it enters Open and Depth. Both are
      // undone before the result is examined, on failure too.
      Ctx.Open.insert(Dict);
      ++Ctx.Depth;
      const bool Ok = F->Create(*Dict, Ctx);
      --Ctx.Depth;
      Ctx.Open.erase(Dict);
      if (Ok) return F;
      return nullptr;
    }
    case 4: {
      auto F = std::make_unique<TPDFType4Function>();
      if (F->Create(*Dict, DecodedData(Stream))) return F;
      return nullptr;
    }
    default:
      return nullptr;
  }
}

bool TPDFFunction::ReadCommon(const TPDFDictionary& Dict) {
  // The limit leaves room for one pair beyond MaxValues, so an oversized list fails the check
  // below instead of being cut to fit.
  FDomain = NumbersOf(Dict.FindValueByKeyName("Domain"), 2 * MaxValues + 2);
  FRange = NumbersOf(Dict.FindValueByKeyName("Range"), 2 * MaxValues + 2);
  FInputValueCount = int(FDomain.size() / 2);
  FOutputValueCount = int(FRange.size() / 2);
  return FInputValueCount <= MaxValues && FOutputValueCount <= MaxValues;
}

void TPDFFunction::ClipOutputs(double* Y, size_t Count) const {
  for (size_t K = 0; K < Count; ++K) {
    double V = Finite(Y[K]);
    if (2 * K + 1 < FRange.size()) V = ClipTo(V, FRange[2 * K], FRange[2 * K + 1]);
    Y[K] = V;
  }
}

// ---------------------------------------------------------------------------
// Type 0

bool TPDFType0Function::Create(const TPDFDictionary& Dict, std::string Samples) {
  if (!ReadCommon(Dict)) return false;
  const size_t M = size_t(FInputValueCount), N = size_t(FOutputValueCount);
  std::vector<double> Size = NumbersOf(Dict.FindValueByKeyName("Size"), M);
  FSize.assign(M, 1);
  for (size_t I = 0; I < Size.size(); ++I) {
    const double S = std::nearbyint(Size[I]);
    FSize[I] = S < 1 ? 1 : S > 2147483647.0 ? 2147483647u : uint32_t(S);
  }
  // Offsets of the grid; a grid beyond 2^48 samples is not a real table.
  FStride.assign(M, 0);
  // The outputs of one grid point lie side by side and the first input varies fastest. With 3
  // outputs and Size [4 5] the strides are 3 and 12, and the table holds 60 samples. The limit is
  // divided, not the stride multiplied, so the test cannot overflow.
  uint64_t Stride = std::max<uint64_t>(N, 1);
  for (size_t I = 0; I < M; ++I) {
    FStride[I] = Stride;
    if (Stride > (uint64_t(1) << 48) / FSize[I]) return false;
    Stride *= FSize[I];
  }

  const double Bits = Dict.GetNumber("BitsPerSample", 0);
  if (!(Bits >= 0 && Bits <= 32)) return false;
  FBitsPerSample = int(Bits);
  FOrder = int(Dict.GetNumber("Order", 1));

  FEncode = NumbersOf(Dict.FindValueByKeyName("Encode"), 2 * M);
  // Starts after the last whole pair; the resize drops an odd number left over. With two inputs
  // and three numbers, the second input gets 0 to its last grid index.
  for (size_t I = FEncode.size() / 2; I < M; ++I) {
    FEncode.resize(2 * I);
    FEncode.push_back(0);
    FEncode.push_back(double(FSize[I]) - 1);
  }
  FDecode = NumbersOf(Dict.FindValueByKeyName("Decode"), 2 * N);
  for (size_t I = FDecode.size(); I < 2 * N; ++I) FDecode.push_back(FRange[I]);

  FSamples = std::move(Samples);
  // Rounding down leaves out a partial sample: 10 bytes at 12 bits hold 6. Sample relies on this
  // count to stay inside the data.
  FSampleCount = FBitsPerSample ? uint64_t(FSamples.size()) * 8 / uint64_t(FBitsPerSample) : 0;
  FSteps = ClampSteps(Size.empty() ? 1 : std::nearbyint(Size[0]));
  return true;
}

double TPDFType0Function::Sample(uint64_t Index) const {
  if (Index >= FSampleCount) return 0;  // past the end of the data
  const auto* P = reinterpret_cast<const uint8_t*>(FSamples.data());
  switch (FBitsPerSample) {
    case 8: return P[Index];
    case 16: return (uint32_t(P[2 * Index]) << 8) | P[2 * Index + 1];
    default: break;
  }
  // Samples are packed high bit first. Sample 1 at 12 bits starts at bit 12, so Byte is 1, Shift
  // is 4 and two bytes are gathered. At most 5 bytes are needed, which fits Acc.
  const uint64_t Bit = Index * uint64_t(FBitsPerSample);
  const size_t Byte = size_t(Bit >> 3);
  const unsigned Shift = unsigned(Bit & 7);
  const unsigned Bytes = (Shift + unsigned(FBitsPerSample) + 7) / 8;
  uint64_t Acc = 0;
  for (unsigned I = 0; I < Bytes; ++I) Acc = (Acc << 8) | P[Byte + I];
  Acc >>= Bytes * 8 - Shift - unsigned(FBitsPerSample);
  return double(Acc & ((uint64_t(1) << FBitsPerSample) - 1));
}

void TPDFType0Function::RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const {
  const int M = FInputValueCount;
  const size_t N = std::min(OutCount, size_t(FOutputValueCount));
  uint64_t Base = 0;
  int Varying = 0;
  uint64_t VStride[MaxInterpolated];
  double VFrac[MaxInterpolated];
  for (int I = 0; I < M; ++I) {
    double V = size_t(I) < InCount ? Finite(X[I]) : 0.0;
    const double D0 = FDomain[size_t(2 * I)], D1 = FDomain[size_t(2 * I + 1)];
    V = ClipTo(V, D0, D1);
    const double E0 = FEncode[size_t(2 * I)], E1 = FEncode[size_t(2 * I + 1)];
    double E = D1 == D0 ? E0 : E0 + (V - D0) * (E1 - E0) / (D1 - D0);
    E = ClipTo(Finite(E), 0, double(FSize[size_t(I)]) - 1);
    double Lo = std::floor(E);
    const double F = E - Lo;
    // E is clipped to the last grid line, so a fraction above 0 means the next line exists. Inputs
    // exactly on a line take no slot and do not double the corners.
    if (F > 0 && Varying < MaxInterpolated) {
      VStride[Varying] = FStride[size_t(I)];
      VFrac[Varying] = F;
      ++Varying;
    } else if (F >= 0.5) {
      Lo += 1;  // too many varying inputs: nearest grid line
    }
    Base += uint64_t(Lo) * FStride[size_t(I)];
  }

  const double Max = FBitsPerSample ? std::ldexp(1.0, FBitsPerSample) - 1 : 0;
  for (size_t K = 0; K < N; ++K) {
    double S = 0;
    // Each bit of Corner picks the lower or upper grid line of one varying input. Fractions 0.5
    // and 0.25 give the weights 0.375, 0.375, 0.125 and 0.125, which add up to 1.
    for (uint32_t Corner = 0; Corner < (1u << Varying); ++Corner) {
      double W = 1;
      uint64_t Off = Base + K;
      for (int J = 0; J < Varying; ++J) {
        if (Corner & (1u << J)) {
          W *= VFrac[J];
          Off += VStride[J];
        } else {
          W *= 1 - VFrac[J];
        }
      }
      if (W != 0) S += W * Sample(Off);
    }
    const double D0 = FDecode[2 * K], D1 = FDecode[2 * K + 1];
    Y[K] = Max == 0 ? D0 : D0 + S * (D1 - D0) / Max;
  }
  ClipOutputs(Y, N);
}

// ---------------------------------------------------------------------------
// Type 2

bool TPDFType2Function::Create(const TPDFDictionary& Dict) {
  if (!ReadCommon(Dict)) return false;
  if (Dict.FindValueByKeyName("C0")) FC0 = NumbersOf(Dict.FindValueByKeyName("C0"), MaxValues + 1);
  if (Dict.FindValueByKeyName("C1")) FC1 = NumbersOf(Dict.FindValueByKeyName("C1"), MaxValues + 1);
  FN = Dict.GetNumber("N", 1);
  if (!std::isfinite(FN)) FN = 1;
  // Without a Range, the length of C0 decides how many outputs there are.
  if (FOutputValueCount == 0) FOutputValueCount = int(FC0.size());
  return FOutputValueCount <= MaxValues;
}

void TPDFType2Function::RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const {
  const double X0 = InCount ? Finite(X[0]) : 0.0;
  const double XN = FN == 1 ? X0 : std::pow(X0, FN);
  const size_t N = std::min(OutCount, size_t(FOutputValueCount));
  for (size_t J = 0; J < N; ++J) {
    const double C0 = At(FC0, J, 0), C1 = At(FC1, J, 0);
    // With C0 0.2, C1 0.8 and exponent 2, input 0.5 gives 0.2 + 0.25 * 0.6 = 0.35.
    Y[J] = C0 + XN * (C1 - C0);
  }
  ClipOutputs(Y, N);
}

// ---------------------------------------------------------------------------
// Type 3

bool TPDFType3Function::Create(const TPDFDictionary& Dict, TBuildContext& Ctx) {
  if (!ReadCommon(Dict)) return false;
  auto* Functions = PDFCast<TPDFArray>(Dict.Get("Functions"));
  if (!Functions || Functions->GetCount() == 0 || Functions->GetCount() > MaxFunctions) return false;
  const size_t K = size_t(Functions->GetCount());
  double Steps = 2;
  for (size_t I = 0; I < K; ++I) {
    auto Sub = FunctionFactory(Functions->GetItem(int32_t(I)), Ctx);
    // One unusable part rejects the whole function, so FNArray has an entry for each interval that
    // RunFunction can choose.
    if (!Sub) return false;
    Steps += Sub->Steps();
    FNArray.push_back(std::move(Sub));
  }
  FSteps = ClampSteps(Steps);

  const double D1 = DomainHi(0);
  FBounds = NumbersOf(Dict.FindValueByKeyName("Bounds"), K - 1);
  // With three parts, Bounds [0.3] and a domain ending at 1, this gives 0.3, 1, 1.
  FBounds.resize(K, D1);  // missing bounds and the appended end: the domain's end
  FBounds[K - 1] = D1;
  FEncode = NumbersOf(Dict.FindValueByKeyName("Encode"), 2 * K);
  // Sub-functions without an Encode pair map their interval onto 0..1.
  for (size_t I = FEncode.size(); I < 2 * K; ++I) FEncode.push_back(I % 2 ? 1.0 : 0.0);

  if (FOutputValueCount == 0) FOutputValueCount = FNArray[0]->OutputCount();
  return true;
}

void TPDFType3Function::RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const {
  const size_t N = std::min(OutCount, size_t(FOutputValueCount));
  // The chosen part may have fewer outputs than this function; those it does not write stay 0.
  std::fill(Y, Y + N, 0.0);
  // Inputs outside the domain take the domain's nearest end (and so the
  // first or last sub-function).
  const double D0 = DomainLo(0);
  const double V = ClipTo(InCount ? Finite(X[0]) : 0.0, D0, DomainHi(0));
  const size_t K = FNArray.size();
  size_t I = 0;
  double Lower = D0;
  for (; I < K; ++I) {
    if (Lower <= V && V <= FBounds[I]) break;
    Lower = FBounds[I];
  }
  if (I == K) {  // bounds out of order: the last interval
    I = K - 1;
    Lower = K > 1 ? FBounds[K - 2] : D0;
  }
  const double E0 = FEncode[2 * I], E1 = FEncode[2 * I + 1];
  const double Upper = FBounds[I];
  // With Domain 0..1, Bounds [0.4] and Encode 0..1, input 0.7 reaches the second part as 0.3 / 0.6
  // = 0.5. An interval of zero width passes the start of Encode.
  const double XS = Upper == Lower ? E0 : Finite(E0 + (E1 - E0) * (V - Lower) / (Upper - Lower));
  FNArray[I]->RunFunction(&XS, 1, Y, N);
  ClipOutputs(Y, N);
}

// ---------------------------------------------------------------------------
// Type 4

bool TPDFType4Function::Create(const TPDFDictionary& Dict, std::string_view Program) {
  if (!ReadCommon(Dict)) return false;
  return FProgram.Compile(Program);
}

void TPDFType4Function::RunFunction(const double* X, size_t InCount, double* Y, size_t OutCount) const {
  double In[MaxValues], Out[MaxValues];
  const size_t M = size_t(FInputValueCount), N = size_t(FOutputValueCount);
  for (size_t I = 0; I < M; ++I) In[I] = I < InCount ? X[I] : 0.0;
  // Runs for the full N outputs even when fewer are wanted: results come off the top of the stack,
  // so a smaller count would yield the last outputs instead of the first.
  FProgram.Run(In, M, Out, N);
  const size_t Count = std::min(OutCount, N);
  std::copy(Out, Out + Count, Y);
  ClipOutputs(Y, Count);
}

}  // namespace huecheck
