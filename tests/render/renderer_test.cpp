// The page pass and the content interpreter, checked on the pixels.
#include <gtest/gtest.h>

#include "pdf/render/PDFContentLexer.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"
#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using huecheck::test::TRenderTestDoc;

namespace {

// Renders Page at 72 dpi (one pixel per point) unless told otherwise.
TPDFRenderer& RenderPage(TPDFRenderer& R, TPDFDictionary* Page, double DPI = 72) {
  R.FDPI = DPI;
  R.FPageDict = Page;
  R.Render();
  return R;
}

// Pixel at user-space point (x, y) of an unrotated page rendered at 72 dpi.
TRGB At(TPDFRenderer& R, int X, int Y) { return R.Bitmap().GetPixel(X, R.Bitmap().Height() - 1 - Y); }

const TRGB White{255, 255, 255}, Black{0, 0, 0}, Red{255, 0, 0}, Blue{0, 0, 255};

}  // namespace

TEST(ContentLexer, ACommentEndsTheTokenBeforeIt) {
  TPDFContentLexer L("10 10 100 100 re% note\nf/F1%x\n12%\r(a%b)Tj");
  std::vector<std::string> Got;
  for (std::string_view T = L.Next(); !T.empty(); T = L.Next()) Got.emplace_back(T);
  const std::vector<std::string> Want = {"10", "10", "100", "100", "re", "f", "/F1", "12", "(a%b)", "Tj"};
  EXPECT_EQ(Got, Want);
}

TEST(ContentLexer, TokenKinds) {
  TPDFContentLexer L("q/F1 12 Tf(a(b)\\)c)Tj<</A 1>>BDC <41>[1 2]TJ % note\n/A/B ' x)y>");
  std::vector<std::string> Got;
  for (std::string_view T = L.Next(); !T.empty(); T = L.Next()) Got.emplace_back(T);
  const std::vector<std::string> Want = {"q",   "/F1", "12", "Tf", "(a(b)\\)c)", "Tj", "<</A 1>>", "BDC",
                                         "<41>", "[",  "1",  "2",  "]",          "TJ", "/A",       "/B",
                                         "'", "x)y>"};  // ")" and ">" do not end a token
  EXPECT_EQ(Got, Want);
}

TEST(RendererPageSetup, BitmapSizeFromBoxesAndRotation) {
  struct Case {
    std::string Entries;
    int W, H;
  } Cases[] = {
      {"", 306, 396},                                                   // no box: 612 x 792
      {"/MediaBox [0 0 595.28 841.89]", 298, 421},                     // rounded up
      {"/MediaBox [0 0 595.28 841.89] /Rotate 90", 421, 298},
      {"/MediaBox [0 0 595.28 841.89] /Rotate -90", 421, 298},
      {"/MediaBox [0 0 595.28 841.89] /Rotate 45", 298, 421},
      {"/MediaBox [0 0 595.28 841.89] /Rotate 450", 421, 298},
      {"/MediaBox [0 0 200 100] /CropBox [-50 -50 400 400]", 100, 50},  // cut to the media box
      {"/MediaBox [0 0 200 100] /CropBox [10 10 10 90]", 1, 40},         // zero width: one point
      {"/MediaBox [0 0 200 (x) ]", 306, 396},                           // malformed: the default
      {"/MediaBox [200 100 0 0]", 100, 50},                             // corners ordered
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Entries);
    TRenderTestDoc Doc;
    auto* Page = PDFCast<TPDFDictionary>(Doc.Add(1, "<< /Type /Page " + C.Entries + " >>"));
    TPDFRenderer R;
    RenderPage(R, Page, 36);
    EXPECT_EQ(R.Bitmap().Width(), C.W);
    EXPECT_EQ(R.Bitmap().Height(), C.H);
    EXPECT_EQ(R.Bitmap().GetPixel(0, 0), White);
  }
}

