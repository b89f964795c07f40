// The generated font data (PDFEncodingTables.cpp, written by
// tools/make-font-tables.py). Read it through pdf/fonts/PDFEncodings.h.
#pragma once

#include <cstdint>

namespace huecheck::fonttables {

struct TGlyphUnicode {
  const char* Name;
  uint16_t Unicode;
};

// Glyph name of each code, ".notdef" where the encoding has none.
extern const char* const StandardNames[256];
extern const char* const MacRomanNames[256];
extern const char* const WinAnsiNames[256];
extern const char* const PDFDocNames[256];
extern const char* const MacExpertNames[256];
extern const char* const SymbolNames[256];
extern const char* const ZapfDingbatsNames[256];

// The Adobe Glyph List and the ITC Zapf Dingbats list, sorted by name.
extern const TGlyphUnicode GlyphList[];
extern const int GlyphListCount;
extern const TGlyphUnicode DingbatsGlyphList[];
extern const int DingbatsGlyphListCount;

// The 229 Latin glyph names and the 189 Symbol glyph names, sorted by name,
// with their Unicode values; the width tables follow their order.
extern const TGlyphUnicode LatinGlyphs[229];
extern const TGlyphUnicode SymbolGlyphs[189];

// Widths of the standard fonts 1-12 (Latin order), 13 (Symbol order) and 14
// (codes 32 to 254).
extern const int16_t LatinWidths[12][229];
extern const int16_t SymbolWidths[189];
extern const int16_t DingbatsWidths[223];

}  // namespace huecheck::fonttables
