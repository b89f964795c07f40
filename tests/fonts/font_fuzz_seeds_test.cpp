// Replays the font fuzz target's seed corpus (font programs taken from the
// test corpus) through the target's own entry point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fonts/TinyTrueType.h"
#include "fuzz/FontFuzzEntries.h"

namespace fs = std::filesystem;

TEST(FontFuzzSeeds, CorpusReplays) {
  const fs::path Dir = fs::path(HUECHECK_SOURCE_DIR) / "fuzz" / "corpus" / "fonts_program";
  int Count = 0;
  for (const auto& E : fs::directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(E.path().string());
    huecheck::fuzz::RunFontProgram(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    ++Count;
  }
  EXPECT_GE(Count, 8);
}

TEST(FontFuzzSeeds, CutAndFlippedProgramsNeverFault) {
  // Every kind of program, cut short and with bytes flipped: the face, the
  // analysis and the show routine take whatever is left.
  std::string Tiny = "\x00" + huecheck::test::TTinyTrueType(5).Map4(3, 0, {{0xF041, 1}}).Build();
  Tiny[0] = 0;
  for (size_t Len = 1; Len < Tiny.size(); Len += 7) {
    std::string Cut = Tiny.substr(0, Len);
    huecheck::fuzz::RunFontProgram(reinterpret_cast<const uint8_t*>(Cut.data()), Cut.size());
  }
  for (size_t At = 13; At < Tiny.size(); At += 5) {
    std::string Flipped = Tiny;
    Flipped[At] = char(Flipped[At] ^ 0xFF);
    huecheck::fuzz::RunFontProgram(reinterpret_cast<const uint8_t*>(Flipped.data()), Flipped.size());
  }
}
