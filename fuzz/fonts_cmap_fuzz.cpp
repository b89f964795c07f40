// libFuzzer target: CMap text (embedded and predefined), usecmap chains,
// code splitting and lookups, and CID width arrays.
#include "fuzz/FontsFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunCMap(Data, Size);
  return 0;
}
