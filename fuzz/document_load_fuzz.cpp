// libFuzzer target: a whole file through document loading, repair, the page
// tree (selection, size, merge, content) and whole-document decryption.
//   cmake -S . -B build-fuzz -DHUECHECK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   build-fuzz/document_load_fuzz tests/document/fixtures
#include <algorithm>
#include <cstdint>
#include <string>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/syntax/FilterLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace huecheck;
  SetMaxDecodedSize(size_t(4) << 20);
  TPDFDocument doc;
  TPDFPageTree::Install(doc);
  if (doc.LoadFromBytes(std::string(reinterpret_cast<const char*>(Data), Size), "") != lrLoaded) return 0;
  TPDFPageTree* tree = TPDFPageTree::Of(doc);
  const int pages = std::min(tree->GetPageCount(), 20);
  for (int p = 1; p <= pages; ++p) {
    tree->SetPage(p);
    tree->GetPageWidth();
    tree->CombineLayers();
    tree->SetPage(p);
    tree->ContentData();
  }
  doc.Decrypt();
  for (int i = 0; i < std::min(doc.GetObjCount(), 500); ++i) doc.GetSlot(i)->GetObj();
  return 0;
}
