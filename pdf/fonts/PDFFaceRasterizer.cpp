/*
 * Turns glyph names into outlines and advances of a face, both through ChooseGlyph, and caches
 * just the outlines.
 */
#include "pdf/fonts/PDFFaceRasterizer.h"

namespace huecheck {

const TPDFGenericShape* TPDFFaceRasterizer::GlyphShape(std::string_view CharName) {
  const std::string Key(CharName);
  if (auto It = FCharShapes.find(Key); It != FCharShapes.end()) return It->second;
  const long G = ChooseGlyph(CharName);
  const TPDFGenericShape* S = G >= 0 ? FFace->Glyph(unsigned(G)) : nullptr;
  // A miss is stored as nullptr too, so an unknown name is searched once.
  FCharShapes.emplace(Key, S);
  return S;
}

double TPDFFaceRasterizer::GlyphWidth(std::string_view CharName) {
  const long G = ChooseGlyph(CharName);
  return G >= 0 ? FFace->Advance(unsigned(G)) : -1;
}

}  // namespace huecheck
