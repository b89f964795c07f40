// Shadings, patterns and soft masks from object text, drawn on a small page.
#include "fuzz/RenderFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunPaint(Data, Size);
  return 0;
}
