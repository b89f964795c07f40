// The filter chain of a stream: its Filter names applied in order with
// their DecodeParms. Image codecs (DCT, JPX, CCITTFax, JBIG2), Crypt and
// unknown names pass the data on unchanged; the image decoder handles them.
#pragma once

#include <cstddef>
#include <string>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

// The stream's data through its filters, with room for Spare more bytes
// behind it. Never throws: what cannot be decoded ends the output.
std::string DecodeStreamData(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare = 0);

}  // namespace huecheck
