// Font dictionaries analysed into records: providers, encodings, widths,
// stand-ins for fonts not embedded, and the per-document cache.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/fonts/SystemFonts.h"
#include "pdf/fonts/TrueTypeGlyphProvider.h"
#include "pdf/fonts/Type1GlyphProvider.h"
#include "pdf/fonts/Type3GlyphProvider.h"
#include "tests/fonts/TinyTrueType.h"
#include "tests/support/RenderTestDoc.h"
#include "tests/support/TestFiles.h"

using namespace huecheck;
using huecheck::test::ReadFile;
using huecheck::test::TRenderTestDoc;
using huecheck::test::TTinyTrueType;

namespace {

// Builds small PDF documents in memory, has TPDFFontCollection analyse their font dictionaries,
// and checks the records that come back. A record joins the encoding, the widths and a glyph
// provider, and CodeShape goes from a code through its encoded name to the provider's outline.
// Comparing pointers shows that records and outlines are reused, not merely equal. The provider
// comes from the embedded program when that opens, and otherwise from an installed face picked by
// ChooseSystemFont or StandardFontChoice, so the tests need the URW and DejaVu fonts on the
// machine.
const char* const URWDir = "/usr/share/fonts/type1/urw-base35/";

// The x extent of an outline.
void XRange(const TRecordedPath* S, double& Min, double& Max) {
  // The limits start inverted, so an outline without drawing commands leaves Min above Max.
  Min = 1e9;
  Max = -1e9;
  // The range test relies on the drawing commands from scMoveTo to scQBezierTo being numbered in
  // one run. Only the first x of a command is read, which is enough for straight stems but is no
  // exact bound for curves.
  for (const auto& C : S->Commands())
    if (C.Command >= TRecordedPath::scMoveTo && C.Command <= TRecordedPath::scQBezierTo) {
      Min = std::min(Min, C.V[0]);
      Max = std::max(Max, C.V[0]);
    }
}

}  // namespace

TEST(FontCollection, WidthsComeFromFirstCharWidthsAndMissingWidth) {
  TRenderTestDoc Doc;
  Doc.Add(5, "600");
  Doc.Add(4, "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /MissingWidth 5 0 R >>");
  // The reference is made before object 3 is added, so it can only be resolved later, when
  // GetFontData is called.
  auto* Ref = Doc.Pool().NewIndirectRef(3, 0);
  // The four array entries cover codes 32 to 35. Code 36 is still within LastChar but has no
  // entry, so it takes MissingWidth, as does code 31 below FirstChar. The string at 34 gives 0
  // instead, yet still uses up its place, so 400 stays on 35. LastChar is cut from 300 to 255, the
  // last code a byte can hold.
  Doc.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor 4 0 R /FirstChar 32 "
             "/LastChar 300 /Widths [100 200 (x) 400] >>");
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontData(Ref);
  ASSERT_TRUE(F);
  EXPECT_EQ(F->Widths[32], 100);
  EXPECT_EQ(F->Widths[33], 200);
  EXPECT_EQ(F->Widths[34], 0);  // not a number
  EXPECT_EQ(F->Widths[35], 400);
  EXPECT_EQ(F->Widths[36], 600);  // indirect MissingWidth
  EXPECT_EQ(F->Widths[31], 600);
  EXPECT_EQ(F->LastChar, 255);
  // Selected again: the same record, analysed once.
  EXPECT_EQ(Fonts.GetFontData(Ref), F);
  EXPECT_EQ(Fonts.FontCount(), 1u);
}

