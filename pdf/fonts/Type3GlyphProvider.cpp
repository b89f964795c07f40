/*
 * Reads a Type 3 font's matrix and hands out its glyph procedures by name, decoding a stream when
 * its name is first asked for. LoadFromPDFDict has to run first, since GetCharProc searches the
 * dictionary it stores.
 */
#include "pdf/fonts/Type3GlyphProvider.h"

#include <cmath>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

void TType3GlyphProvider::LoadFromPDFDict(TPDFDictionary* Dict) {
  FDict = Dict;
  FFontMatrix = TAffineMatrix::Identity();
  TPDFArray* M = Dict ? Dict->GetArray("FontMatrix") : nullptr;
  if (!M || M->GetCount() != 6) return;
  double* Slots[6] = {&FFontMatrix.eM11, &FFontMatrix.eM12, &FFontMatrix.eM21,
                      &FFontMatrix.eM22, &FFontMatrix.eDx,  &FFontMatrix.eDy};
  // An entry that is not a finite number keeps its identity value: [0.001 0 0 null 0 0] leaves
  // eM22 at 1.
  for (int i = 0; i < 6; ++i)
    if (auto* N = PDFCast<TPDFNumeric>(M->GetItemFollow(i)); N && std::isfinite(N->AsDouble()))
      *Slots[i] = N->AsDouble();
}

const std::string* TType3GlyphProvider::GetCharProc(std::string_view Name) {
  const std::string Key(Name);
  if (auto It = FProcs.find(Key); It != FProcs.end()) return &It->second;
  if (FMissing.count(Key)) return nullptr;
  TPDFDictionary* Procs = FDict ? FDict->GetDict("CharProcs") : nullptr;
  TPDFStream* S = Procs ? Procs->GetStream(Key) : nullptr;
  if (!S) {
    // The miss is recorded, so asking for this name again returns nullptr without another
    // dictionary lookup.
    FMissing.emplace(Key, true);
    return nullptr;
  }
  std::string Data = S->GetDecodedStream();
  if (Data.size() > MaxProcBytes) Data.resize(MaxProcBytes);
  return &FProcs.emplace(Key, std::move(Data)).first->second;
}

}  // namespace huecheck
