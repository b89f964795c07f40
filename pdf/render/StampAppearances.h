// The built-in appearances of stamp annotations that carry none of their own.
#pragma once

#include <string>
#include <string_view>

namespace huecheck {

// The content stream of the stamp named Name ("Approved", "Draft", ...; any
// other name gives the Draft stamp). Drawn in a design space of 120 x 32
// units, y upwards: a rounded frame and the stamp's name in capitals, first
// as a light gray shadow, then slightly offset in the stamp's colour, all as
// even-odd filled outlines.
std::string StampAppearance(std::string_view Name);

}  // namespace huecheck
