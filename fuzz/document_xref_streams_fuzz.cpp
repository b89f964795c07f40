// libFuzzer target: cross-reference streams (W, Index, Size, Prev chains,
// hybrid files with XRefStm) and object streams (N, First, the header's
// pairs, the objects fetched from them), through a document that the target
// lays out from small parts, so that a mutation of a field lands in the
// reader and not in an offset that no longer fits.
//
// An input that starts with "%PDF" is a whole file, loaded as it is. Any
// other input is a list of parts separated by the line "%%PART"; part k
// (from 1) is written at offset k * 4096 of a file that starts with a PDF
// header, and the file ends with "startxref" naming the last part. A part's
// first line is its head, the rest its data:
//   - a head starting with "xref" or "trailer": a classic section, written
//     as it stands;
//   - a head starting with "<<" or "[": the body of plain object k;
//   - any other head: the dictionary entries of stream object k, whose
//     data follow (the target writes /Length).
// A part longer than its 4096 bytes is cut, so that the others keep their
// offsets (xref rows name 4096, 8192, ...). fuzz/make_seeds.py writes seeds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/SyntaxFuzzEntries.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

namespace {

constexpr size_t kPartSpan = 4096;
constexpr size_t kMostParts = 16;

std::string LayOut(std::string_view Input) {
  static constexpr std::string_view Separator = "%%PART\n";
  std::vector<std::string_view> Parts;
  while (Parts.size() < kMostParts) {
    const size_t At = Input.find(Separator);
    Parts.push_back(Input.substr(0, At));
    if (At == std::string_view::npos) break;
    Input.remove_prefix(At + Separator.size());
  }
  std::string File = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  for (size_t K = 1; K <= Parts.size(); ++K) {
    const std::string_view Part = Parts[K - 1];
    const size_t LineEnd = Part.find('\n');
    const std::string_view Head = Part.substr(0, LineEnd);
    const std::string_view Data = LineEnd == std::string_view::npos ? std::string_view() : Part.substr(LineEnd + 1);
    const std::string Number = std::to_string(K);
    std::string Text;
    if (Head.substr(0, 4) == "xref" || Head.substr(0, 7) == "trailer") {
      Text = std::string(Part);
    } else if (Head.substr(0, 2) == "<<" || Head.substr(0, 1) == "[") {
      Text = Number + " 0 obj\n" + std::string(Part) + "\nendobj\n";
    } else {
      Text = Number + " 0 obj\n<< /Length " + std::to_string(Data.size()) + " " + std::string(Head) +
             " >>\nstream\n" + std::string(Data) + "\nendstream\nendobj\n";
    }
    File.resize(K * kPartSpan, '\n');
    File += Text.substr(0, kPartSpan - 1);
  }
  File += "\nstartxref\n" + std::to_string(Parts.size() * kPartSpan) + "\n%%EOF\n";
  return File;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace huecheck;
  fuzz::TSmallLimit Limit;
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  std::string File = Input.substr(0, 4) == "%PDF" ? std::string(Input) : LayOut(Input);

  TPDFDocument Doc;
  TPDFPageTree::Install(Doc);
  const bool Loaded = Doc.LoadFromBytes(std::move(File), "") == lrLoaded;
  // Every object the table admitted, the compressed ones fetched from their
  // object streams, walked as a reader walks them.
  for (int32_t I = 0; I < std::min(Doc.GetObjCount(), 500); ++I) fuzz::Touch(Doc.GetSlot(I)->GetObj(), 0);
  if (!Loaded) return 0;
  TPDFPageTree* Tree = TPDFPageTree::Of(Doc);
  const int Pages = std::min(Tree->GetPageCount(), 8);
  for (int P = 1; P <= Pages; ++P) {
    Tree->SetPage(P);
    Tree->GetPageWidth();
    Tree->ContentData();
  }
  return 0;
}
