#include "pdf/fonts/FreeTypeGlyphProvider.h"

namespace huecheck {

const TRecordedPath* TFreeTypeGlyphProvider::GlyphShape(std::string_view CharName) {
  const std::string Key(CharName);
  if (auto It = FCharShapes.find(Key); It != FCharShapes.end()) return It->second;
  const long G = ChooseGlyph(CharName);
  const TRecordedPath* S = G >= 0 ? FFace->Glyph(unsigned(G)) : nullptr;
  FCharShapes.emplace(Key, S);
  return S;
}

double TFreeTypeGlyphProvider::GlyphWidth(std::string_view CharName) {
  const long G = ChooseGlyph(CharName);
  return G >= 0 ? FFace->Advance(unsigned(G)) : -1;
}

}  // namespace huecheck
