// What the interpreter tells a paint observer: the colours as the content
// states them and the description of each painting operation. None of this
// runs without an observer.
#include <algorithm>

#include "pdf/core/PDFObject.h"
#include "pdf/core/PDFParser.h"
#include "pdf/render/PDFInterpreter.h"

namespace huecheck {

namespace {

// Descriptions quote objects of the file; long ones (an Indexed lookup
// table, a big array) are cut.
constexpr size_t MaxQuoted = 160;

}  // namespace

// Gives an empty string for null. An array written [ /ICCBased  5 0 R ] comes out as [/ICCBased 5
// 0 R].
std::string TPDFRenderer::TInterpreter::Quote(const TPDFObject* Obj) {
  if (!Obj) return {};
  // On one line, with single blanks and none just inside brackets.
  const std::string Raw = Obj->Output();
  std::string Text;
  // Lets the text grow to one character beyond MaxQuoted and then stops, so a huge object is not
  // copied in full and the extra character shows that something was cut.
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
  // The mark comes on top of the limit, so a cut text is 164 characters long.
  if (Text.size() > MaxQuoted) Text = Text.substr(0, MaxQuoted) + " ...";
  return Text;
}

// Follows a single reference, giving for example 7 0 R = [/ICCBased 8 0 R]; references inside the
// target stay as written. Each side is cut on its own.
std::string TPDFRenderer::TInterpreter::QuoteFollowed(TPDFObject* Obj) {
  auto* Ref = PDFCast<TPDFIndRef>(Obj);
  if (!Ref) return Quote(Obj);
  return Quote(Ref) + " = " + Quote(Ref->Obj());
}

// Reads the last Count operands in written order and leaves them in the list.
std::string TPDFRenderer::TInterpreter::OperandText(size_t Count) const {
  // Keeps the start index below from wrapping around when fewer operands are there.
  Count = std::min(Count, FOps.size());
  std::string Text;
  for (size_t i = FOps.size() - Count; i < FOps.size(); ++i) {
    if (!Text.empty()) Text += ' ';
    Text += FOps[i].substr(0, MaxQuoted);
  }
  return Text;
}

// Must run while the operands are still in the list. An empty Space keeps the one stated earlier,
// for operators that change only the values; zero operands clear the values. The texts live in S,
// so they are copied along with the graphics state.
void TPDFRenderer::TInterpreter::StateColour(bool Fill, std::string Space, size_t Operands) {
  std::string& SpaceText = Fill ? S.FillSpaceStated : S.StrokeSpaceStated;
  if (!Space.empty()) SpaceText = std::move(Space);
  (Fill ? S.FillValuesStated : S.StrokeValuesStated) = OperandText(Operands);
}

// A name found in the resources is followed by its definition, as in /CS0 = 7 0 R = [/ICCBased 8 0
// R]. A name without an entry there, as /DeviceRGB usually is, stands alone.
std::string TPDFRenderer::TInterpreter::StatedSpace(std::string_view NameToken) const {
  std::string Text(NameToken.substr(0, MaxQuoted));
  TPDFDictionary* Spaces = FResources ? FResources->GetDict("ColorSpace") : nullptr;
  // The lookup uses the whole name, not the one shortened for display.
  std::string Name(NameToken);
  if (!Name.empty() && Name[0] == '/') Name.erase(0, 1);
  if (TPDFObject* Def = Spaces ? Spaces->FindValueByKeyName(DecodeNameEscapes(Name)) : nullptr)
    Text += " = " + QuoteFollowed(Def);
  return Text;
}

// The colour fields hold one colour only. When a path is both filled and stroked they take the
// fill, and the stroke colour is added to the operation text, which then starts with "fill and
// stroke (B)" for the operator B.
TPaintOperation TPDFRenderer::TInterpreter::PathPaint(bool Stroke, bool Fill, std::string_view Op) const {
  TPaintOperation P;
  P.Operation = std::string(Fill && Stroke ? "fill and stroke" : Fill ? "fill" : "stroke") + " (" + std::string(Op) + ")";
  P.ColourSpace = Fill ? S.FillSpaceStated : S.StrokeSpaceStated;
  P.ColourValues = Fill ? S.FillValuesStated : S.StrokeValuesStated;
  if (Fill && Stroke)
    P.Operation += "; its stroke colour: " + S.StrokeSpaceStated + ", values " + S.StrokeValuesStated;
  return P;
}

// Image must not be null and must have a dictionary, since both are used unchecked.
TPaintOperation TPDFRenderer::TInterpreter::ImagePaint(std::string_view NameToken, TPDFStream* Image,
                                                       TPDFIndRef* Ref) const {
  TPaintOperation P;
  TPDFDictionary* D = Image->GetDict();
  P.Operation = "image XObject " + std::string(NameToken.substr(0, MaxQuoted));
  if (Ref) P.Operation += " (object " + std::to_string(Ref->ObjNum) + ")";
  auto* W = PDFCast<TPDFNumeric>(D->Get("Width"));
  auto* H = PDFCast<TPDFNumeric>(D->Get("Height"));
  // The size is given only when both entries are numbers.
  if (W && H) P.Operation += ", " + std::to_string(W->AsInteger()) + " x " + std::to_string(H->AsInteger());
  if (TPDFObject* Filter = D->Get("Filter")) P.Operation += ", filter " + Quote(Filter);
  auto* Mask = PDFCast<TPDFBoolean>(D->Get("ImageMask"));
  // A mask's samples say where to paint, not in which colour, so the fill colour in force is
  // reported instead of a colour space of the image.
  if (Mask && Mask->AsBoolean()) {
    P.Operation += ", an image mask painted in the fill colour";
    P.ColourSpace = S.FillSpaceStated;
    P.ColourValues = S.FillValuesStated;
    return P;
  }
  P.ColourSpace = QuoteFollowed(D->Get("ColorSpace"));
  auto* Bits = PDFCast<TPDFNumeric>(D->Get("BitsPerComponent"));
  P.ColourValues = "the image's samples";
  if (Bits) P.ColourValues += ", " + std::to_string(Bits->AsInteger()) + " bits each";
  return P;
}

}  // namespace huecheck
