// The filter chain of a stream: its Filter names applied in order with their
// DecodeParms (or DP), behind TPDFStream::GetDecodedStream. Image codecs
// (DCT, JPX, CCITTFax, JBIG2), Crypt and unknown names (misspellings) leave
// the data unchanged; the image decoder handles the codecs. Every stage stops
// at MaxDecodedSize() bytes of output, and the chain stops applying further
// filters once its stages together have produced twice that limit.
#pragma once

#include <cstddef>
#include <string>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

// The stream's data through its filters (Lookup may be empty: the pool's is
// used). Spare: room reserved after the bytes, so that a caller can add a
// few without copying them all (kept where the last filter is Flate). Never
// throws: what cannot be decoded ends the output.
std::string DecodeStreamData(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare = 0);

}  // namespace huecheck
