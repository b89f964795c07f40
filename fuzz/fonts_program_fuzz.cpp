// Font programs and font dictionaries: FreeType faces, the cmap reader, the
// glyph choice, font analysis and the show routine (see FontProgramFuzzEntries.h
// for the input layout).
#include "fuzz/FontProgramFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunFontProgram(Data, Size);
  return 0;
}
