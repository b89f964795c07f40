// The content interpreter of TPDFRenderer (internal to the renderer).
//
// One TInterpreter runs one content source: it owns the operand stack, the
// graphics-state stack, the marked-content stack and the tokeniser, and turns
// operators into painter calls. Forms, annotation appearances and glyph
// procedures run in interpreters of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf/render/PDFContentLexer.h"
#include "pdf/render/PDFGraphicsState.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/render/PDFTextShow.h"

namespace huecheck {

class TPDFRenderer::TInterpreter : private TPDFTextHost {
 public:
  TInterpreter(TPDFRenderer& Renderer, TPainter& Canvas, TPDFObject* Source, std::string_view Data,
               TPDFIndRef* ContainerIR);
  void Run();
  // An object of the file as a description quotes it: one line, cut when long.
  static std::string Quote(const TPDFObject* Obj);
  // The same, and for a reference also what it points to.
  static std::string QuoteFollowed(TPDFObject* Obj);

 private:
  // Operands.
  double PopNumber();
  TAffineMatrix PopMatrix();  // a b c d e f
  std::string_view PopToken();
  void Push(std::string_view Token);

  // Graphics state.
  void SaveGraphicsState();
  void RestoreGraphicsState(bool ReselectFont);
  void ApplyStrokeState();
  void ApplyFillState(TPDFFillMode Mode);
  void SetCanvasMatrix(const TAffineMatrix& M);

  void Dispatch(std::string_view Op);
  // A bare word that no content operator is (a number, name, string, array,
  // dictionary or true, false, null is not one). Outside BX ... EX such a
  // word is noted once per content, for the page's error text.
  static bool IsUnknownOperator(std::string_view Token);
  void NoteUnknownOperator(std::string_view Token);
  void PaintPath(bool Stroke, bool Fill, TPDFFillMode Mode);
  void SetColor(bool Fill);
  void ApplyExtGState(std::string_view NameToken);
  void DrawXObject(std::string_view NameToken);
  void ReadInlineImage();
  void BeginMarkedContent(std::string_view Tag, std::string_view Properties);
  bool OCVisible(TPDFObject* OCEntry, bool Current) const;
  bool PolicyVisible(TPDFDictionary* OCMD) const;
  bool GroupShown(TPDFObject* GroupRef) const;
  // Text operators (PDFInterpreterText.cpp): false when Op is none of them.
  bool TextOperator(std::string_view Op);
  // Filled glyphs of the text object wait in the painter's path until an
  // operator other than these (and operands) comes.
  static bool KeepsTextFill(std::string_view Op);
  void ShowText(int Elements);
  void SelectFont();
  // The text host: the show routine paints and runs Type 3 glyphs through
  // these.
  void ApplyTextFillState() override;
  void ApplyTextStrokeState() override;
  void RunGlyphProcedure(TFontRecord& Font, const std::string& Proc, const TAffineMatrix& GlyphMatrix) override;

  // Paint observation (PDFInterpreterObserver.cpp), used only while the renderer has
  // a paint observer. StateColour keeps what a colour operator states before
  // its operands are popped: the space (empty: unchanged) and the last
  // Operands operands.
  void StateColour(bool Fill, std::string Space, size_t Operands);
  // The operand of cs/CS with its definition from the resources.
  std::string StatedSpace(std::string_view NameToken) const;
  std::string OperandText(size_t Count) const;
  // Tells the observer that an operation may have painted; Describe says
  // which. The observer looks at the raster and asks when it needs to.
  template <class F>
  void NotePaint(F&& Describe) {
    Canvas.Flush();
    R.ShowPageGroup();
    R.FPaintObserver->Painted(R.FBitmap, [&] {
      TPaintOperation Op = Describe();
      Op.Context = R.PaintContext();
      return Op;
    });
  }
  // What operator Op painted; Top is the operand that was on top before it.
  TPaintOperation OperatorPaint(std::string_view Op, std::string_view Top) const;
  static bool IsTextShow(std::string_view Op);
  TPaintOperation PathPaint(bool Stroke, bool Fill, std::string_view Op) const;
  TPaintOperation ImagePaint(std::string_view NameToken, TPDFStream* Image, TPDFIndRef* Ref) const;
  TPaintOperation TextPaint(std::string_view Op) const;
  TPaintOperation ShadingPaint(std::string_view NameToken) const;

