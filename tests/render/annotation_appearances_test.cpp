// Appearances made from annotation entries: what each kind reads, and that
// hostile entries stay within the limits.
#include "pdf/render/AnnotationAppearances.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/RenderTestDoc.h"

using namespace huecheck;
using namespace huecheck::test;

namespace {

// Counts without overlap, since each search resumes behind the last match. Part must not be empty:
// the position would then never advance and the loop would not end.
size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + Part.size())) ++N;
  return N;
}

// Zero or negative Times gives an empty string.
std::string Repeat(const std::string& Item, int Times) {
  std::string Out;
  for (int I = 0; I < Times; ++I) Out += Item;
  return Out;
}

}  // namespace

// Each row of the table is parsed into a document of its own and turned into an appearance, whose
// content, opacity, blend flag and font name are then compared with the row.
TEST(AnnotationAppearances, EachKindReadsItsOwnEntries) {
  struct TCase {
    const char* Annot;
    bool Made;             // a kind drawn from its entries
    const char* Contains;  // a piece of the content ("" when it is empty)
    double Opacity;
    bool Multiply;
    const char* Font;
  };
  // Some expected pieces are worked out from the entries. The line from (0,0) to (10,10) has the
  // unit normal (-0.7071, 0.7071); times the /LL of 5 this gives the start -3.5355 3.5355. Shown
  // text is looked for in hex: 4869 is Hi, and 53686F776E is Shown, the second string of the
  // option pair rather than its first, a. Four /IC numbers select k, three select rg.
  const TCase Cases[] = {
      {"<< /Subtype /Highlight /QuadPoints [0 10 50 10 0 0 50 0] /C [1 1 0] >>", true, "1.0000 1.0000 0.0000 rg", 1,
       true, ""},
      {"<< /Subtype /Underline /QuadPoints [0 16 50 16 0 0 50 0] /C [1 0 0] /CA 0.25 >>", true, "1.0000 w", 0.25,
       false, ""},
      {"<< /Subtype /Square /Rect [0 0 10 10] /IC [0 0 1 0] >>", true, "0.0000 0.0000 1.0000 0.0000 k", 1, false, ""},
      {"<< /Subtype /Square /Rect [0 0 10 10] >>", true, "", 1, false, ""},  // no colour: nothing
      {"<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /Border [0 0 0] >>", true, "", 1, false, ""},
      {"<< /Subtype /Circle /Rect [0 0 10 10] /C [0 1 0] /BS << /W 2 /S /D /D [3 1] >> >>", true, "[3.0000 1.0000 ] 0 d",
       1, false, ""},
      {"<< /Subtype /Line /L [0 0 10 10] /C [1 0 0] /LL 5 >>", true, "-3.5355 3.5355 m", 1, false, ""},
      {"<< /Subtype /PolyLine /Vertices [0 0 10 0 5 5] /C [1 0 0] /IC [0 0 1] >>", true, "S\n", 1, false, ""},
      {"<< /Subtype /Ink /InkList [[5 5]] /C [1 0 0] >>", true, "5.0000 5.0000 l", 1, false, ""},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DA (/F1 9 Tf 0 0 1 rg) /Contents (Hi) >>", true, "<4869> Tj", 1,
       false, "F1"},
      {"<< /Subtype /Widget /FT /Tx /Rect [0 0 100 20] /V <FEFF00480069> /DA (/Helv 0 Tf 1 0 0 rg) >>", true,
       "1.0000 0.0000 0.0000 rg", 1, false, "Helv"},
      {"<< /Subtype /Widget /FT /Ch /Rect [0 0 100 50] /Opt [[(a) (Shown)] (Next)] /TI 0 >>", true, "<53686F776E>",
       1, false, "Helv"},
      {"<< /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /MK << /BG [1 0 0] >> >>", false, "", 1, false, ""},
      {"<< /Subtype /Text /Rect [0 0 10 10] /C [1 0 0] >>", false, "", 1, false, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Annot);
    TRenderTestDoc Doc;
    TMadeAppearance Made;
    EXPECT_EQ(MakeAnnotationAppearance(PDFCast<TPDFDictionary>(Doc.Add(10, C.Annot)), nullptr, Made), C.Made);
    // Searching for an empty string succeeds in any content, so rows with "" need the exact
    // comparison instead.
    if (*C.Contains)
      EXPECT_NE(Made.Content.find(C.Contains), std::string::npos) << Made.Content;
    else
      EXPECT_EQ(Made.Content, "");
    // These are compared for refused kinds too, so a refusal must leave opacity 1, no multiply and
    // no font name.
    EXPECT_DOUBLE_EQ(Made.Opacity, C.Opacity);
    EXPECT_EQ(Made.Multiply, C.Multiply);
    EXPECT_EQ(Made.FontName, C.Font);
  }
}

