// Replays the fuzz seed corpus through the fuzz targets' own entry points,
// so the normal suite runs the same paths the fuzzers start from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/CoreFuzzEntries.h"

namespace fs = std::filesystem;

namespace {

int Replay(const char* Target, void (*Run)(const uint8_t*, size_t)) {
  fs::path Dir = fs::path(HUECHECK_SOURCE_DIR) / "fuzz" / "corpus" / Target;
  int Count = 0;
  if (!fs::is_directory(Dir)) return 0;
  for (const auto& E : fs::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().string());
    Run(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    ++Count;
  }
  return Count;
}

}  // namespace

TEST(FuzzSeeds, ParserCorpusReplays) { EXPECT_GT(Replay("core_parser", huecheck::fuzz::RunParser), 10); }

TEST(FuzzSeeds, FiltersCorpusReplays) { EXPECT_GT(Replay("core_filters", huecheck::fuzz::RunFilters), 10); }
