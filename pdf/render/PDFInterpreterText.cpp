// The interpreter's text operators: text objects, the text state, text
// positioning and the show operators, which hand their strings to the font
// layer's show routine (pdf/render/PDFTextShow.h).
#include <algorithm>
#include <cmath>

#include "pdf/fonts/Type3GlyphProvider.h"
#include "pdf/render/PDFInterpreter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

// Returns true once an operator has been handled and false for any name it does not know. Operands
// come off the end of the operand list, so the one written last is read first. The quote operators
// are built from T* and a one-string show.
bool TPDFRenderer::TInterpreter::TextOperator(std::string_view Op) {
  if (Op == "'") {
    TextOperator("T*");
    ShowText(1);
    return true;
  }
  if (Op == "\"") {
    TextOperator("T*");
    // For 2 1 (A) " the string comes off first, then 1 as character spacing and 2 as word spacing.
    // The string is pushed back because ShowText takes its operands from the list.
    const std::string_view Str = PopToken();
    S.CharSpacing = PopNumber();
    S.WordSpacing = PopNumber();
    Push(Str);
    ShowText(1);
    return true;
  }
  if (Op == "BT") {
    S.TM = S.TLM = TAffineMatrix::Identity();
    // Text still pending, as after a BT with no ET before it, must go out before Clear drops it.
    FlushText(FText, Canvas, *this);
    FText.Clear();
    return true;
  }
  if (Op == "ET") {
    FlushText(FText, Canvas, *this);
    ApplyTextClip(FText, Canvas);
    return true;
  }
  if (Op == "Tc") { S.CharSpacing = PopNumber(); return true; }
  if (Op == "Tw") { S.WordSpacing = PopNumber(); return true; }
  if (Op == "Tz") { S.TextScaling = PopNumber(); return true; }
  if (Op == "TL") { S.TextLeading = PopNumber(); return true; }
  if (Op == "Ts") { S.TextRise = PopNumber(); return true; }
  // Clamped before rounding so that a huge operand cannot overflow the int; 1.6 becomes 2.
  if (Op == "Tr") { S.TextRenderingMode = int(std::lround(std::clamp(PopNumber(), -1e6, 1e6))); return true; }
  if (Op == "Tf") {
    S.TextSize = PopNumber();
    S.TextFont = std::string(PopToken());
    SelectFont();
    return true;
  }
  if (Op == "Td" || Op == "TD") {
    // TY is the last operand and must be popped first. With 10 -12 TD the line moves by (10, -12)
    // and the leading becomes 12, so a following T* goes down another 12.
    const double TY = PopNumber(), TX = PopNumber();
    S.TLM = TAffineMatrix::Multiply({1, 0, 0, 1, TX, TY}, S.TLM);
    S.TM = S.TLM;
    if (Op == "TD") S.TextLeading = -TY;
    return true;
  }
  if (Op == "Tm") {
    S.TM = S.TLM = PopMatrix();
    return true;
  }
  if (Op == "T*") {
    // Moves from the start of the line, not from where the last string ended, because TLM is left
    // alone by showing text.
    S.TLM = TAffineMatrix::Multiply({1, 0, 0, 1, 0, -S.TextLeading}, S.TLM);
    S.TM = S.TLM;
    return true;
  }
  if (Op == "Tj") { ShowText(1); return true; }
  if (Op == "TJ") {
    // An empty array shows nothing.
    if (FElementCount > 0) ShowText(FElementCount);
    return true;
  }
  return false;
}

