// Replays the seeds of the paint fuzz target through its own entry point, so
// the normal suite draws every shading type, tiling and soft-mask seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/RenderFuzzEntries.h"

namespace fs = std::filesystem;

TEST(FuzzSeeds, PaintCorpusReplays) {
  const fs::path Dir = fs::path(HUECHECK_SOURCE_DIR) / "fuzz" / "corpus" / "render_paint";
  int Count = 0;
  for (const auto& E : fs::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().string());
    huecheck::fuzz::RunPaint(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    ++Count;
  }
  EXPECT_GT(Count, 10);
}
