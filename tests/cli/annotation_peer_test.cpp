// Annotations and fields without an appearance stream beside the peers: drawn
// from their own entries, a coloured one makes the page a colour page as
// MuPDF and Poppler draw it (a peer that is not installed is left out), and
// hidden, no-view or gray ones keep it gray.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PeerRaster.h"
#include "cli/ClassifyPage.h"
#include "tests/support/PdfWriter.h"

using namespace huecheck;
using namespace huecheck::test;

namespace {

// A 200 x 200 pt page with a black bar (40..160, 90..110), the annotations
// given (objects 10 on), and a form whose DR holds Helvetica as /Helv. More
// objects, when given, are the form's fields (the parents of the widgets);
// else the annotations are.
std::string AnnotatedPdf(const std::vector<std::string>& Annots, const std::vector<TObj>& More = {}) {
  std::string Refs, Fields;
  for (size_t I = 0; I < Annots.size(); ++I) Refs += std::to_string(10 + I) + " 0 R ";
  for (const TObj& O : More) Fields += std::to_string(O.Num) + " 0 R ";
  if (More.empty()) Fields = Refs;
  const std::string Content = "0 0 0 rg 40 90 120 20 re f";
  std::vector<TObj> Objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + Fields +
              "] /DR << /Font << /Helv 5 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>"},
      {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [" + Refs + "] >>"},
      {4, Stream(Content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};
  for (size_t I = 0; I < Annots.size(); ++I) Objs.push_back({int(10 + I), Annots[I]});
  for (const TObj& O : More) Objs.push_back(O);
  return Build(Objs).Bytes;
}

struct TCase {
  const char* Name;
  std::string Annot;
  std::vector<TObj> More;
  bool Colour;           // the page's verdict: colour
  double X, Y;           // a point in page space the annotation covers (or leaves white)
  int R, G, B;           // the colour some pixel near it has
  int Radius = 1;        // how near, in pixels at 36 dpi
  // Poppler draws the same shape there (its underlines and squiggles are
  // hairlines along the quad's bottom: the verdict agrees, the pixel not).
  bool PopplerShape = true;
};

// Some pixel within Radius of the page point (X, Y) is within 60 of (R, G, B).
bool NearColour(const TBitmap24& Bmp, double X, double Y, int R, int G, int B, int Radius) {
  const int PX = int(X / 2), PY = Bmp.Height() - 1 - int(Y / 2);
  for (int DY = -Radius; DY <= Radius; ++DY)
    for (int DX = -Radius; DX <= Radius; ++DX) {
      const int QX = PX + DX, QY = PY + DY;
      if (QX < 0 || QY < 0 || QX >= Bmp.Width() || QY >= Bmp.Height()) continue;
      const TRGB C = Bmp.GetPixel(QX, QY);
      if (std::abs(C.R - R) <= 60 && std::abs(C.G - G) <= 60 && std::abs(C.B - B) <= 60) return true;
    }
  return false;
}

const std::string Quad = "/Rect [20 20 180 60] /QuadPoints [20 60 180 60 20 20 180 20]";

std::vector<TCase> Cases() {
  return {
      {"Highlight", "<< /Type /Annot /Subtype /Highlight " + Quad + " /C [1 1 0] >>", {}, true, 100, 40, 255, 255, 0},
      {"HighlightWithoutColourIsBlack", "<< /Type /Annot /Subtype /Highlight " + Quad + " >>", {}, false, 100, 40, 0,
       0, 0},
      {"Underline", "<< /Type /Annot /Subtype /Underline " + Quad + " /C [1 0 0] >>", {}, true, 100, 25.7, 255, 0, 0, 1,
       false},
      {"StrikeOut", "<< /Type /Annot /Subtype /StrikeOut " + Quad + " /C [1 0 0] >>", {}, true, 100, 37.1, 255, 0, 0},
      {"Squiggly", "<< /Type /Annot /Subtype /Squiggly " + Quad + " /C [1 0 0] >>", {}, true, 100, 23, 255, 0, 0, 2,
       false},
      {"Square", "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /C [1 0 0] /IC [0 0 1] /BS << /W 4 >> >>",
       {}, true, 100, 60, 0, 0, 255},
      {"SquareBorderOnly", "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /C [1 0 0] /BS << /W 4 >> >>", {},
       true, 22, 100, 255, 0, 0},
      {"Circle", "<< /Type /Annot /Subtype /Circle /Rect [20 20 180 180] /C [1 0 0] /IC [0 1 0] >>", {}, true, 100,
       60, 0, 255, 0},
      {"Line", "<< /Type /Annot /Subtype /Line /Rect [10 10 190 190] /C [1 0 0] /L [20 20 180 180] /BS << /W 6 >> >>",
       {}, true, 60, 60, 255, 0, 0},
      {"Polygon",
       "<< /Type /Annot /Subtype /Polygon /Rect [10 10 190 190] /C [1 0 0] /IC [0 0 1] /Vertices [20 20 180 20 100 "
       "180] >>",
       {}, true, 100, 60, 0, 0, 255},
      {"PolyLine",
       "<< /Type /Annot /Subtype /PolyLine /Rect [10 10 190 190] /C [1 0 0] /Vertices [20 20 180 20 100 180] /BS << "
       "/W 4 >> >>",
       {}, true, 100, 20, 255, 0, 0},
      {"Ink",
       "<< /Type /Annot /Subtype /Ink /Rect [10 10 190 190] /C [0 0 1] /InkList [[20 20 180 20 100 180]] /BS << /W 6 "
       ">> >>",
       {}, true, 100, 20, 0, 0, 255},
      {"FreeTextBackground",
       "<< /Type /Annot /Subtype /FreeText /Rect [20 20 180 180] /C [0 1 0] /DA (0 0 0 rg /Helv 24 Tf) /Contents "
       "(Hello) >>",
       {}, true, 100, 60, 0, 255, 0},
      {"FreeTextRedText",
       "<< /Type /Annot /Subtype /FreeText /Rect [20 20 180 180] /DA (1 0 0 rg /Helv 24 Tf) /Contents (HHHH) >>",
       {}, true, 40, 168, 255, 0, 0, 5},
      {"TextFieldBackground",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [20 20 180 80] /V (Hello) /DA (/Helv 24 Tf 0 g) /MK << "
       "/BG [0 1 0] >> /F 4 >>",
       {}, true, 150, 30, 0, 255, 0},
      {"TextFieldValue",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [20 20 180 80] /V (HHHH) /DA (/Helv 24 Tf 1 0 0 rg) /F 4 "
       ">>",
       {}, true, 35, 50, 255, 0, 0, 5},
      {"ChoiceFieldValue",
       "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (a) /Rect [20 20 180 80] /V (HHHH) /Opt [(HHHH) (W)] "
       "/DA (/Helv 24 Tf 0 0 1 rg) /F 4 >>",
       {}, true, 35, 50, 0, 0, 255, 5},
      {"FieldEntriesFromTheParent",
       "<< /Type /Annot /Subtype /Widget /Parent 30 0 R /Rect [20 20 180 80] /F 4 >>",
       {{30, "<< /FT /Tx /T (p) /V (HHHH) /DA (/Helv 24 Tf 0 0 1 rg) /Kids [10 0 R] >>"}}, true, 35, 50, 0, 0, 255, 5},
      {"ConstantOpacity",
       "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /IC [0 0 1] /CA 0.5 >>", {}, true, 100, 60, 128, 128,
       255},
      {"CMYKInterior", "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /IC [1 0 0 0] >>", {}, true, 100, 60,
       0, 210, 240},
      {"Hidden", "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /C [1 0 0] /IC [0 0 1] /F 2 >>", {}, false,
       100, 60, 255, 255, 255},
      {"NoView", "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /C [1 0 0] /IC [0 0 1] /F 32 >>", {}, false,
       100, 60, 255, 255, 255},
      {"GraySquare",
       "<< /Type /Annot /Subtype /Square /Rect [20 20 180 180] /C [0.5] /IC [0.2] /BS << /W 4 >> >>", {}, false, 100,
       60, 51, 51, 51},
  };
}

}  // namespace

TEST(AnnotationPeers, AnnotationsWithoutAppearanceAreDrawnFromTheirEntriesLikeThePeersDrawThem) {
  TTempDir D;
  const bool Mutool = HaveMutool(), Poppler = HavePdftoppm();
  for (const TCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    const std::string Pdf = D.File(std::string(C.Name) + ".pdf");
    WriteFile(Pdf, AnnotatedPdf({C.Annot}, C.More));
    TPDFEngine Engine;
    ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
    const TBitmap24 Ours = OurRaster(Engine, 1);
    EXPECT_EQ(ThumbnailHasColour(Ours, 128, 10), C.Colour);
    EXPECT_TRUE(NearColour(Ours, C.X, C.Y, C.R, C.G, C.B, C.Radius));
    TBitmap24 Peer;
    if (Mutool) {
      ASSERT_TRUE(PeerRaster(Pdf, 1, Peer));
      EXPECT_EQ(ThumbnailHasColour(Peer, 128, 10), C.Colour) << "MuPDF";
      EXPECT_TRUE(NearColour(Peer, C.X, C.Y, C.R, C.G, C.B, C.Radius + 1)) << "MuPDF";
    }
    if (Poppler) {
      ASSERT_TRUE(PopplerRaster(Pdf, 1, Peer));
      EXPECT_EQ(ThumbnailHasColour(Peer, 128, 10), C.Colour) << "Poppler";
      if (C.PopplerShape) {
        EXPECT_TRUE(NearColour(Peer, C.X, C.Y, C.R, C.G, C.B, C.Radius + 1)) << "Poppler";
      }
    }
  }
}

TEST(AnnotationPeers, AHighlightStaysBeneathThePageContent) {
  TTempDir D;
  const std::string Pdf = D.File("under.pdf");
  // The highlight covers the black bar, which stays black over it.
  WriteFile(Pdf, AnnotatedPdf({"<< /Type /Annot /Subtype /Highlight /Rect [20 80 180 120] /QuadPoints [20 120 180 "
                               "120 20 80 180 80] /C [1 1 0] >>"}));
  TPDFEngine Engine;
  ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
  const TBitmap24 Ours = OurRaster(Engine, 1);
  EXPECT_TRUE(NearColour(Ours, 100, 100, 0, 0, 0, 0));
  EXPECT_TRUE(NearColour(Ours, 100, 85, 255, 255, 0, 0));
  EXPECT_TRUE(ThumbnailHasColour(Ours, 128, 10));
}
