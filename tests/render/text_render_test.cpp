// Text through the interpreter: fonts from page resources, render modes and
// the text clip, Type 3 glyph procedures, colours.
#include <gtest/gtest.h>

#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"
#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using huecheck::test::TRenderTestDoc;

namespace {

const char* const Helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >>";

TPDFRenderer& RenderPage(TPDFRenderer& R, TPDFDictionary* Page) {
  R.FDPI = 72;
  R.FPageDict = Page;
  R.Render();
  return R;
}

struct TCount {
  int Red = 0, Blue = 0, Black = 0, Other = 0;
};

TCount Count(TPDFRenderer& R, int X0 = 0, int X1 = 1 << 30) {
  TCount C;
  const TBitmap24& B = R.Bitmap();
  for (int y = 0; y < B.Height(); ++y)
    for (int x = std::max(0, X0); x < std::min(B.Width(), X1); ++x) {
      const TRGB P = B.GetPixel(x, y);
      if (P.R > 200 && P.G < 60 && P.B < 60) ++C.Red;
      else if (P.B > 200 && P.R < 60 && P.G < 60) ++C.Blue;
      else if (P.R < 60 && P.G < 60 && P.B < 60) ++C.Black;
      else if (!(P.R == 255 && P.G == 255 && P.B == 255)) ++C.Other;
    }
  return C;
}

}  // namespace

