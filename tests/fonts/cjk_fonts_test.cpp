// CID fonts that are not embedded: the script from the CMap and the
// collection, the face from the font's name, and the glyphs drawn by
// Unicode value from an installed face that covers the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pdf/fonts/CJKFonts.h"
#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/fonts/PredefinedCMaps.h"
#include "tests/render/ShowFixture.h"

using namespace huecheck;
using huecheck::test::TShowFixture;

namespace {

bool Covers(const std::string& Family, const char* Language) {
  const std::vector<std::string>& L = InstalledFontFamilies(Language);
  return std::binary_search(L.begin(), L.end(), Family);
}

// A Type 0 font over a descendant without a program.
TFontRecord* NonEmbedded(TShowFixture& Fx, const std::string& Subtype, const std::string& BaseFont,
                                    const std::string& Encoding, const std::string& Ordering,
                                    const std::string& Descriptor = "/Flags 4", int Supplement = 2) {
  Fx.Doc.Add(7, "<< /Type /FontDescriptor /FontName /" + BaseFont + " " + Descriptor + " >>");
  Fx.Doc.Add(8, "<< /Type /Font /Subtype /" + Subtype + " /BaseFont /" + BaseFont +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + Ordering +
                    ") /Supplement " + std::to_string(Supplement) + " >> /FontDescriptor 7 0 R /DW 1000 >>");
  return Fx.Font("<< /Type /Font /Subtype /Type0 /BaseFont /" + BaseFont + " /Encoding " + Encoding +
                 " /DescendantFonts [8 0 R] >>");
}

bool HaveCMaps() { return std::filesystem::is_directory(TPredefinedCMaps::DefaultFolder); }

}  // namespace

