// The show routine: Tj, TJ, ' and " turned into glyphs on the painter.
//
// The interpreter keeps the text state and calls ShowText with the show
// operator's operands (raw content tokens: literal and hex strings, and the
// numbers of a TJ array). ShowText reads the codes of each string through
// the font record, places every glyph with the text rendering matrix,
// draws the outlines into one path and paints it as the render mode says
// (filled text is mostly drawn from glyph coverage masks instead, see
// TPDFTextObject), and moves the text matrix by the advances:
//
//   tx = ((w / 1000 - n / 1000) * Tfs + Tc + Tw) * Th
//
// (w the code's width, n a TJ adjustment; Tw only after a one-byte code 32;
// Th applied once). A composite font whose CMap writes vertically moves
// down instead, by its W2/DW2 advance w1y (negative), without Th:
//
//   ty = (w1y / 1000 - n / 1000) * Tfs + Tc + Tw
//
// and draws each glyph with its horizontal origin shifted by the position
// vector (vx, vy) from the pen. Type 3 glyphs are content streams: they are
// handed to the host, which runs them through the interpreter.
//
// Clipping render modes (4 to 7) do not clip at once: the glyph outlines of
// the whole text object are collected in a TPDFTextObject, and the
// interpreter clips once, with their union, when the text object ends
// (ApplyTextClip).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/FontRecord.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/AlphaPlane.h"
#include "pdf/paint/GlyphMaskCache.h"
#include "pdf/paint/Painter.h"
#include "pdf/paint/RecordedPath.h"
#include "pdf/syntax/WorkBudget.h"

namespace huecheck {

class TType3GlyphProvider;

// What the show routine needs from the interpreter.
class TPDFTextHost {
 public:
  virtual ~TPDFTextHost() = default;
  // Hand the current fill state (winding rule) / stroke state to the painter.
  virtual void ApplyTextFillState() = 0;
  virtual void ApplyTextStrokeState() = 0;
  // Runs the glyph procedure Proc of Font with glyph space mapped to device
  // space by GlyphMatrix.
  virtual void RunGlyphProcedure(TFontRecord& Font, const std::string& Proc,
                                 const TAffineMatrix& GlyphMatrix) = 0;
};

// The text state a show operation reads.
struct TPDFTextParams {
  double FontSize = 12;      // Tfs
  double Scaling = 100;      // Th, percent
  double CharSpacing = 0;    // Tc
  double WordSpacing = 0;    // Tw
  double Rise = 0;           // Ts
  int RenderMode = 0;        // Tr
  TAffineMatrix CTM = TAffineMatrix::Identity();  // user space -> device pixels
  bool Visible = true;       // optional content lets the text show
  // Charged for every glyph shown and every outline segment drawn; nullptr
  // charges nothing.
  TPDFWorkBudget* Budget = nullptr;
};

// What the show routine keeps over one text object: the glyph outlines of
// the clipping render modes, in device pixels, and whether filled glyphs
// still wait in the painter's path for their fill.
//
// Consecutive show operations that fill (render modes 0 and 4) add their
// glyphs to one path and paint it once: the caller must call FlushText
// before anything else uses the painter's path or changes the paint (any
// operator other than text positioning, text state, show and marked-content
// operators), and at the end of the text object. A batch that would grow
// beyond the points the painter fills smoothly is filled at once and the next
// glyph starts a new one.
//
// Glyphs shown in render mode 0 wait as a list rather than in the path: at
// the flush, while the fill is a plain colour (no pattern, no pending clip),
// their coverage masks from the fonts' glyph mask caches are added up
// (saturating, which for glyphs that do not overlap is exactly the coverage
// of their union) into one layer over the pixels they reach, and the fill
// colour is painted through it once. Otherwise, and when any glyph of the
// batch has no mask (too large, a degenerate matrix) or outlines also wait
// in the path (render mode 4), the list joins the path and the batch is
// filled as a path.
class TPDFTextObject {
 public:
  // Outline segments collected per text object at most; further glyphs do
  // not widen the clip.
  static constexpr int MaxCommands = 2000000;

  void Clear() {
    FShape.Clear();
    FArmed = false;
  }
  // A clipping mode was used in this text object.
  bool ClipArmed() const { return FArmed; }
  void ArmClip() { FArmed = true; }
  void AddClip(const TRecordedPath& Glyph, const TAffineMatrix& M);
  const TRecordedPath& ClipShape() const { return FShape; }
  // Filled glyphs wait in the painter's path.
  bool FillPending() const { return FFillPending; }

 private:
  friend void ShowText(TFontRecord*, std::span<const std::string_view>, const TPDFTextParams&,
                       TAffineMatrix&, TPainter&, TPDFTextHost&, TPDFTextObject&, std::string&);
  friend void FlushText(TPDFTextObject&, TPainter&, TPDFTextHost&);
  struct TPendingGlyph {
    const TRecordedPath* Shape;
    TGlyphMaskCache* Masks;
    TAffineMatrix M;  // glyph units -> device pixels
  };
  // Draws the waiting glyphs from their masks; false (nothing painted) when
  // one of them has none.
  bool FillFromMasks(TPainter& Canvas);
  // Starts a batch.
  void BeginBatch(TPainter& Canvas);

  TRecordedPath FShape;
  bool FArmed = false;
  bool FFillPending = false;
  bool FFillDrawn = false;
  bool FPathDrawn = false;  // outlines of the batch wait in the painter's path
  std::vector<TPendingGlyph> FGlyphs;
  int64_t FGlyphPoints = 0;  // the points FGlyphs would add to the path
  // Flush scratch: mask placements, the caches they come from, masks no
  // cache kept, the layer.
  std::vector<TGlyphMaskCache::TPlacement> FPlaced;
  std::vector<TGlyphMaskCache*> FCaches;
  std::vector<uint8_t> FSpill;
  TAlphaPlane FLayer;
};

// Shows the operands (a string for Tj, ' and "; the elements of a TJ array)
// with Font, advancing TM. Nothing happens without a font or with font
// size 0. Scratch is reused for decoded strings.
void ShowText(TFontRecord* Font, std::span<const std::string_view> Operands, const TPDFTextParams& P,
              TAffineMatrix& TM, TPainter& Canvas, TPDFTextHost& Host, TPDFTextObject& Text, std::string& Scratch);

// Fills the glyphs still waiting in the painter's path (with the host's
// current fill state, which has not changed since they were shown).
void FlushText(TPDFTextObject& Text, TPainter& Canvas, TPDFTextHost& Host);

// At the end of a text object (after FlushText): when a clipping mode was
// used, intersects the painter's clip with the collected outlines (an empty
// collection clips everything away), then clears the collection.
void ApplyTextClip(TPDFTextObject& Text, TPainter& Canvas);

}  // namespace huecheck
