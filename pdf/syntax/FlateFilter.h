// The Flate filter: zlib streams inflated by ISA-L (zlib where ISA-L cannot
// finish), whole, with a predictor, or only the rows an image reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/Predictors.h"

namespace huecheck {

// Spare bytes of room are reserved behind the output.
std::string FlateDecode(std::string_view Data, size_t SizeHint = 0, size_t Spare = 0);
std::string FlateDecodePredictor(std::string_view Data, const TPDFFlateParms& Parms, size_t SizeHint = 0);
// Rows Rows[0], Rows[1], ... (Stride bytes each, ascending) of the output.
std::string FlateDecodeRows(std::string_view Data, const TPDFFlateParms& Parms, size_t Stride,
                            const std::vector<uint64_t>& Rows);
std::string FlateEncode(std::string_view Data);

}  // namespace huecheck
