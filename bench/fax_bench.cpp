// CCITT and JBIG2 decoding speed against Poppler's pdfimages.
//
// For every file, the time pdfimages takes to extract its images (a process
// run: parse, decode, write PBM) beside the time our codecs take to decode
// the same streams at full size (after loading the document), both the
// median of a few runs. The files: the scanned files of ../shared/corpus
// that hold CCITT or JBIG2 images, and three generated A4 pages at 600 dpi
// (4960 x 7016, text-like marks) coded as Group 4, as two-dimensional
// Group 3, and as an MMR-coded JBIG2 generic region.
//
//   cmake -S . -B build-bench -DHUECHECK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target fax_bench && build-bench/fax_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/images/CCITTFaxDecoder.h"
#include "pdf/images/JBIG2Decoder.h"
#include "tests/images/FaxCorpus.h"
#include "tests/images/JBIG2TestUtil.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point A) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - A).count();
}

template <class TFn>
double Median(int Runs, TFn&& Fn) {
  std::vector<double> T;
  for (int I = 0; I < Runs; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Fn();
    T.push_back(Seconds(Start));
  }
  std::sort(T.begin(), T.end());
  return T[T.size() / 2];
}

// A scanned page: lines of word-like marks.
faxtest::TBilevel ScanPage(int W, int H) {
  faxtest::TBilevel B{W, H, std::vector<uint8_t>(((size_t(W) + 7) / 8) * size_t(H), 0)};
  uint32_t Seed = 12345;
  const auto Rand = [&]() { return Seed = Seed * 1103515245 + 12345, (Seed >> 16) & 0x7FFF; };
  for (int Line = 300; Line + 60 < H - 300; Line += 100)
    for (int X = 300; X < W - 300;) {
      const int Word = 40 + int(Rand() % 200);
      for (int Y = Line; Y < Line + 50; ++Y)
        for (int C = X; C < std::min(X + Word, W - 300); ++C)
          if ((Rand() % 3) == 0 || ((C - X) % 17) < 4) B.Set(C, Y);
      X += Word + 30 + int(Rand() % 40);
    }
  return B;
}

// A one-page PDF showing one 1-bit image with Filter and DecodeParms.
std::string OnePagePdf(int W, int H, const std::string& Filter, const std::string& Parms, const std::string& Data) {
  std::vector<std::string> Obj = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
  };
  const std::string Content = "q 595 0 0 842 0 0 cm /Im Do Q";
  std::string Out = "%PDF-1.7\n";
  std::vector<size_t> Offsets;
  for (size_t I = 0; I < Obj.size(); ++I) {
    Offsets.push_back(Out.size());
    Out += std::to_string(I + 1) + " 0 obj\n" + Obj[I] + "\nendobj\n";
  }
  Offsets.push_back(Out.size());
  Out += "4 0 obj\n<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream\nendobj\n";
  Offsets.push_back(Out.size());
  Out += "5 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
         " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter " + Filter + " " + Parms + " /Length " +
         std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream\nendobj\n";
  const size_t XRef = Out.size();
  Out += "xref\n0 6\n0000000000 65535 f \n";
  for (size_t O : Offsets) {
    char Line[24];
    std::snprintf(Line, sizeof Line, "%010zu 00000 n \n", O);
    Out += Line;
  }
  Out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(XRef) + "\n%%EOF\n";
  return Out;
}

}  // namespace

int main() {
  const fs::path Tmp = fs::temp_directory_path() / "huecheck-fax-bench";
  fs::create_directories(Tmp);
  std::vector<fs::path> Files;

  // The generated pages.
  const faxtest::TBilevel Page = ScanPage(4960, 7016);
  const std::string W = "4960", H = "7016";
  const std::string G4 = faxtest::TiffEncode(Page, COMPRESSION_CCITTFAX4);
  const std::string G3 = faxtest::TiffEncode(Page, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING);
  const std::string JB = jbig2test::Segment(0, 48, jbig2test::PageInfo(4960, 7016)) + jbig2test::MMRRegion(1, Page, 0, 0);
  const std::pair<const char*, std::string> Generated[] = {
      {"scan-g4.pdf", OnePagePdf(4960, 7016, "/CCITTFaxDecode", "/DecodeParms << /K -1 /Columns " + W + " /Rows " + H + " >>", G4)},
      {"scan-g3-2d.pdf", OnePagePdf(4960, 7016, "/CCITTFaxDecode", "/DecodeParms << /K 4 /Columns " + W + " /EndOfLine true >>", G3)},
      {"scan-jbig2-mmr.pdf", OnePagePdf(4960, 7016, "/JBIG2Decode", "", JB)},
  };
  for (const auto& [Name, Pdf] : Generated) {
    std::ofstream(Tmp / Name, std::ios::binary) << Pdf;
    Files.push_back(Tmp / Name);
  }
  const fs::path Corpus = "../shared/corpus";
  if (fs::is_directory(Corpus)) {
    std::vector<fs::path> Found;
    for (const auto& E : fs::recursive_directory_iterator(Corpus)) {
      if (!E.is_regular_file() || E.path().extension() != ".pdf") continue;
      TPDFDocument Doc;
      if (Doc.LoadFromFile(E.path().string(), "") == 0 && !faxtest::FindFaxStreams(Doc).empty()) Found.push_back(E.path());
    }
    std::sort(Found.begin(), Found.end());
    Files.insert(Files.end(), Found.begin(), Found.end());
  }

  std::printf("%-52s %7s %12s %12s %8s\n", "file", "images", "pdfimages s", "ours s", "ratio");
  double SumTheirs = 0, SumOurs = 0;
  for (const fs::path& F : Files) {
    TPDFDocument Doc;
    if (Doc.LoadFromFile(F.string(), "") != 0) continue;
    const std::vector<faxtest::TFaxStream> Streams = faxtest::FindFaxStreams(Doc);
    const int Runs = F.parent_path() == Tmp ? 3 : 7;
    const std::string Cmd = "pdfimages " + F.string() + " " + (Tmp / "out").string() + " >/dev/null 2>&1";
    const double Theirs = Median(Runs, [&] { (void)std::system(Cmd.c_str()); });
    const double Ours = Median(Runs, [&] {
      TPDFDocument D;
      D.LoadFromFile(F.string(), "");
      for (const faxtest::TFaxStream& S : faxtest::FindFaxStreams(D)) {
        if (S.JBIG2) {
          TJBIG2Decoder J;
          J.LoadFromByteArray(S.Data, S.Globals);
        } else {
          int32_t Rows = 0;
          (void)TCCITTFaxDecoder::DecodeAll(S.Params, S.Data, S.Height, Rows);
        }
      }
    });
    SumTheirs += Theirs;
    SumOurs += Ours;
    std::printf("%-52s %7zu %12.4f %12.4f %8.2f\n", F.filename().c_str(), Streams.size(), Theirs, Ours, Theirs / Ours);
  }
  std::printf("%-52s %7s %12.4f %12.4f %8.2f\n", "all", "", SumTheirs, SumOurs, SumTheirs / SumOurs);
  for (const auto& E : fs::directory_iterator(Tmp))
    if (E.path().filename().string().rfind("out", 0) == 0) fs::remove(E.path());
  return 0;
}
