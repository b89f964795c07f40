// Image-heavy pages rendered at 36 dpi, with images decoded no larger than
// the page needs (libjpeg's scaled decoding, OpenJPEG's resolution levels,
// sampled raw rows) and with every image decoded at full size; mutool draw
// renders the same pages for comparison. After the timings the program
// prints, per file, both ways' colour verdicts (N 128, tolerance 0 and 10)
// and how far their rasters differ.
//
// The files: a generated one (a 4000 x 3000 JPEG photo, a 2000 x 2000 Flate
// RGB image, a 2048 x 2048 JPEG 2000 image, a 3000 x 2000 CMYK JPEG) and
// the image-heavy files of ../shared/corpus when present.
//
//   cmake -S . -B build-bench -DHUECHECK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target images_bench && build-bench/images_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/ClassifyPage.h"
#include "cli/RasterFile.h"
#include "pdf/engine/PDFEngine.h"
#include "pdf/images/PDFImageDecoder.h"
#include "pdf/syntax/FlateFilter.h"
#include "tests/support/ImageEncoders.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

// --- the generated file ----------------------------------------------------------

// A smooth colour picture with some texture, Comps bytes a pixel.
std::vector<uint8_t> Photo(int W, int H, int Comps) {
  std::vector<uint8_t> Out(size_t(W) * size_t(H) * size_t(Comps));
  size_t I = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < Comps; ++C) {
        const double V = 127 + 100 * std::sin(X * (0.002 + 0.001 * C) + Y * 0.003 * (C + 1)) + ((X * 7 + Y * 13 + C) % 23);
        Out[I++] = uint8_t(std::clamp(V, 0.0, 255.0));
      }
  return Out;
}

// The photo as JPEG (ordinary chroma subsampling) and as lossy JPEG 2000
// with six resolution levels.
std::string EncodeJPEG(int W, int H, int Comps) {
  return test::EncodeJPEG(W, H, Comps, Photo(W, H, Comps), false, 85, false);
}

std::string EncodeJ2K(int W, int H) {
  const std::vector<uint8_t> Px = Photo(W, H, 3);
  std::vector<test::TJ2KComponent> Comps(3);
  for (int C = 0; C < 3; ++C) {
    Comps[size_t(C)].Values.resize(size_t(W) * size_t(H));
    for (size_t I = 0; I < size_t(W) * size_t(H); ++I) Comps[size_t(C)].Values[I] = Px[I * 3 + size_t(C)];
  }
  std::string Data = test::EncodeJ2K(W, H, Comps, false, OPJ_CLRSPC_SRGB, 40, 6, true);
  if (Data.empty()) std::abort();
  return Data;
}

