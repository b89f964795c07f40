// A plain main for the fuzz targets, linked instead of libFuzzer's: runs
// LLVMFuzzerTestOneInput once over every file named on the command line and
// every file under every folder named (in name order). A folder that does
// not exist is passed over, so that a target without kept findings needs no
// empty folder. A crash, a sanitizer report or a hang fails the run.
//
//   build-tests/syntax_parser_fuzz fuzz/corpus/syntax_parser fuzz/crashes/syntax_parser
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> Inputs;
  for (int I = 1; I < argc; ++I) {
    const fs::path Arg = argv[I];
    std::error_code Error;
    if (fs::is_directory(Arg, Error)) {
      std::vector<fs::path> Found;
      for (const auto& E : fs::recursive_directory_iterator(Arg))
        if (E.is_regular_file()) Found.push_back(E.path());
      std::sort(Found.begin(), Found.end());
      Inputs.insert(Inputs.end(), Found.begin(), Found.end());
    } else if (fs::is_regular_file(Arg, Error)) {
      Inputs.push_back(Arg);
    } else {
      std::printf("%s: not there, passed over\n", Arg.c_str());
    }
  }
  if (Inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const fs::path& P : Inputs) {
    std::ifstream In(P, std::ios::binary);
    if (!In) {
      std::fprintf(stderr, "%s: cannot read\n", P.c_str());
      return 1;
    }
    const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::printf("%s\n", P.c_str());
    std::fflush(stdout);  // the last name printed is the input that crashed
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
  }
  std::printf("replayed %zu inputs\n", Inputs.size());
  return 0;
}
