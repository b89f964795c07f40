/*
 * Picks a TrueType glyph for a character name by trying one lookup after another until one gives
 * an index. ChooseGlyph searches the face's raw cmap through TTrueTypeCMap, with the post names
 * and the face's own Unicode lookup as fallbacks; -1 means that nothing matched. For a symbolic
 * font SetFlags has to run first, since FSymbolic turns on the low-byte step.
 */
#include "pdf/fonts/TrueTypeGlyphProvider.h"

#include <charconv>

namespace huecheck {

namespace {

bool StartsWith(std::string_view S, std::string_view P) { return S.substr(0, P.size()) == P; }

// A decimal number; 0 when the text is not one.
long DecimalOf(std::string_view S) {
  long V = 0;
  const auto R = std::from_chars(S.data(), S.data() + S.size(), V);
  return (R.ec == std::errc() && V >= 0) ? V : 0;
}

// A hexadecimal number; 0 when the text does not start with one.
uint32_t HexOf(std::string_view S) {
  uint32_t V = 0;
  const auto R = std::from_chars(S.data(), S.data() + S.size(), V, 16);
  return R.ec == std::errc() ? V : 0;
}

}  // namespace

TTrueTypeGlyphProvider::TTrueTypeGlyphProvider(std::shared_ptr<TFreeTypeFace> Face)
    : TFreeTypeGlyphProvider(std::move(Face)) {}

long TTrueTypeGlyphProvider::PostGlyph(std::string_view Name) {
  return FFace->HasGlyphNames() ? FFace->NameIndex(Name) : -1;
}

long TTrueTypeGlyphProvider::ChooseGlyph(std::string_view Name) {
  const TTrueTypeCMap& CMap = FFace->RawCMap();
  const TTrueTypeCMap::TSubtable* Win = CMap.Find(3, 1);
  long G = -1;

  if (StartsWith(Name, "U+")) {
    const uint32_t U = HexOf(Name.substr(2, 6));
    // UnicodeToGlyphName is given 16 bits, so larger values go straight to the face.
    if (U > 0xFFFF) return FFace->UnicodeIndex(U);
    if (Win && (G = Win->Find(U)) >= 0) return G;
    if (!Win) G = PostGlyph(UnicodeToGlyphName(uint16_t(U)));
    return G >= 0 ? G : FFace->UnicodeIndex(U);
  }
  if (StartsWith(Name, "PS:")) return PostGlyph(Name.substr(3));
  if (StartsWith(Name, "GID:")) return DecimalOf(Name.substr(4));

  if (FSymbolic) {
    // "CID:321" gives 321, or 0x141, whose low byte 0x41 is looked up; a name of four characters
    // or fewer looks up 0.
    const long N = Name.size() > 4 ? DecimalOf(Name.substr(4)) : 0;
    const uint8_t Low = uint8_t(N & 0xFF);
    for (const auto* S : {CMap.Find(3, 0), CMap.Find(1, 0), Win})
      if (S && (G = S->FindLowByte(Low)) >= 0) return G;
  }
  if (const uint16_t U = GlyphNameToUnicode(Name); U != 0) {
    // When a (3,1) map exists but lacks U, platform 0 is not tried; the later steps take over.
    if (const auto* S = Win ? Win : CMap.FindUnicode(); S && (G = S->Find(U)) >= 0) return G;
  }
  if (const auto* Mac = CMap.Find(1, 0); Mac && Mac->CodeCount == 256) {
    if (const int M = MacRomanCode(Name); M > 0 && (G = Mac->Find(uint32_t(M))) >= 0) return G;
  }
  if ((G = PostGlyph(Name)) >= 0) return G;

  uint32_t U = 0;
  if (StartsWith(Name, "uni"))
    U = HexOf(Name.substr(3));
  else if (StartsWith(Name, "a"))
    U = DingbatsNameToUnicode(Name);
  if (U == 0) return -1;
  if (Win) return Win->Find(U);
  return PostGlyph(UnicodeToGlyphName(uint16_t(U)));
}

}  // namespace huecheck