// Sorts by first character for operands (numbers, names, strings, arrays) and by spelling for
// operators. The operators of TextOperator pass except BT, as do the marked-content ones; others,
// such as rg or q, give false. Op must not be empty, since its first character is read at once.
bool TPDFRenderer::TInterpreter::KeepsTextFill(std::string_view Op) {
  const char C = Op[0];
  if ((C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.' || C == '/' || C == '(' || C == '<' ||
      C == '[')
    return true;
  if (Op.size() == 1) return C == '\'' || C == '"';
  if (Op.size() == 2)
    return (C == 'T' && std::string_view("jJdDm*cwzLsfr").find(Op[1]) != std::string_view::npos) ||
           Op == "ET";
  return Op == "BDC" || Op == "BMC" || Op == "EMC";
}

// --- hand-off to the font layer ---------------------------------------------

void TPDFRenderer::TInterpreter::ShowText(int Elements) {
  // A negative count becomes 0 and one larger than the list takes the whole list. With five
  // operands and a count of 3, the last three move to FShowOps in their order and two stay.
  const size_t Count = std::min(size_t(std::max(Elements, 0)), FOps.size());
  FShowOps.assign(FOps.end() - std::ptrdiff_t(Count), FOps.end());
  FOps.resize(FOps.size() - Count);
  FElementCount = 0;

  TPDFTextParams P;
  P.FontSize = S.TextSize;
  P.Scaling = S.TextScaling;
  P.CharSpacing = S.CharSpacing;
  P.WordSpacing = S.WordSpacing;
  P.Rise = S.TextRise;
  P.RenderMode = S.TextRenderingMode;
  P.CTM = R.CanvasMat;
  P.Visible = FVisible;
  P.Budget = &R.Budget();
  // The problem is only noted; the show still goes ahead.
  if (S.Font && !S.Font->Problem.empty()) R.NoteFontProblem(*S.Font);
  // The namespace is spelled out because the plain name would find this member function instead.
  huecheck::ShowText(S.Font, FShowOps, P, S.TM, Canvas, *this, FText, FShowScratch);
}

// When the name cannot be resolved, S.Font keeps the font selected before, while S.TextSize has
// already changed.
void TPDFRenderer::TInterpreter::SelectFont() {
  // The gs operator selects the font of a Font entry itself.
  const std::string_view Name = S.TextFont;
  if (!FResources || Name.empty() || Name[0] != '/') return;
  TPDFDictionary* Fonts = FResources->GetDict("Font");
  if (!Fonts) return;
  std::string Key = DecodeNameEscapes(Name.substr(1));
  if (TFontRecord* F = R.Fonts().FontFor(Fonts->FindValueByKeyName(Key))) S.Font = F;
}

void TPDFRenderer::TInterpreter::ApplyTextFillState() { ApplyFillState(pfWinding); }

void TPDFRenderer::TInterpreter::ApplyTextStrokeState() { ApplyStrokeState(); }

// Draws a Type 3 glyph straight onto the current canvas. The font's dictionary serves both as the
// content's owner and as the key that stops recursion.
void TPDFRenderer::TInterpreter::RunGlyphProcedure(TFontRecord& Font, const std::string& Proc,
                                                   const TAffineMatrix& GlyphMatrix) {
  TType3GlyphProvider* T3 = Font.Type3();
  TPDFDictionary* Dict = T3 ? T3->Dict() : nullptr;
  // A glyph that shows its own font again stops there. The operators of the
  // procedures are charged to the page's work budget like any content.
  if (!Dict || R.FActiveContent.count(Dict) || R.FContentDepth >= MaxNestedContent) return;
  SaveGraphicsState();
  TPDFDictionary* SavedParent = R.ParentResources;
  const TAffineMatrix SavedMatrix = R.CanvasMat;
  R.ParentResources = FResources;
  SetCanvasMatrix(GlyphMatrix);
  R.FUseInitialState = true;
  // Copied after the glyph matrix is set, so the procedure starts from the colours and other state
  // of the text around it.
  R.FInitialState = S;
  R.FActiveContent.insert(Dict);
  ++R.FContentDepth;
  R.InterpretContent(Canvas, Dict, Proc, nullptr);
  --R.FContentDepth;
  // Without this, later glyphs of the same font would be refused as recursive.
  R.FActiveContent.erase(Dict);
  R.FUseInitialState = false;
  RestoreGraphicsState(false);
  R.ParentResources = SavedParent;
  SetCanvasMatrix(SavedMatrix);
}

}  // namespace huecheck
