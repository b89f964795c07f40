// The common part of the glyph providers that read a program through
// FreeType: a glyph name becomes a glyph index by the provider's own rules
// (ChooseGlyph), and the outline of that index is loaded once and kept.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "pdf/fonts/FreeTypeFace.h"
#include "pdf/fonts/GlyphProvider.h"

namespace huecheck {

class TFreeTypeGlyphProvider : public TGlyphProvider {
 public:
  explicit TFreeTypeGlyphProvider(std::shared_ptr<TFreeTypeFace> Face) : FFace(std::move(Face)) {}

  // The glyph index chosen for a name, or -1.
  virtual long ChooseGlyph(std::string_view CharName) = 0;

  const TRecordedPath* GlyphShape(std::string_view CharName) final;
  double GlyphWidth(std::string_view CharName) final;
  TFreeTypeFace& Face() { return *FFace; }

 protected:
  std::shared_ptr<TFreeTypeFace> FFace;

 private:
  std::unordered_map<std::string, const TRecordedPath*> FCharShapes;
};

}  // namespace huecheck
