/*
 * Finds glyphs of PostScript faces by name, or by number for "GID:" and "CID:" names. For an
 * embedded program a missed name ends the search; with FSubstitute set, ChooseGlyph turns the name
 * into a Unicode value and asks the face for that.
 */
#include "pdf/fonts/Type1GlyphProvider.h"

#include <charconv>

namespace huecheck {

namespace {

bool StartsWith(std::string_view S, std::string_view P) { return S.substr(0, P.size()) == P; }

long NumberOf(std::string_view S, int Base) {
  long V = 0;
  const auto R = std::from_chars(S.data(), S.data() + S.size(), V, Base);
  return (R.ec == std::errc() && V >= 0) ? V : -1;
}

}  // namespace

TType1GlyphProvider::TType1GlyphProvider(std::shared_ptr<TFreeTypeFace> Face, bool Substitute)
    : TFreeTypeGlyphProvider(std::move(Face)), FSubstitute(Substitute) {}

long TType1GlyphProvider::ChooseGlyph(std::string_view Name) {
  if (StartsWith(Name, "GID:") || StartsWith(Name, "CID:")) {
    const long N = NumberOf(Name.substr(4), 10);
    if (N < 0) return -1;
    // In a face that is not CID-keyed, "GID:7" first looks for a glyph named "CID:7" and takes
    // index 7 when there is none.
    if (StartsWith(Name, "GID:") && !FFace->IsCIDKeyed()) {
      const long ByName = FFace->NameIndex("CID:" + std::string(Name.substr(4)));
      return ByName >= 0 ? ByName : N;
    }
    return N;
  }
  if (StartsWith(Name, "PS:")) Name.remove_prefix(3);
  long G = FFace->NameIndex(Name);
  if (G >= 0 || !FSubstitute) return G;

  uint32_t U = 0;
  // NumberOf's -1 is raised to 0 before the cast, or it would become 0xFFFFFFFF and pass for a
  // value.
  if (StartsWith(Name, "U+"))
    U = uint32_t(std::max(0L, NumberOf(Name.substr(2, 6), 16)));
  else if (StartsWith(Name, "uni") && Name.size() == 7)
    U = uint32_t(std::max(0L, NumberOf(Name.substr(3), 16)));
  else
    U = GlyphNameToUnicode(Name);
  if (U == 0) U = DingbatsNameToUnicode(Name);
  return U != 0 ? FFace->UnicodeIndex(U) : -1;
}

}  // namespace huecheck
