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
#include <string>
#include <unordered_map>

#include "pdf/fonts/FreeTypeFace.h"
#include "pdf/fonts/PDFFontRasterizer.h"

namespace huecheck {

class TPDFType1Decoder : public TPDFFontRasterizer {
 public:
  // Substitute: the face stands in for a font that is not embedded.
  TPDFType1Decoder(std::shared_ptr<TFreeTypeFace> Face, bool Substitute);

  // The program's own encoding; false when it has none.
  bool GetEncoding(TPDFCharsetNames& Names) { return FFace->BuiltInEncoding(Names); }
  // The glyph index for a name, or -1.
  long ChooseGlyph(std::string_view CharName);

  const TPDFGenericShape* GlyphShape(std::string_view CharName) override;
  double GlyphWidth(std::string_view CharName) override;
  TFreeTypeFace& Face() { return *FFace; }

 private:
  std::shared_ptr<TFreeTypeFace> FFace;
  bool FSubstitute;
  std::unordered_map<std::string, const TPDFGenericShape*> FCharShapes;
};

}  // namespace huecheck
