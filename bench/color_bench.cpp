// Colour conversion and function evaluation on the per-colour and per-row
// paths. The CMYK row is compared with lcms2 converting through
// Ghostscript's default CMYK profile into sRGB, when that profile is there.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pdf/color/ColorManager.h"
#include "pdf/color/ColorSpace.h"
#include "pdf/color/PDFFunction.h"
#include "pdf/syntax/PDFObject.h"

using namespace huecheck;

namespace {

// A photo-like row: short runs of similar colours.
std::vector<uint8_t> CMYKRow(size_t Pixels) {
  std::mt19937 Rng(7);
  std::vector<uint8_t> Row(4 * Pixels);
  uint8_t Px[4] = {0, 0, 0, 0};
  for (size_t I = 0; I < Pixels; ++I) {
    if (Rng() % 3 == 0)
      for (uint8_t& C : Px) C = uint8_t(Rng());
    std::copy(Px, Px + 4, &Row[4 * I]);
  }
  return Row;
}

void BM_CMYK2Color(benchmark::State& State) {
  TPDFSimpleColorManager CM;
  double V = 0;
  for (auto _ : State) {
    V += 0.001;
    if (V > 1) V = 0;
    benchmark::DoNotOptimize(CM.CMYK2Color({V, 1 - V, V * 0.5, 0.3}));
  }
}
BENCHMARK(BM_CMYK2Color);

void BM_CMYKRow(benchmark::State& State) {
  TPDFSimpleColorManager CM;
  const size_t N = 4096;
  std::vector<uint8_t> In = CMYKRow(N), Out(3 * N);
  for (auto _ : State) {
    CM.CMYKBytesToRGBBytes(In.data(), Out.data(), N);
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetItemsProcessed(int64_t(State.iterations() * N));
}
BENCHMARK(BM_CMYKRow);

void BM_CMYKRowLcms(benchmark::State& State) {
  std::string Icc;
  std::error_code Ec;
  for (const auto& Dir : std::filesystem::directory_iterator("/usr/share/ghostscript", Ec)) {
    std::ifstream F(Dir.path() / "iccprofiles" / "default_cmyk.icc", std::ios::binary);
    Icc.assign(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
    if (!Icc.empty()) break;
  }
  if (Icc.empty()) {
    State.SkipWithError("no CMYK profile");
    return;
  }
  cmsHPROFILE Cmyk = cmsOpenProfileFromMem(Icc.data(), cmsUInt32Number(Icc.size()));
  cmsHPROFILE Srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM T = cmsCreateTransform(Cmyk, TYPE_CMYK_8, Srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  const size_t N = 4096;
  std::vector<uint8_t> In = CMYKRow(N), Out(3 * N);
  for (auto _ : State) {
    cmsDoTransform(T, In.data(), Out.data(), cmsUInt32Number(N));
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetItemsProcessed(int64_t(State.iterations() * N));
  cmsDeleteTransform(T);
  cmsCloseProfile(Cmyk);
  cmsCloseProfile(Srgb);
}
BENCHMARK(BM_CMYKRowLcms);

struct TFunctions {
  TPDFObjectPool Pool;
  std::unique_ptr<TPDFFunction> Calc, Sampled, Stitch;
  TFunctions() {
    auto Stream = [&](const char* Dict, std::string Data) {
      return Pool.NewStreamWithDict(std::move(Data), PDFCast<TPDFDictionary>(Pool.Decode(Dict)));
    };
    Calc = TPDFFunction::FunctionFactory(
        Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
               "{ dup 0.5 gt { 1 exch sub 0 exch 0.3 mul 0 } { 0.2 mul 0.1 exch 0 } ifelse 2 index 0.5 mul }"));
    std::string Grid(3 * 64 * 64, '\0');
    for (size_t I = 0; I < Grid.size(); ++I) Grid[I] = char(I * 31);
    Sampled = TPDFFunction::FunctionFactory(Stream(
        "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [64 64] /BitsPerSample 8 >>", Grid));
    Stitch = TPDFFunction::FunctionFactory(Pool.Decode(
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.25 0.5 0.75] /Encode [0 1 0 1 0 1 0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 2 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 0] /N 1 >> ] >>"));
  }
};

void RunFunctionBench(benchmark::State& State, const TPDFFunction& F) {
  double X[2] = {0, 0.3}, Y[4];
  for (auto _ : State) {
    X[0] += 0.0007;
    if (X[0] > 1) X[0] = 0;
    F.RunFunction(X, 2, Y, size_t(F.OutputCount()));
    benchmark::DoNotOptimize(Y[0]);
  }
}

void BM_Type4(benchmark::State& State) {
  static TFunctions F;
  RunFunctionBench(State, *F.Calc);
}
BENCHMARK(BM_Type4);

void BM_Type0Bilinear(benchmark::State& State) {
  static TFunctions F;
  RunFunctionBench(State, *F.Sampled);
}
BENCHMARK(BM_Type0Bilinear);

void BM_Type3(benchmark::State& State) {
  static TFunctions F;
  RunFunctionBench(State, *F.Stitch);
}
BENCHMARK(BM_Type3);

void BM_SeparationGetColor(benchmark::State& State) {
  TPDFObjectPool Pool;
  TPDFSimpleColorManager CM;
  TPDFColorSpaceCache Cache(CM);
  const std::string Name = Cache.ResolveObject(Pool.Decode(
      "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.9 0.2 0.05] /N 1 >>]"));
  double Tint = 0;
  for (auto _ : State) {
    Tint += 0.001;
    if (Tint > 1) Tint = 0;
    benchmark::DoNotOptimize(Cache.SetColor(Name, &Tint, 1).Color);
  }
}
BENCHMARK(BM_SeparationGetColor);

}  // namespace

BENCHMARK_MAIN();