std::string MakeImagePdf() {
  struct TImg {
    std::string Dict, Data;
  };
  const std::vector<uint8_t> Raw = Photo(2000, 2000, 3);
  const std::vector<TImg> Images = {
      {"/Width 4000 /Height 3000 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", EncodeJPEG(4000, 3000, 3)},
      {"/Width 2000 /Height 2000 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
       FlateEncode(std::string(Raw.begin(), Raw.end()))},
      {"/Width 2048 /Height 2048 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode", EncodeJ2K(2048, 2048)},
      {"/Width 3000 /Height 2000 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode", EncodeJPEG(3000, 2000, 4)},
  };
  std::vector<test::TObj> Objs;
  auto Add = [&](const std::string& Body) { Objs.push_back({int(Objs.size()) + 1, Body}); };
  const int N = int(Images.size());
  std::string Kids;
  for (int I = 0; I < N; ++I) Kids += std::to_string(3 + 3 * I) + " 0 R ";
  Add("<< /Type /Catalog /Pages 2 0 R >>");
  Add("<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(N) + " /MediaBox [0 0 612 792] >>");
  for (int I = 0; I < N; ++I) {
    const int Page = 3 + 3 * I;
    Add("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(Page + 1) + " 0 R /Resources << /XObject << /Im " +
        std::to_string(Page + 2) + " 0 R >> >> >>");
    Add(test::Stream("q 540 0 0 400 36 200 cm /Im Do Q"));
    Add(test::Stream(Images[size_t(I)].Data, " /Type /XObject /Subtype /Image " + Images[size_t(I)].Dict));
  }
  return test::Build(Objs, "/Root 1 0 R", "%PDF-1.5\n").Bytes;
}

const std::vector<std::string>& Files() {
  static const std::vector<std::string> List = [] {
    std::vector<std::string> L;
    const std::string Gen = (fs::temp_directory_path() / "huecheck_images_bench.pdf").string();
    test::WriteFile(Gen, MakeImagePdf());
    L.push_back(Gen);
    const std::string Corpus = std::string(HUECHECK_SOURCE_DIR) + "/../shared/corpus/";
    for (const char* F : {"py-pdf-samples/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
                          "py-pdf-samples/023-cmyk-image/cmyk-image.pdf", "py-pdf-samples/003-pdflatex-image/pdflatex-image.pdf",
                          "py-pdf-samples/007-imagemagick-images/imagemagick-images.pdf", "pdfjs-tests/issue269_2.pdf",
                          "pdfjs-tests/scan-bad.pdf", "pdfjs-tests/jpx_smaskindata.pdf",
                          "pdfjs-tests/tracemonkey_with_editable_annotations.pdf"})
      if (fs::exists(Corpus + F)) L.push_back(fs::canonical(Corpus + F).string());
    return L;
  }();
  return List;
}

// Renders every page of File at 36 dpi; the rasters when Keep is given.
void RenderFile(const std::string& File, std::vector<TBitmap24>* Keep) {
  TPDFEngine Engine;
  if (Engine.LoadFromFile(File, "") != 1) return;
  std::vector<uint8_t> Bmp;
  for (int P = 1; P <= Engine.PageCount(); ++P) {
    Engine.SelectPage(P);
    Engine.CombineContentStreams();
    Bmp.clear();
    Engine.RenderSelectedPageToStream(0, Bmp, 36.0);
    if (Keep) {
      Keep->emplace_back();
      Keep->back().LoadFromBMP(Bmp);
    }
    benchmark::DoNotOptimize(Bmp.data());
  }
}

void BM_Render(benchmark::State& State, bool Reduced) {
  const std::string& File = Files()[size_t(State.range(0))];
  TPDFImageDecoder::ReducedDecoding = Reduced;
  for (auto _ : State) RenderFile(File, nullptr);
  TPDFImageDecoder::ReducedDecoding = true;
  State.SetLabel(fs::path(File).filename().string());
}

void BM_Peer_Mutool(benchmark::State& State) {
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) return State.SkipWithError("mutool not installed");
  const std::string& File = Files()[size_t(State.range(0))];
  const std::string Out = (fs::temp_directory_path() / "huecheck_images_bench_%d.png").string();
  for (auto _ : State)
    if (std::system(("mutool draw -q -r 36 -o '" + Out + "' '" + File + "' >/dev/null 2>&1").c_str()) != 0)
      State.SkipWithError("mutool failed");
  State.SetLabel(fs::path(File).filename().string());
}

void Args(benchmark::internal::Benchmark* B) {
  for (size_t I = 0; I < Files().size(); ++I) B->Arg(int64_t(I));
  B->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Render, reduced, true)->Apply(Args);
BENCHMARK_CAPTURE(BM_Render, full, false)->Apply(Args);
BENCHMARK(BM_Peer_Mutool)->Apply(Args);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Verdicts of both ways on the same pages.
  std::printf("\nverdicts (N 128) reduced vs full decoding, per file:\n");
  for (const std::string& File : Files()) {
    std::vector<TBitmap24> Reduced, Full;
    TPDFImageDecoder::ReducedDecoding = true;
    RenderFile(File, &Reduced);
    TPDFImageDecoder::ReducedDecoding = false;
    RenderFile(File, &Full);
    TPDFImageDecoder::ReducedDecoding = true;
    int Same0 = 0, Same10 = 0, Pages = int(std::min(Reduced.size(), Full.size()));
    double Off = 0, MeanDiff = 0;
    for (int P = 0; P < Pages; ++P) {
      Same0 += ThumbnailHasColour(Reduced[size_t(P)], 128, 0) == ThumbnailHasColour(Full[size_t(P)], 128, 0);
      Same10 += ThumbnailHasColour(Reduced[size_t(P)], 128, 10) == ThumbnailHasColour(Full[size_t(P)], 128, 10);
      const TBitmap24 &A = Reduced[size_t(P)], &B = Full[size_t(P)];
      if (A.Width() != B.Width() || A.Height() != B.Height() || A.Empty()) continue;
      const TRasterDiff D = CompareRasters(A, B);
      Off += D.ShareOff / Pages;
      MeanDiff += D.MeanAbsAll() / Pages;
    }
    std::printf("  %-45s pages %3d  same verdict T0 %3d  T10 %3d  mean |diff| %.2f  pixels off >48 %.2f%%\n",
                fs::path(File).filename().string().c_str(), Pages, Same0, Same10, MeanDiff, 100 * Off);
  }
  return 0;
}
