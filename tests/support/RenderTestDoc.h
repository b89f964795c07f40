// A tiny in-memory document for renderer tests: objects are written in PDF
// syntax, streams get their data separately, and references resolve through
// the pool's lookup callback.
#pragma once

#include <map>
#include <string>

#include "pdf/syntax/PDFObject.h"

namespace huecheck::test {

class TRenderTestDoc {
 public:
  TRenderTestDoc() {
    FPool.SetOnIndObjLookup([this](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
      auto It = FObjects.find(Num);
      return It == FObjects.end() ? nullptr : It->second;
    });
  }

  // Object Num from PDF text (a dictionary, array, ...).
  TPDFObject* Add(int Num, const std::string& Text) {
    TPDFObject* O = FPool.Decode(Text);
    O->Own(Num, 0);
    FObjects[Num] = O;
    return O;
  }
  // A stream object: dictionary text and raw data (Length is set).
  TPDFStream* AddStream(int Num, const std::string& DictText, const std::string& Data) {
    auto* D = PDFCast<TPDFDictionary>(FPool.Decode(DictText));
    TPDFStream* S = FPool.NewStreamWithDict(Data, D);
    D->Add("Length", FPool.NewNumeric(double(Data.size())));
    S->Own(Num, 0);
    FObjects[Num] = S;
    return S;
  }
  TPDFDictionary* Dict(int Num) { return PDFCast<TPDFDictionary>(FObjects[Num]); }
  TPDFObjectPool& Pool() { return FPool; }

  // A page (object 1) of Width x Height points with the given content
  // (object 2) and extra page entries.
  TPDFDictionary* Page(const std::string& Content, const std::string& Extra = "", double Width = 200,
                       double Height = 100) {
    AddStream(2, "<< >>", Content);
    return PDFCast<TPDFDictionary>(Add(1, "<< /Type /Page /MediaBox [0 0 " + std::to_string(Width) + " " +
                                              std::to_string(Height) + "] /Contents 2 0 R " + Extra + " >>"));
  }

 private:
  TPDFObjectPool FPool;
  std::map<int, TPDFObject*> FObjects;
};

}  // namespace huecheck::test