TEST(AnnotationAppearances, FieldsTakeTheirEntriesFromParentsAndTheForm) {
  TRenderTestDoc Doc;
  Doc.Add(20, "<< /FT /Tx /V (Parent value) /Kids [10 0 R] >>");
  // The widget has no /FT, /V or /DA: the first two come from its parent, the last from the form,
  // as the parent has none either.
  Doc.Add(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 100 20] >>");
  auto* Form = PDFCast<TPDFDictionary>(Doc.Add(30, "<< /DA (/Cour 10 Tf 0 0 1 rg) >>"));
  TMadeAppearance Made;
  ASSERT_TRUE(MakeAnnotationAppearance(Doc.Dict(10), Form, Made));
  EXPECT_EQ(Made.FontName, "Cour");
  EXPECT_NE(Made.Content.find("0.0000 0.0000 1.0000 rg"), std::string::npos);
  EXPECT_NE(Made.Content.find("10.0000 Tf"), std::string::npos);
  // A Parent loop ends.
  Doc.Add(40, "<< /Parent 41 0 R >>");
  Doc.Add(41, "<< /Parent 40 0 R >>");
  // Neither object in the loop has /FT, so the search goes through 40 and 41 without success and
  // has to give up by itself.
  Doc.Add(42, "<< /Subtype /Widget /Parent 40 0 R /Rect [0 0 10 10] >>");
  EXPECT_FALSE(MakeAnnotationAppearance(Doc.Dict(42), nullptr, Made));
}

TEST(AnnotationAppearances, HostileEntriesStayWithinTheLimits) {
  TRenderTestDoc Doc;
  // One result object serves all calls, so content left over from an earlier one would count
  // towards the later limits.
  TMadeAppearance Made;
  // More quads than the limit: the rest are left out.
  Doc.Add(10, "<< /Subtype /Highlight /QuadPoints [" + Repeat("0 1 1 1 0 0 1 0 ", MaxAnnotationQuads + 100) + "] >>");
  ASSERT_TRUE(MakeAnnotationAppearance(Doc.Dict(10), nullptr, Made));
  // The count is exact: one fill for each quad kept, even though the highlight has no /C.
  EXPECT_EQ(Count(Made.Content, "f\n"), size_t(MaxAnnotationQuads));
  // A squiggle along a very long, very low quad has a bounded number of corners.
  Doc.Add(11, "<< /Subtype /Squiggly /QuadPoints [0 0.001 1e9 0.001 0 0 1e9 0] >>");
  ASSERT_TRUE(MakeAnnotationAppearance(Doc.Dict(11), nullptr, Made));
  EXPECT_LE(Count(Made.Content, " l\n"), size_t(520));
  // Ink paths share one limit of points.
  Doc.Add(12, "<< /Subtype /Ink /C [1 0 0] /InkList [" + Repeat("[" + Repeat("1 2 ", 5000) + "] ", 40) + "] >>");
  ASSERT_TRUE(MakeAnnotationAppearance(Doc.Dict(12), nullptr, Made));
  // The 40 paths ask for 200000 points together; moves and lines both count.
  EXPECT_LE(Count(Made.Content, " l\n") + Count(Made.Content, " m\n"), size_t(MaxAnnotationPoints));
  // Text is cut to its limits; numbers out of range are pulled in.
  Doc.Add(13, "<< /Subtype /FreeText /Rect [0 0 1e300 50] /Contents (" + Repeat("ab\\n", 100000) + ") >>");
  // The doubled backslash leaves \n as an escape inside the PDF string, which makes 100000 short
  // lines.
  ASSERT_TRUE(MakeAnnotationAppearance(Doc.Dict(13), nullptr, Made));
  EXPECT_LE(Count(Made.Content, "Tj"), size_t(MaxAnnotationTextLines));
  // PDF numbers have no exponent form, so the width of 1e300 must not be printed as one.
  EXPECT_EQ(Made.Content.find("e+"), std::string::npos);
  EXPECT_LT(Made.Content.size(), size_t(100000));
}
