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
// The show routine reads a string through ReadCode, which gives each code
// and its glyph key: for a simple font one byte per code, the key being the
// code; for a composite (Type 0) font the codes are cut by the encoding
// CMap's codespace ranges (1 to 4 bytes) and the key is the code's CID. It
// then asks CodeWidth and CodeShape (and, in vertical writing,
// CodeVertical) with the key.
//
// A composite font's CIDs become glyphs once per CID: through CIDToGIDMap
// (CIDFontType2), through the CFF's own CID-to-glyph table for a CID-keyed
// CFF inside OpenType, as the CID itself otherwise (a bare CID-keyed CFF,
// which FreeType indexes by CID); an installed face standing in for a font
// that is not embedded is asked by the CID's Unicode value when the
// character collection or the ToUnicode CMap gives one.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/fonts/CIDWidths.h"
#include "pdf/fonts/CJKFonts.h"
#include "pdf/fonts/GlyphProvider.h"
#include "pdf/fonts/PDFCMap.h"
#include "pdf/fonts/PDFEncodings.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/GlyphMaskCache.h"

namespace huecheck {

class TCIDToUnicode;
class TType3GlyphProvider;

class TFontRecord {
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
  // The BaseFont name as the dictionary gives it (of the Type 0 font for a
  // composite font).
  std::string BaseFont;
  // The glyph provider; nullptr when no glyph can be drawn.
  std::unique_ptr<TGlyphProvider> GlyphProvider;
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

  // --- Composite fonts ----------------------------------------------------
  // The encoding CMap (never null for a composite font: Identity-H stands
  // in for one that cannot be had) and the name the font gives it.
  std::shared_ptr<const TPDFCMap> CMap;
  std::string CIDEncoding;
  // Registry-Ordering-Supplement of the descendant ("" when absent).
  std::string CIDSystemInfo;
  // Vertical writing (the CMap's WMode is 1).
  bool Vertical = false;
  // W, DW, W2 and DW2 of the descendant.
  TCIDWidths CIDMetrics;
  // CID -> glyph index where the program needs a table (a CIDToGIDMap
  // stream, or the CFF's own for a CID-keyed CFF inside OpenType); CIDs
  // beyond the table are their own glyph index.
  std::vector<uint16_t> CIDToGID;
  bool HasCIDToGIDMap = false;
  // An installed face stands in: CIDs are drawn by their Unicode value from
  // ToUnicodeMap, else from the character collection's table, else as glyph
  // indices.
  bool CIDByUnicode = false;
  std::shared_ptr<const TPDFCMap> ToUnicodeMap;
  const TCIDToUnicode* Collection = nullptr;
  // The script whose installed face stands in.
  TCJKScript Script = csNone;
  // An installed face stands in for a font of the Adobe Identity
  // collection: CIDs are standard strings (after two for TrueType).
  bool AdobeGIDType0 = false;
  // What analysing the font found wrong (a broken or unknown CMap, a missing
  // descendant, ...): the renderer adds it to the page's error text. Empty
  // when all is well.
  std::string Problem;
  // Coverage masks of the record's glyphs, for filled text.
  TGlyphMaskCache Masks;

  // The Type 3 provider, when the font is one (the same object as
  // GlyphProvider).
  TType3GlyphProvider* Type3() const { return FType3; }
  void SetType3(std::unique_ptr<TType3GlyphProvider> P);

  // Reads the code at Bytes[Pos] (Pos < Bytes.size()) and its glyph key;
  // returns its length in bytes (at least 1), or 0 when no complete code
  // remains.
  size_t ReadCode(std::string_view Bytes, size_t Pos, uint32_t& Code, uint32_t& Key) const {
    if (Pos >= Bytes.size()) return 0;
    if (!IsComposite) {
      Key = Code = uint8_t(Bytes[Pos]);
      return 1;
    }
    return ReadCompositeCode(Bytes, Pos, Code, Key);
  }
  // Word spacing applies to a code 32 read as one byte.
  static bool IsWordSpace(uint32_t Code, size_t Length) { return Code == 32 && Length == 1; }
  // The advance of Key in glyph units.
  double CodeWidth(uint32_t Key) const {
    return IsComposite ? CIDMetrics.Width(Key) : Widths[Key & 0xFF];
  }
  // Vertical writing: the vertical advance and position vector of Key.
  TCIDWidths::TVertical CodeVertical(uint32_t Key) const { return CIDMetrics.Vertical(Key); }
  // The glyph index of CID in the font program (composite fonts).
  uint32_t GlyphOfCID(uint32_t CID) const {
    return HasCIDToGIDMap && CID < CIDToGID.size() ? CIDToGID[CID] : CID;
  }
  // The glyph name of Code ("" when none).
  std::string_view CodeGlyphName(uint32_t Code) const;
  // The outline of Code in glyph units, or nullptr when nothing is drawn.
  // Cached per code.
  const TRecordedPath* CodeShape(uint32_t Code) {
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
  size_t ReadCompositeCode(std::string_view Bytes, size_t Pos, uint32_t& Code, uint32_t& CID) const;
  std::string CompositeGlyphName(uint32_t CID) const;
  const TRecordedPath* ResolveShape(uint32_t Code);
  const TRecordedPath* CompositeShape(uint32_t Code);

  TType3GlyphProvider* FType3 = nullptr;
  std::array<const TRecordedPath*, 256> FShapes{};
  std::bitset<256> FResolved;
  std::unordered_map<uint32_t, const TRecordedPath*> FCompositeShapes;
};

}  // namespace huecheck
