// Colour spaces and functions from arbitrary object text.
//
// Input: a PDF object (a colour-space array or a function dictionary), then
// optionally a NUL byte and the data of a stream built over the object when
// it is a dictionary. Objects 1 to 3 refer back to the parsed object, so
// references and self-nesting are reachable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/color/ColorSpace.h"
#include "pdf/color/PDFFunction.h"
#include "pdf/syntax/PDFObject.h"

using namespace huecheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const size_t Split = In.find('\0');
  std::string_view Text = In.substr(0, Split);
  TPDFObjectPool Pool;
  TPDFObject* Root = nullptr;
  Pool.SetOnIndObjLookup([&](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
    return Num >= 1 && Num <= 3 ? Root : nullptr;
  });
  Root = Pool.Decode(Text);
  if (Split != std::string_view::npos)
    if (auto* D = PDFCast<TPDFDictionary>(Root)) Root = Pool.NewStreamWithDict(std::string(In.substr(Split + 1)), D);

  static const double Inputs[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.5, 0.25, 0.75, 0.1}, {-3, 7, 1e300, -1e300}};
  if (auto F = TPDFFunction::FunctionFactory(Root)) {
    double Out[TPDFFunction::MaxValues];
    for (const auto& X : Inputs) F->RunFunction(X, 4, Out, size_t(F->OutputCount()));
  }
  TPDFSimpleColorManager CM;
  TPDFColorSpaceCache Cache(CM);
  const std::string Space = Cache.ResolveObject(Root);
  for (const auto& X : Inputs) Cache.SetColor(Space, X, 4);
  if (TPDFColorSpace* S = Cache.Find(Space)) {
    uint8_t Samples[4 * TPDFColorSpace::MaxComponents] = {0, 17, 255, 128, 3};
    uint8_t RGB[12];
    if (S->ComponentCount() <= TPDFColorSpace::MaxComponents) S->GetColorRow(Samples, 4 / std::max(1, S->ComponentCount()), RGB);
  }
  return 0;
}
