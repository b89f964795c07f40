// Hex text as the ASCIIHex filter and hex strings of the object pool read it.
#pragma once

#include <string>
#include <string_view>

namespace huecheck {

// Letters and digits count (lower case raised), everything else is dropped,
// an odd count gets a "0", and a pair that is not hexadecimal gives 0.
std::string DecodeHexText(std::string_view Body);

}  // namespace huecheck
