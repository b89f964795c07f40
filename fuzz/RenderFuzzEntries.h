// What the paint fuzz target runs on one input: shadings, patterns and soft
// masks built from object text and drawn on a small page. Shared by the
// libFuzzer target and the test that replays its seeds.
//
// Input: object text for object 5, then optionally a NUL byte and the data
// of a stream over it (when it is a dictionary), then optionally another
// NUL, object text for object 6 and after one more NUL its stream data. The
// page uses object 5 as a shading (sh), as a fill and a stroke pattern, as
// the soft mask of an ExtGState and as a transparency group; object 6 is
// there for the first to refer to (a mask group, a cell, a function), and
// either may refer to itself or to the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck::fuzz {

inline void RunPaint(const uint8_t* Data, size_t Size) {
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  std::string_view Parts[4];
  for (int I = 0; I < 4; ++I) {
    const size_t Split = I < 3 ? In.find('\0') : std::string_view::npos;
    Parts[I] = In.substr(0, Split);
    if (Split == std::string_view::npos) {
      In = {};
      break;
    }
    In.remove_prefix(Split + 1);
  }
  TPDFObjectPool Pool;
  TPDFObject* Objects[2] = {nullptr, nullptr};
  Pool.SetOnIndObjLookup([&](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
    return Num == 5 ? Objects[0] : Num == 6 ? Objects[1] : nullptr;
  });
  for (int I = 0; I < 2; ++I) {
    if (Parts[2 * I].empty()) continue;
    TPDFObject* O = Pool.Decode(Parts[2 * I]);
    if (auto* D = PDFCast<TPDFDictionary>(O); D && Parts[2 * I + 1].data()) {
      TPDFStream* S = Pool.NewStreamWithDict(std::string(Parts[2 * I + 1]), D);
      D->Add("Length", Pool.NewNumeric(double(Parts[2 * I + 1].size())));
      O = S;
    }
    if (O) O->Own(5 + I, 0);
    Objects[I] = O;
  }
  const std::string Content =
      "q /Sh sh Q q 0 0 30 30 re W n /Sh sh Q /Pattern cs /P scn 0 0 40 40 re f "
      "/Pattern CS /P SCN 4 w 0 0 m 60 60 l S q /M gs 0 0 1 rg 5 5 50 50 re f /F Do Q "
      "q /B gs 1 0 0 rg 10 10 20 20 re f /F Do Q";
  TPDFStream* ContentStream = Pool.NewStreamWithDict(Content, Pool.NewDictionary());
  ContentStream->Own(2, 0);
  TPDFObject* Page = Pool.Decode(
      "<< /Type /Page /MediaBox [0 0 60 60] /Resources << /Shading << /Sh 5 0 R >> "
      "/Pattern << /P 5 0 R >> /XObject << /F 5 0 R >> "
      "/ExtGState << /M << /SMask 5 0 R /ca 0.5 >> /B << /BM [/Multiply] /CA 0.5 /ca 0.5 >> >> >> >>");
  auto* PageDict = PDFCast<TPDFDictionary>(Page);
  if (!PageDict) return;
  PageDict->Add("Contents", ContentStream);
  TPDFRenderer R;
  R.Budget().Reset(uint64_t(1) << 22);  // keep each input quick; the limit itself is exercised
  R.FDPI = 36;
  R.FPageDict = PageDict;
  R.Render();
}

}  // namespace huecheck::fuzz
