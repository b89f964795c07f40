// huecheck-explain [--json] FILE PAGE|all [TOLERANCE] [N] OUT.png
// huecheck-explain --version
//
// Why the checker calls a page colour: classifies the page exactly as the
// checker does, prints the verdict, where the first colour sample lies, its
// colour and the content operation that painted it, and writes a picture of
// the page (4 times the checker's 36 dpi raster) with every colour sample
// marked and the first one ringed and labelled. PAGE all explains every page
// (OUT then holds a "%d" for the page number); --json prints the same facts
// as one JSON object a page, one a line.
#include <iostream>
#include <string>

#include "cli/Explain.h"
#include "cli/RasterFile.h"
#include "pdf/engine/PDFEngine.h"

namespace {

int Usage() {
  std::cerr << "usage: huecheck-explain [--json] FILE.pdf PAGE|all [TOLERANCE] [N] OUT.png\n"
               "       TOLERANCE 0..99 (default 0), N the sample grid's edge (default 128)\n"
               "       with PAGE all, OUT names a pattern such as why-%d.png\n"
               "       huecheck-explain --version\n";
  return 2;
}

// A whole number of at most Max, else -1.
int Number(const std::string& S, int Max) {
  if (S.empty() || S.size() > 9 || S.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int V = std::stoi(S);
  return V <= Max ? V : -1;
}

// Pattern with its first "%d" replaced by the page number.
std::string PagePath(const std::string& Pattern, int Page) {
  const size_t At = Pattern.find("%d");
  if (At == std::string::npos) return Pattern;
  return Pattern.substr(0, At) + std::to_string(Page) + Pattern.substr(At + 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "huecheck-explain " << HUECHECK_VERSION << "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  const bool Json = argc > 1 && std::string(argv[1]) == "--json";
  if (Json) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argc > 6) return Usage();
  const std::string File = argv[1], PageArgument = argv[2], Out = argv[argc - 1];
  const bool AllPages = PageArgument == "all";
  const int Page = AllPages ? 0 : Number(PageArgument, 1 << 30);
  const int Tolerance = argc >= 5 ? Number(argv[3], 99) : 0;
  const int N = argc == 6 ? Number(argv[4], 4096) : 128;
  if ((!AllPages && Page < 1) || Tolerance < 0 || N < 0) return Usage();
  if (AllPages && Out.find("%d") == std::string::npos) {
    std::cerr << "huecheck-explain: OUT needs a %d for the page number with PAGE all\n";
    return 2;
  }
  try {
    huecheck::TPDFEngine Engine;
    huecheck::OpenForExplaining(Engine, File);
    const int First = AllPages ? 1 : Page, Last = AllPages ? Engine.PageCount() : Page;
    for (int P = First; P <= Last; ++P) {
      const huecheck::TExplanation E = huecheck::ExplainPage(Engine, File, P, Tolerance, N);
      if (Json)
        std::cout << huecheck::ExplanationJson(E);
      else
        std::cout << (P > First ? "\n" : "") << huecheck::ExplanationText(E);
      std::cout.flush();
      huecheck::SaveRasterPng(huecheck::ExplanationPicture(E), AllPages ? PagePath(Out, P) : Out);
    }
  } catch (const std::exception& E) {
    std::cerr << "huecheck-explain: " << E.what() << "\n";
    return 1;
  }
  return std::cout ? 0 : 1;
}
