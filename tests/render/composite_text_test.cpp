// Composite fonts that cannot be read as written: the page is drawn, the
// text falls back, and the page's error text says what was wrong.
#include <gtest/gtest.h>

#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"
#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using huecheck::test::TRenderTestDoc;

TEST(CompositeText, BrokenFontsAreReportedAndThePageIsDrawn) {
  struct TCase {
    const char* Name;
    std::string Font;  // object 10; object 11 is a plain CIDFont, 12 a broken CMap stream
    const char* Message;
  };
  const TCase Cases[] = {
      {"unknown CMap", "<< /Subtype /Type0 /BaseFont /F /Encoding /Nope-H /DescendantFonts [11 0 R] >>",
       "Font error: F: CMap: CMap \"Nope-H\" is not a predefined CMap"},
      {"broken CMap", "<< /Subtype /Type0 /BaseFont /F /Encoding 12 0 R /DescendantFonts [11 0 R] >>",
       "Identity-H"},
      {"usecmap cycle", "<< /Subtype /Type0 /BaseFont /F /Encoding 13 0 R /DescendantFonts [11 0 R] >>",
       "usecmap cycle"},
      {"missing descendant", "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [] >>",
       "without a descendant font"},
      {"Type 0 loop", "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [10 0 R] >>",
       "descendant is a Type 0 font"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRenderTestDoc Doc;
    Doc.Add(10, C.Font);
    Doc.Add(11, "<< /Subtype /CIDFontType2 /BaseFont /F /DW 500 >>");
    Doc.AddStream(12, "<< >>", "begincmap 1 begincidrange <zz> endcmap");
    Doc.AddStream(13, "<< /UseCMap 14 0 R >>", "begincmap 1 begincidchar <0041> 5 endcidchar endcmap");
    Doc.AddStream(14, "<< /UseCMap 13 0 R >>", "begincmap 1 begincidchar <0042> 6 endcidchar endcmap");
    // Text twice (the font is reported once), then a black square.
    TPDFDictionary* Page = Doc.Page("BT /F 20 Tf 10 10 Td <00410042> Tj <0041> Tj ET 0 g 150 50 20 20 re f",
                                    "/Resources << /Font << /F 10 0 R >> >>");
    TPDFRenderer R;
    R.FDPI = 72;
    R.FPageDict = Page;
    R.Render();
    EXPECT_NE(R.ErrorDesc().find(C.Message), std::string::npos) << R.ErrorDesc();
    EXPECT_EQ(R.ErrorDesc().find("Font error"), R.ErrorDesc().rfind("Font error")) << R.ErrorDesc();
    const TRGB Square = R.Bitmap().GetPixel(160, R.Bitmap().Height() - 60);
    EXPECT_EQ(Square.R, 0);
  }
}