TEST(CJKFonts, ScriptFromTheCMapAndTheCollection) {
  const struct {
    const char* CMap;
    const char* Info;
    TCJKScript Script;
  } Cases[] = {
      {"UniJIS-UCS2-H", "Adobe-Japan1-4", csJapanese},  // "JIS"
      {"90ms-RKSJ-V", "", csJapanese},
      {"H", "", csJapanese},                             // the bare Japanese CMap names
      {"Hiragana", "", csJapanese},
      {"UniGB-UCS2-H", "Adobe-GB1-4", csSimplifiedChinese},
      {"GBK-EUC-H", "", csSimplifiedChinese},
      {"KSCms-UHC-H", "", csKorean},
      {"UniKS-UTF16-H", "", csKorean},
      {"ETen-B5-H", "", csTraditionalChinese},
      {"UniCNS-UCS2-H", "", csTraditionalChinese},
      {"Identity-H", "Adobe-Korea1-2", csKorean},
      {"Identity-V", "Adobe-Japan1-6", csJapanese},
      {"Identity-H", "Adobe-Identity-0", csNone},
      {"Identity-H", "", csNone},
      {"", "Adobe-Japan1-2", csNone},
      {"*", "", csNone},
      {"MyOwnCMap", "Adobe-GB1-0", csNone},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(CJKScriptForCMap(C.CMap, C.Info), C.Script) << C.CMap << " " << C.Info;
  EXPECT_STREQ(CJKLanguage(csSimplifiedChinese), "zh-cn");
  EXPECT_EQ(CJKOrdering(csTraditionalChinese), coCNS1);
}

TEST(CJKFonts, FaceFromTheNamePanoseAndFlags) {
  const std::string PanoseSans = std::string("\x08\x01", 2) + std::string("\x02\x0B\x06\x09", 4) + std::string(6, '\0');
  const std::string PanoseSerif = std::string("\x00\x00", 2) + std::string("\x02\x02\x06\x00", 4) + std::string(6, '\0');
  const struct {
    const char* Name;
    bool TrueType;
    int32_t Flags;
    std::string Panose;
    const char* Face;
  } Cases[] = {
      {"KozMinPr6N-Regular", false, 0, "", "MS PMincho"},
      {"KozGoPr6N-Medium", false, 0, "", "MS PGothic"},
      {"HeiseiKakuGo-W5", false, 0, "", "MS Gothic"},
      {"HYGoThic-Medium", false, 0, "", "Dotum"},
      {"MS-PGothic", true, 0, "", "MS PGothic"},
      {"SimSun", true, 0, "", "SimSun"},
      {"HGSSoeiKakugothicUB", true, 14, "", "MS PMincho"},
      {"HGSSoeiKakugothicUB", true, 4, "", "MS PGothic"},
      {"\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E", true, 0, "", "MS Gothic"},  // in Shift-JIS
      {"ＭＳＰ明朝", true, 0, "", "MS PMincho"},                                            // in UTF-8
      {"新細明體", true, 0, "", "PMingLiu"},
      {"Unknown", true, 0, PanoseSans, "MS PGothic"},
      {"Unknown", true, 0, PanoseSerif, "MS Mincho"},
      {"Unknown", true, 1 | 2, "", "MS Mincho"},
      {"Unknown", false, 1 | 2, "", "MS PMincho"},
      {"Unknown", true, 4, "", "MS PGothic"},
      {"Unknown", false, 4, "", "MS Gothic"},
      {"Unknown", true, 0, "", "Unknown"},
      {"", true, 0, "", "MS Mincho"},
      {"Unknown", false, 0, "", "MS Mincho"},
  };
  for (const auto& C : Cases) EXPECT_EQ(CJKFaceForFont(C.Name, C.TrueType, C.Flags, C.Panose).Face, C.Face) << C.Name;
  // MS-Mincho is Japanese whatever the CMap says.
  EXPECT_EQ(CJKFaceForFont("MS-Mincho", true, 0, "").Script, csJapanese);
}

TEST(CJKFonts, EachScriptGetsAFaceThatCoversItsLanguage) {
  for (TCJKScript S : {csJapanese, csKorean, csSimplifiedChinese, csTraditionalChinese}) {
    ASSERT_FALSE(InstalledFontFamilies(CJKLanguage(S)).empty())
        << "no installed face covers " << CJKLanguage(S) << " (scripts/deps.sh installs one)";
    for (const char* Face : {"MS Mincho", "MS PGothic", "SimSun", "NoSuchFace"}) {
      const TSystemFontChoice C = ChooseCJKFont(S, Face, "KozMinPr6N-Bold", 0);
      EXPECT_EQ(C.Language, CJKLanguage(S));
      EXPECT_TRUE(C.Bold) << Face;
      auto F = InstalledFace(C);
      ASSERT_TRUE(F) << Face;
      EXPECT_TRUE(Covers(F->FamilyName(), CJKLanguage(S))) << F->FamilyName();
    }
  }
  // An installed CJK family named by the font is taken as it is.
  const std::string Family = InstalledFontFamilies("ja").front();
  EXPECT_EQ(ChooseCJKFont(csJapanese, "MS Mincho", Family, 0).Family, Family);
  // No script: the Latin stand-in.
  EXPECT_EQ(ChooseCJKFont(csNone, "MS Mincho", "Foo", 2).Family, "Nimbus Roman");
}

TEST(CJKFonts, NonEmbeddedCIDFontsDrawByUnicodeFromACoveringFace) {
  if (!HaveCMaps()) GTEST_SKIP() << "poppler-data is not installed";
  struct TCase {
    const char* Name;
    const char* Subtype;
    const char* BaseFont;
    const char* Encoding;
    const char* Ordering;
    TCJKScript Script;
    uint32_t Code;     // shown
    char32_t Unicode;  // the character drawn
  };
  const TCase Cases[] = {
      {"UniJIS-UCS2-H", "CIDFontType0", "KozMinPr6N-Regular", "/UniJIS-UCS2-H", "Japan1", csJapanese, 0x3042, U'あ'},
      {"Identity-H, Korea1", "CIDFontType2", "Batang", "/Identity-H", "Korea1", csKorean, 1086, U'가'},
      {"GBK-EUC-H", "CIDFontType2", "STSong", "/GBK-EUC-H", "GB1", csSimplifiedChinese, 0xD2BB, U'一'},
      {"UniCNS-UCS2-H", "CIDFontType0", "MingLiU", "/UniCNS-UCS2-H", "CNS1", csTraditionalChinese, 0x4E00, U'一'},
      // A CMap that names no script: the collection still does.
      {"Identity-H, Japan1", "CIDFontType0", "Ryumin-Light", "/Identity-H", "Japan1", csJapanese, 843, U'あ'},
  };
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    TFontRecord* F = NonEmbedded(Fx, C.Subtype, C.BaseFont, C.Encoding, C.Ordering);
    ASSERT_TRUE(F->IsComposite) << C.Name;
    EXPECT_EQ(F->Script, C.Script) << C.Name;
    EXPECT_TRUE(Covers(F->FontName, CJKLanguage(C.Script))) << C.Name << ": " << F->FontName;
    uint32_t Code = 0, CID = 0;
    std::string Bytes;
    for (int Shift = C.Code > 0xFF ? 8 : 0; Shift >= 0; Shift -= 8) Bytes += char((C.Code >> Shift) & 0xFF);
    ASSERT_GT(F->ReadCode(Bytes, 0, Code, CID), 0u);
    // The glyph is the face's glyph for the character, not the glyph whose
    // index is the CID or the character's value.
    const TRecordedPath* S = F->CodeShape(CID);
    ASSERT_TRUE(S) << C.Name;
    auto Face = InstalledFace(ChooseCJKFont(C.Script, "NoSuchFace", F->FontName, 0));
    ASSERT_TRUE(Face);
    const long G = Face->UnicodeIndex(C.Unicode);
    ASSERT_GT(G, 0);
    EXPECT_EQ(S->CommandCount(), Face->Glyph(unsigned(G))->CommandCount()) << C.Name;

    TPDFTextParams P;
    P.FontSize = 80;
    P.CTM = {1, 0, 0, -1, 10, 90};
    Fx.Painter.SetFillColor(0);
    char Hex[16];
    std::snprintf(Hex, sizeof Hex, C.Code > 0xFF ? "<%04X>" : "<%02X>", unsigned(C.Code));
    Fx.Show(F, {Hex}, P);
    Fx.Painter.Flush();
    EXPECT_GT(Fx.DarkPixels(), 300) << C.Name;
  }
}

