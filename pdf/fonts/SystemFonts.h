// Installed fonts that stand in for fonts a document does not embed.
//
//   TSystemFontChoice C = ChooseSystemFont("ABCDEF+Helvetica-Bold", Flags);
//   std::shared_ptr<TFreeTypeFace> Face = InstalledFace(C);   // nullptr: none
//
// The choice follows the name rules (subset tag, "MT", style suffixes, the
// standard fonts and their aliases) and then the families fontconfig lists;
// a name that matches no installed family falls back by the descriptor
// flags to the sans, serif or fixed-pitch base font. The 14 standard fonts
// map to the URW base fonts (Nimbus Sans, Nimbus Roman, Nimbus Mono PS,
// Standard Symbols PS, D050000L).
//
// Everything here is process-wide and thread-safe: fontconfig is asked once,
// and an installed face is opened once per process and shared by every
// document (its glyph outlines too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/FreeTypeFace.h"

namespace huecheck {

struct TSystemFontChoice {
  std::string Family;
  bool Bold = false;
  bool Italic = false;
  // A fontconfig language ("ja", "ko", "zh-cn", "zh-tw") the face must
  // cover, or empty. When Family is not installed for it, the face is the
  // one fontconfig prefers for the language, a serif one when Serif is set.
  std::string Language;
  bool Serif = false;
  bool operator==(const TSystemFontChoice&) const = default;
};

// Descriptor flag bits used for the choice.
constexpr int32_t ffFixedPitch = 1;
constexpr int32_t ffSerif = 2;
constexpr int32_t ffSymbolic = 4;
constexpr int32_t ffItalic = 64;

// The family and style that stand in for BaseFont with descriptor Flags.
TSystemFontChoice ChooseSystemFont(std::string_view BaseFont, int32_t Flags);
// The style a font's name says, with the name left once the subset tag,
// "MT", the style suffixes, hyphens and spaces are gone (as Family).
TSystemFontChoice FontNameStyle(std::string_view BaseFont);
// The family and style of standard font Index (1..14).
TSystemFontChoice StandardFontChoice(int Index);
// The installed face for a choice, opened once per process; the closest
// style of the family, or what fontconfig offers for the name when the
// family is not installed (for a choice with a Language, the first face
// fontconfig offers that covers it). nullptr when nothing can be opened.
std::shared_ptr<TFreeTypeFace> InstalledFace(const TSystemFontChoice& Choice);
// The names of the installed scalable families, sorted.
const std::vector<std::string>& InstalledFontFamilies();
// The same for the faces that cover fontconfig language Language ("ja",
// "ko", "zh-cn", "zh-tw", ...), listed once per language and process.
const std::vector<std::string>& InstalledFontFamilies(const std::string& Language);

}  // namespace huecheck
