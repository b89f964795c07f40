// libFuzzer target: the stream filter chain and its decoders.
#include "fuzz/SyntaxFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunFilters(Data, Size);
  return 0;
}
