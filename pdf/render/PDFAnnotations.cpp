// The annotation pass of a page: appearance streams, link borders, the
// built-in stamp appearances and the appearances made from the entries of
// markup annotations and fields that have none.
#include <algorithm>
#include <cmath>

#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/render/AnnotationAppearances.h"
#include "pdf/render/PDFInterpreter.h"
#include "pdf/render/StampAppearances.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// Annotations drawn per page at most (a hostile Annots array can be huge).
constexpr int MaxAnnotations = 100000;

}  // namespace

void TPDFRenderer::TInterpreter::AnnotationPass(bool Highlights) {
  auto* Page = PDFCast<TPDFDictionary>(FSource);
  TPDFArray* Annots = Page ? Page->GetArray("Annots") : nullptr;
  if (!Annots) return;
  const TRenderSettings& Set = R.FSettings;
  const int Count = std::min(Annots->GetCount(), MaxAnnotations);
  for (int i = 0; i < Count; ++i) {
    // A dictionary written directly in the array counts as well as one
    // referred to: the file means it, and every print path draws it.
    TPDFObject* Item = Annots->GetItem(i);
    auto* Ref = PDFCast<TPDFIndRef>(Item);
    auto* A = PDFCast<TPDFDictionary>(Ref ? Ref->Obj() : Item);
    if (!A) continue;
    if ((A->GetName("Subtype") == "Highlight") != Highlights) continue;
    auto* FlagsObj = PDFCast<TPDFNumeric>(A->Get("F"));
    const int Flags = FlagsObj ? FlagsObj->AsInteger() : 0;
    const bool Field = A->FindValueByKeyName("FT") != nullptr;
    if (Field && !Set.RenderFormFields) continue;
    if (!Field && (!Set.RenderAnnotations || Set.RenderFormFieldsOnly)) continue;
    if (Flags & 2 || Flags & 0x20) continue;
    SetCanvasMatrix(R.StartMatrix);
    DrawAnnotation(A);
    SetCanvasMatrix(R.StartMatrix);
  }
}

void TPDFRenderer::TInterpreter::ClipToRect(double X1, double Y1, double X2, double Y2) {
  Canvas.BeginPath();
  AddRectPath(R.CanvasMat, X1, Y1, X2, Y2, true);
  Canvas.SetClippingPath(pfAlternate);
  Canvas.NullPath();
}

void TPDFRenderer::TInterpreter::DrawAnnotation(TPDFDictionary* A) {
  double Rect[4];
  if (!ExactNumbers(A->GetArray("Rect"), 4, Rect)) return;
  const double X1 = std::min(Rect[0], Rect[2]), X2 = std::max(Rect[0], Rect[2]);
  const double Y1 = std::min(Rect[1], Rect[3]), Y2 = std::max(Rect[1], Rect[3]);

  // The appearance: N as a dictionary of states picked by AS, or N itself.
  TPDFIndRef* ApRef = nullptr;
  bool ByState = false;
  if (TPDFDictionary* AP = A->GetDict("AP")) {
    TPDFObject* N = AP->FindValueByKeyName("N");
    auto* NRef = PDFCast<TPDFIndRef>(N);
    TPDFObject* NObj = NRef ? NRef->Obj() : N;
    if (auto* States = PDFCast<TPDFDictionary>(NObj)) {
      ByState = true;
      if (auto* AS = PDFCast<TPDFName>(A->Get("AS")))
        ApRef = PDFCast<TPDFIndRef>(States->FindValueByKeyName(AS->Value()));
    } else if (NRef && PDFCast<TPDFStream>(NObj)) {
      ApRef = NRef;
    }
  }
  auto* Ap = ApRef ? PDFCast<TPDFStream>(ApRef->Obj()) : nullptr;

  if (Ap && Ap->GetDict()) {
    TPDFDictionary* AD = Ap->GetDict();
    double BBox[4];
    if (!ExactNumbers(AD->GetArray("BBox"), 4, BBox)) return;
    TAffineMatrix M = TAffineMatrix::Identity();
    double MV[6];
    if (ExactNumbers(AD->GetArray("Matrix"), 6, MV)) M = {MV[0], MV[1], MV[2], MV[3], MV[4], MV[5]};
    double AX, AY, BX, BY;
    M.Apply(BBox[0], BBox[1], AX, AY);
    M.Apply(BBox[2], BBox[3], BX, BY);
    const double BX1 = std::min(AX, BX), BX2 = std::max(AX, BX), BY1 = std::min(AY, BY), BY2 = std::max(AY, BY);
    if (!(BX2 - BX1 > 0) || !(BY2 - BY1 > 0)) return;
    if (R.FActiveContent.count(Ap) || R.FContentDepth >= MaxNestedContent) return;
    const double SX = (X2 - X1) / (BX2 - BX1), SY = (Y2 - Y1) / (BY2 - BY1);
    const TAffineMatrix Fit{SX, 0, 0, SY, X1 - BX1 * SX, Y1 - BY1 * SY};
    const TAffineMatrix Form = TAffineMatrix::Multiply(M, Fit);

    SaveGraphicsState();
    ClipToRect(X1, Y1, X2, Y2);
    const TAffineMatrix Saved = R.CanvasMat;
    TPDFDictionary* SavedParent = R.ParentResources;
    auto* Page = PDFCast<TPDFDictionary>(FSource);
    R.ParentResources = PDFCast<TPDFDictionary>(InheritedPageEntry(Page, "Resources"));
    SetCanvasMatrix(TAffineMatrix::Multiply(Form, Saved));
    R.FDrawingAnnot = true;
    R.FActiveContent.insert(Ap);
    ++R.FContentDepth;
    {
      const TPaintContextScope InAnnotation(R, [&] {
        return "the appearance stream (object " + std::to_string(ApRef->ObjNum) + ") of an annotation of subtype " +
               A->GetName("Subtype");
      });
      R.InterpretContent(Canvas, Ap, {}, ApRef);
    }
    --R.FContentDepth;
    R.FActiveContent.erase(Ap);
    SetCanvasMatrix(Saved);
    R.FDrawingAnnot = false;
    R.ParentResources = SavedParent;
    RestoreGraphicsState(true);
    return;
  }

  // Appearances by state, none of them the current one: the annotation
  // shows nothing in this state (an unchecked box whose N has only its "on"
  // look); no border or built-in stamp stands in for it.
  if (ByState) return;

  const std::string Subtype = A->GetName("Subtype");
  if (Subtype == "Link") {
    DrawLinkBorder(A);
  } else if (Subtype == "Stamp") {
    DrawStamp(A, Rect);
  } else {
    DrawMadeAppearance(A);
  }
}

