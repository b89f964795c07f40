#include "pdf/render/PDFTextShow.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "pdf/fonts/Type3GlyphProvider.h"
#include "pdf/paint/GlyphOutline.h"
#include "pdf/syntax/HexText.h"
#include "pdf/syntax/PDFParser.h"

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

// Draws a glyph outline into the painter's path.
void DrawGlyph(TPainter& Canvas, const TRecordedPath& Shape, const TAffineMatrix& M) {
  AppendGlyphOutline(Canvas, Shape, M);
}

// Names one flush to the glyph mask caches (see TGlyphMaskCache::Place).
uint64_t NextFlushToken() {
  thread_local uint64_t Last = 0;
  return ++Last;
}

}  // namespace

void TPDFTextObject::AddClip(const TRecordedPath& Glyph, const TAffineMatrix& M) {
  FArmed = true;
  if (FShape.CommandCount() + Glyph.CommandCount() > MaxCommands) return;
  double X, Y, X2, Y2, X3, Y3;
  for (const TRecordedPath::TCommand& C : Glyph.Commands()) {
    switch (C.Command) {
      case TRecordedPath::scMoveTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        FShape.MoveTo(X, Y);
        break;
      case TRecordedPath::scLineTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        FShape.AddLineToPath(X, Y);
        break;
      case TRecordedPath::scBezierTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        M.Apply(C.V[2], C.V[3], X2, Y2);
        M.Apply(C.V[4], C.V[5], X3, Y3);
        FShape.AddBezierToPath(X, Y, X2, Y2, X3, Y3);
        break;
      case TRecordedPath::scQBezierTo:
        M.Apply(C.V[0], C.V[1], X, Y);
        M.Apply(C.V[2], C.V[3], X2, Y2);
        FShape.AddQBezierToPath(X, Y, X2, Y2);
        break;
      case TRecordedPath::scClosePath: FShape.ClosePath(); break;
      default: break;
    }
  }
}

void TPDFTextObject::BeginBatch(TPainter& Canvas) {
  Canvas.BeginPath();
  FFillPending = true;
  FFillDrawn = false;
  FPathDrawn = false;
  FGlyphs.clear();
  FGlyphPoints = 0;
}

bool TPDFTextObject::FillFromMasks(TPainter& Canvas) {
  const uint64_t Token = NextFlushToken();
  const double Shift = Canvas.PixelShift();
  const cairo_antialias_t Antialias = Canvas.Antialias();
  const int W = Canvas.Width(), H = Canvas.Height();
  FPlaced.clear();
  FSpill.clear();
  FCaches.clear();
  int X0 = INT_MAX, Y0 = INT_MAX, X1 = INT_MIN, Y1 = INT_MIN;
  uint64_t Pixels = 0;
  bool All = true;
  for (const TPendingGlyph& G : FGlyphs) {
    TGlyphMaskCache::TPlacement At;
    if (std::find(FCaches.begin(), FCaches.end(), G.Masks) == FCaches.end()) FCaches.push_back(G.Masks);
    if (!G.Masks->Place(*G.Shape, G.M, Shift, Antialias, Token, W, H, At, FSpill)) {
      All = false;
      break;
    }
    if (At.Width == 0 || At.X >= W || At.Y >= H || At.X + At.Width <= 0 || At.Y + At.Height <= 0) continue;
    FPlaced.push_back(At);
    X0 = std::min(X0, At.X);
    Y0 = std::min(Y0, At.Y);
    X1 = std::max(X1, At.X + At.Width);
    Y1 = std::max(Y1, At.Y + At.Height);
    Pixels += uint64_t(At.Width) * uint64_t(At.Height);
  }
  // The masks new to the caches are drawn now, also when the batch is
  // filled as a path after all: the caches hold no undrawn mask.
  for (TGlyphMaskCache* C : FCaches)
    if (!C->DrawQueued(FSpill)) All = false;
  Canvas.AddWork(4 * uint64_t(FGlyphs.size()) + Pixels / 16);
  if (!All) return false;
  if (FPlaced.empty()) return true;
  // Only the pixels the clip lets through are painted.
  const TPixelBox Clip = Canvas.ClipBox();
  X0 = std::max(X0, Clip.X0);
  Y0 = std::max(Y0, Clip.Y0);
  X1 = std::min(X1, Clip.X1);
  Y1 = std::min(Y1, Clip.Y1);
  if (X1 <= X0 || Y1 <= Y0) return true;
  FLayer.SetSize(X1 - X0, Y1 - Y0, 0);
  for (const TGlyphMaskCache::TPlacement& At : FPlaced) {
    const uint8_t* Mask = At.Pixels ? At.Pixels : FSpill.data() + At.SpillOffset;
    const int CX0 = std::max(At.X, X0), CX1 = std::min(At.X + At.Width, X1);
    const int CY0 = std::max(At.Y, Y0), CY1 = std::min(At.Y + At.Height, Y1);
    if (CX1 <= CX0) continue;
    for (int Y = CY0; Y < CY1; ++Y) {
      const uint8_t* Src = Mask + size_t(Y - At.Y) * size_t(At.Width) + size_t(CX0 - At.X);
      uint8_t* Dst = FLayer.Row(Y - Y0) + (CX0 - X0);
      for (int N = CX1 - CX0, I = 0; I < N; ++I) {
        const unsigned V = unsigned(Dst[I]) + Src[I];
        Dst[I] = uint8_t(V > 255 ? 255 : V);
      }
    }
  }
  Canvas.FillCoverage(FLayer, X0, Y0);
  return true;
}

