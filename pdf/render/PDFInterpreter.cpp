/*
 * Runs page, form and string content against a painter. The constructor picks the bytes and
 * resources, Run draws tokens from the lexer, and Dispatch either stacks an operand or carries out
 * an operator, which pops its operands last one first. Colours and line settings collect in S and
 * reach the painter when something is painted; q and Q move S to and from FStack. The current
 * matrix is kept in the renderer, the painter and S.CTM, which have to agree. Path points are
 * mapped to device space as they are added. Forms go back through the renderer.
 */
#include "pdf/render/PDFInterpreter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pdf/images/PDFInlineImage.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

constexpr size_t MaxContentBytes = TPDFRenderer::MaxContentBytes;

bool AllNumbers(const TPDFArray* A, int Count) {
  if (!A || A->GetCount() != Count) return false;
  for (int i = 0; i < Count; ++i)
    if (!PDFCast<TPDFNumeric>(A->GetItemFollow(i))) return false;
  return true;
}

double Num(const TPDFArray* A, int I) {
  const auto* N = PDFCast<TPDFNumeric>(A->GetItemFollow(I));
  return N ? N->AsDouble() : 0.0;
}

TAffineMatrix MatrixOf(const TPDFArray* A) {
  return {Num(A, 0), Num(A, 1), Num(A, 2), Num(A, 3), Num(A, 4), Num(A, 5)};
}

void AppendContent(std::string& Out, const std::string& Data) {
  if (Out.size() >= MaxContentBytes) return;
  Out.append(Data, 0, std::min(Data.size(), MaxContentBytes - Out.size()));
}

std::string NameOf(std::string_view Token) {
  if (!Token.empty() && Token[0] == '/') Token.remove_prefix(1);
  return DecodeNameEscapes(Token);
}

// Both the object and the generation number have to match. A group given as a direct object has no
// number and so matches no entry.
bool SameRef(const TPDFObject* Obj, const TOptionalContentState& E) {
  const auto* Ref = PDFCast<TPDFIndRef>(Obj);
  return Ref && E.HasRef && Ref->ObjNum == E.OCGObjNum && Ref->GenNum == E.OCGGenNum;
}

}  // namespace

TPDFRenderer::TInterpreter::TInterpreter(TPDFRenderer& Renderer, TPainter& Canv, TPDFObject* Source,
                                         std::string_view Data, TPDFIndRef* ContainerIR)
    : R(Renderer), Canvas(Canv), FSource(Source), FLexer({}) {
  if (auto* D = PDFCast<TPDFDictionary>(Source)) {
    if (!Data.empty()) {
      FContent = Data;
      // With Data given, the dictionary serves only for its resources. ParentResources is what
      // DrawXObject leaves for content that has none of its own.
      FResources = D->GetDict("Resources");
      if (!FResources) FResources = R.ParentResources;
    } else {
      TPDFObject* C = D->Get("Contents");
      auto* A = PDFCast<TPDFArray>(C);
      // One stream, alone or as the only entry of the array (a merged page):
      // read in place, without a copy.
      if (A && A->GetCount() == 1) C = A->GetItemFollow(0);
      if (auto* St = PDFCast<TPDFStream>(C)) {
        FContent = St->DecodedView(FContentStore).substr(0, MaxContentBytes);
      } else if (A) {
        for (int i = 0; i < A->GetCount() && FContentStore.size() < MaxContentBytes; ++i) {
          if (auto* Part = PDFCast<TPDFStream>(A->GetItemFollow(i))) {
            AppendContent(FContentStore, Part->GetDecodedStream());
            // Keeps tokens of neighbouring streams apart: a part ending in "10" followed by one
            // starting with "20" must not read as 1020.
            FContentStore += ' ';
          }
        }
        FContent = FContentStore;
      }
      FResources = PDFCast<TPDFDictionary>(InheritedPageEntry(D, "Resources"));
      FIsPage = true;
    }
  } else if (auto* St = PDFCast<TPDFStream>(Source)) {
    if (ContainerIR) FContent = St->DecodedView(FContentStore).substr(0, MaxContentBytes);
    TPDFDictionary* SD = St->GetDict();
    FResources = SD ? SD->GetDict("Resources") : nullptr;
    if (!FResources && SD) {
      const std::string Type = SD->GetName("Type");
      // A stream that states another type gets no resources from its surroundings, and its names
      // are then found nowhere.
      if (Type.empty() || Type == "XObject") FResources = R.ParentResources;
    }
  } else if (auto* Str = PDFCast<TPDFString>(Source)) {
    FContent = Str->AsString();
  }
  FLexer = TPDFContentLexer(FContent);
}

// --- operands ---------------------------------------------------------------

