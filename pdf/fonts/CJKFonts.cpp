#include "pdf/fonts/CJKFonts.h"

#include <algorithm>
#include <array>

#include "pdf/fonts/PDFEncodings.h"

namespace huecheck {

namespace {

bool StartsWith(std::string_view S, std::string_view Prefix) {
  return S.size() >= Prefix.size() && S.compare(0, Prefix.size(), Prefix) == 0;
}

bool Contains(std::string_view S, std::string_view Part) { return S.find(Part) != std::string_view::npos; }

// Names of Japanese and Chinese faces as documents write them: in Shift-JIS
// (how Japanese systems store them) and in UTF-8 (how fontconfig reports
// them and newer producers write them).
struct TSpelling {
  const char* ShiftJIS;
  const char* UTF8;
};

bool StartsWithSpelling(std::string_view S, const TSpelling& N) {
  return StartsWith(S, N.ShiftJIS) || StartsWith(S, N.UTF8);
}

// ＭＳＰ明朝, ＭＳ明朝, ＭＳＰゴシック, ＭＳゴシック and the same with a space
// after the Latin letters.
const TSpelling PMinchoJ = {"\x82\x6C\x82\x72\x82\x6F\x96\xBE\x92\xA9", "ＭＳＰ明朝"};
const TSpelling MinchoJ = {"\x82\x6C\x82\x72\x96\xBE\x92\xA9", "ＭＳ明朝"};
const TSpelling PGothicJ = {"\x82\x6C\x82\x72\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳＰゴシック"};
const TSpelling GothicJ = {"\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳゴシック"};
const TSpelling PMinchoJS = {"\x82\x6C\x82\x72\x82\x6F\x20\x96\xBE\x92\xA9", "ＭＳＰ 明朝"};
const TSpelling MinchoJS = {"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "ＭＳ 明朝"};
const TSpelling PGothicJS = {"\x82\x6C\x82\x72\x82\x6F\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳＰ ゴシック"};
const TSpelling GothicJS = {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳ ゴシック"};
// 細明體, 新細明體, 標楷體, 宋體, 新宋體.
const TSpelling MingLiuJ = {"\x8D\xD7\x96\xBE\xE9\x93", "細明體"};
const TSpelling PMingLiuJ = {"\x90\x56\x8D\xD7\x96\xBE\xE9\x93", "新細明體"};
const TSpelling KaiJ = {"\x95\x57\x9E\xB2\xE9\x93", "標楷體"};
const TSpelling SimSunJ = {"\x91\x76\xE9\x93", "宋體"};
const TSpelling NSimSunJ = {"\x90\x56\x91\x76\xE9\x93", "新宋體"};

struct TNamedFace {
  const char* Prefix;
  const char* Face;
};

// Well-known CIDFontType2 fonts (checked in order, by name prefix).
const TNamedFace TrueTypeFaces[] = {
    {"HGPGothicE", "MS PGothic"},          {"HGSSoeiKakupoptai", "MS PGothic"},
    {"SimSun", "SimSun"},                  {"HYSMyeongJo", "SimSun"},
    {"HGPSoeiKakupoptai", "MS PMincho"},   {"HGPSoeiPresenceEB", "MS PMincho"},
    {"YentiEGP-Medium-SJIS", "MS PGothic"}, {"MS-Mincho", "MS Mincho"},
    {"MS-PGothic", "MS PGothic"},          {"MS-Gothic", "MS Gothic"},
    {"Century", "MS Gothic"},
};
const TNamedFace TrueTypeFacesLate[] = {
    {"Meiryo", "MS PGothic"},        {"RodinPlus-DB", "MS PGothic"},   {"MatissePlus-DB", "MS PGothic"},
    {"MatissePlus-M", "MS PGothic"}, {"MatissePlus-B", "MS PGothic"},
};
const TNamedFace TrueTypeFacesLast[] = {
    {"HGMaruGothicMPRO", "MS PMincho"},
    {"DFKaiShu-SB-Estd-BF", "DFKai-SB"},
    {"PMingLiU", "PMingLiU"},
};

// Well-known CIDFontType0 fonts.
const TNamedFace Type0Faces[] = {
    {"HeiseiKakuGo-W5", "MS Gothic"},       {"HYGoThic", "Dotum"},
    {"STSongStd-Light-Acro", "MS Mincho"},  {"AdobeMingStd-Light", "MS Mincho"},
    {"Ryumin-Light", "MS Mincho"},          {"MatissePlus-B", "MS Mincho"},
    {"AdobeSongStd-Light", "MS PMincho"},   {"KozMinPr6N", "MS PMincho"},
    {"MatissePlus-DB", "MS PMincho"},       {"MatissePlus-M", "MS PMincho"},
    {"KozGoPr6N", "MS PGothic"},            {"GothicBBB", "MS PGothic"},
    {"RodinPlus-DB", "MS PGothic"},
};

const char* FromTable(std::string_view Name, const TNamedFace* Begin, const TNamedFace* End) {
  for (const TNamedFace* F = Begin; F != End; ++F)
    if (StartsWith(Name, F->Prefix)) return F->Face;
  return nullptr;
}

// The face of the first spelling Name starts with, or nullptr.
template <size_t N>
const char* FromSpellings(std::string_view Name, const std::pair<const TSpelling*, const char*> (&Table)[N]) {
  for (const auto& [Spelling, Face] : Table)
    if (StartsWithSpelling(Name, *Spelling)) return Face;
  return nullptr;
}

// Faces whose letters have serifs (mincho, song, ming, kai, batang and
// myeongjo styles); the rest are drawn with a sans face.
bool SerifFace(std::string_view Face) {
  for (const char* Part : {"Mincho", "Ming", "Sun", "Song", "Kai", "Batang", "Myeong", "明朝", "明體", "宋", "楷"})
    if (Contains(Face, Part)) return true;
  return false;
}

// Descriptor flags: fixed pitch 1, serif 2, symbolic 4, script 8.
std::string FaceByFlags(std::string_view BaseFont, bool TrueType, int32_t Flags) {
  const bool Fixed = Flags & 1, Serif = Flags & 2, Symbolic = Flags & 4, Script = Flags & 8;
  if (Fixed && Serif) return TrueType ? "MS Mincho" : "MS PMincho";
  if (Fixed && Symbolic) return TrueType ? "MS Gothic" : "MS PGothic";
  if (Fixed && Script) return TrueType ? "MS Mincho" : "MS PMincho";
  if (Fixed) return "MS Mincho";
  if (Serif) return TrueType ? "MS PMincho" : "MS Mincho";
  if (Symbolic) return TrueType ? "MS PGothic" : "MS Gothic";
  if (Script) return TrueType ? "MS PMincho" : "MS Mincho";
  if (TrueType && !BaseFont.empty()) return std::string(BaseFont);
  return "MS Mincho";
}

}  // namespace

TCJKScript CJKScriptForCMap(std::string_view C, std::string_view I) {
  if (!C.empty()) {
    if (Contains(C, "JIS") || Contains(C, "RKSJ")) return csJapanese;
    static constexpr std::string_view Japanese =
        "*H*V*78-H*78-V*EUC-H*EUC-V*78-EUC-H*78-EUC-V*Ext-H*Ext-V*NWP-H*NWP-V*Add-H*Add-V*Hankaku*Hiragana*Katakana*"
        "Roman*WP-Symbol*";
    if (C.find('*') == std::string_view::npos && Contains(Japanese, "*" + std::string(C) + "*")) return csJapanese;
    if (Contains(C, "GB")) return csSimplifiedChinese;
    if (Contains(C, "KSC") || Contains(C, "UniKS")) return csKorean;
    if (Contains(C, "B5") || Contains(C, "CNS")) return csTraditionalChinese;
    if (StartsWith(C, "Identity-")) {
      if (StartsWith(I, "Adobe-Japan1-")) return csJapanese;
      if (StartsWith(I, "Adobe-GB1-")) return csSimplifiedChinese;
      if (StartsWith(I, "Adobe-Korea1-")) return csKorean;
      if (StartsWith(I, "Adobe-CNS1-")) return csTraditionalChinese;
    }
  }
  return csNone;
}

TCJKScript CJKScriptForOrdering(TCIDOrdering Ordering) {
  switch (Ordering) {
    case coJapan1: return csJapanese;
    case coGB1: return csSimplifiedChinese;
    case coCNS1: return csTraditionalChinese;
    case coKorea1: return csKorean;
  }
  return csNone;
}

TCIDOrdering CJKOrdering(TCJKScript Script) {
  switch (Script) {
    case csKorean: return coKorea1;
    case csSimplifiedChinese: return coGB1;
    case csTraditionalChinese: return coCNS1;
    default: return coJapan1;
  }
}

const char* CJKLanguage(TCJKScript Script) {
  switch (Script) {
    case csJapanese: return "ja";
    case csKorean: return "ko";
    case csSimplifiedChinese: return "zh-cn";
    case csTraditionalChinese: return "zh-tw";
    default: return "";
  }
}

TCJKFace CJKFaceForFont(std::string_view B, bool TrueType, int32_t Flags, std::string_view Panose) {
  TCJKFace Out;
  if (TrueType) {
    if (StartsWith(B, "HGPSoeiKakugothicUB") || StartsWith(B, "HGSSoeiKakugothicUB")) {
      Out.Face = (Flags & 14) == 14 ? "MS PMincho" : "MS PGothic";
      return Out;
    }
    if (const char* F = FromTable(B, std::begin(TrueTypeFaces), std::end(TrueTypeFaces))) {
      Out.Face = F;
      if (Out.Face == "MS Mincho") Out.Script = csJapanese;
      return Out;
    }
    static const std::pair<const TSpelling*, const char*> Japanese[] = {
        {&PMinchoJ, "MS PMincho"},  {&MinchoJ, "MS Mincho"},  {&PGothicJ, "MS PGothic"},  {&GothicJ, "MS Gothic"},
        {&PMinchoJS, "MS PMincho"}, {&MinchoJS, "MS Mincho"}, {&PGothicJS, "MS PGothic"}, {&GothicJS, "MS Gothic"}};
    if (const char* F = FromSpellings(B, Japanese)) {
      Out.Face = F;
      return Out;
    }
    if (const char* F = FromTable(B, std::begin(TrueTypeFacesLate), std::end(TrueTypeFacesLate))) {
      Out.Face = F;
      return Out;
    }
    static const std::pair<const TSpelling*, const char*> Chinese[] = {{&MingLiuJ, "MingLiu"},
                                                                       {&PMingLiuJ, "PMingLiu"},
                                                                       {&KaiJ, "DFKai-SB"},
                                                                       {&SimSunJ, "SimSun"},
                                                                       {&NSimSunJ, "NSimSun"}};
    if (const char* F = FromSpellings(B, Chinese)) {
      Out.Face = F;
      return Out;
    }
    if (const char* F = FromTable(B, std::begin(TrueTypeFacesLast), std::end(TrueTypeFacesLast))) {
      Out.Face = F;
      return Out;
    }
  } else if (const char* F = FromTable(B, std::begin(Type0Faces), std::end(Type0Faces))) {
    Out.Face = F;
    return Out;
  }

  if (!Panose.empty()) {
    // The string holds the two bytes of the family class, then the ten
    // PANOSE digits.
    const std::string_view P = Panose.size() >= 12 ? Panose.substr(2) : Panose;
    auto Digit = [&](size_t i) { return i < P.size() ? uint8_t(P[i]) : 0; };
    if (Digit(0) == 2 && Digit(1) == 11 && Digit(3) == 9) Out.Face = "MS PGothic";
    else if (Digit(0) == 2 && Digit(1) == 11 && Digit(3) == 0) Out.Face = "MS Gothic";
    else if (Digit(0) == 2 && Digit(1) == 2 && Digit(3) == 9) Out.Face = "MS PMincho";
    else Out.Face = "MS Mincho";
    return Out;
  }
  Out.Face = FaceByFlags(B, TrueType, Flags);
  return Out;
}

TSystemFontChoice ChooseCJKFont(TCJKScript Script, std::string_view Face, std::string_view BaseFont,
                                int32_t Flags) {
  const TSystemFontChoice Named = FontNameStyle(BaseFont);
  if (Script == csNone) return ChooseSystemFont(BaseFont, Flags);
  const std::string Language = CJKLanguage(Script);
  const std::vector<std::string>& Families = InstalledFontFamilies(Language);
  // No face covers the language: the Latin stand-in draws what it can.
  if (Families.empty()) return ChooseSystemFont(BaseFont, Flags);
  auto Installed = [&](std::string_view Name) {
    return !Name.empty() && std::binary_search(Families.begin(), Families.end(), std::string(Name));
  };

  TSystemFontChoice C;
  C.Bold = Named.Bold;
  C.Italic = Named.Italic;
  C.Language = Language;
  C.Serif = SerifFace(Face);
  if (Installed(Face)) {
    C.Family = std::string(Face);
    return C;
  }
  // The local spellings of the faces that Japanese and Chinese systems name
  // in their own script.
  static const std::pair<const char*, std::array<const char*, 2>> Local[] = {
      {"MS PMincho", {"ＭＳＰ明朝", "ＭＳ Ｐ明朝"}}, {"MS Mincho", {"ＭＳ明朝", "ＭＳ 明朝"}},
      {"MS PGothic", {"ＭＳＰゴシック", "ＭＳ Ｐゴシック"}}, {"MS Gothic", {"ＭＳゴシック", "ＭＳ ゴシック"}},
      {"MingLiu", {"細明體", nullptr}},   {"PMingLiu", {"新細明體", nullptr}},
      {"DFKai-SB", {"標楷體", nullptr}},  {"SimSun", {"宋體", nullptr}},
      {"NSimSun", {"新宋體", nullptr}}};
  for (const auto& [English, Spellings] : Local) {
    if (!StartsWith(Face, English)) continue;
    for (const char* S : Spellings)
      if (S && Installed(S)) {
        C.Family = S;
        return C;
      }
    break;
  }
  // A face named like the font itself, when it covers the language.
  const TSystemFontChoice ByName = ChooseSystemFont(BaseFont, Flags);
  if (Installed(ByName.Family)) {
    C.Family = ByName.Family;
    C.Bold = ByName.Bold;
    C.Italic = ByName.Italic;
    return C;
  }
  // Any face that covers the language: the one fontconfig prefers for it,
  // serif or sans as the face name says.
  C.Family = std::string(Face);
  return C;
}

std::string NormaliseIdentityFontName(std::string_view B) {
  if (B == "CourierStd-Bold") return "Courier,Bold";
  if (B == "CourierStd-BoldOblique") return "Courier,BoldItalic";
  if (B == "CourierStd-Oblique") return "Courier,Italic";
  if (B == "CourierStd") return "Courier";
  if (StartsWith(B, "DFKaiShu")) return "DFKai-SB";
  return std::string(B);
}

char32_t StandardStringUnicode(uint32_t Index) {
  // The ISOAdobe character set: standard strings 1 to 228 (0 is .notdef).
  static const char* const Names[] = {
      "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright", "parenleft",
      "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
      "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
      "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a",
      "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w",
      "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "exclamdown", "cent", "sterling", "fraction",
      "yen", "florin", "section", "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft",
      "guilsinglright", "fi", "fl", "endash", "dagger", "daggerdbl", "periodcentered", "paragraph", "bullet",
      "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", "questiondown",
      "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring", "cedilla",
      "hungarumlaut", "ogonek", "caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine",
      "ae", "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot", "mu", "trademark", "Eth",
      "onehalf", "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree", "thorn", "threequarters",
      "twosuperior", "registered", "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute", "Acircumflex",
      "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute",
      "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde",
      "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute",
      "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex", "edieresis",
      "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis",
      "ograve", "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis", "zcaron"};
  static_assert(std::size(Names) == 228);
  if (Index >= 1 && Index <= std::size(Names)) return GlyphNameToUnicode(Names[Index - 1]);
  if (Index == 253) return 0x20AC;
  if (Index == 330) return 0x00AD;
  return 0;
}

}  // namespace huecheck
