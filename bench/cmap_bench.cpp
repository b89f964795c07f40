// CMaps: parsing the largest predefined CMap, loading every predefined CMap
// once, cutting long strings into codes and mapping them to CIDs, and the
// CID-to-Unicode inversion. Needs poppler-data.
//
//   cmake -S . -B build-bench -DHUECHECK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target cmap_bench && build-bench/cmap_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/fonts/CIDToUnicode.h"
#include "pdf/fonts/PDFCMap.h"
#include "pdf/fonts/PredefinedCMaps.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

struct TLargest {
  std::string Name;
  std::string Text;
};

const TLargest& Largest() {
  static TLargest L = [] {
    TLargest Best;
    for (const auto& N : PredefinedCMapNames()) {
      if (N.Collection.empty()) continue;
      fs::path P = fs::path(TPredefinedCMaps::DefaultFolder) / std::string(N.Collection) / std::string(N.Name);
      std::error_code EC;
      auto Size = fs::file_size(P, EC);
      if (EC || Size <= Best.Text.size()) continue;
      std::ifstream In(P, std::ios::binary);
      Best = {std::string(N.Name), std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>())};
    }
    std::printf("largest predefined CMap: %s, %zu bytes\n", Best.Name.c_str(), Best.Text.size());
    return Best;
  }();
  return L;
}

std::shared_ptr<const TPDFCMap> Predefined(const char* Name) {
  std::string Error;
  return TPredefinedCMaps::Shared().Get(Name, Error);
}

// About 64 KiB of text in a CMap's own codes: Shift-JIS with one byte per
// Latin letter and two per kana and kanji, or fixed-width codes.
std::string ShiftJISText() {
  std::string S;
  const char* Words[] = {"Huecheck ", "\x82\xA0\x82\xA2\x82\xA4", "\x88\x9F\x88\xA0", "(2024) ", "\xB1\xB2\xB3"};
  for (size_t I = 0; S.size() < 65536; ++I) S += Words[I % 5];
  return S;
}

std::string FixedText(int Bytes, uint32_t From, uint32_t Count) {
  std::string S;
  for (uint32_t I = 0; S.size() < 65536; ++I) {
    uint32_t C = From + I % Count;
    for (int B = Bytes - 1; B >= 0; --B) S += char((C >> (8 * B)) & 0xFF);
  }
  return S;
}

void Split(benchmark::State& State, const TPDFCMap& M, const std::string& Text) {
  std::vector<TPDFCMap::TCode> Codes;
  Codes.reserve(Text.size());
  for (auto _ : State) {
    Codes.clear();
    M.SplitCodes(Text, Codes);
    uint64_t Sum = 0;
    for (const auto& C : Codes) {
      uint32_t CID = 0;
      M.LookupCID(C.Code, CID);
      Sum += CID;
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
  State.counters["codes"] = double(Codes.size());
}

void BM_ParseLargestPredefined(benchmark::State& State) {
  const TLargest& L = Largest();
  size_t Ranges = 0;
  for (auto _ : State) {
    auto M = TPDFCMap::ParseText(L.Text);
    Ranges = M->CIDRangeCount();
    benchmark::DoNotOptimize(Ranges);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(L.Text.size()));
  State.counters["ranges"] = double(Ranges);
}
BENCHMARK(BM_ParseLargestPredefined)->Unit(benchmark::kMillisecond);

// What a process pays at most: every predefined CMap read and parsed once.
void BM_LoadEveryPredefined(benchmark::State& State) {
  for (auto _ : State) {
    TPredefinedCMaps Store;
    for (const auto& N : PredefinedCMapNames()) {
      std::string Error;
      benchmark::DoNotOptimize(Store.Get(N.Name, Error));
    }
  }
}
BENCHMARK(BM_LoadEveryPredefined)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SplitShiftJIS(benchmark::State& State) { Split(State, *Predefined("90ms-RKSJ-H"), ShiftJISText()); }
BENCHMARK(BM_SplitShiftJIS);

void BM_SplitUniJISUCS2(benchmark::State& State) {
  Split(State, *Predefined("UniJIS-UCS2-H"), FixedText(2, 0x4E00, 20000));
}
BENCHMARK(BM_SplitUniJISUCS2);

void BM_SplitUTF32(benchmark::State& State) { Split(State, *Predefined("UniJIS-UTF32-H"), FixedText(4, 0x4E00, 20000)); }
BENCHMARK(BM_SplitUTF32);

void BM_SplitIdentity(benchmark::State& State) { Split(State, *TPDFCMap::Identity(false), FixedText(2, 0, 65536)); }
BENCHMARK(BM_SplitIdentity);

// The Japan1 table from CMaps already parsed: the inversion alone.
void BM_InvertJapan1(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(TCIDToUnicode::Build(coJapan1, TPredefinedCMaps::Shared()));
}
BENCHMARK(BM_InvertJapan1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Largest().Text.empty()) {
    std::printf("no predefined CMaps found (is poppler-data installed?)\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
