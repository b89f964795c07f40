// Encodings, Differences, the glyph list and the standard fonts.
#include <gtest/gtest.h>

#include "pdf/fonts/PDFEncodings.h"
#include "pdf/syntax/PDFObject.h"

using namespace huecheck;

// Pins how character codes, glyph names, Unicode values and standard font widths map onto each
// other. EncodingGlyphNames fills a table of names indexed by code, ApplyDifferences patches it,
// and StandardFontWidths reads the result, so a code's width follows the name it holds. The tests
// refill one table for several encodings, so each fill must replace what the last one left: code
// 128 goes from Euro to Adieresis.
TEST(Encodings, BaseEncodingsFillUnassignedCodesAsPublished) {
  TPDFCharsetNames N;
  EncodingGlyphNames(peWinAnsi, N);
  EXPECT_EQ(N[127], "bullet");
  EXPECT_EQ(N[160], "space");
  EXPECT_EQ(N[173], "hyphen");
  EXPECT_EQ(N[31], ".notdef");
  EXPECT_EQ(N[128], "Euro");
  EncodingGlyphNames(peMacRoman, N);
  EXPECT_EQ(N[202], "space");
  EXPECT_EQ(N[128], "Adieresis");
  EncodingGlyphNames(peStandard, N);
  EXPECT_EQ(N[39], "quoteright");
  EXPECT_EQ(N[96], "quoteleft");
  EXPECT_EQ(N[200], "dieresis");
  EncodingGlyphNames(pePDFDoc, N);
  EXPECT_EQ(N[24], "breve");
  EncodingGlyphNames(peSymbol, N);
  EXPECT_EQ(N[65], "Alpha");
  EXPECT_EQ(N[160], "Euro");
  EXPECT_EQ(N[128], "");  // no code for "apple" in the Symbol encoding
  EncodingGlyphNames(peZapfDingbats, N);
  EXPECT_EQ(N[33], "a1");
  EncodingGlyphNames(peIdentityH, N);
  EXPECT_EQ(N[65], ".notdef");
}

TEST(Encodings, DifferencesRunFromTheirNumbersAndStopAt255) {
  TPDFObjectPool Pool;
  TPDFCharsetNames N;
  EncodingGlyphNames(peStandard, N);
  // A number sets the next code, and a name takes that code and moves it on by one, so /a lands on
  // 33. /dropped would fall on 256 and must be discarded; wrapping it round to 0 would break the
  // check of N[0].
  ApplyDifferences(N, PDFCast<TPDFArray>(Pool.Decode("[32 /space /a 100 /b 255 /last /dropped -5 /neg (str) /c]")));
  EXPECT_EQ(N[32], "space");
  EXPECT_EQ(N[33], "a");
  EXPECT_EQ(N[100], "b");
  EXPECT_EQ(N[255], "last");
  EXPECT_EQ(N[65], "A");  // untouched
  // "/c" lands at -5 + 1 + 1 = -3 (the string is skipped): nowhere.
  EXPECT_EQ(N[0], ".notdef");
}

TEST(Encodings, GlyphNamesMapToUnicode) {
  EXPECT_EQ(GlyphNameToUnicode("A"), 0x41);
  EXPECT_EQ(GlyphNameToUnicode("Euro"), 0x20AC);
  // A C followed only by decimal digits gives that number. One stray character spoils the whole
  // name, and the result is 0, as for .notdef.
  EXPECT_EQ(GlyphNameToUnicode("C65"), 65);
  EXPECT_EQ(GlyphNameToUnicode("C6x"), 0);
  EXPECT_EQ(GlyphNameToUnicode(".notdef"), 0);
  EXPECT_EQ(GlyphNameToUnicode(""), 0);
  EXPECT_EQ(DingbatsNameToUnicode("a1"), 0x2701);
  EXPECT_EQ(UnicodeToGlyphName(0xC4), "Adieresis");
  EXPECT_EQ(UnicodeToGlyphName(0x391), "Alpha");
  EXPECT_EQ(MacRomanCode("Adieresis"), 128);
  EXPECT_EQ(MacRomanCode("Alpha"), 0);
}

TEST(Encodings, StandardFontsAreMatchedByWholeNames) {
  // Indexes count from 1, and 0 means no standard font. A prefix of six capitals and a plus is
  // ignored, but a lowercase one stays part of the name and prevents a match.
  const std::pair<const char*, int> Cases[] = {
      {"Helvetica", 5},           {"Arial,Bold", 6},        {"ArialMT", 5},
      {"Arial-BoldMT", 6},        {"ABCDEF+Helvetica-Bold", 6}, {"Times-Roman", 9},
      {"TimesNewRomanPS-BoldMT", 10}, {"Times New Roman", 9}, {"Helvetica-BoldOblique", 7},
      {"Courier", 1},             {"CourierNewPSMT", 1},    {"Symbol", 13},
      {"ZapfDingbats", 14},       {"Bold", 0},              {"", 0},
      {"Italic", 0},              {"Roman", 0},             {"MyHelvetica", 0},
      {"Helvetica-Narrow", 0},    {"abcdef+Helvetica", 0},
  };
  for (const auto& [Name, Index] : Cases) EXPECT_EQ(StandardFontIndex(Name), Index) << Name;
}

TEST(Encodings, StandardWidthsGoByGlyphName) {
  TPDFCharsetNames N;
  TPDFCharsetWidths W{};
  EncodingGlyphNames(peWinAnsi, N);
  N[200] = "Alpha";
  StandardFontWidths(5, N, W);
  EXPECT_EQ(W[65], 667);   // Helvetica A
  EXPECT_EQ(W[32], 278);
  EXPECT_EQ(W[200], 750);  // not a Latin glyph
  StandardFontWidths(1, N, W);
  EXPECT_EQ(W[65], 600);   // Courier
  EXPECT_EQ(W[105], 600);
  StandardFontWidths(10, N, W);
  EXPECT_EQ(W[65], 722);   // Times-Bold A

  EncodingGlyphNames(peSymbol, N);
  StandardFontWidths(13, N, W);
  EXPECT_EQ(W[65], 722);   // Alpha
  // The -1 marks entries that the next call leaves alone.
  W.fill(-1);
  StandardFontWidths(14, N, W);
  EXPECT_EQ(W[32], 278);
  EXPECT_EQ(W[33], 974);   // a1
  EXPECT_EQ(W[20], -1);    // outside 32..254: kept
}
