// Replays the fax codecs' fuzz seed corpus through the fuzz targets' own
// entry points, so the normal suite runs the paths the fuzzers start from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ImageFuzzEntries.h"

namespace fs = std::filesystem;

namespace {

int Replay(const char* Target, void (*Run)(const uint8_t*, size_t)) {
  const fs::path Dir = fs::path(HUECHECK_SOURCE_DIR) / "fuzz" / "corpus" / Target;
  int Count = 0;
  if (!fs::is_directory(Dir)) return 0;
  for (const auto& E : fs::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().string());
    Run(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    ++Count;
  }
  return Count;
}

}  // namespace

TEST(FaxFuzzSeeds, CCITTCorpusReplays) { EXPECT_GT(Replay("images_ccitt", huecheck::fuzz::RunCCITT), 5); }

TEST(FaxFuzzSeeds, JBIG2CorpusReplays) { EXPECT_GT(Replay("images_jbig2", huecheck::fuzz::RunJBIG2), 5); }
