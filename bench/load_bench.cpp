// Document loading measured against peer tools: a 10,000-page file (a
// two-level page tree, one content stream per page) is loaded through the
// facade, its page count and first-page size read; qpdf --show-npages and
// pdfinfo do the same job on the same file. A second pass selects and
// merges every page the way the checker does before rendering.
//
//   cmake -S . -B build-bench -DHUECHECK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target load_bench && build-bench/load_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/engine/PDFEngine.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

constexpr int kPages = 10000;
constexpr int kPerNode = 100;

// Catalog 1, root 2, nodes 3.., then per page a page object and a content
// stream; a classic cross-reference table.
std::string MakeBigPdf() {
  std::vector<test::TObj> objs;
  auto add = [&](const std::string& body) { objs.push_back({int(objs.size()) + 1, body}); };
  const int nodes = kPages / kPerNode;
  const int firstNode = 3, firstPage = firstNode + nodes;
  add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int n = 0; n < nodes; ++n) kids += std::to_string(firstNode + n) + " 0 R ";
  add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 595 842] >>");
  for (int n = 0; n < nodes; ++n) {
    std::string k;
    for (int i = 0; i < kPerNode; ++i) k += std::to_string(firstPage + 2 * (n * kPerNode + i)) + " 0 R ";
    add("<< /Type /Pages /Parent 2 0 R /Kids [" + k + "] /Count " + std::to_string(kPerNode) + " >>");
  }
  for (int p = 0; p < kPages; ++p) {
    const int self = firstPage + 2 * p;
    const int node = firstNode + p / kPerNode;
    add("<< /Type /Page /Parent " + std::to_string(node) + " 0 R /Contents " + std::to_string(self + 1) +
        " 0 R /Resources << >> >>");
    add(test::Stream("BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET"));
  }
  return test::Build(objs).Bytes;
}

const std::string& BigFile() {
  static const std::string path = [] {
    std::string p = (fs::temp_directory_path() / "huecheck_load_bench_10000.pdf").string();
    test::WriteFile(p, MakeBigPdf());
    return p;
  }();
  return path;
}

void LoadAndMeasure() {
  TPDFEngine engine;
  if (engine.LoadFromFile(BigFile(), "") != 1 || engine.PageCount() != kPages) std::abort();
  benchmark::DoNotOptimize(engine.PageWidth() + engine.PageHeight());
}

void BM_LoadPageCountFirstSize(benchmark::State& state) {
  for (auto _ : state) LoadAndMeasure();
}
BENCHMARK(BM_LoadPageCountFirstSize)->Unit(benchmark::kMillisecond);

void BM_SelectAndMergeEveryPage(benchmark::State& state) {
  TPDFEngine engine;
  if (engine.LoadFromFile(BigFile(), "") != 1) std::abort();
  for (auto _ : state) {
    for (int p = 1; p <= kPages; ++p) {
      engine.SelectPage(p);
      engine.CombineContentStreams();
      benchmark::DoNotOptimize(engine.PageHeight());
    }
  }
}
BENCHMARK(BM_SelectAndMergeEveryPage)->Unit(benchmark::kMillisecond)->Iterations(1);

bool HaveTool(const char* Name) {
  return std::system((std::string("command -v ") + Name + " >/dev/null 2>&1").c_str()) == 0;
}

void RunTool(benchmark::State& state, const std::string& Command) {
  for (auto _ : state)
    if (std::system((Command + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError("peer tool failed");
}

void BM_Peer_QpdfShowNpages(benchmark::State& state) {
  if (!HaveTool("qpdf")) return state.SkipWithError("qpdf not installed");
  RunTool(state, "qpdf --show-npages " + BigFile());
}
BENCHMARK(BM_Peer_QpdfShowNpages)->Unit(benchmark::kMillisecond);

void BM_Peer_Pdfinfo(benchmark::State& state) {
  if (!HaveTool("pdfinfo")) return state.SkipWithError("pdfinfo not installed");
  RunTool(state, "pdfinfo " + BigFile());
}
BENCHMARK(BM_Peer_Pdfinfo)->Unit(benchmark::kMillisecond);

// Median wall time of a few runs, for the ratio line.
template <class F>
double MedianMs(F&& Run, int Times = 7) {
  std::vector<double> ms;
  for (int i = 0; i < Times; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    Run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double ours = MedianMs(LoadAndMeasure);
  std::printf("\n10,000-page load, page count and first-page size (median of 7):\n");
  std::printf("  huecheck             %8.2f ms\n", ours);
  for (const auto& [name, cmd] : {std::pair<const char*, std::string>{"qpdf --show-npages", "qpdf --show-npages "},
                                  std::pair<const char*, std::string>{"pdfinfo", "pdfinfo "}}) {
    const std::string tool = std::string(cmd).substr(0, cmd.find(' '));
    if (!HaveTool(tool.c_str())) continue;
    const double peer = MedianMs([&] { std::system((cmd + BigFile() + " >/dev/null 2>&1").c_str()); });
    std::printf("  %-20s %8.2f ms   (peer / huecheck = %.2f)\n", name, peer, peer / ours);
  }
  return 0;
}
