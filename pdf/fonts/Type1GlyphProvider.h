// The glyph provider for PostScript outlines: embedded Type 1 programs
// (FontFile), bare CFF programs (FontFile3 Type1C), OpenType programs with
// CFF outlines, and installed faces of those kinds that stand in for fonts
// not embedded.
//
// Glyphs are found by PostScript name in the program's charset; "GID:n"
// names glyph n ("CID:n" first, for a CID-keyed program). A stand-in face
// also finds a name through its Unicode value ("uniXXXX", the glyph list),
// since its glyph set is not the missing font's.
#pragma once

#include <memory>

#include "pdf/fonts/FreeTypeGlyphProvider.h"

namespace huecheck {

class TType1GlyphProvider : public TFreeTypeGlyphProvider {
 public:
  // Substitute: the face stands in for a font that is not embedded.
  TType1GlyphProvider(std::shared_ptr<TFreeTypeFace> Face, bool Substitute);

  // The program's own encoding; false when it has none.
  bool GetEncoding(TPDFCharsetNames& Names) { return FFace->BuiltInEncoding(Names); }
  long ChooseGlyph(std::string_view CharName) override;

 private:
  bool FSubstitute;
};

}  // namespace huecheck