TEST(CJKFonts, AdobeIdentityFontsDrawStandardStringsWithALatinFace) {
  // CIDFontType2 "Arial" numbers its glyphs as the TrueType core fonts do:
  // space is 3, "A" is 36; CIDFontType0 as the standard strings: "A" is 34.
  for (const auto& [Subtype, CID] : {std::pair{"CIDFontType2", 36u}, std::pair{"CIDFontType0", 34u}}) {
    TShowFixture Fx;
    TFontRecord* F = NonEmbedded(Fx, Subtype, "Arial", "/Identity-H", "Identity", "/Flags 32", 0);
    EXPECT_TRUE(F->AdobeGIDType0);
    EXPECT_EQ(F->Script, csNone);
    EXPECT_EQ(F->FontName, "Nimbus Sans") << Subtype;
    const TRecordedPath* S = F->CodeShape(CID);
    ASSERT_TRUE(S) << Subtype;
    auto Face = InstalledFace(ChooseSystemFont("Arial", 32));
    ASSERT_TRUE(Face);
    EXPECT_EQ(S->CommandCount(), Face->Glyph(unsigned(Face->UnicodeIndex('A')))->CommandCount()) << Subtype;
  }
  EXPECT_EQ(StandardStringUnicode(1), U' ');
  EXPECT_EQ(StandardStringUnicode(8), U'\u2019');
  EXPECT_EQ(StandardStringUnicode(65), U'\u2018');
  EXPECT_EQ(StandardStringUnicode(228), U'ž');
  EXPECT_EQ(StandardStringUnicode(253), U'€');
  EXPECT_EQ(StandardStringUnicode(300), 0u);
  EXPECT_EQ(StandardStringUnicode(100000), 0u);
  EXPECT_EQ(NormaliseIdentityFontName("CourierStd-BoldOblique"), "Courier,BoldItalic");
  EXPECT_EQ(NormaliseIdentityFontName("DFKaiShu-SB-Estd-BF"), "DFKai-SB");
}

TEST(CJKFonts, UnknownScriptsAndEmptyNamesFallBackToTheDefaultStandIn) {
  const struct {
    const char* Subtype;
    const char* BaseFont;
    const char* Encoding;
    const char* Ordering;
  } Cases[] = {
      {"CIDFontType0", "Foo", "/Identity-H", "Nowhere1"},
      {"CIDFontType2", "", "/Identity-H", "Unknown"},
      {"CIDFontType2", "Foo", "/NoSuchCMap-H", "Identity"},
  };
  for (const auto& C : Cases) {
    TShowFixture Fx;
    TFontRecord* F = NonEmbedded(Fx, C.Subtype, C.BaseFont, C.Encoding, C.Ordering);
    EXPECT_EQ(F->Script, csNone) << C.BaseFont;
    EXPECT_TRUE(F->GlyphProvider) << C.BaseFont;
    TPDFTextParams P;
    P.FontSize = 20;
    Fx.Show(F, {"<00240100>"}, P);  // draws or not, never fails
  }
}
