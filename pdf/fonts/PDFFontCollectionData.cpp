#include "pdf/fonts/PDFFontCollectionData.h"

#include "pdf/fonts/PDFType3Rasterizer.h"

namespace huecheck {

void TPDFFontCollectionData::SetType3(std::unique_ptr<TPDFType3Rasterizer> P) {
  FType3 = P.get();
  Rasterizer = std::move(P);
}

std::string_view TPDFFontCollectionData::CodeGlyphName(uint32_t Code) const {
  return (!IsComposite && Code < 256) ? std::string_view(Encoding[Code]) : std::string_view();
}

const TPDFGenericShape* TPDFFontCollectionData::ResolveShape(uint32_t Code) {
  if (!Rasterizer || FType3) return nullptr;
  const std::string& Name = Encoding[Code];
  if (Name.empty()) return nullptr;
  // A font that is not embedded draws no glyph for ".notdef".
  if (!Embedded && Name == ".notdef" && (SubType == "Type1" || SubType == "MMType1" || SubType == "TrueType"))
    return nullptr;
  return Rasterizer->GlyphShape(Name);
}

size_t TPDFFontCollectionData::ReadCompositeCode(const uint8_t* Bytes, size_t Left, uint32_t& Code) const {
  // Without a CMap every two bytes make one big-endian code; an odd last
  // byte is dropped.
  if (Left < 2) return 0;
  Code = (uint32_t(Bytes[0]) << 8) | Bytes[1];
  return 2;
}

const TPDFGenericShape* TPDFFontCollectionData::CompositeShape(uint32_t Code) {
  if (!Rasterizer || FType3) return nullptr;
  if (auto It = FCompositeShapes.find(Code); It != FCompositeShapes.end()) return It->second;
  const TPDFGenericShape* S = Rasterizer->GlyphShape("GID:" + std::to_string(Code));
  FCompositeShapes.emplace(Code, S);
  return S;
}

}  // namespace huecheck
