// Parse and inflate throughput on the largest real content stream found in
// the shared corpus, with inflate measured against a bare zlib loop over the
// same bytes. Run from the project root (the corpus is ../shared/corpus).
//
//   cmake -S . -B build-bench -DHUECHECK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target parse_bench && build-bench/parse_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "pdf/syntax/FlateFilter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"
#include "tests/support/RawStream.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

struct TSample {
  std::string Name;
  std::string Compressed;  // zlib data as stored in the file
  std::string Content;     // the decoded content stream
};

// Finds "N G obj << ... >> stream" in a file and collects the Flate-only
// streams whose dictionary has neither Type nor Subtype: page contents.
void Scan(const fs::path& File, TSample& Best) {
  std::ifstream In(File, std::ios::binary);
  std::string Src((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  size_t At = 0;
  while ((At = Src.find(" obj", At)) != std::string::npos) {
    At += 4;
    TPDFObjectPool Pool;
    int64_t Len = 0;
    auto* D = PDFCast<TPDFDictionary>(Pool.DecodeWithLength(Src, Len, int64_t(At) + 1));
    if (!D || D->GetName("Filter") != "FlateDecode" || D->FindValueByKeyName("Type") ||
        D->FindValueByKeyName("Subtype") || D->FindValueByKeyName("DecodeParms"))
      continue;
    auto* L = PDFCast<TPDFNumeric>(D->FindValueByKeyName("Length"));
    std::string Raw;
    if (!L || L->AsInteger() < 0 || !test::RawStreamAfter(Src, At + size_t(Len), size_t(L->AsInteger()), Raw))
      continue;
    std::string Dec = FlateDecode(Raw);
    if (Dec.size() > Best.Content.size()) Best = {File.filename().string(), Raw, Dec};
  }
}

const TSample& Sample() {
  static TSample S = [] {
    TSample Best;
    fs::path Corpus = "../shared/corpus";
    if (fs::is_directory(Corpus))
      for (const auto& E : fs::recursive_directory_iterator(Corpus))
        if (E.is_regular_file() && E.path().extension() == ".pdf") Scan(E.path(), Best);
    std::printf("content stream: %s, %zu bytes compressed, %zu bytes decoded\n", Best.Name.c_str(),
                Best.Compressed.size(), Best.Content.size());
    return Best;
  }();
  return S;
}

void BM_LexContent(benchmark::State& State) {
  const std::string& C = Sample().Content;
  size_t Tokens = 0;
  for (auto _ : State) {
    TPDFLexer L(C);
    TPDFToken T;
    while (L.Next(T)) ++Tokens;
    benchmark::DoNotOptimize(Tokens);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(C.size()));
}
BENCHMARK(BM_LexContent);

// Every operand becomes a pool object; operators are stepped over.
void BM_ParseContentToObjects(benchmark::State& State) {
  const std::string& C = Sample().Content;
  for (auto _ : State) {
    TPDFObjectPool Pool;
    TPDFParser P(&Pool, C);
    while (!P.AtEnd()) {
      if (!P.ReadObject()) {
        size_t I = P.Position();
        while (I < C.size() && !PDFIsDelimiter(uint8_t(C[I]))) ++I;
        P.SetPosition(I == P.Position() ? I + 1 : I);
      }
    }
    benchmark::DoNotOptimize(Pool.GetObjectCount());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(C.size()));
}
BENCHMARK(BM_ParseContentToObjects);

void BM_InflateEngine(benchmark::State& State) {
  const TSample& S = Sample();
  for (auto _ : State) {
    std::string Out = FlateDecode(S.Compressed);
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(S.Content.size()));
}
BENCHMARK(BM_InflateEngine);

// The plainest zlib loop: inflate in 64 KiB pieces and append.
void BM_InflateBareZlib(benchmark::State& State) {
  const TSample& S = Sample();
  for (auto _ : State) {
    std::string Out;
    z_stream Z{};
    inflateInit(&Z);
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(S.Compressed.data()));
    Z.avail_in = uInt(S.Compressed.size());
    unsigned char Buf[65536];
    int R;
    do {
      Z.next_out = Buf;
      Z.avail_out = sizeof Buf;
      R = inflate(&Z, Z_NO_FLUSH);
      Out.append(reinterpret_cast<char*>(Buf), sizeof Buf - Z.avail_out);
    } while (R == Z_OK);
    inflateEnd(&Z);
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(S.Content.size()));
}
BENCHMARK(BM_InflateBareZlib);

// Collects each benchmark's time per iteration to print the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) Times[R.benchmark_name()] = R.GetAdjustedCPUTime();  // CPU time: the machine is shared
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (Sample().Content.empty()) {
    std::printf("no content stream found (is ../shared/corpus there?)\n");
    return 0;
  }
  TRatioReporter Rep;
  benchmark::RunSpecifiedBenchmarks(&Rep);
  auto T = [&](const char* N) { return Rep.Times.count(N) ? Rep.Times[N] : 0.0; };
  if (T("BM_InflateBareZlib") > 0)
    std::printf("inflate: engine / bare zlib CPU time = %.3f\n", T("BM_InflateEngine") / T("BM_InflateBareZlib"));
  if (T("BM_LexContent") > 0)
    std::printf("objects / lexer CPU time = %.2f\n", T("BM_ParseContentToObjects") / T("BM_LexContent"));
  return 0;
}
