// Writing PDF syntax: the text forms of numbers, names and strings used by
// the objects' Output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace huecheck {

// How a string object is written: literal "(...)" or hex "<...>".
enum TPDFStringMode : uint8_t { smLiteral = 0, smHex = 1 };

// Fixed-point form with Precision digits after the point, rounded half to
// even, trailing zeros and a trailing point removed ("612", "0.5", "-0.25");
// Precision below 1 writes the rounded integer. Values that are not finite
// are written as "0".
std::string PDFFormatNumber(double Value, int Precision);
// "/" and the name, with bytes 0-32, 127-255 and # % ( ) / < > [ ] { } as #XX.
void PDFWriteName(std::string& Out, std::string_view Name);
// Literal "(...)" with \b \t \n \f \r \( \) \\ escapes, or hex "<...>".
void PDFWriteString(std::string& Out, std::string_view Value, TPDFStringMode Mode);

}  // namespace huecheck
