// The interpreter's text operators: text objects, the text state, text
// positioning and the show operators, which hand their strings to the font
// layer.
#include <algorithm>
#include <cmath>

#include "pdf/render/PDFInterpreter.h"

namespace huecheck {

bool TPDFRenderer::TInterpreter::TextOperator(std::string_view Op) {
  if (Op == "'") {
    TextOperator("T*");
    ShowText(1);
    return true;
  }
  if (Op == "\"") {
    TextOperator("T*");
    const std::string_view Str = PopToken();
    S.CharSpacing = PopNumber();
    S.WordSpacing = PopNumber();
    Push(Str);
    ShowText(1);
    return true;
  }
  if (Op == "BT") { S.TM = S.TLM = TPDFXForm::Identity(); return true; }
  if (Op == "ET") return true;
  if (Op == "Tc") { S.CharSpacing = PopNumber(); return true; }
  if (Op == "Tw") { S.WordSpacing = PopNumber(); return true; }
  if (Op == "Tz") { S.TextScaling = PopNumber(); return true; }
  if (Op == "TL") { S.TextLeading = PopNumber(); return true; }
  if (Op == "Ts") { S.TextRise = PopNumber(); return true; }
  if (Op == "Tr") { S.TextRenderingMode = int(std::lround(std::clamp(PopNumber(), -1e6, 1e6))); return true; }
  if (Op == "Tf") {
    S.TextSize = PopNumber();
    S.TextFont = std::string(PopToken());
    SelectFont();
    return true;
  }
  if (Op == "Td" || Op == "TD") {
    const double TY = PopNumber(), TX = PopNumber();
    S.TLM = TPDFXForm::Multiply({1, 0, 0, 1, TX, TY}, S.TLM);
    S.TM = S.TLM;
    if (Op == "TD") S.TextLeading = -TY;
    return true;
  }
  if (Op == "Tm") {
    S.TM = S.TLM = PopMatrix();
    return true;
  }
  if (Op == "T*") {
    S.TLM = TPDFXForm::Multiply({1, 0, 0, 1, 0, -S.TextLeading}, S.TLM);
    S.TM = S.TLM;
    return true;
  }
  if (Op == "Tj") { ShowText(1); return true; }
  if (Op == "TJ") {
    if (FElementCount > 0) ShowText(FElementCount);
    return true;
  }
  return false;
}

// --- hand-off to the font layer ---------------------------------------------

void TPDFRenderer::TInterpreter::ShowText(int Elements) {
  // Glyph drawing belongs to the font layer; the operands are consumed here.
  for (int i = 0; i < Elements && !FOps.empty(); ++i) FOps.pop_back();
  FElementCount = 0;
}

void TPDFRenderer::TInterpreter::SelectFont() {}

}  // namespace huecheck
