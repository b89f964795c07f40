// The glyph provider of one font: turns glyph names into outlines.
//
// Glyph names come in the forms the font record hands out (see
// FontRecord.h): a PostScript name, "GID:n", "CID:n", "U+XXXX" or
// "PS:name". Outlines are in glyph units, 1/1000 em for outline fonts, and
// stay valid for the provider's life, so the show routine keeps pointers to
// them.
#pragma once

#include <string_view>

#include "pdf/fonts/PDFEncodings.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/Canvas.h"
#include "pdf/paint/RecordedPath.h"

namespace huecheck {

class TGlyphProvider {
 public:
  TGlyphProvider() = default;
  TGlyphProvider(const TGlyphProvider&) = delete;
  TGlyphProvider& operator=(const TGlyphProvider&) = delete;
  virtual ~TGlyphProvider() = default;

  // The outline of glyph CharName, or nullptr when the font has no such
  // glyph. Cached: the same name gives the same shape.
  virtual const TRecordedPath* GlyphShape(std::string_view CharName) = 0;
  // The advance of glyph CharName in 1/1000 em, or -1 when unknown.
  virtual double GlyphWidth(std::string_view CharName) {
    (void)CharName;
    return -1;
  }
  // Glyph units per 1/1000 em of the outlines handed out. Every provider
  // here scales its outlines to 1/1000 em (a program's own font matrix
  // included) when it loads them, so this is 1.
  virtual double FontMatrixScaling() const { return 1.0; }

  // Appends the outline of CharName, placed at glyph-space point (RX, RY),
  // to Canvas's current path, glyph space mapped to device space by Mat.
  // True when the glyph was found.
  bool RenderToCanvas(double RX, double RY, TPDFEncodingVector Enc, std::string_view CharName,
                      const TAffineMatrix& Mat, TCanvas& Canvas) {
    (void)Enc;
    const TRecordedPath* S = GlyphShape(CharName);
    if (!S) return false;
    Canvas.DrawShape(*S, TAffineMatrix::Multiply({1, 0, 0, 1, RX, RY}, Mat));
    return true;
  }

  // The text render mode of the show operation under way.
  int RenderingMode = 0;
};

}  // namespace huecheck
