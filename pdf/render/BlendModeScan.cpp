/*
 * Walks a resource tree depth first and stops at the first graphics state whose BM names a listed
 * blend mode. Each public function starts one search object, whose set of entered dictionaries and
 * visit counter bound the walk. Resources and Content call each other, one level deeper each time,
 * and a true answer passes straight back up. For a page, its resources and annotation appearances
 * share that one search, so visits spent on the former leave fewer for the latter.
 */
#include "pdf/render/BlendModeScan.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// Objects looked at per search at most, and the nesting followed.
constexpr int MaxVisits = 4096;
constexpr int MaxDepth = 32;
// Annotations whose appearances are searched.
constexpr int MaxAnnotations = 1000;

TPDFObject* Resolved(TPDFObject* O) {
  auto* Ref = PDFCast<TPDFIndRef>(O);
  return Ref ? Ref->Obj() : O;
}

// Forms and tiling patterns are streams while fonts and shading patterns are plain dictionaries;
// callers get the dictionary of either, or null for another type.
TPDFDictionary* DictOf(TPDFObject* O) {
  O = Resolved(O);
  if (auto* S = PDFCast<TPDFStream>(O)) return S->GetDict();
  return PDFCast<TPDFDictionary>(O);
}

bool BlendsName(TPDFObject* O) {
  auto* N = PDFCast<TPDFName>(Resolved(O));
  if (!N) return false;
  static const char* const Modes[] = {"Multiply",  "Screen",    "Overlay",    "Darken",    "Lighten",
                                      "ColorDodge", "ColorBurn", "HardLight",  "SoftLight", "Difference",
                                      "Exclusion", "Hue",       "Saturation", "Color",     "Luminosity"};
  // Normal, Compatible and unknown names are not listed, so they answer false.
  return std::find(std::begin(Modes), std::end(Modes), N->Value()) != std::end(Modes);
}

class TBlendModeSearch {
 public:
  bool Resources(const TPDFDictionary* R, int Depth) {
    if (!Enter(R, Depth)) return false;
    if (TPDFDictionary* States = R->GetDict("ExtGState"))
      for (const TPDFEntry& E : States->Entries())
        if (State(DictOf(E.Value))) return true;
    if (TPDFDictionary* XObjects = R->GetDict("XObject"))
      for (const TPDFEntry& E : XObjects->Entries()) {
        TPDFDictionary* X = DictOf(E.Value);
        if (X && X->GetName("Subtype") == "Form" && Content(X, Depth)) return true;
      }
    if (TPDFDictionary* Patterns = R->GetDict("Pattern"))
      for (const TPDFEntry& E : Patterns->Entries()) {
        TPDFDictionary* P = DictOf(E.Value);
        if (!P) continue;
        // A shading pattern carries its own ExtGState and a tiling pattern its own Resources, so
        // both are tried without reading the pattern type.
        if (State(P->GetDict("ExtGState")) || Content(P, Depth)) return true;
      }
    if (TPDFDictionary* Fonts = R->GetDict("Font"))
      for (const TPDFEntry& E : Fonts->Entries()) {
        TPDFDictionary* F = DictOf(E.Value);
        if (F && F->GetName("Subtype") == "Type3" && Content(F, Depth)) return true;
      }
    return false;
  }

  // An appearance: a stream, or a dictionary of appearance states.
  bool Appearance(TPDFObject* O, int Depth) {
    O = Resolved(O);
    if (auto* S = PDFCast<TPDFStream>(O)) return Content(S->GetDict(), Depth);
    auto* States = PDFCast<TPDFDictionary>(O);
    if (!States || !Enter(States, Depth)) return false;
    // Every state is searched, not only the one AS selects. Called at depth 1, a state's stream
    // has its resources entered at depth 3.
    for (const TPDFEntry& E : States->Entries())
      if (auto* S = PDFCast<TPDFStream>(Resolved(E.Value)); S && Content(S->GetDict(), Depth + 1)) return true;
    return false;
  }

 private:
  bool Enter(const TPDFDictionary* D, int Depth) {
    if (!D || Depth > MaxDepth || FVisits >= MaxVisits) return false;
    // Counted before the duplicate test, so repeated references use up the limit too.
    ++FVisits;
    // False for a dictionary already entered, which ends cycles. Nothing is lost: a true answer
    // would have ended the search.
    return FSeen.insert(D).second;
  }
  // A content stream's (or Type 3 font's) own resources.
  bool Content(const TPDFDictionary* D, int Depth) {
    // Without its own Resources the null is turned away by Enter.
    return D && Resources(D->GetDict("Resources"), Depth + 1);
  }
  bool State(const TPDFDictionary* G) {
    if (!G) return false;
    TPDFObject* BM = G->Get("BM");
    if (auto* A = PDFCast<TPDFArray>(BM)) {
      // One blending name among the first 64 is enough: [/Normal /Multiply] answers true.
      for (int i = 0; i < A->GetCount() && i < 64; ++i)
        if (BlendsName(A->GetItem(i))) return true;
      return false;
    }
    return BlendsName(BM);
  }

  std::unordered_set<const TPDFDictionary*> FSeen;
  int FVisits = 0;
};

}  // namespace

bool ResourcesUseBlendModes(const TPDFDictionary* Resources) {
  TBlendModeSearch Search;
  return Search.Resources(Resources, 0);
}

bool PageUsesBlendModes(const TPDFDictionary* Page, const TPDFDictionary* PageResources) {
  TBlendModeSearch Search;
  if (Search.Resources(PageResources, 0)) return true;
  TPDFArray* Annots = Page ? Page->GetArray("Annots") : nullptr;
  if (!Annots) return false;
  const int Count = std::min(Annots->GetCount(), MaxAnnotations);
  for (int i = 0; i < Count; ++i) {
    TPDFDictionary* A = DictOf(Annots->GetItem(i));
    TPDFDictionary* AP = A ? A->GetDict("AP") : nullptr;
    if (AP && Search.Appearance(AP->FindValueByKeyName("N"), 1)) return true;
  }
  return false;
}

}  // namespace huecheck
