#include "pdf/fonts/PDFTextShow.h"

#include <cmath>

#include "pdf/core/PDFParser.h"
#include "pdf/fonts/PDFType3Rasterizer.h"

namespace huecheck {

namespace {

// The bytes of a string token: a literal without escapes is used in place.
std::string_view StringBytes(std::string_view Token, std::string& Scratch) {
  if (Token.size() >= 2 && Token.front() == '(') {
    const std::string_view Body = Token.substr(1, Token.back() == ')' ? Token.size() - 2 : Token.size() - 1);
    if (Body.find('\\') == std::string_view::npos) return Body;
    Scratch = DecodeLiteralString(Body, false);
    return Scratch;
  }
  // Hex strings: the codes are the bytes, whatever they start with.
  const std::string_view Body = Token.substr(1, Token.back() == '>' ? Token.size() - 2 : Token.size() - 1);
  Scratch = DecodeHexText(Body);
  return Scratch;
}

// Draws a glyph outline into the painter's path. Curves that span only a few
// device pixels (text at the checker's 36 dpi) become one to three straight
// pieces along the curve, which the painter fills much faster than curves;
// the pieces stay within a fraction of a pixel of the curve.
void DrawGlyph(TPDFLimner& Canvas, const TPDFGenericShape& Shape, const TPDFXForm& M) {
  double X = 0, Y = 0;  // current point, device space
  for (const TPDFGenericShape::TCommand& C : Shape.Commands()) {
    switch (C.Command) {
      case TPDFGenericShape::scMoveTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        Canvas.MoveTo(X, Y);
        break;
      case TPDFGenericShape::scLineTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        Canvas.AddLineToPath(X, Y);
        break;
      case TPDFGenericShape::scBezierTo:
      case TPDFGenericShape::scQBezierTo: {
        double AX, AY, BX, BY, EX, EY;
        M.Apply(C.V[0], C.V[1], AX, AY);
        if (C.Command == TPDFGenericShape::scBezierTo) {
          M.Apply(C.V[2], C.V[3], BX, BY);
          M.Apply(C.V[4], C.V[5], EX, EY);
        } else {
          M.Apply(C.V[2], C.V[3], EX, EY);
          // The quadratic raised to a cubic.
          BX = EX + 2.0 / 3.0 * (AX - EX);
          BY = EY + 2.0 / 3.0 * (AY - EY);
          AX = X + 2.0 / 3.0 * (AX - X);
          AY = Y + 2.0 / 3.0 * (AY - Y);
        }
        const double Len = std::fabs(AX - X) + std::fabs(AY - Y) + std::fabs(BX - AX) + std::fabs(BY - AY) +
                           std::fabs(EX - BX) + std::fabs(EY - BY);
        if (Len > 12) {
          Canvas.AddBezierToPath(AX, AY, BX, BY, EX, EY);
        } else {
          const int N = Len < 2 ? 1 : Len < 6 ? 2 : 3;
          for (int i = 1; i < N; ++i) {
            const double T = double(i) / N, U = 1 - T;
            const double B0 = U * U * U, B1 = 3 * U * U * T, B2 = 3 * U * T * T, B3 = T * T * T;
            Canvas.AddLineToPath(B0 * X + B1 * AX + B2 * BX + B3 * EX, B0 * Y + B1 * AY + B2 * BY + B3 * EY);
          }
          Canvas.AddLineToPath(EX, EY);
        }
        X = EX;
        Y = EY;
        break;
      }
      case TPDFGenericShape::scClosePath: Canvas.ClosePath(); break;
      default: break;
    }
  }
}

}  // namespace

void TPDFTextObject::AddClip(const TPDFGenericShape& Glyph, const TPDFXForm& M) {
  FArmed = true;
  if (FShape.CommandCount() + Glyph.CommandCount() > MaxCommands) return;
  double X, Y, X2, Y2, X3, Y3;
  for (const TPDFGenericShape::TCommand& C : Glyph.Commands()) {
    switch (C.Command) {
      case TPDFGenericShape::scMoveTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        FShape.MoveTo(X, Y);
        break;
      case TPDFGenericShape::scLineTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        FShape.AddLineToPath(X, Y);
        break;
      case TPDFGenericShape::scBezierTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        M.Apply(C.V[2], C.V[3], X2, Y2);
        M.Apply(C.V[4], C.V[5], X3, Y3);
        FShape.AddBezierToPath(X, Y, X2, Y2, X3, Y3);
        break;
      case TPDFGenericShape::scQBezierTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        M.Apply(C.V[2], C.V[3], X2, Y2);
        FShape.AddQBezierToPath(X, Y, X2, Y2);
        break;
      case TPDFGenericShape::scClosePath: FShape.ClosePath(); break;
      default: break;
    }
  }
}

void FlushText(TPDFTextObject& Text, TPDFLimner& Canvas, TPDFTextHost& Host) {
  if (!Text.FFillPending) return;
  Text.FFillPending = false;
  if (!Text.FFillDrawn) {
    Canvas.NullPath();
    return;
  }
  Host.ApplyTextFillState();
  Canvas.FillPath();
}

void ShowText(TPDFFontCollectionData* Font, std::span<const std::string_view> Operands, const TPDFTextParams& P,
              TPDFXForm& TM, TPDFLimner& Canvas, TPDFTextHost& Host, TPDFTextObject& Text, std::string& Scratch) {
  if (!Font || P.FontSize == 0) return;
  const double Tfs = P.FontSize, Th = P.Scaling / 100.0;
  const int Mode = P.RenderMode < 0 ? 3 : P.RenderMode > 7 ? 7 : P.RenderMode;
  const bool Clips = Mode >= 4;
  const bool Paints = Mode != 3 && Mode != 7;
  const bool Stroke = Mode == 1 || Mode == 2 || Mode == 5 || Mode == 6;
  TPDFType3Rasterizer* T3 = Font->Type3();
  if (Font->Rasterizer) Font->Rasterizer->RenderingMode = Mode;

  // Glyph units -> device space, before the glyph's own offset X along the
  // baseline: [Tfs*Th*u, 0, 0, Tfs*u, X, Ts] x TM x CTM, u = 1/1000 (Type 3:
  // the font matrix instead of u).
  const TPDFXForm Base = TPDFXForm::Multiply(TM, P.CTM);
  const TPDFXForm FM = T3 ? T3->FontMatrix() : TPDFXForm{0.001, 0, 0, 0.001, 0, 0};
  // Width units -> text space along the baseline.
  const double WidthScale = T3 ? FM.eM11 : 0.001;

  double X = 0;  // text-space advance so far, Th applied
  double Y = 0;  // vertical writing: text-space advance so far (downwards < 0)
  const bool Vertical = Font->IsComposite && Font->Vertical;
  const bool DrawGlyphs = P.Visible && Font->Rasterizer != nullptr;
  // Filled outline glyphs join the path of the show operations before; any
  // other painting first fills what waits.
  const bool Batched = DrawGlyphs && Paints && !T3 && !Stroke;
  if (DrawGlyphs && (T3 || (Paints && !Batched))) FlushText(Text, Canvas, Host);
  bool Drawn = false;
  if (DrawGlyphs && Paints && !T3 && !Text.FFillPending) {
    Canvas.BeginPath();
    if (Batched) {
      Text.FFillPending = true;
      Text.FFillDrawn = false;
    }
  }

  for (const std::string_view Token : Operands) {
    if (Token.empty()) continue;
    if (Token.front() != '(' && Token.front() != '<') {
      // A TJ adjustment in thousandths of a text-space unit; in vertical
      // writing it moves down the page, without the horizontal scaling.
      if (Vertical)
        Y -= PDFDecimalRule(Token) / 1000.0 * Tfs;
      else
        X -= PDFDecimalRule(Token) / 1000.0 * Tfs * Th;
      continue;
    }
    const std::string_view Bytes = StringBytes(Token, Scratch);
    size_t At = 0;
    uint32_t Code = 0, Key = 0;
    while (At < Bytes.size()) {
      const size_t Len = Font->ReadCode(Bytes, At, Code, Key);
      if (Len == 0) break;
      At += Len;
      if (P.Budget) P.Budget->Spend(TPDFWorkBudget::GlyphCost);
      TCIDWidths::TVertical VM;
      if (Vertical) VM = Font->CodeVertical(Key);
      if (DrawGlyphs) {
        // In vertical writing the pen is the glyph's vertical origin, which
        // lies (vx, vy) from the origin the outline is drawn from.
        const TPDFXForm GlyphScale =
            Vertical ? TPDFXForm::Multiply(TPDFXForm::Multiply({1, 0, 0, 1, -VM.Vx, -VM.Vy}, FM),
                                           {Tfs * Th, 0, 0, Tfs, X, Y + P.Rise})
                     : TPDFXForm::Multiply(FM, {Tfs * Th, 0, 0, Tfs, X, P.Rise});
        if (T3) {
          if (Paints) {
            if (const std::string* Proc = T3->GetCharProc(Font->CodeGlyphName(Code)))
              Host.RunGlyphProcedure(*Font, *Proc, TPDFXForm::Multiply(GlyphScale, Base));
          }
        } else if (const TPDFGenericShape* Shape = Font->CodeShape(Key); Shape && Shape->CommandCount() > 0) {
          const TPDFXForm M = TPDFXForm::Multiply(GlyphScale, Base);
          if (P.Budget && (Paints || Clips))
            P.Budget->Spend(TPDFWorkBudget::SegmentCost * uint64_t(Shape->CommandCount()) * (Paints && Clips ? 2 : 1));
          if (Paints) {
            // A path beyond the painter's smooth size would be filled as
            // whole pixels: what waits is filled first and a new batch
            // begins. (Each glyph is a paint of its own anyway, so
            // translucent glyphs that overlap across batches are right.)
            if (Batched && Text.FFillDrawn &&
                Canvas.PathPoints() + 4 * int64_t(Shape->CommandCount()) > TPDFLimner::SmoothPathPoints()) {
              FlushText(Text, Canvas, Host);
              Canvas.BeginPath();
              Text.FFillPending = true;
              Text.FFillDrawn = false;
            }
            DrawGlyph(Canvas, *Shape, M);
            Drawn = true;
            // Set at once: a show that stops midway still fills what it drew.
            if (Batched) Text.FFillDrawn = true;
          }
          if (Clips) Text.AddClip(*Shape, M);
        }
      }
      if (Vertical) {
        double Advance = VM.W1 * WidthScale * Tfs + P.CharSpacing;
        if (TPDFFontCollectionData::IsWordSpace(Code, Len)) Advance += P.WordSpacing;
        Y += Advance;
        continue;
      }
      double Advance = Font->CodeWidth(Key) * WidthScale * Tfs + P.CharSpacing;
      if (TPDFFontCollectionData::IsWordSpace(Code, Len)) Advance += P.WordSpacing;
      X += Advance * Th;
    }
  }
  if (Clips) Text.ArmClip();

  if (!Batched && DrawGlyphs && Paints && !T3) {
    if (!Drawn) {
      Canvas.NullPath();
    } else {
      const bool Fill = Mode == 2 || Mode == 6;
      Host.ApplyTextStrokeState();
      if (Fill) Host.ApplyTextFillState();
      if (Fill)
        Canvas.StrokeAndFillPath();
      else
        Canvas.StrokePath();
    }
  }
  if (std::isfinite(X) && std::isfinite(Y)) TM = TPDFXForm::Multiply({1, 0, 0, 1, X, Y}, TM);
}

void ApplyTextClip(TPDFTextObject& Clip, TPDFLimner& Canvas) {
  if (!Clip.ClipArmed()) return;
  Canvas.BeginPath();
  if (Clip.ClipShape().CommandCount() > 0) {
    Canvas.DrawShape(Clip.ClipShape(), TPDFXForm::Identity());
  } else {
    // Nothing shown: the clip becomes empty.
    Canvas.MoveTo(0, 0);
    Canvas.ClosePath();
  }
  Canvas.SetClippingPath(pfWinding);
  Canvas.NullPath();
  Clip.Clear();
}

}  // namespace huecheck