TEST(RendererPageSetup, ExtremePageShapesRenderWithinBounds) {
  // Every page shape renders: each side and the area stay within the raster
  // limits, and a fill over the whole page still shows.
  for (const char* Box : {"[0 0 2147483647 1]", "[0 0 1 2147483647]", "[0 0 612 1000000000000]",
                          "[0 0 0.001 1000000000]", "[0 0 100000000 100000000]", "[-1000000000 -1000000000 1000000000 1000000000]"}) {
    SCOPED_TRACE(Box);
    TRenderTestDoc Doc;
    Doc.AddStream(2, "<< >>", "1 0 0 rg 1000000 0 0 1000000 0 0 cm -99999999999 -99999999999 199999999999 199999999999 re f");
    auto* Page = PDFCast<TPDFDictionary>(
        Doc.Add(1, "<< /Type /Page /MediaBox " + std::string(Box) + " /Contents 2 0 R >>"));
    TPDFRenderer R;
    ASSERT_NO_THROW(RenderPage(R, Page, 36));
    const TBitmap24& B = R.Bitmap();
    EXPECT_GE(B.Width(), 1);
    EXPECT_GE(B.Height(), 1);
    EXPECT_LE(B.Width(), 32768);
    EXPECT_LE(B.Height(), 32768);
    EXPECT_LE(uint64_t(B.Width()) * uint64_t(B.Height()), uint64_t(1) << 26);
    EXPECT_EQ(B.GetPixel(B.Width() / 2, B.Height() / 2), Red);
  }
}

TEST(RendererPageSetup, InheritedBoxAndRotationTurnClockwise) {
  TRenderTestDoc Doc;
  Doc.Add(3, "<< /Type /Pages /MediaBox [0 0 200 100] /Rotate 90 /Kids [1 0 R] /Count 1 >>");
  Doc.AddStream(2, "<< >>", "1 0 0 rg 0 0 10 10 re f");  // a red mark at the bottom-left corner
  auto* Page = PDFCast<TPDFDictionary>(Doc.Add(1, "<< /Type /Page /Parent 3 0 R /Contents 2 0 R >>"));
  TPDFRenderer R;
  RenderPage(R, Page);
  ASSERT_EQ(R.Bitmap().Width(), 100);
  ASSERT_EQ(R.Bitmap().Height(), 200);
  // Turned clockwise, the bottom-left corner of the page lands top-left.
  EXPECT_EQ(R.Bitmap().GetPixel(5, 5), Red);
  EXPECT_EQ(R.Bitmap().GetPixel(5, 195), White);
}

TEST(RendererPageSetup, RotationTurnsThePageClockwise) {
  // A 200 x 100 page with a red mark at its top-left corner. Turned
  // clockwise by a quarter, the top edge becomes the right edge: the mark
  // lands top-right; by a half, bottom-right; by three quarters, bottom-left.
  // A value that is no multiple of 90 is read as the multiple below it, as
  // Poppler does (MuPDF rounds 45 up to 90).
  struct Case {
    const char* PageEntries;
    const char* PagesEntries;
    const char* Corner;
  } Cases[] = {
      {"", "", "top-left"},
      {"/Rotate 0", "", "top-left"},
      {"/Rotate 90", "", "top-right"},
      {"/Rotate 180", "", "bottom-right"},
      {"/Rotate 270", "", "bottom-left"},
      {"", "/Rotate 270", "bottom-left"},            // inherited from the Pages node
      {"/Rotate 180", "/Rotate 90", "bottom-right"},  // the page's own value wins
      {"/Rotate -90", "", "bottom-left"},
      {"/Rotate -270", "", "top-right"},
      {"/Rotate 45", "", "top-left"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.PageEntries) + " | " + C.PagesEntries);
    TRenderTestDoc Doc;
    Doc.Add(3, "<< /Type /Pages /Kids [1 0 R] /Count 1 " + std::string(C.PagesEntries) + " >>");
    Doc.AddStream(2, "<< >>", "1 0 0 rg 0 90 10 10 re f");
    auto* Page = PDFCast<TPDFDictionary>(Doc.Add(
        1, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 100] /Contents 2 0 R " + std::string(C.PageEntries) + " >>"));
    TPDFRenderer R;
    RenderPage(R, Page);
    const TBitmap24& B = R.Bitmap();
    const bool Upright = std::string(C.Corner) == "top-left" || std::string(C.Corner) == "bottom-right";
    ASSERT_EQ(B.Width(), Upright ? 200 : 100);
    ASSERT_EQ(B.Height(), Upright ? 100 : 200);
    std::string Marked;
    const struct {
      const char* Name;
      int X, Y;
    } Corners[] = {{"top-left", 4, 4},
                   {"top-right", B.Width() - 5, 4},
                   {"bottom-left", 4, B.Height() - 5},
                   {"bottom-right", B.Width() - 5, B.Height() - 5}};
    for (const auto& K : Corners)
      if (B.GetPixel(K.X, K.Y) == Red) Marked += (Marked.empty() ? "" : ", ") + std::string(K.Name);
    EXPECT_EQ(Marked, C.Corner);
  }
}

