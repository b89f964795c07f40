// Appearances made from an annotation's own entries, for annotations that
// carry no appearance stream: the markup kinds (Highlight, Underline,
// Squiggly, StrikeOut, Square, Circle, Line, Polygon, PolyLine, Ink,
// FreeText) and text and choice fields. A printed page shows them this way
// (MuPDF and Poppler make the same shapes), so a page whose only colour is
// such a highlight still prints in colour.
//
//   TMadeAppearance Made;
//   if (MakeAnnotationAppearance(Annot, AcroForm, Made))
//     ... interpret Made.Content in the page's default space, with
//     Made.Opacity as the constant opacity of strokes and fills, the
//     Multiply blend mode when Made.Multiply, and the font resource
//     Made.FontName (the form's DR fonts) for its text ...
//
// What is read: C (stroke colour, or the fill of highlights and of a
// FreeText box), IC (interior), CA (opacity), BS / Border (width, dash),
// RD, QuadPoints, L with LL / LLE / LLO, Vertices, InkList, and for text DA
// (font, size, colour: the field's, inherited, else the form's), Contents,
// V, Opt, TI, Ff and MK's BC / BG. Every array is read up to a limit, so
// hostile input costs bounded time and memory.
#pragma once

#include <string>

namespace huecheck {

class TPDFDictionary;

struct TMadeAppearance {
  // Content operators in the page's default user space.
  std::string Content;
  // Constant opacity of strokes and fills (CA), 0..1.
  double Opacity = 1.0;
  // Painted with the Multiply blend mode (highlights).
  bool Multiply = false;
  // The font resource (a key of the form's DR fonts, without the slash) the
  // text is shown in; empty when the appearance shows no text.
  std::string FontName;
};

// Limits on what one annotation's entries can make.
constexpr int MaxAnnotationQuads = 4096;
constexpr int MaxAnnotationPoints = 65536;   // Vertices and InkList together
constexpr int MaxAnnotationTextLines = 256;
constexpr size_t MaxAnnotationTextBytes = 16384;

// Makes the appearance of Annot from its entries; false when the annotation
// is of a kind drawn only from an appearance stream (Out is then empty).
// AcroForm (may be null) gives the default DA of fields.
bool MakeAnnotationAppearance(TPDFDictionary* Annot, TPDFDictionary* AcroForm, TMadeAppearance& Out);

}  // namespace huecheck