void TPDFRenderer::TInterpreter::DrawLinkBorder(TPDFDictionary* A) {
  double Rect[4];
  if (!ExactNumbers(A->GetArray("Rect"), 4, Rect)) return;

  double Width = 1.0;
  uint32_t Color = ColorBlack;
  std::vector<double> Dash;
  if (auto* C = A->GetArray("C")) {
    double V[4] = {0, 0, 0, 0};
    const int N = C->GetCount();
    for (int i = 0; i < std::min(N, 4); ++i)
      if (auto* Num = PDFCast<TPDFNumeric>(C->GetItemFollow(i))) V[i] = Num->AsDouble();
    if (N == 0) {
      Width = 0;
    } else if (N == 1) {
      Color = GrayToColor(V[0]);
    } else if (N == 3) {
      Color = R.FColorManager->RGB2Color({V[0], V[1], V[2]});
    } else if (N == 4) {
      Color = R.FColorManager->CMYK2Color({V[0], V[1], V[2], V[3]});
    }
  }
  auto ReadDash = [&Dash](TPDFArray* D) {
    Dash.clear();
    for (int i = 0; D && i < D->GetCount() && i < 64; ++i)
      if (auto* Num = PDFCast<TPDFNumeric>(D->GetItemFollow(i))) Dash.push_back(Num->AsInteger());
  };
  if (TPDFDictionary* BS = A->GetDict("BS")) {
    if (auto* W = PDFCast<TPDFNumeric>(BS->Get("W"))) Width = W->AsDouble();
    if (TPDFArray* D = BS->GetArray("D")) ReadDash(D);
  } else if (TPDFArray* Border = A->GetArray("Border")) {
    if (auto* W = PDFCast<TPDFNumeric>(Border->GetItemFollow(2))) Width = W->AsDouble();
    if (Border->GetCount() >= 4) {
      if (auto* D = PDFCast<TPDFArray>(Border->GetItemFollow(3)))
        ReadDash(D);
      else
        Width = 0;
    }
  }
  if (Width == 0 || !std::isfinite(Width)) return;

  SaveGraphicsState();
  // The border takes the default stroke settings, not those the content left.
  Canvas.SetStrokeAlpha(1.0);
  Canvas.SetCurrentMatrix(R.StartMatrix);
  Canvas.SetStrokePattern(nullptr);
  Canvas.SetStrokeColor(Color);
  Canvas.SetLineWidth(Width);
  const std::vector<float> FloatDash(Dash.begin(), Dash.end());
  Canvas.SetLineDash(FloatDash, 0);
  Canvas.SetLineCapStyle(0);
  Canvas.SetLineJoinStyle(0);
  Canvas.SetMiterLimit(10.0);
  Canvas.BeginPath();
  AddRectPath(R.StartMatrix, Rect[0], Rect[1], Rect[2], Rect[3], true);
  Canvas.StrokePath();
  RestoreGraphicsState(false);
  if (R.FPaintObserver) {
    NotePaint([&] {
      TPaintOperation P;
      P.Operation = "annotation of subtype Link: its border, stroked without an appearance stream";
      TPDFArray* C = A->GetArray("C");
      const int N = C ? C->GetCount() : 0;
      P.ColourSpace = N == 1 ? "/DeviceGray" : N == 3 ? "/DeviceRGB" : N == 4 ? "/DeviceCMYK" : "/DeviceGray";
      P.ColourSpace += C ? " (from the components of /C)" : " (no /C: black)";
      P.ColourValues = C ? Quote(C) : "0";
      return P;
    });
  }
}

