#include "pdf/fonts/PDFEncodings.h"

#include <algorithm>
#include <cmath>

#include "pdf/fonts/PDFEncodingTables.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

using namespace fonttables;

namespace {

const char* const* NameTable(TPDFEncodingVector E) {
  switch (E) {
    case peStandard: return StandardNames;
    case peMacRoman: return MacRomanNames;
    case peWinAnsi: return WinAnsiNames;
    case pePDFDoc: return PDFDocNames;
    case peMacExpertEncoding: return MacExpertNames;
    case peSymbol: return SymbolNames;
    case peZapfDingbats: return ZapfDingbatsNames;
    default: return nullptr;
  }
}

const TGlyphUnicode* FindSorted(const TGlyphUnicode* Table, int Count, std::string_view Name) {
  const TGlyphUnicode* End = Table + Count;
  const TGlyphUnicode* It = std::lower_bound(
      Table, End, Name, [](const TGlyphUnicode& E, std::string_view N) { return std::string_view(E.Name) < N; });
  return (It != End && std::string_view(It->Name) == Name) ? It : nullptr;
}

template <size_t N>
const TGlyphUnicode* FindSorted(const TGlyphUnicode (&Table)[N], std::string_view Name) {
  return FindSorted(Table, int(N), Name);
}

// Alias lists of the standard fonts 1..14, compared whole.
constexpr std::string_view Aliases[StandardFontCount][8] = {
    {"Courier", "CourierNew", "CourierNewPS"},
    {"Courier-Bold", "Courier,Bold", "CourierNew-Bold", "CourierNew,Bold", "CourierNewPS,Bold",
                          "CourierNewPS,BoldMT,Bold", "CourierNewPS-Bold"},
    {"Courier-BoldOblique", "Courier,BoldItalic", "CourierNew-BoldItalic",
                          "CourierNew,BoldItalic", "CourierNewPS-BoldItalic"},
    {"Courier-Oblique", "Courier,Italic", "CourierNew-Italic", "CourierNew,Italic",
                          "CourierNewPS-Italic", "CourierNewPS,ItalicMT,Italic"},
    {"Helvetica", "Arial", "ArialMT", "HelveticaNeue-Roman", "HelveticaNeue-UltraLight"},
    {"Helvetica-Bold", "Arial,BoldMT,Bold", "Helvetica,Bold", "Arial-Bold", "Arial,Bold",
                          "HelveticaNeue,Bold"},
    {"Helvetica-BoldOblique", "Helvetica-BoldItalic", "Helvetica,BoldItalic",
                          "Arial-BoldItalic", "Arial,BoldItalic"},
    {"Helvetica-Oblique", "Helvetica-Italic", "Helvetica,Italic", "Arial-Italic",
                          "Arial,Italic"},
    {"Times-Roman", "TimesNewRoman", "TimesNewRomanPS"},
    {"Times-Bold", "TimesNewRoman-Bold", "TimesNewRoman,Bold", "TimesNewRomanPS-Bold",
                          "TimesNewRomanPS,Bold"},
    {"Times-Italic", "TimesNewRoman-Italic", "TimesNewRoman,Italic",
                          "TimesNewRomanPS-Italic"},
    {"Times-BoldItalic", "TimesNewRoman-BoldItalic", "TimesNewRoman,BoldItalic",
                          "TimesNewRomanPS-BoldItalic"},
    {"Symbol"},
    {"ZapfDingbats"},
};

const double AscentDescent[StandardFontCount][2] = {
    {629, -157}, {629, -157}, {629, -157}, {629, -157}, {718, -207}, {718, -207}, {718, -207},
    {718, -207}, {683, -217}, {676, -205}, {683, -205}, {699, -205}, {699, -205}, {699, -205},
};

}  // namespace

void EncodingGlyphNames(TPDFEncodingVector E, TPDFCharsetNames& Names) {
  const char* const* T = NameTable(E);
  for (int i = 0; i < 256; ++i) {
    if (!T) {
      Names[size_t(i)] = ".notdef";
    } else if (E == peSymbol || E == peZapfDingbats) {
      const std::string_view N = T[i];
      Names[size_t(i)] = N == ".notdef" ? std::string() : std::string(N);
    } else {
      Names[size_t(i)] = T[i];
    }
  }
}

std::string_view EncodingGlyphName(TPDFEncodingVector E, uint8_t Code) {
  const char* const* T = NameTable(E);
  return T ? std::string_view(T[Code]) : std::string_view(".notdef");
}

