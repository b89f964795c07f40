// libFuzzer target: the JBIG2 decoder (globals and image segments).
#include "fuzz/ImageFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunJBIG2(Data, Size);
  return 0;
}