TEST(FontCollection, DirectDictionariesAreAnalysedOnce) {
  TRenderTestDoc Doc;
  auto* D = PDFCast<TPDFDictionary>(Doc.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  // There is no reference here to serve as a key, so the dictionary itself has to lead back to its
  // record. Otherwise the count would grow with each selection.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Fonts.GetFontDataFromDict(D), F);
  EXPECT_EQ(Fonts.FontCount(), 1u);
}

TEST(FontCollection, StandardFontsGetTheirMetricsAndTheURWStandIn) {
  TRenderTestDoc Doc;
  // The dictionary has neither /Widths nor a descriptor, so the metrics must come from the name
  // alone: Helvetica-Bold is index 6, whose A is 722 wide. The outlines come from Nimbus Sans.
  auto* D = PDFCast<TPDFDictionary>(
      Doc.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  EXPECT_EQ(F->StandardIndex, 6);
  EXPECT_EQ(F->Widths[65], 722);
  EXPECT_EQ(F->Ascent, 718);
  ASSERT_TRUE(F->GlyphProvider);
  EXPECT_EQ(F->FontName, "Nimbus Sans");
  const TRecordedPath* A = F->CodeShape(65);
  ASSERT_TRUE(A);
  EXPECT_GT(A->CommandCount(), 3);
  EXPECT_EQ(F->CodeShape(65), A);
  // A glyph outline of an installed face is shared by every document.
  TPDFFontCollection Other;
  EXPECT_EQ(Other.GetFontDataFromDict(D)->CodeShape(65), A);
}

TEST(FontCollection, SymbolFontsDrawByTheirOwnEncoding) {
  TRenderTestDoc Doc;
  // WinAnsiEncoding would make code 65 an A. For Symbol the stated encoding has to give way to the
  // font's own, where 65 is Alpha, and both the width and the outline follow that name.
  auto* D = PDFCast<TPDFDictionary>(
      Doc.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  EXPECT_EQ(F->Encoding[65], "Alpha");
  EXPECT_EQ(F->Widths[65], 722);
  ASSERT_TRUE(F->CodeShape(65));
  EXPECT_GT(F->CodeShape(65)->CommandCount(), 3);
}

TEST(FontCollection, NamesThatAreOnlyAStyleAreNoStandardFont) {
  TRenderTestDoc Doc;
  TPDFFontCollection Fonts;
  // The middle case is an empty string object where a name is expected, and it must be handled
  // like a name that matches nothing. Without flags to go by, all three end at Nimbus Sans.
  for (const char* Name : {"/Bold", "()", "/Italic"}) {
    auto* D = PDFCast<TPDFDictionary>(
        Doc.Add(3, std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") + Name + " >>"));
    TFontRecord* F = Fonts.GetFontDataFromDict(D);
    EXPECT_EQ(F->StandardIndex, 0) << Name;
    EXPECT_EQ(F->FontName, "Nimbus Sans") << Name;
  }
  const TSystemFontChoice C = ChooseSystemFont("Bold", 0);
  EXPECT_EQ(C.Family, "Nimbus Sans");
}

TEST(FontCollection, SubstitutionFollowsNamesStylesAndFlags) {
  struct TCase {
    const char* Name;
    int32_t Flags;
    const char* Family;
    bool Bold, Italic;
  };
  // A family recognised in the name decides first, and its style words then set bold and italic.
  // For an unknown family the flag bits decide: 1 is fixed pitch, 2 serif and 64 italic. With 3
  // both of the first two are set, and serif wins.
  const TCase Cases[] = {
      {"ABCDEF+Helvetica-Bold", 0, "Nimbus Sans", true, false},
      {"Times-Italic", 0, "Nimbus Roman", false, true},
      {"CourierNewPS-BoldMT", 0, "Nimbus Mono PS", true, false},
      {"Foo-BoldItalic", 0, "Nimbus Sans", false, false},  // no Foo: the flags, without the style
      {"Foo", 3, "Nimbus Roman", false, false},             // fixed pitch and serif
      {"Foo", 1, "Nimbus Mono PS", false, false},
      {"Foo", 64, "Nimbus Sans", false, true},
      {"DejaVuSans-Bold", 0, "DejaVu Sans", true, false},
      {"NimbusRoman-Regular", 0, "Nimbus Roman", false, false},
  };
  for (const TCase& C : Cases) {
    const TSystemFontChoice Got = ChooseSystemFont(C.Name, C.Flags);
    EXPECT_EQ(Got.Family, C.Family) << C.Name;
    EXPECT_EQ(Got.Bold, C.Bold) << C.Name;
    EXPECT_EQ(Got.Italic, C.Italic) << C.Name;
    // A choice is only useful if its face can be opened, so a missing font package shows up here
    // as a failure.
    EXPECT_TRUE(InstalledFace(Got)) << C.Name;
  }
  // Row i - 1 belongs to index i, and an empty string means the style is off. The order of styles
  // differs by family: Courier and Helvetica put bold italic before italic (3 and 4, 7 and 8),
  // while Times puts italic first (11 and 12).
  const char* const Std[14][3] = {
      {"Nimbus Mono PS", "", ""},  {"Nimbus Mono PS", "B", ""}, {"Nimbus Mono PS", "B", "I"},
      {"Nimbus Mono PS", "", "I"}, {"Nimbus Sans", "", ""},     {"Nimbus Sans", "B", ""},
      {"Nimbus Sans", "B", "I"},   {"Nimbus Sans", "", "I"},    {"Nimbus Roman", "", ""},
      {"Nimbus Roman", "B", ""},   {"Nimbus Roman", "", "I"},   {"Nimbus Roman", "B", "I"},
      {"Standard Symbols PS", "", ""}, {"D050000L", "", ""}};
  for (int i = 1; i <= 14; ++i) {
    const TSystemFontChoice C = StandardFontChoice(i);
    EXPECT_EQ(C.Family, Std[i - 1][0]) << i;
    EXPECT_EQ(C.Bold, *Std[i - 1][1] != 0) << i;
    EXPECT_EQ(C.Italic, *Std[i - 1][2] != 0) << i;
    EXPECT_TRUE(InstalledFace(C)) << i;
  }
  // Opened once per process.
  EXPECT_EQ(InstalledFace(StandardFontChoice(5)), InstalledFace(StandardFontChoice(5)));
}

TEST(FontCollection, EmbeddedSymbolicTrueTypeDrawsCodesThroughItsOwnMap) {
  TRenderTestDoc Doc;
  // The font's only map is a (3, 0) one that holds 0xF041, which is 0xF000 plus code 65. A plain
  // lookup of 65 would miss it.
  Doc.AddStream(5, "<< >>", TTinyTrueType(4).Map4(3, 0, {{0xF041, 3}}).Build());
  Doc.Add(4, "<< /Type /FontDescriptor /Flags 4 /FontFile2 5 0 R >>");
  // Flag 4 in the descriptor marks the font as symbolic, so the entry that would turn code 65 into
  // B is ignored and the name keeps the raw code as CID:65. The prefix before the plus is what
  // makes the record count as subsetted.
  auto* D = PDFCast<TPDFDictionary>(Doc.Add(
      3, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sym /FontDescriptor 4 0 R "
         "/Encoding << /Differences [65 /B] >> >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  EXPECT_TRUE(F->Embedded);
  EXPECT_TRUE(F->Subsetted);
  EXPECT_EQ(F->Encoding[65], "CID:65");  // Differences do not apply
  auto* P = dynamic_cast<TTrueTypeGlyphProvider*>(F->GlyphProvider.get());
  ASSERT_TRUE(P);
  EXPECT_EQ(F->CodeShape(65), P->Face().Glyph(3));
}

TEST(FontCollection, TrueTypeSubsetWithOnlyAMacMapDrawsAdieresisAt128) {
  TRenderTestDoc Doc;
  // The sole map is a Mac one, so a code has to pass through its name: 196 is Adieresis in
  // WinAnsi, Adieresis is 128 in MacRoman, and 128 maps to glyph 2. Looking up 196 directly would
  // find nothing.
  Doc.AddStream(5, "<< >>", TTinyTrueType(4).Map0(1, 0, {{128, 2}}).Build());
  Doc.Add(4, "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R >>");
  auto* D = PDFCast<TPDFDictionary>(Doc.Add(
      3, "<< /Type /Font /Subtype /TrueType /BaseFont /Sub /FontDescriptor 4 0 R /Encoding /WinAnsiEncoding >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  EXPECT_EQ(F->Encoding[196], "Adieresis");
  auto* P = dynamic_cast<TTrueTypeGlyphProvider*>(F->GlyphProvider.get());
  ASSERT_TRUE(P);
  EXPECT_EQ(F->CodeShape(196), P->Face().Glyph(2));
}

TEST(FontCollection, Type1ProgramWithoutItsFirstLineOpens) {
  std::string T1 = ReadFile(std::string(URWDir) + "NimbusSans-Regular.t1");
  ASSERT_FALSE(T1.empty());
  // If the file had no newline, find would return npos, and adding 1 would wrap to 0, so nothing
  // would be erased. The check that the text no longer starts with %! catches that case.
  T1.erase(0, T1.find('\n') + 1);
  ASSERT_NE(T1.compare(0, 2, "%!"), 0);
  TRenderTestDoc Doc;
  Doc.AddStream(5, "<< >>", T1);
  Doc.Add(4, "<< /Type /FontDescriptor /Flags 32 /FontFile 5 0 R >>");
  auto* D = PDFCast<TPDFDictionary>(
      Doc.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 4 0 R >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  ASSERT_TRUE(dynamic_cast<TType1GlyphProvider*>(F->GlyphProvider.get()));
  EXPECT_TRUE(F->Embedded);
  // The dictionary names no /Encoding, so the names can only come from the font program.
  EXPECT_EQ(F->Encoding[65], "A");  // the program's own StandardEncoding
  ASSERT_TRUE(F->CodeShape(65));
  EXPECT_GT(F->CodeShape(65)->CommandCount(), 3);
}

TEST(FontCollection, AnObliqueFontMatrixSlantsTheOutlines) {
  const std::string Plain = ReadFile(std::string(URWDir) + "NimbusSans-Regular.t1");
  std::string Slanted = Plain;
  const std::string From = "/FontMatrix [0.001 0.0 0.0 0.001 0.0 0.0]";
  const size_t At = Slanted.find(From);
  ASSERT_NE(At, std::string::npos);
  // The third number feeds y into x. Divided by the scale of 0.001 it gives a slope of 0.5, so a
  // point at height 720 moves right by 360.
  Slanted.replace(At, From.size(), "/FontMatrix [0.001 0.0 0.0005 0.001 0.0 0.0]");

  // Declared before the faces so that it is destroyed after them, since FreeType frees a library's
  // faces along with the library.
  TFreeTypeLibrary Lib;
  double PMin, PMax, SMin, SMax;
  auto P = std::shared_ptr<TFreeTypeFace>(TFreeTypeFace::Open(Lib, std::make_shared<const std::string>(Plain)));
  auto S = std::shared_ptr<TFreeTypeFace>(TFreeTypeFace::Open(Lib, std::make_shared<const std::string>(Slanted)));
  ASSERT_TRUE(P && S);
  TType1GlyphProvider PD(P, false), SD(S, false);
  XRange(PD.GlyphShape("I"), PMin, PMax);
  XRange(SD.GlyphShape("I"), SMin, SMax);
  // The stem of I is about 720 units tall: a slant of 0.5 moves its top
  // about 360 units right.
  EXPECT_GT(SMax - PMax, 300);
  // The foot of the stem lies on the baseline, where y is 0, so the slant leaves the left edge
  // where it was.
  EXPECT_NEAR(SMin, PMin, 20);
}

TEST(FontCollection, UnreadableProgramsFallBackToAStandIn) {
  TRenderTestDoc Doc;
  Doc.AddStream(5, "<< >>", "%!PS-AdobeFont-1.0: Broken\n/FontName /Broken def currentfile eexec garbage");
  // 34 is 32 plus the serif bit 2, which steers the fallback to Nimbus Roman.
  Doc.Add(4, "<< /Type /FontDescriptor /Flags 34 /FontFile 5 0 R >>");
  auto* D = PDFCast<TPDFDictionary>(
      Doc.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Broken /FontDescriptor 4 0 R >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  EXPECT_TRUE(F->Embedded);
  ASSERT_TRUE(F->GlyphProvider);
  EXPECT_EQ(F->FontName, "Nimbus Roman");  // serif flag
  EXPECT_TRUE(F->CodeShape(65));
}

TEST(FontCollection, Type3FontsKeepTheirMatrixAndProcedures) {
  TRenderTestDoc Doc;
  Doc.AddStream(6, "<< >>", "0 0 m 1 0 l 1 1 l f");
  // No /FontMatrix is given, so the record falls back to the identity matrix and not to the usual
  // 0.001 scale. The width of 1 is kept as written.
  auto* D = PDFCast<TPDFDictionary>(Doc.Add(
      3, "<< /Type /Font /Subtype /Type3 /CharProcs << /sq 6 0 R >> /Encoding << /Differences [65 /sq] >> "
         "/FirstChar 65 /LastChar 65 /Widths [1] >>"));
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontDataFromDict(D);
  ASSERT_TRUE(F->Type3());
  EXPECT_EQ(F->Type3()->FontMatrix(), TAffineMatrix::Identity());
  EXPECT_EQ(F->Encoding[65], "sq");
  ASSERT_TRUE(F->Type3()->GetCharProc("sq"));
  EXPECT_EQ(*F->Type3()->GetCharProc("sq"), "0 0 m 1 0 l 1 1 l f");
  EXPECT_FALSE(F->Type3()->GetCharProc("none"));
  EXPECT_EQ(F->Widths[65], 1);
}

TEST(FontCollection, NonDictionariesStillGiveARecord) {
  TRenderTestDoc Doc;
  Doc.Add(3, "42");
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontData(Doc.Pool().NewIndirectRef(3, 0));
  ASSERT_TRUE(F);
  EXPECT_FALSE(F->GlyphProvider);
  // Object 99 was never added. It still gets a record of its own, separate from that of the number
  // in object 3, so callers have something to select in both cases.
  TFontRecord* Missing = Fonts.GetFontData(Doc.Pool().NewIndirectRef(99, 0));
  ASSERT_TRUE(Missing);
  EXPECT_NE(Missing, F);
}
