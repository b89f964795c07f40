// The filters that need no tables: ASCII85, ASCIIHex and RunLength.
#pragma once

#include <string>
#include <string_view>

namespace huecheck {

std::string ASCII85Decode(std::string_view Data);
std::string ASCIIHexDecode(std::string_view Data);
std::string RunLengthDecode(std::string_view Data);

}  // namespace huecheck
