// What the interpreter tells a paint observer: the colours as the content
// states them and the description of each painting operation. None of this
// runs without an observer.
#include <algorithm>

#include "pdf/render/PDFInterpreter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

// Descriptions quote objects of the file; long ones (an Indexed lookup
// table, a big array) are cut.
constexpr size_t MaxQuoted = 160;

}  // namespace

// White space is squeezed wherever it stands, inside strings of the object too, so the result is
// for reading and can't be parsed back. For example "[ 1  0 0 ]" comes out as "[1 0 0]": the blank
// after "[" is never added, the double one shrinks to one, and the one before "]" is taken off
// again. A null object gives an empty text.
std::string TPDFRenderer::TInterpreter::Quote(const TPDFObject* Obj) {
  if (!Obj) return {};
  // On one line, with single blanks and none just inside brackets.
  const std::string Raw = Obj->Output();
  std::string Text;
  // Text may grow to 161 characters, one more than MaxQuoted. That extra character is what tells
  // the length test below that the text has to be cut, and it spares walking through the rest of a
  // huge object.
  for (size_t i = 0; i < Raw.size() && Text.size() <= MaxQuoted; ++i) {
    const char C = Raw[i];
    const bool White = C == ' ' || C == '\n' || C == '\r' || C == '\t';
    if (White) {
      if (!Text.empty() && Text.back() != ' ' && Text.back() != '[') Text += ' ';
      continue;
    }
    if (C == ']' && !Text.empty() && Text.back() == ' ') Text.pop_back();
    Text += C;
  }
  while (!Text.empty() && Text.back() == ' ') Text.pop_back();
  if (Text.size() > MaxQuoted) Text = Text.substr(0, MaxQuoted) + " ...";
  return Text;
}

// Follows one reference only; references inside the target stay as they are written. Each side of
// the " = " is cut on its own, so the whole can be about twice as long as a single quote.
std::string TPDFRenderer::TInterpreter::QuoteFollowed(TPDFObject* Obj) {
  auto* Ref = PDFCast<TPDFIndRef>(Obj);
  if (!Ref) return Quote(Obj);
  return Quote(Ref) + " = " + Quote(Ref->Obj());
}

std::string TPDFRenderer::TInterpreter::OperandText(size_t Count) const {
  // Without this limit the unsigned subtraction below would wrap around when fewer operands are on
  // the stack than asked for.
  Count = std::min(Count, FOps.size());
  std::string Text;
  // Goes from the deepest of the wanted operands to the top, which is the order of the content:
  // with 9 .1 .2 .3 on the stack and Count 3 the text is ".1 .2 .3". The text is a copy, so it
  // outlasts the popping of the operands.
  for (size_t i = FOps.size() - Count; i < FOps.size(); ++i) {
    if (!Text.empty()) Text += ' ';
    Text += FOps[i].substr(0, MaxQuoted);
  }
  return Text;
}

void TPDFRenderer::TInterpreter::StateColour(bool Fill, std::string Space, size_t Operands) {
  std::string& SpaceText = Fill ? S.FillSpaceStated : S.StrokeSpaceStated;
  // An empty Space keeps the space stated earlier, but the values are replaced on each call, and
  // Operands 0 clears them.
  if (!Space.empty()) SpaceText = std::move(Space);
  (Fill ? S.FillValuesStated : S.StrokeValuesStated) = OperandText(Operands);
}