  // Patterns, shadings and transparency (PDFInterpreterPaint.cpp).
  // The pattern named by NameToken for a fill or stroke; Color is the
  // colour of an uncoloured tiling. Nullptr when there is none to paint.
  const TPatternPaint* FindPattern(std::string_view NameToken, uint32_t Color);
  TPDFPattern* BuildTiling(TPDFStream* Cell, TPDFIndRef* Ref, const TAffineMatrix& ToDevice, bool Uncoloured,
                           uint32_t Color, std::string& Why);
  bool RasterizeTiling(TPDFPattern& P, std::string& Why);
  // Fills the path with a pattern drawn in place; false when the fill is to
  // go through the painter (its raster is then ready).
  bool FillDirect(const TPatternPaint* Paint, TPDFFillMode Mode);
  // Makes the raster of a pattern drawn in place, for paint that needs it.
  void EnsureRaster(const TPatternPaint* Paint);
  // Transparency and fill paint (for image masks) before an image is drawn.
  void ApplyImagePaint(bool ImageMask);
  void PaintShading(std::string_view NameToken);
  // Interprets a form or cell stream on Target from matrix M (its own Matrix
  // is not applied here), starting from Initial (or a fresh state), clipped
  // to Box (x1 y1 x2 y2 in its space) when given.
  void RunContentOn(TPainter& Target, TPDFStream* X, TPDFIndRef* Ref, const TAffineMatrix& M,
                    const TPDFGraphicsState* Initial, const double* Box);
  void ApplySoftMask(TPDFObject* SMask);
  // A transparency group composited at once; false when the form is to be
  // drawn as ordinary content.
  bool DrawGroup(TPDFStream* X, TPDFIndRef* Ref);
  bool IsolatedAndBlends(TPDFStream* X, TPDFDictionary* Group);
  // Blend mode, soft mask and image opacity of the state to the painter.
  void ApplyTransparency();

  // Annotations (PDFAnnotations.cpp).
  void AnnotationPass(bool Highlights);
  void DrawAnnotation(TPDFDictionary* Annot);
  void DrawLinkBorder(TPDFDictionary* Annot);
  void DrawStamp(TPDFDictionary* Annot, const double Rect[4]);
  // Markup annotations and text or choice fields without an appearance
  // stream: drawn from their own entries (AnnotationAppearances.h).
  void DrawMadeAppearance(TPDFDictionary* Annot);
  // Adds the closed rectangle (X1,Y1) (X2,Y1) (X2,Y2) (X1,Y2) mapped by M to
  // the painter's path; Reversed walks it the other way round.
  void AddRectPath(const TAffineMatrix& M, double X1, double Y1, double X2, double Y2, bool Reversed = false);
  // Intersects the clip with the rectangle (even-odd, ended without paint).
  void ClipToRect(double X1, double Y1, double X2, double Y2);

  TPDFRenderer& R;
  TPainter& Canvas;
  TPDFObject* FSource;
  std::string FContentStore;
  std::string_view FContent;
  TPDFDictionary* FResources = nullptr;
  bool FIsPage = false;  // a page dictionary's own content

  TPDFGraphicsState S;
  // The default space of this content: patterns are placed from it.
  TAffineMatrix FBaseMatrix = TAffineMatrix::Identity();
  std::vector<TPDFGraphicsState> FStack;
  int FOverflowDepth = 0;  // q levels beyond MaxStateDepth, counted only
  int FCompatibilityDepth = 0;  // open BX sections
  int FUnknownOperators = 0;
  std::string FFirstUnknownOperator;
  size_t FFirstUnknownOperatorPos = 0;
  std::vector<std::string_view> FOps;
  bool FVisible = true;
  bool FPathOpen = false;
  double FDevX = 0, FDevY = 0;  // current point in device space
  int FElementCount = 0;
  std::vector<bool> FMarkedContent;
  bool FD1 = false;
  std::vector<float> FDash;
  TPDFContentLexer FLexer;
  // Text: the clip outlines of the text object, the show operands and a
  // buffer for decoded strings.
  TPDFTextObject FText;
  std::vector<std::string_view> FShowOps;
  std::string FShowScratch;
  TPaintOperation FInlineImagePaint;  // the last inline image, while a paint observer watches
};

}  // namespace huecheck
