// The glyph provider for TrueType programs: embedded FontFile2 programs and
// installed TrueType faces that stand in for fonts not embedded.
//
// A glyph name becomes a glyph index by the first of these that finds one:
// "U+XXXX" through the (3,1) map (else the post name of the Latin or Symbol
// name of the value); "PS:name" through the post table; "GID:n" directly;
// for symbolic fonts the code after the first four characters ("CID:65")
// through the low byte of the (3,0), (1,0) and (3,1) maps in that order;
// the Unicode value of the name through the (3,1) map, else the last
// platform-0 map; the MacRoman code of a Latin name in a 256-code (1,0) map;
// the post table; and finally "uniXXXX" and the Zapf Dingbats names "a1" ...
// through the (3,1) map.
#pragma once

#include <memory>

#include "pdf/fonts/FreeTypeGlyphProvider.h"

namespace huecheck {

class TTrueTypeGlyphProvider : public TFreeTypeGlyphProvider {
 public:
  explicit TTrueTypeGlyphProvider(std::shared_ptr<TFreeTypeFace> Face);

  // The descriptor flags: bit 3 (value 4) makes the font symbolic.
  void SetFlags(int32_t Flags) { FSymbolic = (Flags & 4) != 0; }
  bool Symbolic() const { return FSymbolic; }

  long ChooseGlyph(std::string_view CharName) override;

 private:
  long PostGlyph(std::string_view Name);

  bool FSymbolic = false;
};

}  // namespace huecheck