TEST(TextRender, TextIsDrawnInTheFillColour) {
  TRenderTestDoc Doc;
  auto* Page = Doc.Page("BT /F1 60 Tf 0 0 1 rg 10 20 Td (HH) Tj ET", "/Resources << " + std::string(Helvetica) + " >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_GT(Count(R).Blue, 500);
  EXPECT_EQ(R.ErrorDesc(), "");
}

TEST(TextRender, FilledShowsShareOneFillUntilThePaintChanges) {
  TRenderTestDoc Doc;
  // The second H is blue; the third comes after q and a clip that would cut
  // the second away if it were filled late; the last one in a new text
  // object, in the blue that Q restored.
  auto* Page = Doc.Page(
      "BT /F1 40 Tf 1 0 0 rg 5 20 Td (H) Tj 0 0 1 rg (H) Tj q 0 0 1 1 re W n 0 1 0 rg (H) Tj Q ET "
      "BT /F1 40 Tf 100 20 Td (H) Tj ET",
      "/Resources << " + std::string(Helvetica) + " >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_GT(Count(R, 0, 35).Red, 150);
  EXPECT_GT(Count(R, 35, 65).Blue, 150);
  const TCount Clipped = Count(R, 65, 95);
  EXPECT_EQ(Clipped.Red + Clipped.Blue + Clipped.Black + Clipped.Other, 0);
  EXPECT_GT(Count(R, 95).Blue, 150);
}

TEST(TextRender, TwoShowsInClipModeClipToTheirUnion) {
  TRenderTestDoc Doc;
  auto* Page = Doc.Page(
      "BT /F1 60 Tf 7 Tr 10 20 Td (H) Tj 90 0 Td (H) Tj ET 1 0 0 rg 0 0 200 100 re f",
      "/Resources << " + std::string(Helvetica) + " >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  const TCount Left = Count(R, 0, 95), Right = Count(R, 95);
  EXPECT_GT(Left.Red, 500);
  EXPECT_GT(Right.Red, 500);
  EXPECT_LT(Left.Red + Right.Red, 200 * 100 / 2);
}

TEST(TextRender, ClipModeOutsideTheTextObjectEndsWithQ) {
  TRenderTestDoc Doc;
  auto* Page = Doc.Page("q BT /F1 60 Tf 7 Tr 10 20 Td (H) Tj ET Q 1 0 0 rg 0 0 200 100 re f",
                        "/Resources << " + std::string(Helvetica) + " >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_EQ(Count(R).Red, 200 * 100);
}

TEST(TextRender, Type3GlyphsRunTheirProceduresAndStopWhenTheyShowThemselves) {
  TRenderTestDoc Doc;
  // Glyph "sq" fills a unit square and shows itself again; "tri" uses F1.
  Doc.AddStream(6, "<< >>", "1 0 0 d0 0 0 m 1 0 l 1 1 l 0 1 l f BT /F3 1 Tf (A) Tj ET");
  Doc.AddStream(7, "<< >>", "1 0 0 d0 BT /F1 1 Tf (H) Tj ET");
  auto* Page = Doc.Page(
      "BT 1 0 0 rg /F3 20 Tf 10 10 Td (A) Tj (B) Tj 0 0 1 rg (A) Tj ET",
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
      "/F3 << /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << /sq 6 0 R /h 7 0 R >> "
      "/Encoding << /Differences [65 /sq /h] >> /FirstChar 65 /LastChar 66 /Widths [1.5 1.5] >> >> >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  const TCount C = Count(R);
  // Two squares of 20 x 20: the first red, the last blue; B's glyph selects
  // another font, and the Type 3 font is still the one in force afterwards.
  EXPECT_NEAR(C.Red, 400, 60);
  EXPECT_NEAR(C.Blue, 400, 60);
  EXPECT_EQ(R.ErrorDesc(), "");
}

TEST(TextRender, GlyphsFromAFontAnExtGStateSelects) {
  TRenderTestDoc Doc;
  Doc.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  auto* Page = Doc.Page("/GS1 gs BT 1 0 0 rg 10 20 Td (HH) Tj ET",
                        "/Resources << /ExtGState << /GS1 << /Font [5 0 R 60] >> >> >>");
  TPDFRenderer R;
  RenderPage(R, Page);
  EXPECT_GT(Count(R).Red, 500);
}

TEST(TextRender, HiddenOptionalContentAdvancesWithoutDrawing) {
  TRenderTestDoc Doc;
  Doc.Add(9, "<< /Type /OCG /Name (off) >>");
  auto* Page = Doc.Page("BT /F1 60 Tf 10 20 Td /OC /P1 BDC (H) Tj EMC (H) Tj ET",
                        "/Resources << " + std::string(Helvetica) + " /Properties << /P1 9 0 R >> >>");
  TPDFRenderer R;
  R.FOCGStateList.push_back({9, 0, true, false});
  RenderPage(R, Page);
  // Only the second H, placed after the first one's advance.
  EXPECT_EQ(Count(R, 0, 50).Black, 0);
  EXPECT_GT(Count(R, 50).Black, 300);
}

TEST(TextRender, GlyphsAndTheirOutlinesAreChargedToTheWorkBudget) {
  TRenderTestDoc Doc;
  auto* Page = Doc.Page("BT /F1 20 Tf 1 0 0 rg 0 20 Td (HHHHHHHHHHHHHHHHHHHH) Tj ET",
                        "/Resources << " + std::string(Helvetica) + " >>");
  TPDFRenderer Full;
  RenderPage(Full, Page);
  const uint64_t Needed = Full.Budget().Spent();
  EXPECT_GT(Needed, 20 * (TPDFWorkBudget::GlyphCost + 12));  // every H has a dozen segments
  // Enough for the operators and about eight of the twenty glyphs.
  TPDFRenderer Short;
  Short.Budget().Reset(20 + 8 * (TPDFWorkBudget::GlyphCost + 12));
  RenderPage(Short, Page);
  EXPECT_EQ(Short.ErrorDesc().rfind("Rendering exception: ", 0), 0u);
  // Stopped inside the show: the glyphs drawn so far are filled.
  EXPECT_GT(Count(Short).Red, 20);
  EXPECT_LT(Count(Short).Red, Count(Full).Red * 3 / 4);
}

TEST(TextRender, ALongRunOfFilledShowsStaysSmooth) {
  // Hundreds of shows in one text object hold more outline points than the
  // painter fills smoothly in one path; the glyphs are filled in batches
  // below that size, so that every one of them keeps its anti-aliased edge
  // (grey pixels around black), the last ones as much as the first.
  std::string Content = "BT /F1 12 Tf 0 g 4 386 Td 13 TL";
  for (int Line = 0; Line < 30; ++Line) Content += " (OSOSOSOSOSOSOSOSOSOSOSOSOSOSOS) Tj T*";
  Content += " ET";
  TRenderTestDoc Doc;
  auto* Page = Doc.Page(Content, "/Resources << " + std::string(Helvetica) + " >>", 300, 400);
  TPDFRenderer R;
  RenderPage(R, Page);
  const TBitmap24& B = R.Bitmap();
  auto Band = [&](int Y0, int Y1) {
    TCount C;
    for (int y = Y0; y < Y1; ++y)
      for (int x = 0; x < B.Width(); ++x) {
        const TRGB P = B.GetPixel(x, y);
        if (P.R < 60) ++C.Black;
        else if (P.R < 230) ++C.Other;
      }
    return C;
  };
  const TCount Top = Band(0, 40), Bottom = Band(B.Height() - 40, B.Height());
  ASSERT_GT(Top.Black, 300);
  ASSERT_GT(Bottom.Black, 300);
  EXPECT_GT(Bottom.Other, Bottom.Black / 4);
  EXPECT_GT(Top.Other, Top.Black / 4);
}

// Content that runs other content twice at each of Depth levels (Type 3
// glyphs showing two glyphs of the next font, forms drawing the next form
// twice) starts 2^(Depth+1) - 2 nested content streams of a handful of
// operators each. Setting each one up costs far more than its operators, so
// every start is charged: a chain of 32 levels must end at the budget within
// a few seconds, not after tens of seconds of glyph procedures.
TEST(TextRender, EveryNestedContentStreamIsChargedToTheWorkBudget) {
  constexpr int Depth = 10;
  struct TCase {
    const char* Name;
    std::string (*Level)(int K);  // the resources entry of level K (10 + K)
    const char* PageContent;
  };
  const TCase Cases[] = {
      {"Type 3 glyphs",
       [](int K) {
         return "<< /Type /Font /Subtype /Type3 /FontMatrix [0.5 0 0 0.5 0 0] /CharProcs << /a " +
                std::to_string(100 + K) +
                " 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
                " /Widths [1] /Resources << /Font << /G " +
                std::to_string(10 + K - 1) + " 0 R >> >> >>";
       },
       "BT /T 40 Tf 10 10 Td (a) Tj ET"},
      {"forms",
       [](int K) {
         return "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /G " +
                std::to_string(10 + K - 1) + " 0 R >> >> >>";
       },
       "/T Do"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool Glyphs = C.Name[0] == 'T';
    TRenderTestDoc Doc;
    for (int K = 0; K <= Depth; ++K) {
      const std::string Body = K == 0 ? "0 0 1 1 re f" : Glyphs ? "BT /G 1 Tf (aa) Tj ET" : "/G Do /G Do";
      if (Glyphs) {
        Doc.AddStream(100 + K, "<< >>", "1 0 d0 " + Body);
        Doc.Add(10 + K, C.Level(K));
      } else {
        Doc.AddStream(10 + K, C.Level(K), Body);
      }
    }
    const std::string Top = std::to_string(10 + Depth);
    auto* Page = Doc.Page(C.PageContent, Glyphs ? "/Resources << /Font << /T " + Top + " 0 R >> >>"
                                                : "/Resources << /XObject << /T " + Top + " 0 R >> >>");
    TPDFRenderer R;
    RenderPage(R, Page);
    EXPECT_EQ(R.ErrorDesc(), "");
    const uint64_t Started = (uint64_t(1) << (Depth + 1)) - 1;  // the top level once, level k 2^(Depth-k) times
    EXPECT_GE(R.Budget().Spent(), Started * TPDFWorkBudget::NestedContentCost);
  }
}