std::string TPDFRenderer::TInterpreter::StatedSpace(std::string_view NameToken) const {
  std::string Text(NameToken.substr(0, MaxQuoted));
  TPDFDictionary* Spaces = FResources ? FResources->GetDict("ColorSpace") : nullptr;
  std::string Name(NameToken);
  if (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
  // The resource key has no slash and its # escapes are decoded, while the text keeps the spelling
  // of the content. A name without an entry in the resources is returned just as it was written.
  if (TPDFObject* Def = Spaces ? Spaces->FindValueByKeyName(DecodeNameEscapes(Name)) : nullptr)
    Text += " = " + QuoteFollowed(Def);
  return Text;
}

TPaintOperation TPDFRenderer::TInterpreter::PathPaint(bool Stroke, bool Fill, std::string_view Op) const {
  TPaintOperation P;
  P.Operation = std::string(Fill && Stroke ? "fill and stroke" : Fill ? "fill" : "stroke") + " (" + std::string(Op) + ")";
  // The description has one pair of colour fields. When a path is both filled and stroked they
  // hold the fill colour, and the stroke colour is added to the Operation text.
  P.ColourSpace = Fill ? S.FillSpaceStated : S.StrokeSpaceStated;
  P.ColourValues = Fill ? S.FillValuesStated : S.StrokeValuesStated;
  if (Fill && Stroke)
    P.Operation += "; its stroke colour: " + S.StrokeSpaceStated + ", values " + S.StrokeValuesStated;
  return P;
}

// Image must not be null and must have a dictionary, as neither is tested here; OperatorPaint
// checks both before it calls. The text grows piece by piece, for example "image XObject /Im1
// (object 12), 640 x 480", and entries that are absent are left out.
TPaintOperation TPDFRenderer::TInterpreter::ImagePaint(std::string_view NameToken, TPDFStream* Image,
                                                       TPDFIndRef* Ref) const {
  TPaintOperation P;
  TPDFDictionary* D = Image->GetDict();
  P.Operation = "image XObject " + std::string(NameToken.substr(0, MaxQuoted));
  if (Ref) P.Operation += " (object " + std::to_string(Ref->ObjNum) + ")";
  auto* W = PDFCast<TPDFNumeric>(D->Get("Width"));
  auto* H = PDFCast<TPDFNumeric>(D->Get("Height"));
  if (W && H) P.Operation += ", " + std::to_string(W->AsInteger()) + " x " + std::to_string(H->AsInteger());
  if (TPDFObject* Filter = D->Get("Filter")) P.Operation += ", filter " + Quote(Filter);
  auto* Mask = PDFCast<TPDFBoolean>(D->Get("ImageMask"));
  // An image mask has no colours of its own, its samples only say where to paint. So the stated
  // fill colour is reported and the image's ColorSpace is not looked at.
  if (Mask && Mask->AsBoolean()) {
    P.Operation += ", an image mask painted in the fill colour";
    P.ColourSpace = S.FillSpaceStated;
    P.ColourValues = S.FillValuesStated;
    return P;
  }
  P.ColourSpace = QuoteFollowed(D->FindValueByKeyName("ColorSpace"));
  auto* Bits = PDFCast<TPDFNumeric>(D->Get("BitsPerComponent"));
  P.ColourValues = "the image's samples";
  if (Bits) P.ColourValues += ", " + std::to_string(Bits->AsInteger()) + " bits each";
  return P;
}

TPaintOperation TPDFRenderer::TInterpreter::TextPaint(std::string_view Op) const {
  TPaintOperation P;
  P.Operation = "text in font " + S.TextFont.substr(0, MaxQuoted);
  TPDFDictionary* Fonts = FResources ? FResources->GetDict("Font") : nullptr;
  std::string Name = S.TextFont;
  if (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
  auto* Font = Fonts ? PDFCast<TPDFDictionary>(Fonts->Get(DecodeNameEscapes(Name))) : nullptr;
  if (Font) {
    const std::string Base = Font->GetName("BaseFont"), Subtype = Font->GetName("Subtype");
    // Either name may be missing: a Type 3 font without BaseFont gives " (Type3)", and the blank
    // between the two is added only when both are there.
    if (!Base.empty() || !Subtype.empty())
      P.Operation += " (" + std::string(Subtype.empty() ? "" : Subtype + (Base.empty() ? "" : " ")) + Base + ")";
  }
  P.Operation += ", shown by " + std::string(Op);
  // Modes 1 and 5 stroke the glyphs, 2 and 6 fill and stroke them.
  const int Mode = S.TextRenderingMode;
  const bool Stroke = Mode == 1 || Mode == 5;
  if (Mode == 2 || Mode == 6) P.Operation += "; glyphs filled and stroked, stroke colour " + S.StrokeSpaceStated +
                                             ", values " + S.StrokeValuesStated;
  // Modes 1 and 5 report the stroke colour here. The others, 2 and 6 among them, report the fill
  // colour, as PathPaint does for a path that is filled and stroked.
  P.ColourSpace = Stroke ? S.StrokeSpaceStated : S.FillSpaceStated;
  P.ColourValues = Stroke ? S.StrokeValuesStated : S.FillValuesStated;
  return P;
}

TPaintOperation TPDFRenderer::TInterpreter::ShadingPaint(std::string_view NameToken) const {
  TPaintOperation P;
  P.Operation = "shading " + std::string(NameToken.substr(0, MaxQuoted)) + " (sh)";
  TPDFDictionary* All = FResources ? FResources->GetDict("Shading") : nullptr;
  std::string Name(NameToken);
  if (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
  TPDFObject* Entry = All ? All->FindValueByKeyName(DecodeNameEscapes(Name)) : nullptr;
  auto* Ref = PDFCast<TPDFIndRef>(Entry);
  TPDFObject* Obj = Ref ? Ref->Obj() : Entry;
  auto* D = PDFCast<TPDFDictionary>(Obj);
  // A shading is either a plain dictionary or, for the mesh types, a stream, whose dictionary then
  // holds the same entries.
  if (!D)
    if (auto* St = PDFCast<TPDFStream>(Obj)) D = St->GetDict();
  if (Ref) P.Operation += ", object " + std::to_string(Ref->ObjNum);
  // When the name leads to no dictionary, the description ends with the name and, for a reference,
  // the object number; both colour fields stay empty.
  if (!D) return P;
  if (auto* Type = PDFCast<TPDFNumeric>(D->Get("ShadingType")))
    P.Operation += ", ShadingType " + std::to_string(Type->AsInteger());
  P.ColourSpace = QuoteFollowed(D->FindValueByKeyName("ColorSpace"));
  // With a Function the colours come out of it; without one they are stored with the mesh data
  // itself.
  if (TPDFObject* F = D->FindValueByKeyName("Function"))
    P.ColourValues = "from the function " + QuoteFollowed(F);
  else
    P.ColourValues = "the colours of the shading's vertices or patches";
  return P;
}

bool TPDFRenderer::TInterpreter::IsTextShow(std::string_view Op) {
  return Op == "Tj" || Op == "TJ" || Op == "'" || Op == "\"";
}

// Colours and font are read from the current S, so the description fits only while S is still as
// it was for the painting. Top is passed in because the operator may already have popped its
// operands.
TPaintOperation TPDFRenderer::TInterpreter::OperatorPaint(std::string_view Op, std::string_view Top) const {
  if (Op == "f" || Op == "F" || Op == "f*") return PathPaint(false, true, Op);
  if (Op == "S" || Op == "s") return PathPaint(true, false, Op);
  if (Op == "B" || Op == "B*" || Op == "b" || Op == "b*") return PathPaint(true, true, Op);
  if (IsTextShow(Op)) return TextPaint(Op);
  if (Op == "sh") return ShadingPaint(Top);
  // The image's data is part of the content and has no resource name to look up, so the
  // description kept in FInlineImagePaint is returned.
  if (Op == "BI") return FInlineImagePaint;
  if (Op == "Do") {
    TPDFDictionary* All = FResources ? FResources->GetDict("XObject") : nullptr;
    std::string Name(Top);
    if (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
    TPDFObject* Entry = All ? All->FindValueByKeyName(DecodeNameEscapes(Name)) : nullptr;
    auto* Ref = PDFCast<TPDFIndRef>(Entry);
    auto* X = PDFCast<TPDFStream>(Ref ? Ref->Obj() : Entry);
    // Ref goes along only for the object number; X is already the stream it points to.
    if (X && X->GetDict() && X->GetDict()->GetName("Subtype") == "Image") return ImagePaint(Top, X, Ref);
    TPaintOperation P;
    P.Operation = "form XObject " + std::string(Top.substr(0, MaxQuoted)) +
                  (Ref ? " (object " + std::to_string(Ref->ObjNum) + ")" : "") + " as a whole";
    return P;
  }
  TPaintOperation P;
  P.Operation = "the operator " + std::string(Op.substr(0, MaxQuoted));
  return P;
}

}  // namespace huecheck