bool EncodingByName(std::string_view Name, TPDFEncodingVector& E) {
  if (Name == "StandardEncoding") E = peStandard;
  else if (Name == "MacRomanEncoding") E = peMacRoman;
  else if (Name == "WinAnsiEncoding") E = peWinAnsi;
  else if (Name == "PDFDocEncoding") E = pePDFDoc;
  else if (Name == "MacExpertEncoding") E = peMacExpertEncoding;
  else return false;
  return true;
}

void ApplyDifferences(TPDFCharsetNames& Names, const TPDFArray* Differences) {
  if (!Differences) return;
  long long Code = 0;
  for (int i = 0; i < Differences->GetCount(); ++i) {
    TPDFObject* Item = Differences->GetItemFollow(i);
    if (auto* N = PDFCast<TPDFNumeric>(Item)) {
      const double V = N->AsDouble();
      Code = std::isfinite(V) ? (long long)std::clamp(V, -1e9, 1e9) : -1;
    } else if (auto* Name = PDFCast<TPDFName>(Item)) {
      if (Code >= 0 && Code <= 255) Names[size_t(Code)] = Name->Value();
      if (Code < (1LL << 40)) ++Code;
    }
  }
}

uint16_t GlyphNameToUnicode(std::string_view Name) {
  if (Name.empty()) return 0;
  if (Name.size() >= 2 && Name[0] == 'C' &&
      std::all_of(Name.begin() + 1, Name.end(), [](char C) { return C >= '0' && C <= '9'; })) {
    unsigned V = 0;
    for (size_t i = 1; i < Name.size() && V <= 0xFFFF; ++i) V = V * 10 + unsigned(Name[i] - '0');
    return uint16_t(V & 0xFFFF);
  }
  const TGlyphUnicode* E = FindSorted(GlyphList, GlyphListCount, Name);
  return E ? E->Unicode : 0;
}

uint16_t DingbatsNameToUnicode(std::string_view Name) {
  const TGlyphUnicode* E = FindSorted(DingbatsGlyphList, DingbatsGlyphListCount, Name);
  return E ? E->Unicode : 0;
}

std::string_view UnicodeToGlyphName(uint16_t Value) {
  if (Value == 0) return {};
  for (const TGlyphUnicode& E : LatinGlyphs)
    if (E.Unicode == Value) return E.Name;
  for (const TGlyphUnicode& E : SymbolGlyphs)
    if (E.Unicode == Value) return E.Name;
  return {};
}

int MacRomanCode(std::string_view Name) {
  if (!FindSorted(LatinGlyphs, Name)) return 0;
  for (int c = 1; c < 256; ++c)
    if (Name == MacRomanNames[c]) return c;
  return 0;
}

bool HasSubsetTag(std::string_view Name) {
  if (Name.size() < 8 || Name[6] != '+') return false;
  return std::all_of(Name.begin(), Name.begin() + 6, [](char C) { return C >= 'A' && C <= 'Z'; });
}

int StandardFontIndex(std::string_view Name) {
  std::string Q;
  if (HasSubsetTag(Name)) Name.remove_prefix(7);
  Q.reserve(Name.size());
  for (char C : Name)
    if (C != ' ') Q += C;
  if (Q.size() >= 2 && Q.compare(Q.size() - 2, 2, "MT") == 0) Q.resize(Q.size() - 2);
  if (const size_t At = Q.find("MT-"); At != std::string::npos) Q.erase(At, 3);
  if (Q.empty()) return 0;
  for (int Index = StandardFontCount; Index >= 1; --Index)
    for (std::string_view A : Aliases[Index - 1])
      if (!A.empty() && Q == A) return Index;
  return 0;
}

void StandardFontAscentDescent(int Index, double& Ascent, double& Descent) {
  if (Index < 1 || Index > StandardFontCount) return;
  Ascent = AscentDescent[Index - 1][0];
  Descent = AscentDescent[Index - 1][1];
}

void StandardFontWidths(int Index, const TPDFCharsetNames& Names, TPDFCharsetWidths& Widths) {
  if (Index >= 1 && Index <= 12) {
    for (size_t c = 0; c < 256; ++c) {
      const TGlyphUnicode* E = FindSorted(LatinGlyphs, Names[c]);
      Widths[c] = E ? LatinWidths[Index - 1][E - LatinGlyphs] : 750;
    }
  } else if (Index == 13) {
    for (size_t c = 0; c < 256; ++c) {
      const TGlyphUnicode* E = FindSorted(SymbolGlyphs, Names[c]);
      Widths[c] = E ? SymbolWidths[E - SymbolGlyphs] : 750;
    }
  } else if (Index == 14) {
    for (size_t c = 32; c <= 254; ++c) Widths[c] = DingbatsWidths[c - 32];
  }
}

}  // namespace huecheck
