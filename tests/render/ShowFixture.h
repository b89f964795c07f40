// A page-sized painter, a document to write font dictionaries into and a
// host that records what the show routine hands back: the fixture of the
// show-routine tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/paint/Painter.h"
#include "pdf/render/PDFTextShow.h"
#include "tests/support/RenderTestDoc.h"

namespace huecheck::test {

class TRecordingHost : public TPDFTextHost {
 public:
  void ApplyTextFillState() override { ++Fills; }
  void ApplyTextStrokeState() override { ++Strokes; }
  void RunGlyphProcedure(TFontRecord&, const std::string& Proc, const TAffineMatrix& M) override {
    Procs.push_back(Proc);
    Matrices.push_back(M);
  }
  int Fills = 0, Strokes = 0;
  std::vector<std::string> Procs;
  std::vector<TAffineMatrix> Matrices;
};

// A page-sized painter and one font to show with.
struct TShowFixture {
  TShowFixture() {
    Bitmap.SetSize(200, 100);
    Painter.Attach(Bitmap);
    Painter.SetCurrentMatrix(TAffineMatrix::Identity());
  }
  TFontRecord* Font(const std::string& Dict) {
    return Fonts.GetFontDataFromDict(PDFCast<TPDFDictionary>(Doc.Add(Next++, Dict)));
  }
  // Shows the tokens and returns how far the text matrix moved along x.
  double Show(TFontRecord* F, std::vector<std::string_view> Ops, const TPDFTextParams& P) {
    TAffineMatrix TM = TAffineMatrix::Identity();
    ShowText(F, Ops, P, TM, Painter, Host, Clip, Scratch);
    FlushText(Clip, Painter, Host);
    EXPECT_EQ(TM.eM11, 1);
    return TM.eDx;
  }
  // Shows the tokens and returns the text matrix's new translation.
  TAffineMatrix ShowMatrix(TFontRecord* F, std::vector<std::string_view> Ops, const TPDFTextParams& P) {
    TAffineMatrix TM = TAffineMatrix::Identity();
    ShowText(F, Ops, P, TM, Painter, Host, Clip, Scratch);
    FlushText(Clip, Painter, Host);
    return TM;
  }
  int DarkPixels() const {
    int N = 0;
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x)
        if (Bitmap.GetPixel(x, y).R < 128) ++N;
    return N;
  }

  TRenderTestDoc Doc;
  TPDFFontCollection Fonts;
  TBitmap24 Bitmap;
  TPainter Painter;
  TRecordingHost Host;
  TPDFTextObject Clip;
  std::string Scratch;
  int Next = 10;  // object numbers of the fonts Font() adds
};

}  // namespace huecheck::test