TEST(RendererContent, PathsColoursAndState) {
  struct Case {
    const char* Content;
    int X, Y;  // user-space point to read
    TRGB Want;
  } Cases[] = {
      {"1 0 0 rg", 50, 50, White},                               // a colour without a path paints nothing
      {"0 0 1 rg 10 10 50 50 re f", 30, 30, Blue},
      {"0 0 0 1 k 10 10 50 50 re f", 30, 30, {35, 31, 32}},      // DeviceCMYK black
      {"0.5 g 10 10 50 50 re f", 30, 30, {128, 128, 128}},
      {"1 0 0 RG 20 w 0 50 m 200 50 l S", 100, 50, Red},
      {"0 w 1 0 0 RG 0 50.5 m 200 50.5 l S", 100, 50, Red},      // width 0 strokes one pixel
      {"5000 w 1 0 0 RG 0 50.5 m 200 50.5 l S", 100, 40, White}, // width above 1000 is 1
      {"q 1 0 0 rg Q 10 10 50 50 re f", 30, 30, Black},         // Q restores the colour
      {"Q Q 0 0 1 rg 10 10 50 50 re f", 30, 30, Blue},           // Q on an empty stack is harmless
      {"q 0 0 1 rg 2 0 0 2 0 0 cm 10 10 10 10 re f", 30, 30, Blue},  // cm scales
      {"q 0 0 20 20 re W n 1 0 0 rg 0 0 200 100 re f Q 0 0 1 rg 50 50 10 10 re f", 60, 60, White},
      {"q 0 0 20 20 re W n 1 0 0 rg 0 0 200 100 re f Q 0 0 1 rg 50 50 10 10 re f", 10, 10, Red},
      {"q 0 0 20 20 re W n 1 0 0 rg 0 0 200 100 re f Q 0 0 1 rg 50 50 10 10 re f", 55, 55, Blue},
      {"1 2 3 d0 1 0 0 rg 10 10 50 50 re f", 30, 30, Red},       // stray operator: operands stay
      {"0 0 1 rg 10 10 m 60 10 l 60 60 l h f", 50, 20, Blue},
      {"0 0 1 rg 10 10 50 50 re% a comment right after the operator\nf", 30, 30, Blue},
      {"0 0 1 rg 10 10 m 60 10 60 60 10 60 c h f", 30, 30, Blue},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Content);
    TRenderTestDoc Doc;
    TPDFRenderer R;
    RenderPage(R, Doc.Page(C.Content));
    EXPECT_EQ(At(R, C.X, C.Y), C.Want);
    EXPECT_EQ(R.ErrorDesc(), "");
  }
}

TEST(RendererContent, WordsThatAreNoOperatorAreReportedOnce) {
  struct Case {
    const char* Content;
    const char* Message;  // empty: no error text
  } Cases[] = {
      {"0 0 1 rg 10 10 50 50 re f foo 20 20 m", "Content: 'foo' at token position 27 is not an operator; ignored"},
      {"foo bar 0 0 1 rg 10 10 50 50 re f baz", "Content: 'foo' at token position 1 is not an operator (and 2 more); ignored"},
      // Expected in a compatibility section; operands and known operators are none.
      {"BX foo 1 bar EX 0 0 1 rg 10 10 50 50 re f", ""},
      {"true false null [1 2] << /A 1 >> (s) <41> /N 1 2 3 d0 0 0 1 rg 10 10 50 50 re f", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Content);
    TRenderTestDoc Doc;
    TPDFRenderer R;
    RenderPage(R, Doc.Page(C.Content));
    EXPECT_EQ(R.ErrorDesc(), C.Message);
    EXPECT_EQ(At(R, 30, 30), Blue);  // what the content paints is drawn all the same
  }
}

TEST(RendererContent, DashArrayFromBracketRun) {
  TRenderTestDoc Doc;
  TPDFRenderer R;
  RenderPage(R, Doc.Page("[10] 0 d 1 0 0 RG 4 w 0 50 m 200 50 l S"));
  EXPECT_EQ(At(R, 5, 50), Red);
  EXPECT_EQ(At(R, 15, 50), White);
  EXPECT_EQ(At(R, 25, 50), Red);
}

