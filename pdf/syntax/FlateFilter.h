// The Flate filter: zlib streams inflated by ISA-L (zlib where ISA-L cannot
// finish), whole, with a predictor, or only the rows an image reads. Like
// every filter, each call never throws, returns what it could decode from
// damaged input and stops at MaxDecodedSize() bytes of output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/Predictors.h"

namespace huecheck {

// zlib stream -> bytes. Damage or truncation yields the bytes before it; a
// stream that cannot even start (no zlib header) yields nothing. SizeHint,
// when not 0, is the size the caller expects (an image's samples): the
// output is then made in one piece of about that size instead of growing.
// Spare bytes of room are reserved behind the output, so that a caller can
// add a few without copying them all.
std::string FlateDecode(std::string_view Data, size_t SizeHint = 0, size_t Spare = 0);
// Inflate, then undo the PNG (Predictor >= 10) or TIFF (2) predictor.
std::string FlateDecodePredictor(std::string_view Data, const TPredictorParms& Parms, size_t SizeHint = 0);
// The rows of an image's samples that a reduced raster reads, without the
// rest: inflates and undoes the predictor as FlateDecodePredictor does (a
// Predictor of 1 for none) but keeps only rows Rows[0], Rows[1], ... (Stride
// bytes each, strictly ascending) one after another, and stops inflating
// after the last. A row the data end in is kept as far as it goes and rows
// beyond are left out, so row K reads as row Rows[K] of the whole output.
std::string FlateDecodeRows(std::string_view Data, const TPredictorParms& Parms, size_t Stride,
                            const std::vector<uint64_t>& Rows);
// zlib compression (used when program code stores a compressed stream).
std::string FlateEncode(std::string_view Data);

}  // namespace huecheck