void FlushText(TPDFTextObject& Text, TPainter& Canvas, TPDFTextHost& Host) {
  if (!Text.FFillPending) return;
  Text.FFillPending = false;
  if (!Text.FFillDrawn) {
    Text.FGlyphs.clear();
    Canvas.NullPath();
    return;
  }
  Host.ApplyTextFillState();
  if (!Text.FGlyphs.empty()) {
    if (!Text.FPathDrawn && Canvas.CanFillCoverage() && Text.FillFromMasks(Canvas)) {
      Text.FGlyphs.clear();
      Canvas.NullPath();
      return;
    }
    // Filled as a path after all: the glyphs join the outlines there.
    for (const TPDFTextObject::TPendingGlyph& G : Text.FGlyphs) DrawGlyph(Canvas, *G.Shape, G.M);
    Text.FGlyphs.clear();
  }
  Canvas.FillPath();
}

void ShowText(TFontRecord* Font, std::span<const std::string_view> Operands, const TPDFTextParams& P,
              TAffineMatrix& TM, TPainter& Canvas, TPDFTextHost& Host, TPDFTextObject& Text, std::string& Scratch) {
  if (!Font || P.FontSize == 0) return;
  const double Tfs = P.FontSize, Th = P.Scaling / 100.0;
  const int Mode = P.RenderMode < 0 ? 3 : P.RenderMode > 7 ? 7 : P.RenderMode;
  const bool Clips = Mode >= 4;
  const bool Paints = Mode != 3 && Mode != 7;
  const bool Stroke = Mode == 1 || Mode == 2 || Mode == 5 || Mode == 6;
  TType3GlyphProvider* T3 = Font->Type3();
  if (Font->GlyphProvider) Font->GlyphProvider->RenderingMode = Mode;

  // Glyph units -> device space, before the glyph's own offset X along the
  // baseline: [Tfs*Th*u, 0, 0, Tfs*u, X, Ts] x TM x CTM, u = 1/1000 (Type 3:
  // the font matrix instead of u).
  const TAffineMatrix Base = TAffineMatrix::Multiply(TM, P.CTM);
  const TAffineMatrix FM = T3 ? T3->FontMatrix() : TAffineMatrix{0.001, 0, 0, 0.001, 0, 0};
  // Width units -> text space along the baseline.
  const double WidthScale = T3 ? FM.eM11 : 0.001;

  double X = 0;  // text-space advance so far, Th applied
  double Y = 0;  // vertical writing: text-space advance so far (downwards < 0)
  const bool Vertical = Font->IsComposite && Font->Vertical;
  const bool DrawGlyphs = P.Visible && Font->GlyphProvider != nullptr;
  // Filled outline glyphs join the path of the show operations before; any
  // other painting first fills what waits.
  const bool Batched = DrawGlyphs && Paints && !T3 && !Stroke;
  if (DrawGlyphs && (T3 || (Paints && !Batched))) FlushText(Text, Canvas, Host);
  // Render mode 0 glyphs wait as a list, to be drawn from their masks.
  const bool Listed = Batched && Mode == 0;
  bool Drawn = false;
  if (DrawGlyphs && Paints && !T3 && !Text.FFillPending) {
    if (Batched)
      Text.BeginBatch(Canvas);
    else
      Canvas.BeginPath();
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
        const TAffineMatrix GlyphScale =
            Vertical ? TAffineMatrix::Multiply(TAffineMatrix::Multiply({1, 0, 0, 1, -VM.Vx, -VM.Vy}, FM),
                                           {Tfs * Th, 0, 0, Tfs, X, Y + P.Rise})
                     : TAffineMatrix::Multiply(FM, {Tfs * Th, 0, 0, Tfs, X, P.Rise});
        if (T3) {
          if (Paints) {
            if (const std::string* Proc = T3->GetCharProc(Font->CodeGlyphName(Code)))
              Host.RunGlyphProcedure(*Font, *Proc, TAffineMatrix::Multiply(GlyphScale, Base));
          }
        } else if (const TRecordedPath* Shape = Font->CodeShape(Key); Shape && Shape->CommandCount() > 0) {
          const TAffineMatrix M = TAffineMatrix::Multiply(GlyphScale, Base);
          if (P.Budget && (Paints || Clips))
            P.Budget->Spend(TPDFWorkBudget::SegmentCost * uint64_t(Shape->CommandCount()) * (Paints && Clips ? 2 : 1));
          if (Paints) {
            // A path beyond the painter's smooth size would be filled as
            // whole pixels: what waits is filled first and a new batch
            // begins. (Each glyph is a paint of its own anyway, so
            // translucent glyphs that overlap across batches are right.)
            // (Listed glyphs count as the points they would add, since the
            // batch may yet be filled as a path.)
            const int64_t Points = 4 * int64_t(Shape->CommandCount());
            if (Batched && Text.FFillDrawn &&
                Canvas.PathPoints() + Text.FGlyphPoints + Points > TPainter::SmoothPathPoints()) {
              FlushText(Text, Canvas, Host);
              Text.BeginBatch(Canvas);
            }
            if (Listed) {
              Text.FGlyphs.push_back({Shape, &Font->Masks, M});
              Text.FGlyphPoints += Points;
            } else {
              DrawGlyph(Canvas, *Shape, M);
              if (Batched) Text.FPathDrawn = true;
            }
            Drawn = true;
            // Set at once: a show that stops midway still fills what it drew.
            if (Batched) Text.FFillDrawn = true;
          }
          if (Clips) Text.AddClip(*Shape, M);
        }
      }
      if (Vertical) {
        double Advance = VM.W1 * WidthScale * Tfs + P.CharSpacing;
        if (TFontRecord::IsWordSpace(Code, Len)) Advance += P.WordSpacing;
        Y += Advance;
        continue;
      }
      double Advance = Font->CodeWidth(Key) * WidthScale * Tfs + P.CharSpacing;
      if (TFontRecord::IsWordSpace(Code, Len)) Advance += P.WordSpacing;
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
  if (std::isfinite(X) && std::isfinite(Y)) TM = TAffineMatrix::Multiply({1, 0, 0, 1, X, Y}, TM);
}

void ApplyTextClip(TPDFTextObject& Clip, TPainter& Canvas) {
  if (!Clip.ClipArmed()) return;
  Canvas.BeginPath();
  if (Clip.ClipShape().CommandCount() > 0) {
    Canvas.DrawShape(Clip.ClipShape(), TAffineMatrix::Identity());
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