TEST(RendererContent, ExtGStateOpacityAndLineWidth) {
  TRenderTestDoc Doc;
  auto* Page = Doc.Page("/GS1 gs 1 0 0 rg 10 10 50 50 re f 0 0 1 RG 0 80 m 200 80 l S",
                        "/Resources << /ExtGState << /GS1 << /ca 0.5 /LW 10 >> >> >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  const TRGB Half = At(R, 30, 30);
  EXPECT_EQ(Half.R, 255);
  EXPECT_NEAR(Half.G, 128, 1);
  EXPECT_EQ(Half.G, Half.B);
  EXPECT_EQ(At(R, 100, 84), Blue);
}

TEST(RendererContent, FormsNestAndStopOnThemselves) {
  TRenderTestDoc Doc;
  // Form 5 paints blue and then draws itself; form 6 draws form 7, which draws 6.
  Doc.AddStream(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Me 5 0 R >> >> >>",
                "0 0 1 rg 0 0 20 20 re f /Me Do");
  Doc.AddStream(6, "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /B 7 0 R >> >> >>",
                "1 0 0 rg 0 0 5 5 re f /B Do");
  Doc.AddStream(7, "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /A 6 0 R >> >> >>",
                "/A Do");
  auto* Page = Doc.Page("/F Do q 1 0 0 1 100 0 cm /G Do Q 0 1 0 rg 50 50 10 10 re f",
                        "/Resources << /XObject << /F 5 0 R /G 6 0 R >> >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_EQ(At(R, 10, 10), Blue);
  EXPECT_EQ(At(R, 102, 2), Red);                // the form's matrix moved it
  EXPECT_EQ(At(R, 55, 55), (TRGB{0, 255, 0}));  // drawing goes on after the forms
}

TEST(RendererContent, WorkThatMultipliesStopsAtTheBudget) {
  // Forms that each draw the next one four times: 4^12 fills without a
  // cycle. The page stops where its work budget runs out, keeps what it drew
  // and says why; the same page stops at the same place every time.
  std::string Errors[2];
  for (std::string& Run : Errors) {
    TRenderTestDoc Doc;
    Doc.AddStream(10, "<< /Subtype /Form /BBox [0 0 100 100] >>", "0 0 1 rg 60 60 2 2 re f");
    for (int K = 11; K <= 22; ++K)
      Doc.AddStream(K, "<< /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F " + std::to_string(K - 1) +
                           " 0 R >> >> >>",
                    "/F Do /F Do /F Do /F Do");
    auto* Page = Doc.Page("1 0 0 rg 0 0 50 50 re f /F Do 0 1 0 rg 100 0 50 50 re f",
                          "/Resources << /XObject << /F 22 0 R >> >>");
    TPDFRenderer R;
    R.Budget().Reset(1000000);
    RenderPage(R, Page);
    EXPECT_TRUE(R.Budget().Exhausted());
    EXPECT_NE(R.ErrorDesc().find("more work than a page may take"), std::string::npos) << R.ErrorDesc();
    EXPECT_EQ(At(R, 10, 10), Red);     // drawn before the budget ran out
    EXPECT_EQ(At(R, 61, 61), Blue);    // the forms drew until then
    EXPECT_EQ(At(R, 110, 10), White);  // nothing after it
    Run = R.ErrorDesc();
  }
  EXPECT_EQ(Errors[0], Errors[1]);
}

TEST(RendererContent, FormClipsToItsBBoxAndAppliesMatrix) {
  TRenderTestDoc Doc;
  Doc.AddStream(5, "<< /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 20 20] >>", "1 0 0 rg 0 0 50 50 re f");
  TPDFRenderer R;
  RenderPage(R, Doc.Page("/F Do", "/Resources << /XObject << /F 5 0 R >> >>"));
  EXPECT_EQ(At(R, 25, 25), Red);
  EXPECT_EQ(At(R, 39, 39), Red);
  EXPECT_EQ(At(R, 45, 45), White);  // outside the scaled box
  EXPECT_EQ(At(R, 10, 10), White);
}

TEST(RendererContent, OptionalContentHidesMarkedContentAndForms) {
  TRenderTestDoc Doc;
  Doc.Add(8, "<< /Type /OCG /Name (Hidden) >>");
  Doc.AddStream(5, "<< /Subtype /Form /BBox [0 0 200 100] /OC 8 0 R >>", "0 0 1 rg 100 0 10 10 re f");
  auto* Page = Doc.Page("/OC /L1 BDC 1 0 0 rg 0 0 50 50 re f EMC 0 1 0 rg 60 0 10 10 re f /F Do",
                        "/Resources << /Properties << /L1 8 0 R >> /XObject << /F 5 0 R >> >>");
  TPDFRenderer R;
  R.FOCGStateList.push_back({8, 0, true, false});
  RenderPage(R, Page);
  EXPECT_EQ(At(R, 25, 25), White);
  EXPECT_EQ(At(R, 65, 5), (TRGB{0, 255, 0}));
  EXPECT_EQ(At(R, 105, 5), White);

  TPDFRenderer Shown;
  RenderPage(Shown, Page);
  EXPECT_EQ(At(Shown, 25, 25), Red);
  EXPECT_EQ(At(Shown, 105, 5), Blue);
}

TEST(RendererAnnotations, LinkBordersHiddenFlagsAndOrder) {
  TRenderTestDoc Doc;
  // Edges at half points so that the one-point frame covers whole pixels.
  Doc.Add(10, "<< /Type /Annot /Subtype /Link /Rect [10.5 10.5 60.5 60.5] /C [0 0 1] >>");  // blue frame
  Doc.Add(11, "<< /Type /Annot /Subtype /Link /Rect [70.5 10.5 120.5 60.5] >>");           // black frame
  Doc.Add(12, "<< /Type /Annot /Subtype /Link /Rect [130 10 180 60] /Border [0 0 0] >>");  // none
  Doc.Add(13, "<< /Type /Annot /Subtype /Link /Rect [130 70 180 90] /C [1 0 0] /F 2 >>");  // hidden
  auto* Page =
      Doc.Page("", "/Annots [10 0 R 11 0 R 12 0 R 13 0 R << /Subtype /Link /Rect [0.5 0.5 5.5 5.5] >> (no annotation)]");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_EQ(At(R, 10, 35), Blue);
  EXPECT_EQ(At(R, 35, 35), White);
  EXPECT_EQ(At(R, 70, 35), Black);
  EXPECT_EQ(At(R, 130, 35), White);
  EXPECT_EQ(At(R, 130, 80), White);
  EXPECT_EQ(At(R, 0, 2), Black);  // a dictionary written directly in the array is drawn too
}

TEST(RendererAnnotations, AppearanceStreamsHighlightBeneathOthersAbove) {
  TRenderTestDoc Doc;
  Doc.AddStream(20, "<< /BBox [0 0 1 1] >>", "1 1 0 rg 0 0 1 1 re f");        // yellow, scaled to the rect
  Doc.AddStream(21, "<< /BBox [0 0 10 10] >>", "0 0 1 rg 0 0 10 10 re f");     // blue
  Doc.Add(22, "<< /Subtype /Highlight /Rect [0 0 100 100] /AP << /N 20 0 R >> >>");
  Doc.Add(23, "<< /Subtype /Square /Rect [150 0 160 10] /AP << /N << /On 21 0 R >> >> /AS /On >>");
  Doc.Add(24, "<< /Subtype /Square /Rect [170 0 180 10] /AP << /N << /On 21 0 R >> >> /AS /Off >>");
  auto* Page = Doc.Page("0 g 0 0 20 20 re f 150 0 20 20 re f", "/Annots [22 0 R 23 0 R 24 0 R]");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_EQ(At(R, 10, 10), Black);              // content over the highlight
  EXPECT_EQ(At(R, 50, 50), (TRGB{255, 255, 0}));
  EXPECT_EQ(At(R, 155, 5), Blue);               // appearance over the content
  EXPECT_EQ(At(R, 175, 5), White);              // state /Off has no entry: the rest of the page shows
}

TEST(RendererAnnotations, StateWithoutAppearanceDrawsNothing) {
  // Appearances by state, AS naming none of them (or missing): the
  // annotation shows nothing in that state. No link border or built-in
  // stamp stands in, and an unchecked box shows neither its "on" nor its
  // "down" look.
  TRenderTestDoc Doc;
  Doc.AddStream(40, "<< /BBox [0 0 10 10] >>", "1 0 0 rg 0 0 10 10 re f");
  Doc.Add(41, "<< /Subtype /Link /Rect [10.5 10.5 60.5 60.5] /C [0 0 1] /AP << /N << /On 40 0 R >> >> /AS /Off >>");
  Doc.Add(42, "<< /Subtype /Stamp /Name /Approved /Rect [70 10 190 42] /AP << /N << /On 40 0 R >> >> >>");
  Doc.Add(43, "<< /Subtype /Widget /FT /Btn /Rect [10 70 30 90] "
              "/AP << /N << /Yes 40 0 R >> /D << /Off 40 0 R /Yes 40 0 R >> >> /AS /Off >>");
  TPDFRenderer R;
  RenderPage(R, Doc.Page("", "/Annots [41 0 R 42 0 R 43 0 R]"));
  int Painted = 0;
  for (int Y = 0; Y < R.Bitmap().Height(); ++Y)
    for (int X = 0; X < R.Bitmap().Width(); ++X) Painted += R.Bitmap().GetPixel(X, Y) != White;
  EXPECT_EQ(Painted, 0);
  // In its "on" state the box shows that look.
  Doc.Add(43, "<< /Subtype /Widget /FT /Btn /Rect [10 70 30 90] /AP << /N << /Yes 40 0 R >> >> /AS /Yes >>");
  TPDFRenderer On;
  RenderPage(On, Doc.Page("", "/Annots [43 0 R]"));
  EXPECT_EQ(At(On, 20, 80), Red);
}

TEST(RendererAnnotations, StampWithoutAppearanceIsColoured) {
  TRenderTestDoc Doc;
  Doc.Add(30, "<< /Subtype /Stamp /Name /Approved /Rect [10 10 130 42] >>");
  TPDFRenderer R;
  RenderPage(R, Doc.Page("", "/Annots [30 0 R]"));
  int Green = 0;
  for (int Y = 0; Y < R.Bitmap().Height(); ++Y)
    for (int X = 0; X < R.Bitmap().Width(); ++X) {
      const TRGB P = R.Bitmap().GetPixel(X, Y);
      if (P.G > 200 && P.B < 60 && P.R < 120) ++Green;
    }
  EXPECT_GT(Green, 50);
}

TEST(RendererContent, ErrorEndsTheContentKeepingWhatWasDrawn) {
  TRenderTestDoc Doc;
  Doc.Add(10, "<< /Subtype /Link /Rect [0.5 0.5 199.5 99.5] /C [0 0 1] >>");
  auto* Page = Doc.Page("1 0 0 rg 0 0 50 50 re f\n/Oops 10 m 0 0 1 rg 100 0 50 50 re f", "/Annots [10 0 R]");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_EQ(At(R, 25, 25), Red);
  EXPECT_EQ(At(R, 125, 25), White);  // nothing after the error
  EXPECT_EQ(At(R, 0, 50), White);    // and no annotations on top
  EXPECT_EQ(R.ErrorDesc(), "Rendering exception: '/Oops' is not a valid floating point value\r\nToken position 34");

  // An error inside a form ends only the form.
  Doc.AddStream(5, "<< /Subtype /Form /BBox [0 0 200 100] >>", "0 1 0 rg 0 50 20 20 re f (x) 5 m 0 0 20 20 re f");
  Doc.AddStream(6, "<< /Subtype /Form /BBox [0 0 200 100] >>", "0 0 1 rg 0 0 1 1 re f");
  TPDFRenderer R2;
  RenderPage(R2, Doc.Page("/F Do 0 0 1 rg 100 0 50 50 re f", "/Resources << /XObject << /F 5 0 R >> >>"));
  EXPECT_EQ(At(R2, 10, 60), (TRGB{0, 255, 0}));
  EXPECT_EQ(At(R2, 10, 10), White);
  EXPECT_EQ(At(R2, 125, 25), Blue);
  // The text left is that of the last content interpreted: the failed form,
  // until another form succeeds after it.
  EXPECT_EQ(R2.ErrorDesc(), "Rendering exception: '(x)' is not a valid floating point value\r\nToken position 32");
  TPDFRenderer R3;
  RenderPage(R3, Doc.Page("/F Do /G Do", "/Resources << /XObject << /F 5 0 R /G 6 0 R >> >>"));
  EXPECT_EQ(R3.ErrorDesc(), "");
}

TEST(RendererContent, UnterminatedStreamsAndGarbageAreHarmless) {
  const char* Inputs[] = {"(unterminated", "<< /A 1", "[1 2 3", "BI /W 4 /H 4 ID xxxx", "%%", "q q q q",
                          "/F Do /Nothing gs /X cs 1 sc /P SCN /Sh sh BDC EMC EMC"};
  for (const char* In : Inputs) {
    SCOPED_TRACE(In);
    TRenderTestDoc Doc;
    TPDFRenderer R;
    RenderPage(R, Doc.Page(In));
    EXPECT_EQ(At(R, 100, 50), White);
  }
}