double TPDFRenderer::TInterpreter::PopNumber() {
  if (FOps.empty()) return 0.0;
  const std::string_view T = FOps.back();
  FOps.pop_back();
  // A name, string, array or operator where a number belongs ends the content.
  const char C = T[0];
  if (!((C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.'))
    throw std::runtime_error("'" + std::string(T.substr(0, 64)) + "' is not a valid floating point value");
  const double V = PDFStrToNumber(T);
  // A number that overflows becomes 0, so that no infinity or NaN reaches a matrix or path from an
  // operand.
  return std::isfinite(V) ? V : 0.0;
}

// The last operand is on top, so the fields are filled backwards: "1 0 0 1 50 20 cm" puts 20 in
// eDy, 50 in eDx and the leading 1 in eM11.
TAffineMatrix TPDFRenderer::TInterpreter::PopMatrix() {
  TAffineMatrix M;
  M.eDy = PopNumber();
  M.eDx = PopNumber();
  M.eM22 = PopNumber();
  M.eM21 = PopNumber();
  M.eM12 = PopNumber();
  M.eM11 = PopNumber();
  return M;
}

std::string_view TPDFRenderer::TInterpreter::PopToken() {
  if (FOps.empty()) return {};
  const std::string_view T = FOps.back();
  FOps.pop_back();
  return T;
}

// A full stack loses its oldest half rather than the new token, because operators take from the
// top. Leftover operands therefore cannot pile up without limit, and recent ones stay in place for
// the next operator.
void TPDFRenderer::TInterpreter::Push(std::string_view Token) {
  if (FOps.size() >= MaxOperands) FOps.erase(FOps.begin(), FOps.begin() + MaxOperands / 2);
  FOps.push_back(Token);
}

// --- graphics state ---------------------------------------------------------

void TPDFRenderer::TInterpreter::SetCanvasMatrix(const TAffineMatrix& M) {
  R.CanvasMat = M;
  Canvas.SetCurrentMatrix(M);
}

void TPDFRenderer::TInterpreter::SaveGraphicsState() {
  // Too deep a q is counted instead of stored. RestoreGraphicsState uses up that count first, so
  // two q above the limit are cancelled by the next two Q, and the third Q pops a real record.
  if (FStack.size() >= size_t(MaxStateDepth)) {
    ++FOverflowDepth;
    return;
  }
  // The painter holds the clip in force, so it is copied into the record just before saving;
  // RestoreGraphicsState hands it back.
  S.ClipRegion = Canvas.GetCurrentClipRegion();
  FStack.push_back(S);
}

void TPDFRenderer::TInterpreter::RestoreGraphicsState(bool ReselectFont) {
  if (FOverflowDepth > 0) {
    --FOverflowDepth;
    return;
  }
  if (!FStack.empty()) {
    S = std::move(FStack.back());
    FStack.pop_back();
  }
  SetCanvasMatrix(S.CTM);
  Canvas.SetClippingRegion(S.ClipRegion);
  // The restored record carries its own font, so nothing is looked up again.
  (void)ReselectFont;
}

// Operators such as w, J and d only write to S, so the painter is brought up to date here before a
// stroke. The whole set is sent, whether or not it changed since the last stroke.
void TPDFRenderer::TInterpreter::ApplyStrokeState() {
  Canvas.SetStrokeAlpha(S.StrokeAlpha);
  Canvas.SetCurrentMatrix(R.CanvasMat);
  Canvas.SetStrokeColor(S.StrokeColor);
  EnsureRaster(S.StrokePattern);
  Canvas.SetStrokePattern(S.StrokePattern);
  // Patterns are placed by the matrix in force when this content began, so a later cm moves the
  // path but not the pattern.
  Canvas.SetPatternBaseMatrix(FBaseMatrix);
  ApplyTransparency();
  Canvas.SetLineWidth(S.LineWidth);
  FDash.assign(S.DashArray.begin(), S.DashArray.end());  // the painter takes single precision
  Canvas.SetLineDash(FDash, S.DashPhase);
  Canvas.SetLineJoinStyle(S.LineJoin);
  Canvas.SetLineCapStyle(S.LineCap);
  Canvas.SetMiterLimit(S.MiterLimit);
}

void TPDFRenderer::TInterpreter::ApplyFillState(TPDFFillMode Mode) {
  Canvas.SetFillAlpha(S.FillAlpha);
  Canvas.SetFillMode(Mode);
  Canvas.SetCurrentMatrix(R.CanvasMat);
  EnsureRaster(S.FillPattern);
  Canvas.SetFillPattern(S.FillPattern);
  if (!S.FillPattern) Canvas.SetFillColor(S.FillColor);
  Canvas.SetPatternBaseMatrix(FBaseMatrix);
  ApplyTransparency();
}

void TPDFRenderer::TInterpreter::AddRectPath(const TAffineMatrix& M, double X1, double Y1, double X2, double Y2,
                                             bool Reversed) {
  const double Xs[4] = {X1, X2, X2, X1}, Ys[4] = {Y1, Y1, Y2, Y2};
  double PX, PY;
  for (int I = 0; I < 4; ++I) {
    // Reversed visits the corners as 0, 3, 2, 1: for I = 1, (4 - 1) % 4 is 3. The start corner
    // stays the same and the winding turns round. Corners are mapped one by one, so rotation and
    // skew are kept.
    const int K = Reversed ? (4 - I) % 4 : I;
    M.Apply(Xs[K], Ys[K], PX, PY);
    if (I == 0)
      Canvas.MoveTo(PX, PY);
    else
      Canvas.AddLineToPath(PX, PY);
  }
  Canvas.ClosePath();
}

// --- the loop -----------------------------------------------------------------

void TPDFRenderer::TInterpreter::Run() {
  R.FErrorDesc.clear();
  if (R.FUseInitialState) {
    // The flag is cleared at once so that the handed-over state serves this run alone and not
    // content started from within it.
    R.FUseInitialState = false;
    S = R.FInitialState;
  }
  S.TM = S.TLM = TAffineMatrix::Identity();
  // The handed-over record may carry an older matrix; the renderer's is the one that includes the
  // form's Matrix entry.
  S.CTM = R.CanvasMat;
  FBaseMatrix = R.CanvasMat;
  if (R.FStartUncoloured) {
    // An uncoloured pattern cell: painted in the colour given with scn.
    R.FStartUncoloured = false;
    S.FillColor = S.StrokeColor = R.FUncolouredColor;
    S.FillPattern = S.StrokePattern = nullptr;
    // SetColor returns at once while this is set, so colour operators inside the cell cannot
    // replace the given colour.
    FD1 = true;
  }
  Canvas.SetCurrentMatrix(R.CanvasMat);
  FOps.reserve(100);
  FStack.reserve(16);

  const bool IsPage = FIsPage;
  // AnnotationPass runs before and after the page content, told apart by its argument. Content
  // that is not a page skips both, and the second is also skipped after an error.
  if (IsPage) AnnotationPass(true);

  if (!(R.FSettings.RenderFormFieldsOnly && !R.FDrawingAnnot)) {
    try {
      if (R.FContentDepth > 0) R.FBudget.Spend(TPDFWorkBudget::NestedContentCost);
      for (;;) {
        const std::string_view Tok = FLexer.Next();
        if (Tok.empty()) break;
        R.FBudget.Spend(TPDFWorkBudget::OperatorCost);
        if (R.FPaintObserver) {
          // The operand on top names the XObject, shading or image of Do,
          // sh and BI; what the operator painted is described from it.
          const std::string_view Top = FOps.empty() ? std::string_view() : FOps.back();
          // Top had to be read before this call, which pops it. It stays valid afterwards because
          // it views the content and not the stack.
          Dispatch(Tok);
          // Filled glyphs wait in the painter's path until an operator that
          // is not text; drawn at once here, their pixels change at the
          // operator that showed them.
          if (FText.FillPending() && IsTextShow(Tok)) FlushText(FText, Canvas, *this);
          NotePaint([&] { return OperatorPaint(Tok, Top); });
        } else {
          Dispatch(Tok);
        }
        if (const uint64_t Painted = Canvas.TakeWork()) R.FBudget.Spend(Painted);
      }
    } catch (const std::exception& E) {
      R.FErrorDesc = std::string("Rendering exception: ") + E.what() + "\r\nToken position " +
                     std::to_string(FLexer.TokenPos());
    }
  }

  // Filled text may still be waiting when the content ends, also after an exception.
  FlushText(FText, Canvas, *this);
  if (FUnknownOperators > 0)
    R.NotePaintError("Content: '" + FFirstUnknownOperator + "' at token position " +
                     std::to_string(FFirstUnknownOperatorPos) + " is not an operator" +
                     (FUnknownOperators > 1 ? " (and " + std::to_string(FUnknownOperators - 1) + " more)" : "") +
                     "; ignored");
  if (!FStack.empty() || FOverflowDepth > 0) RestoreGraphicsState(true);
  if (IsPage && R.FErrorDesc.empty()) AnnotationPass(false);
}

void TPDFRenderer::TInterpreter::PaintPath(bool Stroke, bool Fill, TPDFFillMode Mode) {
  // Paint that is a pattern which could not be built paints nothing.
  if (Fill && !S.FillPattern && S.FillColorSpace.rfind("Pattern", 0) == 0) Fill = false;
  // A null pattern alone would mean a flat colour, so the space name is checked as well to tell
  // the two apart.
  if (Stroke && !S.StrokePattern && S.StrokeColorSpace.rfind("Pattern", 0) == 0) Stroke = false;
  // Large cells of which few copies show are drawn in place by a plain fill.
  if (Fill && !Stroke && FVisible && FillDirect(S.FillPattern, Mode)) {
    FPathOpen = false;
    return;
  }
  if (Stroke) ApplyStrokeState();
  if (Fill) ApplyFillState(Mode);
  // Hidden content still has to give up its path, or the segments would be painted together with
  // the next visible one.
  if (!FVisible || (!Stroke && !Fill)) {
    Canvas.NullPath();
  } else if (Stroke && Fill) {
    Canvas.StrokeAndFillPath();
  } else if (Stroke) {
    Canvas.StrokePath();
  } else {
    Canvas.FillPath();
  }
  FPathOpen = false;
}

void TPDFRenderer::TInterpreter::SetColor(bool Fill) {
  if (FD1) return;
  const std::string& Space = Fill ? S.FillColorSpace : S.StrokeColorSpace;
  if (Space.rfind("Pattern", 0) == 0) {
    // "Pattern[base]:/Name": an uncoloured tiling takes its colour in the
    // base space from the operands below the name.
    const size_t Colon = Space.find(':');
    // For "1 0 0 /P1 scn" Space may read Pattern[DeviceRGB]:/P1. The base is then DeviceRGB with
    // three components, popped into Ops from the last index down, and /P1 goes to FindPattern.
    const size_t Open = Space.find('['), Close = Space.find(']');
    uint32_t Color = ColorBlack;
    if (Open != std::string::npos && Close != std::string::npos && Close > Open) {
      const std::string Base = Space.substr(Open + 1, Close - Open - 1);
      const int N = std::min(R.FColorSpaces.OperandCount(Base), TPDFColorSpace::MaxComponents);
      if (N > 0) {
        double Ops[TPDFColorSpace::MaxComponents];
        for (int i = N - 1; i >= 0; --i) Ops[i] = PopNumber();
        const TPDFColorResult Res = R.FColorSpaces.SetColor(Base, Ops, size_t(N));
        if (Res.Action == caSolid) Color = Res.Color;
      }
    }
    const TPatternPaint* P =
        Colon == std::string::npos ? nullptr : FindPattern(std::string_view(Space).substr(Colon + 1), Color);
    if (Fill)
      S.FillPattern = P;
    else
      S.StrokePattern = P;
    return;
  }
  const int N = std::min(R.FColorSpaces.OperandCount(Space), TPDFColorSpace::MaxComponents);
  // A space without a usable component count leaves both the colour and the operands untouched.
  if (N <= 0) return;
  double Ops[TPDFColorSpace::MaxComponents];
  for (int i = N - 1; i >= 0; --i) Ops[i] = PopNumber();
  const TPDFColorResult Res = R.FColorSpaces.SetColor(Space, Ops, size_t(N));
  if (Res.Action != caSolid) return;
  if (Fill) {
    S.FillColor = Res.Color;
    // ApplyFillState prefers a pattern to a colour, so an old one has to go.
    S.FillPattern = nullptr;
    if (Res.HasCMYK) S.FillColorCMYK = Res.CMYK;
    S.AlternateFillCS = std::string(Res.Alternate);
  } else {
    S.StrokeColor = Res.Color;
    S.StrokePattern = nullptr;
  }
}

void TPDFRenderer::TInterpreter::Dispatch(std::string_view Op) {
  // Most tokens are operands (numbers above all): they go on the stack at
  // once instead of through the operator names below, which none of them
  // matches. They keep waiting filled text waiting, as operands do.
  if (!Op.empty()) {
    const char First = Op[0];
    if ((First >= '0' && First <= '9') || First == '-' || First == '+' || First == '.' || First == '/' ||
        First == '(' || First == '<') {
      Push(Op);
      return;
    }
  }
  if (FText.FillPending() && !KeepsTextFill(Op)) FlushText(FText, Canvas, *this);
  const auto MapPoint = [this](double X, double Y, double& DX, double& DY) { R.CanvasMat.Apply(X, Y, DX, DY); };
  // Later m and re operators add subpaths to the same path; a new one begins only after a painting
  // operator or n has cleared the flag.
  const auto OpenPath = [this] {
    if (!FPathOpen) {
      Canvas.BeginPath();
      FPathOpen = true;
    }
  };

  // The length picks the group of names to compare. A case that returns has handled its token; one
  // that breaks goes on to the BX, EX and unknown-operator steps at the end.
  switch (Op.size()) {
    case 1:
      switch (Op[0]) {
        case 'q': SaveGraphicsState(); return;
        case 'Q': RestoreGraphicsState(true); return;
        case 'w': {
          double W = PopNumber();
          // A width of exactly 1000 is kept; 0 and anything above 1000 become 1.
          if (W == 0 || W > 1000) W = 1.0;
          S.LineWidth = W;
          return;
        }
        // Clamping comes first because rounding a huge number to an integer would be out of range;
        // fractions go to the nearest style number.
        case 'J': S.LineCap = int(std::lround(std::clamp(PopNumber(), -1e6, 1e6))); return;
        case 'j': S.LineJoin = int(std::lround(std::clamp(PopNumber(), -1e6, 1e6))); return;
        case 'M': S.MiterLimit = PopNumber(); return;
        case 'd': {
          S.DashPhase = PopNumber();
          // FElementCount comes from the last [ and may exceed what is left on the stack, hence
          // the clamp. For "[3 5] 0 d" the phase 0 is on top, then 5 goes to index 1 and 3 to
          // index 0.
          const int Count = std::clamp(FElementCount, 0, int(FOps.size()));
          S.DashArray.assign(size_t(Count), 0.0);
          for (int i = Count - 1; i >= 0; --i) S.DashArray[size_t(i)] = PopNumber();
          return;
        }
        case 'm': {
          OpenPath();
          const double Y = PopNumber(), X = PopNumber();
          MapPoint(X, Y, FDevX, FDevY);
          Canvas.MoveTo(FDevX, FDevY);
          return;
        }
        case 'l': {
          const double Y = PopNumber(), X = PopNumber();
          MapPoint(X, Y, FDevX, FDevY);
          Canvas.AddLineToPath(FDevX, FDevY);
          return;
        }
        case 'c': {
          const double Y3 = PopNumber(), X3 = PopNumber(), Y2 = PopNumber(), X2 = PopNumber(),
                       Y1 = PopNumber(), X1 = PopNumber();
          double AX, AY, BX, BY;
          MapPoint(X1, Y1, AX, AY);
          MapPoint(X2, Y2, BX, BY);
          MapPoint(X3, Y3, FDevX, FDevY);
          Canvas.AddBezierToPath(AX, AY, BX, BY, FDevX, FDevY);
          return;
        }
        case 'v': {
          const double Y3 = PopNumber(), X3 = PopNumber(), Y2 = PopNumber(), X2 = PopNumber();
          // The current point is the first control point. It is already mapped, so only the other
          // two points go through the matrix.
          const double AX = FDevX, AY = FDevY;
          double BX, BY;
          MapPoint(X2, Y2, BX, BY);
          MapPoint(X3, Y3, FDevX, FDevY);
          Canvas.AddBezierToPath(AX, AY, BX, BY, FDevX, FDevY);
          return;
        }
        case 'y': {
          const double Y3 = PopNumber(), X3 = PopNumber(), Y1 = PopNumber(), X1 = PopNumber();
          double AX, AY;
          MapPoint(X1, Y1, AX, AY);
          MapPoint(X3, Y3, FDevX, FDevY);
          Canvas.AddBezierToPath(AX, AY, FDevX, FDevY, FDevX, FDevY);
          return;
        }
        case 'h': Canvas.ClosePath(); return;
        case 'S': PaintPath(true, false, pfWinding); return;
        case 's': Canvas.ClosePath(); PaintPath(true, false, pfWinding); return;
        case 'f':
        case 'F': PaintPath(false, true, pfWinding); return;
        case 'B': PaintPath(true, true, pfWinding); return;
        case 'b': Canvas.ClosePath(); PaintPath(true, true, pfWinding); return;
        case 'n': Canvas.NullPath(); FPathOpen = false; return;
        // FPathOpen stays set: the same path still awaits its painting operator or n.
        case 'W': Canvas.SetClippingPath(pfWinding); return;
        case 'G':
        case 'g':
        case 'K':
        case 'k': {
          const bool Fill = Op[0] == 'g' || Op[0] == 'k';
          const bool Gray = Op[0] == 'g' || Op[0] == 'G';
          // The operands have to be recorded before SetColor pops them.
          if (R.FPaintObserver) StateColour(Fill, Gray ? "/DeviceGray" : "/DeviceCMYK", Gray ? 1 : 4);
          (Fill ? S.FillColorSpace : S.StrokeColorSpace) = Gray ? "DeviceGray" : "DeviceCMYK";
          SetColor(Fill);
          return;
        }
        case '[': {
          // The brackets are not stacked. The elements lie flat among the operands, and this count
          // tells d how many belong to the array; for "[3 5]" it is 2. An array still open at the
          // end of the content ends there.
          FElementCount = 0;
          for (;;) {
            const std::string_view T = FLexer.Next();
            if (T.empty() || T == "]") break;
            Push(T);
            ++FElementCount;
          }
          return;
        }
        case '\'':
        case '"': TextOperator(Op); return;
        default: break;
      }
      break;
    case 2:
      if (Op == "cm") {
        // The operand matrix goes in front, so points pass through it first and through the
        // earlier matrix second. S.CTM follows, as Q sets the painter back from S.CTM.
        SetCanvasMatrix(TAffineMatrix::Multiply(PopMatrix(), R.CanvasMat));
        S.CTM = R.CanvasMat;
        return;
      }
      if (Op == "re") {
        OpenPath();
        const double H = PopNumber(), W = PopNumber(), Y = PopNumber(), X = PopNumber();
        AddRectPath(R.CanvasMat, X, Y, X + W, Y + H);
        // The current point becomes the corner the rectangle started from: "10 20 100 50 re" spans
        // (10,20) to (110,70) and leaves the point at the mapped (10,20).
        MapPoint(X, Y, FDevX, FDevY);
        return;
      }
      if (Op == "f*") { PaintPath(false, true, pfAlternate); return; }
      if (Op == "B*") { PaintPath(true, true, pfAlternate); return; }
      if (Op == "b*") { Canvas.ClosePath(); PaintPath(true, true, pfAlternate); return; }
      if (Op == "W*") { Canvas.SetClippingPath(pfAlternate); return; }
      if (Op == "ri") { PopToken(); return; }
      if (Op == "gs") { ApplyExtGState(PopToken()); return; }
      if (Op == "CS" || Op == "cs") {
        const std::string_view Name = PopToken();
        std::string Space = R.FColorSpaces.Resolve(Name, FResources);
        (Op == "CS" ? S.StrokeColorSpace : S.FillColorSpace) = std::move(Space);
        if (R.FPaintObserver) (Op == "CS" ? S.StrokeSpaceStated : S.FillSpaceStated) = StatedSpace(Name);
        return;
      }
      if (Op == "SC" || Op == "sc") {
        const bool Fill = Op == "sc";
        if (R.FPaintObserver)
          StateColour(Fill, {}, size_t(std::max(0, R.FColorSpaces.OperandCount(Fill ? S.FillColorSpace : S.StrokeColorSpace))));
        SetColor(Fill);
        return;
      }
      if (Op == "RG" || Op == "rg") {
        const bool Fill = Op == "rg";
        if (R.FPaintObserver) StateColour(Fill, "/DeviceRGB", 3);
        (Fill ? S.FillColorSpace : S.StrokeColorSpace) = "DeviceRGB";
        SetColor(Fill);
        return;
      }
      if (Op == "sh") {
        // The name is popped even for hidden content, so it does not stay behind as an operand of
        // the next operator.
        const std::string_view Name = PopToken();
        if (FVisible) PaintShading(Name);
        return;
      }
      if (Op == "Do") {
        const std::string_view Name = PopToken();
        if (FVisible) DrawXObject(Name);
        return;
      }
      if (Op == "BI") { ReadInlineImage(); return; }
      if (Op[0] == 'T' || Op == "BT" || Op == "ET") {
        if (TextOperator(Op)) return;
        break;
      }
      if (Op == "d1") { FD1 = true; Push(Op); return; }
      break;
    case 3:
      if (Op == "SCN" || Op == "scn") {
        const bool Fill = Op == "scn";
        std::string& Space = Fill ? S.FillColorSpace : S.StrokeColorSpace;
        if (R.FPaintObserver) {
          // A pattern name and the components before it, or the components.
          size_t Count = size_t(std::max(0, R.FColorSpaces.OperandCount(Space)));
          if (Space.rfind("Pattern", 0) == 0) {
            Count = 0;
            while (Count < FOps.size() && Count < 33 && FOps[FOps.size() - 1 - Count][0] != '/') ++Count;
            if (Count < FOps.size()) ++Count;
          }
          StateColour(Fill, {}, Count);
        }
        if (Space.rfind("Pattern", 0) == 0) {
          // The earlier name is cut off before the new one is added: Pattern[DeviceRGB]:/P1
          // becomes Pattern[DeviceRGB]:/P2. The name is popped here so that SetColor finds the
          // colour components on top.
          const size_t Colon = Space.find(':');
          if (Colon != std::string::npos) Space.resize(Colon);
          Space += ':';
          Space += PopToken();
        }
        SetColor(Fill);
        return;
      }
      if (Op == "BMC") {
        PopToken();
        // BMC changes no visibility but needs an entry, because its EMC takes one off.
        FMarkedContent.push_back(FVisible);
        return;
      }
      if (Op == "BDC") {
        const std::string_view Props = PopToken();
        const std::string_view Tag = PopToken();
        BeginMarkedContent(Tag, Props);
        return;
      }
      if (Op == "EMC") {
        if (FMarkedContent.empty()) {
          FVisible = true;
        } else {
          // Goes back to what was in force before the matching begin, so ending an inner section
          // within a hidden one leaves the content hidden.
          FVisible = FMarkedContent.back();
          FMarkedContent.pop_back();
        }
        return;
      }
      break;
    default: break;
  }
  // BX ... EX: operators this reader does not know are expected there.
  if (Op == "BX") {
    ++FCompatibilityDepth;
    return;
  }
  if (Op == "EX") {
    if (FCompatibilityDepth > 0) --FCompatibilityDepth;
    return;
  }
  // Words such as true and null also arrive here; they count as known and are stacked as operands
  // by the next line.
  if (FCompatibilityDepth == 0 && IsUnknownOperator(Op)) NoteUnknownOperator(Op);
  Push(Op);
}

bool TPDFRenderer::TInterpreter::IsUnknownOperator(std::string_view Token) {
  if (Token.empty()) return false;
  const unsigned char C = static_cast<unsigned char>(Token[0]);
  // Numbers, names, strings, arrays and dictionaries are operands.
  if ((C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.' || C == '/' || C == '(' || C == '<' ||
      C == '>' || C == '[' || C == ']' || C == '{' || C == '}')
    return false;
  // The list decides only about the note, not about what is carried out. It also holds names that
  // Dispatch has no case for, such as i, MP and d0, so that they pass without one.
  static constexpr std::string_view Known[] = {
      "true", "false", "null",                                                        // operands
      "\"", "'",   "B",   "B*",  "BDC", "BI",  "BMC", "BT",  "BX",  "Do",  "DP",  "EI",  "EMC", "ET",  "EX",
      "F",  "G",   "ID",  "J",   "K",   "M",   "MP",  "Q",   "RG",  "S",   "SC",  "SCN", "T*",  "TD",  "TJ",
      "TL", "Tc",  "Td",  "Tf",  "Tj",  "Tm",  "Tr",  "Ts",  "Tw",  "Tz",  "W",   "W*",  "b",   "b*",  "c",
      "cm", "cs",  "CS",  "d",   "d0",  "d1",  "f",   "f*",  "g",   "gs",  "h",   "i",   "j",   "k",   "l",
      "m",  "n",   "q",   "re",  "rg",  "ri",  "s",   "sc",  "scn", "sh",  "v",   "w",   "y"};
  for (std::string_view K : Known)
    if (Token == K) return false;
  return true;
}

void TPDFRenderer::TInterpreter::NoteUnknownOperator(std::string_view Token) {
  if (FUnknownOperators++ > 0) return;
  FFirstUnknownOperator = std::string(Token.substr(0, 32));
  FFirstUnknownOperatorPos = FLexer.TokenPos();
}

// --- ExtGState ---------------------------------------------------------------

void TPDFRenderer::TInterpreter::ApplyExtGState(std::string_view NameToken) {
  TPDFDictionary* All = FResources ? FResources->GetDict("ExtGState") : nullptr;
  TPDFDictionary* G = All ? All->GetDict(NameOf(NameToken)) : nullptr;
  if (!G) return;
  const std::string Type = G->GetName("Type");
  if (!Type.empty() && Type != "ExtGState") return;

  if (auto* N = PDFCast<TPDFNumeric>(G->Get("LW"))) S.LineWidth = N->AsDouble();
  if (auto* N = PDFCast<TPDFNumeric>(G->Get("LC"))) S.LineCap = N->AsInteger();
  if (auto* N = PDFCast<TPDFNumeric>(G->Get("LJ"))) S.LineJoin = N->AsInteger();
  if (auto* N = PDFCast<TPDFNumeric>(G->Get("ML"))) S.MiterLimit = N->AsDouble();
  if (auto* F = G->GetArray("Font"); F && F->GetCount() >= 2) {
    // GetItem is used instead of GetItemFollow because the reference itself is needed: object 12,
    // generation 0 gives the font name "12 0 R". A font written directly in the array is passed
    // over, though the size still applies.
    if (auto* Ref = PDFCast<TPDFIndRef>(F->GetItem(0))) {
      S.TextFont = std::to_string(Ref->ObjNum) + " " + std::to_string(Ref->GenNum) + " R";
      // Selected at once: the font is in force from here, as after Tf.
      S.Font = R.Fonts().GetFontData(Ref);
    }
    if (auto* Size = PDFCast<TPDFNumeric>(F->GetItemFollow(1))) S.TextSize = Size->AsDouble();
  }
  // D holds the dashes and the phase, as in [[3 5] 0]. An inner entry that is not a number keeps
  // the 0 it was assigned.
  if (auto* D = G->GetArray("D"); D && D->GetCount() >= 1) {
    if (auto* Dashes = PDFCast<TPDFArray>(D->GetItemFollow(0))) {
      const int Count = std::min(Dashes->GetCount(), 1024);
      S.DashArray.assign(size_t(Count), 0.0);
      for (int i = 0; i < Count; ++i)
        if (auto* N = PDFCast<TPDFNumeric>(Dashes->GetItemFollow(i))) S.DashArray[size_t(i)] = N->AsDouble();
    }
    if (auto* Phase = PDFCast<TPDFNumeric>(D->GetItemFollow(1))) S.DashPhase = Phase->AsDouble();
  }
  if (TPDFObject* SM = G->Get("SMask")) {
    // A name, whatever it says, switches the mask off, while a dictionary goes to ApplySoftMask;
    // another kind of value leaves the mask in force.
    if (SM->IsName()) {
      S.Softmask = false;
      S.SoftMaskPlane.reset();
    } else if (SM->IsDictionary()) {
      S.Softmask = true;
      ApplySoftMask(SM);
    }
  }
  // With Knockout set, gs leaves the alphas and the blend mode alone.
  if (!S.Knockout) {
    if (auto* N = PDFCast<TPDFNumeric>(G->Get("CA"))) S.StrokeAlpha = N->AsDouble();
    if (auto* N = PDFCast<TPDFNumeric>(G->Get("ca"))) S.FillAlpha = N->AsDouble();
    // A name, or an array of names of which the first known one counts.
    static const char* const Modes[] = {"Multiply",  "Screen",     "Overlay",   "Darken",    "Lighten",
                                        "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference",
                                        "Exclusion", "Hue",        "Saturation", "Color",    "Luminosity"};
    auto Known = [&](TPDFObject* O) {
      auto* BM = PDFCast<TPDFName>(O);
      if (!BM) return false;
      const std::string& V = BM->Value();
      if (V == "Normal" || V == "Compatible") {
        S.BlendMode = bmNormal;
        return true;
      }
      for (int i = 0; i < 15; ++i)
        if (V == Modes[i]) {
          // The table must follow the order of TPDFBlendMode, where Multiply is 1: Screen at index
          // 1 becomes value 2.
          S.BlendMode = TPDFBlendMode(i + 1);
          return true;
        }
      return false;
    };
    TPDFObject* BMObj = G->Get("BM");
    if (auto* A = PDFCast<TPDFArray>(BMObj)) {
      for (int i = 0; i < A->GetCount() && i < 64; ++i)
        if (Known(A->GetItemFollow(i))) break;
    } else {
      Known(BMObj);
    }
  }
}

// --- XObjects ------------------------------------------------------------------

void TPDFRenderer::TInterpreter::DrawXObject(std::string_view NameToken) {
  TPDFDictionary* All = FResources ? FResources->GetDict("XObject") : nullptr;
  if (!All) return;
  TPDFObject* Entry = All->FindValueByKeyName(NameOf(NameToken));
  auto* Ref = PDFCast<TPDFIndRef>(Entry);
  auto* X = PDFCast<TPDFStream>(Ref ? Ref->Obj() : Entry);
  if (!X || !X->GetDict()) return;
  TPDFDictionary* XD = X->GetDict();

  if (TPDFObject* OC = XD->FindValueByKeyName("OC"); OC && !OCVisible(OC, FVisible)) return;

  const std::string Subtype = XD->GetName("Subtype");
  if (Subtype == "Form") {
    // A form already being drawn is not entered again, which stops one that draws itself directly
    // or through another form; the depth limit bounds chains of different forms.
    if (R.FActiveContent.count(X) || R.FContentDepth >= MaxNestedContent) return;
    if (DrawGroup(X, Ref)) return;
    TPDFArray* BBox = XD->GetArray("BBox");
    const bool HasBBox = AllNumbers(BBox, 4);
    // S.CTM keeps the matrix from before the form. SaveGraphicsState below stores it, so the final
    // RestoreGraphicsState also undoes this Matrix.
    if (TPDFArray* M = XD->GetArray("Matrix"); AllNumbers(M, 6))
      SetCanvasMatrix(TAffineMatrix::Multiply(MatrixOf(M), R.CanvasMat));
    // The constructor falls back on these for a form without Resources. The former value is put
    // back at the end, so that content drawn later does not pick up this form's surroundings.
    TPDFDictionary* SavedParent = R.ParentResources;
    R.ParentResources = FResources;
    SaveGraphicsState();
    R.FUseInitialState = true;
    R.FInitialState = S;
    if (HasBBox) {
      // The box is clipped after the save, so the clip ends with the form, and after the Matrix,
      // because BBox is given in form space. NullPath then drops the path without painting it.
      Canvas.BeginPath();
      AddRectPath(R.CanvasMat, Num(BBox, 0), Num(BBox, 1), Num(BBox, 2), Num(BBox, 3));
      Canvas.SetClippingPath(pfAlternate);
      Canvas.NullPath();
    }
    R.FActiveContent.insert(X);
    ++R.FContentDepth;
    {
      const TPaintContextScope InForm(R, [&] {
        return "form XObject " + std::string(NameToken) + (Ref ? " (object " + std::to_string(Ref->ObjNum) + ")" : "");
      });
      R.InterpretContent(Canvas, X, {}, Ref);
    }
    --R.FContentDepth;
    R.FActiveContent.erase(X);
    R.FUseInitialState = false;
    RestoreGraphicsState(true);
    R.ParentResources = SavedParent;
  } else if (Subtype == "Image") {
    Canvas.SetCurrentMatrix(R.CanvasMat);
    TPDFDictionary* ImageDict = X->GetDict();
    const auto* Stencil = ImageDict ? PDFCast<TPDFBoolean>(ImageDict->Get("ImageMask")) : nullptr;
    ApplyImagePaint(Stencil && Stencil->AsBoolean());
    // An image with a soft mask of its own (SMask, or SMaskInData in its
    // JPEG 2000 data) is masked by that alone: it replaces the state's.
    const auto* InData = ImageDict ? PDFCast<TPDFNumeric>(ImageDict->Get("SMaskInData")) : nullptr;
    const bool OwnSoftMask =
        ImageDict && (PDFCast<TPDFStream>(ImageDict->Get("SMask")) || (InData && InData->AsDouble() != 0));
    if (OwnSoftMask && S.SoftMaskPlane) Canvas.SetSoftMask(nullptr);
    R.DrawImageXObject(Canvas, X, Ref, S.FillColor);
    if (OwnSoftMask && S.SoftMaskPlane) Canvas.SetSoftMask(S.SoftMaskPlane);
  }
}

// --- inline images -------------------------------------------------------------

void TPDFRenderer::TInterpreter::ReadInlineImage() {
  TPDFInlineImage Img;
  Img.TokPos = int64_t(FLexer.TokenPos());
  // The pool is local to this call, so Img takes the dictionary values as Output() text rather
  // than as pointers. ColorSpaceObj is the exception, since it comes from the resources.
  TPDFObjectPool Pool;
  const std::string_view Text = FContent;
  // The parser reads the same text from where the lexer stopped, just after BI. The lexer itself
  // stays there until SetOffset below moves it past EI.
  TPDFParser P(&Pool, Text, FLexer.Offset());
  TPDFDictionary* Dict = Pool.NewDictionary();
  // Key/value pairs up to the ID keyword.
  for (int Guard = 0; Guard < 1000; ++Guard) {
    P.SkipWhiteAndComments();
    if (P.AtEnd()) break;
    const size_t At = P.Position();
    if (Text.compare(At, 2, "ID") == 0 &&
        (At + 2 >= Text.size() || TPDFContentLexer::IsWhite(static_cast<unsigned char>(Text[At + 2])))) {
      P.SetPosition(At + 2);
      break;
    }
    auto* Key = PDFCast<TPDFName>(P.ReadObject());
    if (!Key) {
      // Not a key: skip one byte so that the scan always moves on.
      P.SetPosition(At + 1);
      continue;
    }
    TPDFObject* Value = P.ReadObject();
    if (Value) Dict->Add(Key->Value(), Value);
  }
  size_t Start = P.Position();
  // With ID at offset 20 the parser stands at 22 and the data start at 23. Skipping one byte and
  // no more matters, as the next may be data that looks like white space.
  if (Start < Text.size()) ++Start;  // the single white-space byte after ID

  auto Get = [&](const char* Long, const char* Short) {
    TPDFObject* V = Dict->FindValueByKeyName(Long);
    return V ? V : Dict->FindValueByKeyName(Short);
  };
  auto Int = [&](const char* Long, const char* Short) {
    auto* N = PDFCast<TPDFNumeric>(Get(Long, Short));
    return N ? N->AsInteger() : 0;
  };
  Img.Width = Int("Width", "W");
  Img.Height = Int("Height", "H");
  Img.BitsPerComponent = Int("BitsPerComponent", "BPC");
  if (auto* M = PDFCast<TPDFBoolean>(Get("ImageMask", "IM"))) Img.ImageMask = M->AsBoolean();
  if (TPDFObject* CS = Get("ColorSpace", "CS")) {
    Img.ColorSpace = CS->Output();
    if (auto* Name = PDFCast<TPDFName>(CS)) {
      TPDFDictionary* Spaces = FResources ? FResources->GetDict("ColorSpace") : nullptr;
      if (Spaces) Img.ColorSpaceObj = Spaces->Get(Name->Value());
    }
  }
  if (TPDFObject* F = Get("Filter", "F")) Img.Filter = F->Output();
  if (TPDFObject* DP = Get("DecodeParms", "DP")) Img.DecodeParms = DP->Output();
  if (TPDFObject* D = Get("Decode", "D")) Img.Decode = D->Output();

  // The data end: EI between white space (or at the end of the content).
  size_t End = 0;
  const size_t Next = TPDFContentLexer::InlineImageEnd(Text, Start, End);
  Img.ImageStart = int64_t(Start);
  Img.ImageEnd = int64_t(End);
  if (End > Start) Img.ImageData.assign(Text.substr(Start, End - Start));
  FLexer.SetOffset(Next);
  ApplyImagePaint(Img.ImageMask);
  if (R.FPaintObserver) {
    // Kept in a field because Run describes the paint after this method has returned and Img is
    // gone.
    FInlineImagePaint = {};
    FInlineImagePaint.Operation =
        "inline image (BI ... EI), " + std::to_string(Img.Width) + " x " + std::to_string(Img.Height);
    if (Img.ImageMask) {
      FInlineImagePaint.Operation += ", an image mask painted in the fill colour";
      FInlineImagePaint.ColourSpace = S.FillSpaceStated;
      FInlineImagePaint.ColourValues = S.FillValuesStated;
    } else {
      FInlineImagePaint.ColourSpace = Img.ColorSpace;
      FInlineImagePaint.ColourValues = "the image's samples, " + std::to_string(Img.BitsPerComponent) + " bits each";
    }
  }
  R.DrawInlineImage(Canvas, Img, S.FillColor);
}

// --- optional content ------------------------------------------------------------

bool TPDFRenderer::TInterpreter::GroupShown(TPDFObject* GroupRef) const {
  // A group missing from the list counts as shown, since only a matching entry with Show off gives
  // false.
  for (const TOptionalContentState& E : R.FOCGStateList)
    if (SameRef(GroupRef, E) && !E.Show) return false;
  return true;
}

bool TPDFRenderer::TInterpreter::PolicyVisible(TPDFDictionary* OCMD) const {
  std::vector<bool> On;
  TPDFObject* Groups = OCMD->FindValueByKeyName("OCGs");
  // OCGs may be one group or an array, and the array may itself be reached through a reference; a
  // reference to a dictionary means a single group. Array entries that do not lead to a dictionary
  // are left out of the count.
  if (auto* Ref = PDFCast<TPDFIndRef>(Groups); Ref && PDFCast<TPDFDictionary>(Ref->Obj())) {
    On.push_back(GroupShown(Ref));
  } else if (auto* A = PDFCast<TPDFArray>(Ref ? Ref->Obj() : Groups)) {
    for (int i = 0; i < A->GetCount() && i < 4096; ++i) {
      auto* Item = PDFCast<TPDFIndRef>(A->GetItem(i));
      if (Item && PDFCast<TPDFDictionary>(Item->Obj())) On.push_back(GroupShown(Item));
    }
  }
  std::string Policy = OCMD->GetName("P");
  if (Policy.empty()) Policy = "AnyOn";
  // With one group on and one off both flags are false, so AnyOn and AnyOff show the content while
  // AllOn and AllOff hide it.
  const bool AllOn = std::all_of(On.begin(), On.end(), [](bool B) { return B; });
  const bool AllOff = std::none_of(On.begin(), On.end(), [](bool B) { return B; });
  if (Policy == "AllOn") return AllOn;
  if (Policy == "AllOff") return AllOff;
  if (Policy == "AnyOff") return !On.empty() && !AllOn;
  return !On.empty() && !AllOff;  // AnyOn
}

bool TPDFRenderer::TInterpreter::OCVisible(TPDFObject* OCEntry, bool Current) const {
  auto* Ref = PDFCast<TPDFIndRef>(OCEntry);
  auto* OC = PDFCast<TPDFDictionary>(Ref ? Ref->Obj() : OCEntry);
  if (!OC) return Current;
  const std::string Type = OC->GetName("Type");
  if (Type == "OCMD") return PolicyVisible(OC);
  if (Type == "OCG")
    for (const TOptionalContentState& E : R.FOCGStateList)
      if (SameRef(Ref, E)) return E.Show;
  // An unlisted group or another Type leaves the visibility as it was.
  return Current;
}

void TPDFRenderer::TInterpreter::BeginMarkedContent(std::string_view Tag, std::string_view Properties) {
  // Pushed before the checks below, so that a BDC has an entry for its EMC even when it has no
  // bearing on visibility.
  FMarkedContent.push_back(FVisible);
  // Only a named property list is looked up; a dictionary written in the content leaves the
  // visibility alone.
  if (Tag != "/OC" || Properties.empty() || Properties[0] != '/') return;
  TPDFDictionary* Props = FResources ? FResources->GetDict("Properties") : nullptr;
  if (!Props) return;
  auto* Ref = PDFCast<TPDFIndRef>(Props->FindValueByKeyName(NameOf(Properties)));
  auto* D = Ref ? PDFCast<TPDFDictionary>(Ref->Obj()) : nullptr;
  if (!D) return;
  const std::string Type = D->GetName("Type");
  if (Type == "OCMD") {
    FVisible = PolicyVisible(D);
  } else if (Type == "OCG") {
    // A shown group inside a hidden section stays hidden, since the flag can go from true to false
    // here but not back.
    for (const TOptionalContentState& E : R.FOCGStateList)
      if (SameRef(Ref, E)) FVisible = FVisible && E.Show;
  }
}

}  // namespace huecheck
