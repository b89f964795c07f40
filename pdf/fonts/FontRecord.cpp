#include "pdf/fonts/FontRecord.h"

#include <cstdio>

#include "pdf/fonts/CIDToUnicode.h"
#include "pdf/fonts/CJKFonts.h"
#include "pdf/fonts/Type3GlyphProvider.h"

namespace huecheck {

void TFontRecord::SetType3(std::unique_ptr<TType3GlyphProvider> P) {
  FType3 = P.get();
  GlyphProvider = std::move(P);
}

std::string_view TFontRecord::CodeGlyphName(uint32_t Code) const {
  return (!IsComposite && Code < 256) ? std::string_view(Encoding[Code]) : std::string_view();
}

const TRecordedPath* TFontRecord::ResolveShape(uint32_t Code) {
  if (!GlyphProvider || FType3) return nullptr;
  const std::string& Name = Encoding[Code];
  if (Name.empty()) return nullptr;
  // A font that is not embedded draws no glyph for ".notdef".
  if (!Embedded && Name == ".notdef" && (SubType == "Type1" || SubType == "MMType1" || SubType == "TrueType"))
    return nullptr;
  return GlyphProvider->GlyphShape(Name);
}

size_t TFontRecord::ReadCompositeCode(std::string_view Bytes, size_t Pos, uint32_t& Code,
                                                 uint32_t& CID) const {
  const TPDFCMap& M = CMap ? *CMap : *TPDFCMap::Identity(false);
  const TPDFCMap::TCode C = M.ReadCode(Bytes, Pos);
  Code = C.Code;
  CID = 0;
  // Bytes outside the codespace show the notdef glyph.
  if (C.Valid) M.LookupCID(C.Code, CID);
  return C.Length;
}

std::string TFontRecord::CompositeGlyphName(uint32_t CID) const {
  if (CIDByUnicode) {
    char32_t U = 0;
    // The ToUnicode map is keyed by codes: it names the CID's character
    // only where codes are CIDs.
    if (ToUnicodeMap && (!CMap || CMap->IsIdentity())) {
      std::u32string Text;
      if (ToUnicodeMap->LookupUnicode(CID, Text) && !Text.empty()) U = Text[0];
    }
    if (U == 0 && Collection) U = Collection->Lookup(CID);
    if (U == 0 && AdobeGIDType0 && !Collection) {
      // TrueType fonts of this collection put .null and the carriage
      // return before the standard strings.
      const bool TrueType = SubType == "CIDFontType2";
      if (!TrueType || CID >= 2) U = StandardStringUnicode(TrueType ? CID - 2 : CID);
      if (U == 0) return "GID:" + std::to_string(CID);
    }
    if (U != 0 && U <= 0x10FFFF) {
      char Buf[12];
      std::snprintf(Buf, sizeof Buf, "U+%04X", unsigned(U));
      return Buf;
    }
    return {};
  }
  return "GID:" + std::to_string(GlyphOfCID(CID));
}

const TRecordedPath* TFontRecord::CompositeShape(uint32_t CID) {
  if (!GlyphProvider || FType3) return nullptr;
  if (auto It = FCompositeShapes.find(CID); It != FCompositeShapes.end()) return It->second;
  const std::string Name = CompositeGlyphName(CID);
  const TRecordedPath* S = Name.empty() ? nullptr : GlyphProvider->GlyphShape(Name);
  FCompositeShapes.emplace(CID, S);
  return S;
}

}  // namespace huecheck
