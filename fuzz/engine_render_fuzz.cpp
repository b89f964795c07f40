// Loads the input as a PDF file through the facade and renders its first
// pages at the checker's resolution: loading, interpretation, colour, images
// and painting, end to end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/engine/PDFEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  huecheck::TPDFEngine Engine;
  if (Engine.LoadFromStream(std::vector<uint8_t>(Data, Data + Size), "") != 1) return 0;
  if (Engine.EncryptionStatus() > 0) Engine.Decrypt();
  const int Pages = Engine.PageCount() < 3 ? Engine.PageCount() : 3;
  for (int P = 1; P <= Pages; ++P) {
    Engine.SelectPage(P);
    Engine.CombineContentStreams();
    std::vector<uint8_t> Stream;
    Engine.RenderSelectedPageToStream(0, Stream, 36.0);
  }
  return 0;
}
