// The CCITT and JBIG2 image streams of a PDF file, found by loading it with
// our document layer, for the corpus test and the fax benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/document/PDFDocument.h"
#include "pdf/images/CCITTFaxDecoder.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck::faxtest {

struct TFaxStream {
  int32_t Num = 0;
  bool JBIG2 = false;
  std::string Data;     // the codec's input (general filters before it applied)
  std::string Globals;  // JBIG2Globals, decoded
  TCCITTParams Params;
  int32_t Width = 0, Height = 0;
  bool ImageMask = false;
};

inline std::string NameOfObj(TPDFObject* O) {
  auto* N = PDFCast<TPDFName>(O);
  return N ? N->Value() : std::string();
}

inline std::vector<TFaxStream> FindFaxStreams(TPDFDocument& Doc) {
  std::vector<TFaxStream> Out;
  for (int32_t I = 0; I < Doc.GetObjCount(); ++I) {
    TPDFIndObj* Slot = Doc.GetSlot(I);
    if (!Slot) continue;
    auto* S = PDFCast<TPDFStream>(Slot->GetObj());
    if (!S || !S->GetDict()) continue;
    TPDFDictionary* D = S->GetDict();
    TPDFObject* F = D->Get("Filter");
    std::string Last;
    if (auto* A = PDFCast<TPDFArray>(F)) {
      if (A->GetCount() != 1) continue;  // the corpus has no chains before these codecs
      Last = NameOfObj(A->GetItemFollow(0));
    } else {
      Last = NameOfObj(F);
    }
    if (Last != "CCITTFaxDecode" && Last != "JBIG2Decode") continue;
    Slot->Decrypt();
    TFaxStream T;
    T.Num = S->IndObjNum();
    T.JBIG2 = Last == "JBIG2Decode";
    T.Data = S->RawData();
    auto Int = [&](TPDFObject* O, int32_t Def) {
      auto* N = PDFCast<TPDFNumeric>(O);
      return N ? N->AsInteger() : Def;
    };
    T.Width = Int(D->Get("Width"), 0);
    T.Height = Int(D->Get("Height"), 0);
    if (auto* B = PDFCast<TPDFBoolean>(D->Get("ImageMask"))) T.ImageMask = B->AsBoolean();
    TPDFObject* P = D->Get("DecodeParms");
    if (auto* A = PDFCast<TPDFArray>(P)) P = A->GetCount() > 0 ? A->GetItemFollow(0) : nullptr;
    if (auto* PD = PDFCast<TPDFDictionary>(P)) {
      T.Params.K = Int(PD->Get("K"), 0);
      T.Params.Columns = Int(PD->Get("Columns"), 1728);
      T.Params.Rows = Int(PD->Get("Rows"), 0);
      auto Bool = [&](const char* K, bool Def) {
        auto* B = PDFCast<TPDFBoolean>(PD->Get(K));
        return B ? B->AsBoolean() : Def;
      };
      T.Params.EncodedByteAlign = Bool("EncodedByteAlign", false);
      T.Params.EndOfLine = Bool("EndOfLine", false);
      T.Params.EndOfBlock = Bool("EndOfBlock", true);
      T.Params.BlackIs1 = Bool("BlackIs1", false);
      T.Params.DamagedRowsBeforeError = Int(PD->Get("DamagedRowsBeforeError"), 0);
      if (auto* G = PDFCast<TPDFStream>(PD->Get("JBIG2Globals"))) T.Globals = G->GetDecodedStream();
    }
    Out.push_back(std::move(T));
  }
  return Out;
}

}  // namespace huecheck::faxtest
