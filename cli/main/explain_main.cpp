// huecheck-explain FILE PAGE [TOLERANCE] [N] OUT.png
// huecheck-explain --version
//
// Why the checker calls a page colour: classifies the page exactly as the
// checker does, prints the verdict, where the first colour sample lies, its
// colour and the content operation that painted it, and writes a picture of
// the page (4 times the checker's 36 dpi raster) with every colour sample
// marked and the first one ringed and labelled.
#include <iostream>
#include <string>

#include "cli/Explain.h"
#include "cli/RasterFile.h"

namespace {

int Usage() {
  std::cerr << "usage: huecheck-explain FILE.pdf PAGE [TOLERANCE] [N] OUT.png\n"
               "       TOLERANCE 0..99 (default 0), N the sample grid's edge (default 128)\n"
               "       huecheck-explain --version\n";
  return 2;
}

// A whole number of at most Max, else -1.
int Number(const std::string& S, int Max) {
  if (S.empty() || S.size() > 9 || S.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int V = std::stoi(S);
  return V <= Max ? V : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "huecheck-explain " << HUECHECK_VERSION << "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  if (argc < 4 || argc > 6) return Usage();
  const std::string File = argv[1], Out = argv[argc - 1];
  const int Page = Number(argv[2], 1 << 30);
  const int Tolerance = argc >= 5 ? Number(argv[3], 99) : 0;
  const int N = argc == 6 ? Number(argv[4], 4096) : 128;
  if (Page < 1 || Tolerance < 0 || N < 0) return Usage();
  try {
    const huecheck::TExplanation E = huecheck::ExplainPage(File, Page, Tolerance, N);
    std::cout << huecheck::ExplanationText(E);
    huecheck::SaveRasterPng(huecheck::ExplanationPicture(E), Out);
  } catch (const std::exception& E) {
    std::cerr << "huecheck-explain: " << E.what() << "\n";
    return 1;
  }
  return 0;
}
