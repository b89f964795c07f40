// The glyph provider of a Type 3 font: its glyphs are content streams (the
// CharProcs) that the renderer's interpreter runs, so there are no outlines
// to hand out; the show routine asks for the procedure of a glyph name and
// runs it through its host.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf/fonts/GlyphProvider.h"

namespace huecheck {

class TPDFDictionary;

class TType3GlyphProvider : public TGlyphProvider {
 public:
  // Decoded glyph procedures larger than this are cut off.
  static constexpr size_t MaxProcBytes = size_t(16) << 20;

  // Reads FontMatrix and keeps the dictionary (which the document owns).
  void LoadFromPDFDict(TPDFDictionary* Dict);

  // The content of the glyph procedure of Name (decoded on first use);
  // nullptr when the font has none by that name.
  const std::string* GetCharProc(std::string_view Name);

  const TRecordedPath* GlyphShape(std::string_view CharName) override {
    (void)CharName;
    return nullptr;
  }

  TPDFDictionary* Dict() const { return FDict; }
  // [1 0 0 1 0 0] when the font has no FontMatrix of six numbers; entries
  // that are not numbers keep the identity's value.
  const TAffineMatrix& FontMatrix() const { return FFontMatrix; }

 private:
  TPDFDictionary* FDict = nullptr;
  TAffineMatrix FFontMatrix = TAffineMatrix::Identity();
  std::unordered_map<std::string, std::string> FProcs;
  std::unordered_map<std::string, bool> FMissing;
};

}  // namespace huecheck
