// The font program fuzz target's entry point over damaged programs made
// here (its seed corpus is replayed by CTest's fuzz_replay.fonts_program).
#include <gtest/gtest.h>

#include "fuzz/FontProgramFuzzEntries.h"
#include "tests/fonts/TinyTrueType.h"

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
