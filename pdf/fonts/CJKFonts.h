// Installed faces for Chinese, Japanese and Korean CID fonts that a document
// does not embed.
//
//   TCJKScript S = CJKScriptForCMap("UniJIS-UCS2-H", "Adobe-Japan1-4");  // csJapanese
//   TCJKFace F = CJKFaceForFont("KozMinPr6N-Regular", false, Flags, Panose);  // "MS PMincho"
//   TSystemFontChoice C = ChooseCJKFont(F.Script ? F.Script : S, F.Face, "KozMinPr6N-Regular", Flags);
//   std::shared_ptr<TFreeTypeFace> Face = InstalledFace(C);
//
// The script comes from the CMap name (and, for the Identity CMaps, the
// character collection); a face name comes from the font's name through
// tables of well-known CJK fonts, else from its Panose bytes or descriptor
// flags. The face is used when it is installed for the script's language;
// otherwise a face named like the font, else any installed face that covers
// the language (serif or sans as the face name suggests). A script without
// an installed face falls back to the Latin stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/CIDToUnicode.h"
#include "pdf/fonts/SystemFonts.h"

namespace huecheck {

enum TCJKScript : uint8_t { csNone, csJapanese, csKorean, csSimplifiedChinese, csTraditionalChinese };

// The script of CMap name CMap and system info SystemInfo
// ("Registry-Ordering-Supplement"); csNone when neither names one.
TCJKScript CJKScriptForCMap(std::string_view CMap, std::string_view SystemInfo);
// The script of a character collection ordering ("Japan1", "GB1", ...).
TCJKScript CJKScriptForOrdering(TCIDOrdering Ordering);
// The character collection whose CID-to-Unicode table serves Script
// (Script != csNone).
TCIDOrdering CJKOrdering(TCJKScript Script);
// The fontconfig language of Script: "ja", "ko", "zh-cn", "zh-tw" ("" for
// csNone).
const char* CJKLanguage(TCJKScript Script);

struct TCJKFace {
  std::string Face;
  // A script the face forces regardless of the CMap (csNone: the CMap's).
  TCJKScript Script = csNone;
};

// The face named for a CID font without a program: BaseFont through the
// tables of well-known fonts (TrueType for CIDFontType2, else CIDFontType0),
// else by Panose (the descriptor's Style Panose bytes, possibly empty), else
// by the descriptor flags.
TCJKFace CJKFaceForFont(std::string_view BaseFont, bool TrueType, int32_t Flags, std::string_view Panose);

// The family and style that stand in for a font of Script named BaseFont
// whose face is Face (see above).
TSystemFontChoice ChooseCJKFont(TCJKScript Script, std::string_view Face, std::string_view BaseFont,
                                int32_t Flags);

// A CIDFontType2 name of the Adobe-Identity collection as the choice reads
// it: the CourierStd names become Courier with their style, a DFKaiShu name
// "DFKai-SB"; other names are returned unchanged.
std::string NormaliseIdentityFontName(std::string_view BaseFont);

// The Unicode value of CFF standard string Index (0..354) as the Adobe
// Identity CID fonts number their glyphs, 0 when it has none.
char32_t StandardStringUnicode(uint32_t Index);

}  // namespace huecheck
