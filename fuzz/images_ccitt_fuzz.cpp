// libFuzzer target: the CCITT fax decoder (Group 3 and Group 4 rows).
#include "fuzz/ImageFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunCCITT(Data, Size);
  return 0;
}
