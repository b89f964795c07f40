// Work on hostile declared sizes, whose bounds the tests check: a filter
// chain of 5000 expanding RunLength stages under a 1 MiB output limit,
// images declaring sizes up to 2^31 pixels a side over 1 KiB of data, and a
// JPEG header declaring 65500 x 65500 pixels. Each should take milliseconds.
//
//   cmake -S . -B build-bench -DHUECHECK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target limits_bench && build-bench/limits_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdf/images/PDFImageDecoder.h"
#include "pdf/syntax/FilterLimits.h"
#include "pdf/syntax/PDFObject.h"
#include "tests/support/ImageEncoders.h"

using namespace huecheck;

namespace {

// The decoder over one image stream of a private pool, drawn over Columns x
// Rows device pixels.
void DecodeImage(const std::string& DictText, const std::string& Data, double Columns, double Rows) {
  TPDFObjectPool Pool;
  auto* D = PDFCast<TPDFDictionary>(Pool.Decode(DictText));
  TPDFStream* S = Pool.NewStreamWithDict(Data, D);
  TPDFImageDecoder Decoder;
  Decoder.SetDrawSize(Columns, Rows);
  Decoder.LoadFromPDFStream(S);
  benchmark::DoNotOptimize(Decoder.Bitmap().Width());
}

void BM_RunLengthChainAtTheLimit(benchmark::State& State) {
  const size_t Saved = MaxDecodedSize();
  SetMaxDecodedSize(size_t(1) << 20);
  std::string Dict = "<</Filter [";
  for (int I = 0; I < 5000; ++I) Dict += "/RL ";
  Dict += "]>>";
  std::string Seed;
  for (int I = 0; I < 64; ++I) Seed += "\x81\x81";
  for (auto _ : State) {
    TPDFObjectPool Pool;
    TPDFStream* S = Pool.NewStreamWithDict(Seed, PDFCast<TPDFDictionary>(Pool.Decode(Dict)));
    benchmark::DoNotOptimize(S->GetDecodedStream().size());
  }
  SetMaxDecodedSize(Saved);
}
BENCHMARK(BM_RunLengthChainAtTheLimit)->Unit(benchmark::kMillisecond);

void BM_HugeDeclaredImages(benchmark::State& State) {
  struct TCase {
    std::string Dict;
    double Columns, Rows;
  };
  const TCase Cases[] = {
      {"<< /Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", 0, 0},
      {"<< /Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 16 >>", 300, 300},
      {"<< /Width 2147483647 /Height 2147483647 /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>", 0, 0},
      {"<< /Width 2147483647 /Height 1 /ImageMask true >>", 100, 1},
  };
  const std::string Data(1024, '\x7F');
  for (auto _ : State)
    for (const TCase& C : Cases) DecodeImage(C.Dict, Data, C.Columns, C.Rows);
}
BENCHMARK(BM_HugeDeclaredImages)->Unit(benchmark::kMillisecond);

void BM_JPEGHeaderDeclaringHugeSize(benchmark::State& State) {
  std::vector<uint8_t> Pixels(64 * 64 * 3);
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = uint8_t(I * 2654435761u >> 13);
  std::string Huge = test::EncodeJPEG(64, 64, 3, Pixels).substr(0, 400);
  const size_t SOF = Huge.find("\xFF\xC0");
  if (SOF == std::string::npos) return State.SkipWithError("no SOF0 marker");
  Huge[SOF + 5] = Huge[SOF + 7] = char(0xFF);
  Huge[SOF + 6] = Huge[SOF + 8] = char(0xDC);
  for (auto _ : State)
    DecodeImage("<< /Width 65500 /Height 65500 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>", Huge,
                300, 300);
}
BENCHMARK(BM_JPEGHeaderDeclaringHugeSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
