// One analysed font: what the show routine needs to turn a string into
// glyphs and advances.
//
// Glyph names, as the record hands them to its provider:
//   a PostScript glyph name ("quotesingle", "a12")   simple fonts, by code
//   "GID:n"                                          a glyph index
//   "CID:n"                                          symbolic embedded TrueType
//                                                    simple fonts: code n
//                                                    through the font's own maps
//   "U+XXXX"                                         a Unicode value
//   "PS:name"                                        an explicit post-table name
//
// The show routine reads a string through ReadCode (one byte per code for a
// simple font; a composite font splits by its CMap), and asks CodeWidth and
// CodeShape for each code.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "pdf/fonts/PDFEncodings.h"
#include "pdf/fonts/PDFFontRasterizer.h"
#include "pdf/paint/PDFXForm.h"

namespace huecheck {

class TPDFType3Rasterizer;

class TPDFFontCollectionData {
 public:
  // Object number and generation of the font dictionary (0 0 for a direct
  // dictionary).
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  // Advance of each single-byte code in glyph units (1/1000 em; for Type 3,
  // glyph-space units).
  TPDFCharsetWidths Widths{};
  // The BaseFont name, or the name of the installed face that stands in.
  std::string FontName;
  // The glyph provider; nullptr when no glyph can be drawn.
  std::unique_ptr<TPDFFontRasterizer> Rasterizer;
  // The glyph name of each single-byte code.
  TPDFCharsetNames Encoding;
  bool IsComposite = false;
  double Ascent = 0, Descent = 0;
  // Font bounding box: llx, lly, urx, ury.
  int Bound[4] = {0, 0, 0, 0};
  int FirstChar = 0, LastChar = 255;
  TPDFEncodingVector Enc = peStandard;
  bool Embedded = false;
  bool Subsetted = false;
  // The font's Subtype (of the descendant for a composite font).
  std::string SubType;
  int32_t Flags = 0;
  // Standard font 1..14 drawn by its stand-in, else 0.
  int StandardIndex = 0;
  // Composite fonts: the advance of a code without a width of its own.
  double DefaultWidth = 1000;

  // The Type 3 provider, when the font is one (the same object as
  // Rasterizer).
  TPDFType3Rasterizer* Type3() const { return FType3; }
  void SetType3(std::unique_ptr<TPDFType3Rasterizer> P);

  // Reads the code at Bytes[0..Left); returns its length in bytes (at least
  // 1 while Left > 0), or 0 when no complete code remains.
  size_t ReadCode(const uint8_t* Bytes, size_t Left, uint32_t& Code) const {
    if (Left == 0) return 0;
    if (!IsComposite) {
      Code = Bytes[0];
      return 1;
    }
    return ReadCompositeCode(Bytes, Left, Code);
  }
  // Word spacing applies to a code 32 read as one byte.
  static bool IsWordSpace(uint32_t Code, size_t Length) { return Code == 32 && Length == 1; }
  // The advance of Code in glyph units.
  double CodeWidth(uint32_t Code) const {
    return IsComposite ? DefaultWidth : Widths[Code & 0xFF];
  }
  // The glyph name of Code ("" when none).
  std::string_view CodeGlyphName(uint32_t Code) const;
  // The outline of Code in glyph units, or nullptr when nothing is drawn.
  // Cached per code.
  const TPDFGenericShape* CodeShape(uint32_t Code) {
    if (!IsComposite && Code < 256) {
      if (!FResolved[Code]) {
        FShapes[Code] = ResolveShape(Code);
        FResolved[Code] = true;
      }
      return FShapes[Code];
    }
    return CompositeShape(Code);
  }

 private:
  size_t ReadCompositeCode(const uint8_t* Bytes, size_t Left, uint32_t& Code) const;
  const TPDFGenericShape* ResolveShape(uint32_t Code);
  const TPDFGenericShape* CompositeShape(uint32_t Code);

  TPDFType3Rasterizer* FType3 = nullptr;
  std::array<const TPDFGenericShape*, 256> FShapes{};
  std::bitset<256> FResolved;
  std::unordered_map<uint32_t, const TPDFGenericShape*> FCompositeShapes;
};

}  // namespace huecheck
