/*
 * Runs a segment decoder over the data and its globals and copies out the resulting page, which
 * belongs to the local decoder and is gone on return.
 */
#include "pdf/images/JBIG2Decoder.h"

#include <cstring>

#include "pdf/images/JBIG2Segments.h"

namespace huecheck {

bool TJBIG2Decoder::LoadFromByteArray(std::string_view Data, std::string_view Globals, const TJBIG2Limits& Limits) {
  // Cleared first, so a failed call does not leave the page of an earlier one.
  FWidth = FHeight = 0;
  FStride = 0;
  FPage.clear();
  FError.clear();
  if (Data.empty()) return false;
  TJBIG2StreamDecoder D(Limits);
  D.Decode(reinterpret_cast<const uint8_t*>(Data.data()), Data.size(),
           reinterpret_cast<const uint8_t*>(Globals.data()), Globals.size());
  FError = D.Error();
  const TJBIG2Bitmap* Page = D.Page();
  if (!Page) {
    // An error the decoder reported is kept, as it tells more than this one.
    if (FError.empty()) FError = "JBIG2 data without page information";
    return false;
  }
  if (Page->Width() <= 0 || Page->Height() <= 0) {
    if (FError.empty()) FError = "JBIG2 page is empty";
    return false;
  }
  FWidth = Page->Width();
  FHeight = Page->Height();
  FStride = Page->Stride();
  FPage.resize(FStride * size_t(FHeight));
  for (int Y = 0; Y < FHeight; ++Y) std::memcpy(FPage.data() + size_t(Y) * FStride, Page->Row(Y), FStride);
  return true;
}

}  // namespace huecheck
