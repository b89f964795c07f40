// Replays the seed corpus of the CMap fuzz target through its entry point,
// so the normal suite runs the paths the fuzzer starts from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FontsFuzzEntries.h"

namespace fs = std::filesystem;

TEST(FuzzSeeds, CMapCorpusReplays) {
  fs::path Dir = fs::path(HUECHECK_SOURCE_DIR) / "fuzz" / "corpus" / "fonts_cmap";
  int Count = 0;
  for (const auto& E : fs::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().string());
    huecheck::fuzz::RunCMap(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    ++Count;
  }
  EXPECT_GT(Count, 8);
}
