// Real files: every indirect object of the shared corpus parses, and stream
// data decoded by the filter chain match what qpdf decodes for the same
// object. Skips when ../shared/corpus or qpdf is missing.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "pdf/syntax/LZWFilter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/SimpleFilters.h"
#include "tests/support/RawStream.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// Runs a command and returns its standard output; Ok tells whether it exited
// with status 0.
std::string RunCommand(const std::string& Cmd, bool& Ok) {
  std::string Out;
  FILE* P = popen(Cmd.c_str(), "r");
  if (!P) {
    Ok = false;
    return Out;
  }
  std::array<char, 65536> Buf;
  size_t N;
  while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) Out.append(Buf.data(), N);
  Ok = pclose(P) == 0;
  return Out;
}

struct TFound {
  int32_t Num = 0, Gen = 0;
  std::string Decoded;
};

bool SupportedFilters(const TPDFDictionary* D) {
  TPDFObject* F = D->FindValueByKeyName("Filter");
  auto Known = [](const TPDFObject* O) {
    auto* N = PDFCast<TPDFName>(O);
    if (!N) return false;
    const std::string& V = N->Value();
    return V == "FlateDecode" || V == "LZWDecode" || V == "ASCII85Decode" || V == "ASCIIHexDecode" ||
           V == "RunLengthDecode";
  };
  if (!F) return false;
  if (auto* A = PDFCast<TPDFArray>(F)) {
    for (TPDFObject* I : A->Items())
      if (!Known(I)) return false;
    return A->GetCount() > 0;
  }
  return Known(F);
}

}  // namespace

TEST(Corpus, ObjectsParseAndStreamsDecodeLikeQpdf) {
  fs::path Corpus = "../shared/corpus";
  if (!fs::is_directory(Corpus)) GTEST_SKIP() << "no ../shared/corpus";
  bool Qpdf = HaveQpdf();
  int Files = 0, Objects = 0, Compared = 0;
  for (const auto& E : fs::recursive_directory_iterator(Corpus)) {
    if (!E.is_regular_file() || E.path().extension() != ".pdf") continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::string Src((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    ++Files;
    bool Encrypted = Src.find("/Encrypt") != std::string::npos;
    std::vector<TFound> Streams;
    std::map<std::pair<int32_t, int32_t>, int> Defined;  // how often each object appears
    TPDFObjectPool Pool;
    size_t At = 0;
    while ((At = Src.find(" obj", At)) != std::string::npos) {
      // "N G obj": read the two numbers before the keyword.
      size_t G = At;
      while (G > 0 && Src[G - 1] >= '0' && Src[G - 1] <= '9') --G;
      size_t Sp = G > 0 ? G - 1 : 0;
      size_t N = Sp;
      while (N > 0 && Src[N - 1] >= '0' && Src[N - 1] <= '9') --N;
      At += 4;
      if (G == At - 4 || N == Sp || Src[Sp] != ' ') continue;
      int32_t Num = std::atoi(Src.c_str() + N), Gen = std::atoi(Src.c_str() + G);
      ++Defined[{Num, Gen}];
      int64_t Len = 0;
      TPDFObject* O = Pool.DecodeWithLength(Src, Len, int64_t(At) + 1);
      ASSERT_LE(size_t(Len), Src.size() - At);
      ++Objects;
      auto* D = PDFCast<TPDFDictionary>(O);
      if (!D || Encrypted || Streams.size() >= 2 || !SupportedFilters(D)) continue;
      auto* L = PDFCast<TPDFNumeric>(D->FindValueByKeyName("Length"));
      std::string Raw;
      if (!L || L->AsInteger() < 0 || !test::RawStreamAfter(Src, At + size_t(Len), size_t(L->AsInteger()), Raw))
        continue;
      TPDFStream* St = Pool.NewStreamWithDict(std::move(Raw), D);
      Streams.push_back({Num, Gen, St->GetDecodedStream()});
    }
    if (!Qpdf) continue;
    for (const TFound& F : Streams) {
      // An object defined twice (incremental updates): which copy counts is
      // the cross-reference's business, not the filters'.
      if (Defined[{F.Num, F.Gen}] != 1) continue;
      bool Ok = false;
      std::string Theirs = RunCommand("qpdf --show-object=" + std::to_string(F.Num) + "," + std::to_string(F.Gen) +
                                   " --filtered-stream-data '" + E.path().string() + "' 2>/dev/null",
                               Ok);
      if (!Ok) continue;  // qpdf could not decode it cleanly either
      // Objects outside the cross-reference table are null to qpdf.
      if (Theirs == "null\n" && F.Decoded != Theirs) continue;
      ++Compared;
      EXPECT_EQ(F.Decoded.size(), Theirs.size()) << E.path() << " object " << F.Num;
      EXPECT_TRUE(F.Decoded == Theirs) << E.path() << " object " << F.Num;
    }
  }
  EXPECT_GT(Files, 100);
  EXPECT_GT(Objects, 5000);
  if (Qpdf) {
    EXPECT_GT(Compared, 80);
  }
  std::printf("%d files, %d objects parsed, %d streams compared with qpdf\n", Files, Objects, Compared);
}
