// Encodings, glyph names and the metrics of the 14 standard fonts.
//
// Everything here is constant data (generated into PDFEncodingTables.cpp by
// tools/make-font-tables.py) and free functions over it, so it is safe to use
// from any thread.
//
//   TPDFCharsetNames N;
//   EncodingGlyphNames(peWinAnsi, N);         // base encoding
//   ApplyDifferences(N, DifferencesArray);    // font's Differences
//   StandardFontIndex("Helvetica-Bold") == 6; // 0 when not a standard font
//   StandardFontWidths(6, N, Widths);         // widths in 1/1000 em
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace huecheck {

class TPDFArray;

// Base encodings; the order of the first seven is stored.
enum TPDFEncodingVector : uint8_t {
  peStandard,
  peMacRoman,
  peWinAnsi,
  pePDFDoc,
  peMacExpertEncoding,
  peSymbol,
  peIdentityH,
  peZapfDingbats,  // the built-in encoding of the ZapfDingbats font
};

// Glyph name of each single-byte code.
using TPDFCharsetNames = std::array<std::string, 256>;
// Advance of each single-byte code in glyph units.
using TPDFCharsetWidths = std::array<double, 256>;

// The names of base encoding E. WinAnsi gives ".notdef" below 33 and "bullet"
// at codes it leaves unassigned; MacRoman has "space" at 202; Symbol leaves
// unassigned codes empty; peIdentityH is ".notdef" throughout.
void EncodingGlyphNames(TPDFEncodingVector E, TPDFCharsetNames& Names);
// The name of Code in base encoding E (".notdef" or "" when none).
std::string_view EncodingGlyphName(TPDFEncodingVector E, uint8_t Code);
// E for an encoding name ("WinAnsiEncoding", ...); false for other names.
bool EncodingByName(std::string_view Name, TPDFEncodingVector& E);

// A Differences array: numbers set the running code, names are stored at it
// (within 0..255) and advance it; other elements are skipped.
void ApplyDifferences(TPDFCharsetNames& Names, const TPDFArray* Differences);

// The Adobe Glyph List value of a name, or the number of a name "C" followed
// by decimal digits; 0 when unknown.
uint16_t GlyphNameToUnicode(std::string_view Name);
// The Unicode value of a ZapfDingbats glyph name ("a1" ... "a191"), 0 when
// the name is not one.
uint16_t DingbatsNameToUnicode(std::string_view Name);
// The first Latin glyph name with that Unicode value, else the first Symbol
// name; empty when none.
std::string_view UnicodeToGlyphName(uint16_t Value);
// The MacRoman code of a Latin glyph name, 0 when it has none.
int MacRomanCode(std::string_view Name);

// Standard fonts 1..14: 1-4 Courier (regular, bold, bold oblique, oblique),
// 5-8 Helvetica, 9-12 Times (roman, bold, italic, bold italic), 13 Symbol,
// 14 ZapfDingbats.
constexpr int StandardFontCount = 14;
// The standard font a BaseFont name stands for, 0 for none. The name is
// compared whole against the font's aliases after dropping a subset tag
// ("ABCDEF+"), spaces, a trailing "MT" and the first "MT-".
int StandardFontIndex(std::string_view Name);
// Ascent and descent recorded for standard font Index (1..14).
void StandardFontAscentDescent(int Index, double& Ascent, double& Descent);
// Widths of the names of Names in standard font Index: fonts 1-12 and 13 by
// glyph name (750 for a name the font lacks), font 14 by code for 32..254
// (other codes keep their value). Any other index changes nothing.
void StandardFontWidths(int Index, const TPDFCharsetNames& Names, TPDFCharsetWidths& Widths);

// The subset tag rule: six upper-case letters and "+".
bool HasSubsetTag(std::string_view Name);

}  // namespace huecheck
