// libFuzzer target: the object parser, writer and lexer.
#include "fuzz/SyntaxFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::fuzz::RunParser(Data, Size);
  return 0;
}