void TPDFRenderer::TInterpreter::DrawStamp(TPDFDictionary* A, const double Rect[4]) {
  auto* NameObj = PDFCast<TPDFName>(A->Get("Name"));
  const std::string Content = StampAppearance(NameObj ? NameObj->Value() : std::string("Draft"));
  const double X1 = std::min(Rect[0], Rect[2]), Y1 = std::min(Rect[1], Rect[3]);
  const double Scale = 0.03 * std::fabs(Rect[3] - Rect[1]);
  if (!(Scale > 0) || R.FContentDepth >= MaxNestedContent) return;
  TPDFObjectPool Pool;
  TPDFString* Source = Pool.NewString(Content);
  SaveGraphicsState();
  const TAffineMatrix Saved = R.CanvasMat;
  SetCanvasMatrix(TAffineMatrix::Multiply({Scale, 0, 0, Scale, X1, Y1}, Saved));
  ++R.FContentDepth;
  {
    const TPaintContextScope InStamp(R, [&] {
      return "the built-in appearance \"" + (NameObj ? NameObj->Value() : std::string("Draft")) +
             "\" of an annotation of subtype Stamp";
    });
    R.InterpretContent(Canvas, Source, {}, nullptr);
  }
  --R.FContentDepth;
  SetCanvasMatrix(Saved);
  RestoreGraphicsState(true);
}

void TPDFRenderer::TInterpreter::DrawMadeAppearance(TPDFDictionary* A) {
  // Making the content costs about what interpreting it does; once the
  // page's budget is spent (many annotations sharing one long QuadPoints
  // array), no more is made.
  if (R.FBudget.Exhausted()) return;
  TMadeAppearance Made;
  if (!MakeAnnotationAppearance(A, R.FAcroForm, Made) || Made.Content.empty()) return;
  if (R.FContentDepth >= MaxNestedContent) return;
  // A fresh graphics state with the annotation's opacity; its text is shown
  // in the form's font of that name, or in Helvetica when there is none.
  TPDFGraphicsState Initial;
  Initial.FillAlpha = Initial.StrokeAlpha = Made.Opacity;
  Initial.BlendMode = Made.Multiply ? bmMultiply : bmNormal;
  TPDFDictionary* FormResources = R.FAcroForm ? R.FAcroForm->GetDict("DR") : nullptr;
  if (!Made.FontName.empty()) Initial.Font = R.Fonts().StandardFont("Helvetica");
  // The content runs with the form's resources; its own holder is empty.
  TPDFObjectPool Pool;
  TPDFDictionary* Holder = Pool.NewDictionary();
  SaveGraphicsState();
  const TAffineMatrix Saved = R.CanvasMat;
  TPDFDictionary* SavedParent = R.ParentResources;
  R.ParentResources = FormResources;
  SetCanvasMatrix(R.StartMatrix);
  R.FUseInitialState = true;
  R.FInitialState = Initial;
  R.FDrawingAnnot = true;
  ++R.FContentDepth;
  {
    const TPaintContextScope InMadeAppearance(R, [&] {
      return "the appearance made from the entries of an annotation of subtype " + A->GetName("Subtype") +
             " (it has no appearance stream)";
    });
    R.InterpretContent(Canvas, Holder, Made.Content, nullptr);
  }
  --R.FContentDepth;
  R.FUseInitialState = false;
  R.FDrawingAnnot = false;
  R.ParentResources = SavedParent;
  SetCanvasMatrix(Saved);
  RestoreGraphicsState(true);
}

}  // namespace huecheck
