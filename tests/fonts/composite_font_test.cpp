// Composite (Type 0) fonts: strings cut by the encoding CMap, CIDs to
// glyphs through CIDToGIDMap or the CFF's own tables, widths from W and DW,
// vertical writing, and what broken fonts fall back to. The embedded
// programs are installed fonts (DejaVu Sans, URW Nimbus Sans).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pdf/fonts/FreeTypeFace.h"
#include "pdf/fonts/PDFFontCollection.h"
#include "tests/fonts/TinyCIDCFF.h"
#include "tests/render/ShowFixture.h"
#include "tests/support/TestFiles.h"

using namespace huecheck;
using huecheck::test::ReadFile;
using huecheck::test::TShowFixture;

namespace {

const char* const DejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const NimbusPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// An installed program and the glyph index of "A" in it.
struct TProgram {
  explicit TProgram(const char* Path) {
    if (!std::filesystem::exists(Path)) return;
    Bytes = ReadFile(Path);
    Face = TFreeTypeFace::Open(Lib, std::make_shared<std::string>(Bytes));
    if (Face) GlyphA = unsigned(Face->UnicodeIndex('A'));
  }
  explicit operator bool() const { return Face && GlyphA > 0; }
  // The outline size of glyph G, to tell glyphs apart.
  size_t Commands(unsigned G) { return size_t(Face->Glyph(G)->CommandCount()); }

  TFreeTypeLibrary Lib;
  std::string Bytes;
  std::unique_ptr<TFreeTypeFace> Face;
  unsigned GlyphA = 0;
};

std::string Hex4(unsigned V) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%04X", V);
  return Buf;
}

// A Type 0 font over descendant object 8 with the given encoding.
std::string Type0(const std::string& Encoding, const std::string& Extra = "") {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + Encoding +
         " /DescendantFonts [8 0 R] " + Extra + " >>";
}

// The descendant (object 8) and its descriptor (7) over the program in 6.
void AddDescendant(TShowFixture& Fx, const std::string& Subtype, const std::string& FontFileKey,
                   const std::string& Entries) {
  Fx.Doc.Add(7, "<< /Type /FontDescriptor /FontName /Test /Flags 32 /" + FontFileKey + " 6 0 R >>");
  Fx.Doc.Add(8, "<< /Type /Font /Subtype /" + Subtype +
                    " /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                    "/FontDescriptor 7 0 R " + Entries + " >>");
}

TPDFTextParams Invisible(double Tfs, double Tw = 0) {
  TPDFTextParams P;
  P.FontSize = Tfs;
  P.WordSpacing = Tw;
  P.RenderMode = 3;
  return P;
}

}  // namespace

TEST(CompositeFont, IdentityHWithTrueTypeDrawsGlyphsByCID) {
  TProgram DejaVu(DejaVuPath);
  if (!DejaVu) GTEST_SKIP() << "DejaVu Sans is not installed";
  const unsigned A = DejaVu.GlyphA;
  struct TCase {
    const char* Name;
    std::string Map;      // CIDToGIDMap entry
    std::string MapData;  // its stream data when "6x"
    unsigned CID;         // shown
    unsigned Glyph;       // expected glyph
  };
  std::string TwoCIDs;  // CID 0 -> 0, CID 1 -> A
  TwoCIDs += '\0';
  TwoCIDs += '\0';
  TwoCIDs += char(A >> 8);
  TwoCIDs += char(A & 0xFF);
  const TCase Cases[] = {
      {"identity by name", "/CIDToGIDMap /Identity", "", A, A},
      {"no map", "", "", A, A},
      {"stream", "/CIDToGIDMap 9 0 R", TwoCIDs, 1, A},
      {"beyond the stream", "/CIDToGIDMap 9 0 R", TwoCIDs, A, A},
  };
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    Fx.Doc.AddStream(6, "<< >>", DejaVu.Bytes);
    if (!C.MapData.empty()) Fx.Doc.AddStream(9, "<< >>", C.MapData);
    AddDescendant(Fx, "CIDFontType2", "FontFile2", "/DW 700 /W [" + std::to_string(C.CID) + " [600]] " + C.Map);
    TFontRecord* F = Fx.Font(Type0("/Identity-H"));
    ASSERT_TRUE(F->IsComposite) << C.Name;
    EXPECT_TRUE(F->Problem.empty()) << C.Name << ": " << F->Problem;
    EXPECT_EQ(F->CIDSystemInfo, "Adobe-Identity-0");
    const TRecordedPath* S = F->CodeShape(C.CID);
    ASSERT_TRUE(S) << C.Name;
    EXPECT_EQ(size_t(S->CommandCount()), DejaVu.Commands(C.Glyph)) << C.Name;

    // Two codes: the W width and DW.
    TPDFTextParams P = Invisible(10);
    const std::string Hex = "<" + Hex4(C.CID) + "0FFF>";
    EXPECT_NEAR(Fx.Show(F, {Hex}, P), 6 + 7, 1e-9) << C.Name;

    P.RenderMode = 0;
    P.FontSize = 80;
    P.CTM = {1, 0, 0, -1, 10, 90};
    Fx.Painter.SetFillColor(0);
    Fx.Show(F, {"<" + Hex4(C.CID) + ">"}, P);
    Fx.Painter.Flush();
    EXPECT_GT(Fx.DarkPixels(), 500) << C.Name;
  }
}

TEST(CompositeFont, CFFDescendantsBareAndInOpenType) {
  TProgram Nimbus(NimbusPath);
  if (!Nimbus) GTEST_SKIP() << "URW Nimbus Sans is not installed";
  const std::string BareCFF = Nimbus.Face->Table("CFF ");
  ASSERT_FALSE(BareCFF.empty());
  struct TCase {
    const char* Name;
    std::string Program, FontFile3Subtype;
  } Cases[] = {
      {"OpenType", Nimbus.Bytes, "/OpenType"},
      {"bare CFF", BareCFF, "/CIDFontType0C"},
  };
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    Fx.Doc.AddStream(6, "<< /Subtype " + C.FontFile3Subtype + " >>", C.Program);
    AddDescendant(Fx, "CIDFontType0", "FontFile3", "/W [0 65535 500]");
    TFontRecord* F = Fx.Font(Type0("/Identity-H"));
    ASSERT_TRUE(F->GlyphProvider) << C.Name;
    EXPECT_TRUE(F->Embedded) << C.Name;
    // Not CID-keyed: the CID is the glyph index.
    const TRecordedPath* S = F->CodeShape(Nimbus.GlyphA);
    ASSERT_TRUE(S) << C.Name;
    EXPECT_EQ(size_t(S->CommandCount()), Nimbus.Commands(Nimbus.GlyphA)) << C.Name;
    EXPECT_NEAR(Fx.Show(F, {"<" + Hex4(Nimbus.GlyphA) + ">"}, Invisible(10)), 5, 1e-9) << C.Name;
  }
}

TEST(CompositeFont, CIDKeyedCFFIsIndexedByCID) {
  // CID 100 a 300 x 700 rectangle, CID 7 a triangle of half of 500 x 600;
  // glyph indices 1 and 2.
  const std::string Program = test::TTinyCIDCFF()
                                  .Glyph(100, {{100, 0}, {400, 0}, {400, 700}, {100, 700}})
                                  .Glyph(7, {{100, 0}, {600, 0}, {350, 600}})
                                  .Build();
  {
    TFreeTypeLibrary Lib;
    auto Face = TFreeTypeFace::Open(Lib, std::make_shared<std::string>(Program));
    ASSERT_TRUE(Face);
    ASSERT_TRUE(Face->IsCIDKeyed());
  }
  struct TCase {
    unsigned CID;
    int Ink;  // pixels at size 100
  } Cases[] = {{100, 30 * 70}, {7, 50 * 60 / 2}, {1, 0}, {2, 0}, {5, 0}};
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    Fx.Doc.AddStream(6, "<< /Subtype /CIDFontType0C >>", Program);
    AddDescendant(Fx, "CIDFontType0", "FontFile3", "");
    TFontRecord* F = Fx.Font(Type0("/Identity-H"));
    ASSERT_TRUE(F->GlyphProvider);
    TPDFTextParams P;
    P.FontSize = 100;
    P.CTM = {1, 0, 0, -1, 10, 90};
    Fx.Painter.SetFillColor(0);
    Fx.Show(F, {"<" + Hex4(C.CID) + ">"}, P);
    Fx.Painter.Flush();
    EXPECT_NEAR(Fx.DarkPixels(), C.Ink, 100) << C.CID;
  }
}

TEST(CompositeFont, CodesSplitByTheCMapAndWidthsByCID) {
  if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H"))
    GTEST_SKIP() << "poppler-data is not installed";
  struct TCase {
    const char* Name;
    std::string Encoding, W;
    std::string Shown;
    double Tw, Expect;  // advance at size 10
  };
  const TCase Cases[] = {
      // 90ms-RKSJ-H: one-byte 0x20 (CID 231) and 0x41 (CID 264), two-byte
      // 0x82A0 (CID 843). Word spacing after the one-byte space only.
      {"RKSJ mixed", "/90ms-RKSJ-H", "[231 [250] 264 [500] 843 [1000]]", "( A\x82\xA0)", 3, 2.5 + 3 + 5 + 10},
      {"RKSJ no space", "/90ms-RKSJ-H", "[231 [250] 264 [500] 843 [1000]]", "(A\x82\xA0)", 3, 5 + 10},
      // UniJIS-UTF32-H: four-byte codes (U+3042 is CID 843).
      {"UTF-32", "/UniJIS-UTF32-H", "[231 [250] 843 [1000]]", "<0000304200003042>", 3, 20},
      // Identity-H: <0020> is a two-byte code, no word spacing.
      {"identity space", "/Identity-H", "[32 [250]]", "<0020>", 3, 2.5},
      {"identity odd byte", "/Identity-H", "[32 [250]]", "<002000>", 0, 2.5 + 10},
      // One range over every CID.
      {"huge W", "/Identity-H", "[0 4294967295 500]", "<FFFF00000041>", 0, 15},
      {"W past 2^32", "/Identity-H", "[0 1000000000000 500]", "<0041>", 0, 5},
  };
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    Fx.Doc.Add(8, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /DW 1000 /W " + C.W + " >>");
    TFontRecord* F = Fx.Font(Type0(C.Encoding));
    EXPECT_TRUE(F->Problem.empty()) << C.Name << ": " << F->Problem;
    EXPECT_LE(F->CIDMetrics.WidthRangeCount(), 3u) << C.Name;
    EXPECT_NEAR(Fx.Show(F, {C.Shown}, Invisible(10, C.Tw)), C.Expect, 1e-9) << C.Name;
  }
}

TEST(CompositeFont, EmbeddedCMapsAndTheirParents) {
  if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-V"))
    GTEST_SKIP() << "poppler-data is not installed";
  const std::string Head = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Own def ";
  const std::string Tail = " endcmap CMapName currentdict /CMap defineresource pop end end";
  struct TCase {
    const char* Name;
    std::string CMap;
    std::string Extra;  // more objects: number and stream text (dictionary, data)
    std::string ExtraDict, ExtraData;
    std::string Shown;
    double Expect;       // advance at size 10, W: CID 231 -> 250, 843 -> 1000, 5 -> 300, DW 700
    bool Vertical;
    bool Problem;
  };
  const TCase Cases[] = {
      // Own mappings over two levels of predefined parents (90ms-RKSJ-V,
      // then 90ms-RKSJ-H): the parent's codespace cuts the string.
      {"two-level usecmap", Head + "/90ms-RKSJ-V usecmap 1 begincidchar <41> 5 endcidchar" + Tail, "", "", "",
       "(A \x82\xA0)", 0, true, false},
      // A bfrange array with fewer destinations than codes maps what it has
      // (used as CIDs: the CMap has no cid entries); the rest show CID 0.
      {"bfrange array past its data",
       Head + "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0000> <FFFF> [<0005> <00E7>] "
              "endbfrange" + Tail,
       "", "", "", "<000000010002>", 3 + 2.5 + 7, false, false},
      // A UseCMap stream whose parent names the child: the cycle is refused,
      // the child's own entries stay.
      {"usecmap cycle", Head + "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <41> 5 endcidchar" +
                            Tail,
       "31", "<< /UseCMap 9 0 R >>",
       Head + "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <42> 843 endcidchar" + Tail, "(AB)",
       3 + 10, false, true},
      // Nothing readable: Identity-H.
      {"broken CMap", "garbage ( [ <<", "", "", "", "<00050005>", 6, false, true},
  };
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    Fx.Doc.Add(8, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /DW 700 /W [5 [300] 231 [250] 843 [1000]] >>");
    if (C.Extra.empty()) {
      Fx.Doc.AddStream(9, "<< /Type /CMap >>", C.CMap);
    } else {
      Fx.Doc.AddStream(9, "<< /Type /CMap /UseCMap 31 0 R >>", C.CMap);
      Fx.Doc.AddStream(31, C.ExtraDict, C.ExtraData);
    }
    TFontRecord* F = Fx.Font(Type0("9 0 R"));
    EXPECT_EQ(!F->Problem.empty(), C.Problem) << C.Name << ": " << F->Problem;
    EXPECT_EQ(F->Vertical, C.Vertical) << C.Name;
    const TAffineMatrix TM = Fx.ShowMatrix(F, {C.Shown}, Invisible(10));
    if (C.Vertical) {
      // Three glyphs, each DW2's -1000 down.
      EXPECT_NEAR(TM.eDy, -30, 1e-9) << C.Name;
      EXPECT_EQ(TM.eDx, 0) << C.Name;
    } else {
      EXPECT_NEAR(TM.eDx, C.Expect, 1e-9) << C.Name;
    }
  }
}

TEST(CompositeFont, TwoLevelChainMapsThroughBothParents) {
  if (!std::filesystem::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-V"))
    GTEST_SKIP() << "poppler-data is not installed";
  TShowFixture Fx;
  Fx.Doc.Add(8, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test >>");
  Fx.Doc.AddStream(9, "<< /Type /CMap >>",
                   "begincmap /CMapName /Own def /90ms-RKSJ-V usecmap 1 begincidchar <41> 5 endcidchar endcmap");
  TFontRecord* F = Fx.Font(Type0("9 0 R"));
  uint32_t Code = 0, CID = 0;
  // Own entry, then 90ms-RKSJ-H's (through 90ms-RKSJ-V).
  EXPECT_EQ(F->ReadCode("A", 0, Code, CID), 1u);
  EXPECT_EQ(CID, 5u);
  EXPECT_EQ(F->ReadCode("\x82\xA0", 0, Code, CID), 2u);
  EXPECT_EQ(CID, 843u);
  EXPECT_EQ(F->ReadCode(" ", 0, Code, CID), 1u);
  EXPECT_EQ(CID, 231u);
}

TEST(CompositeFont, BrokenFontsFallBackAndSayWhy) {
  struct TCase {
    const char* Name;
    std::string Font;
    std::string Descendant;  // object 8
    const char* Message;
    double Expect;  // advance of <0041> at size 10
  };
  const std::string CIDFont = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /DW 600 >>";
  const TCase Cases[] = {
      {"unknown CMap name", Type0("/No-Such-CMap"), CIDFont, "is not a predefined CMap", 6},
      {"path as CMap name", Type0("/..#2F..#2Fetc#2Fpasswd"), CIDFont, "is not a predefined CMap", 6},
      {"no Encoding", "<< /Type /Font /Subtype /Type0 /DescendantFonts [8 0 R] >>", CIDFont, "without an Encoding", 6},
      {"missing descendant", "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [99 0 R] >>",
       CIDFont, "without a descendant", 10},
      {"descendant is Type 0", Type0("/Identity-H"), Type0("/Identity-H"), "descendant is a Type 0", 10},
      {"descendant is itself", "", "", "descendant is a Type 0", 10},
  };
  for (const TCase& C : Cases) {
    TShowFixture Fx;
    TFontRecord* F = nullptr;
    if (C.Font.empty()) {
      // Object 8 is the Type 0 font and its own descendant.
      Fx.Doc.Add(8, Type0("/Identity-H"));
      F = Fx.Fonts.GetFontData(Fx.Doc.Pool().NewIndirectRef(8, 0));
    } else {
      Fx.Doc.Add(8, C.Descendant);
      F = Fx.Font(C.Font);
    }
    ASSERT_TRUE(F) << C.Name;
    EXPECT_TRUE(F->IsComposite) << C.Name;
    EXPECT_NE(F->Problem.find(C.Message), std::string::npos) << C.Name << ": " << F->Problem;
    TPDFTextParams P = Invisible(10);
    P.RenderMode = 0;
    EXPECT_NEAR(Fx.Show(F, {"<0041>"}, P), C.Expect, 1e-9) << C.Name;
  }
}

TEST(CompositeFont, VerticalWritingPlacesGlyphsBelowEachOther) {
  TProgram DejaVu(DejaVuPath);
  if (!DejaVu) GTEST_SKIP() << "DejaVu Sans is not installed";
  const unsigned A = DejaVu.GlyphA;
  TShowFixture Fx;
  Fx.Doc.AddStream(6, "<< >>", DejaVu.Bytes);
  AddDescendant(Fx, "CIDFontType2", "FontFile2",
                "/W [" + std::to_string(A) + " [600]] /W2 [" + std::to_string(A) + " [-500 300 800]] /DW2 [900 -1200]");
  TFontRecord* F = Fx.Font(Type0("/Identity-V"));
  ASSERT_TRUE(F->Vertical);
  // Per glyph: W2's w1y for A, DW2's for others; TJ moves down by n/1000
  // of the size, without horizontal scaling; Tc adds to the advance.
  TPDFTextParams P = Invisible(10);
  P.Scaling = 50;
  P.CharSpacing = 1;
  const TAffineMatrix TM = Fx.ShowMatrix(F, {"<" + Hex4(A) + "0003>", "1000"}, P);
  EXPECT_EQ(TM.eDx, 0);
  EXPECT_NEAR(TM.eDy, (-5 + 1) + (-12 + 1) - 10, 1e-9);

  // The glyph hangs from the pen: its horizontal origin lies (vx, vy) =
  // (300, 800) units left of and below the pen, so at size 100 with the pen
  // at (100, 95) (y down) the outline spans x 100 - 30 + [bbox] and its
  // baseline sits at y 95 + 80.
  TShowFixture Draw;
  Draw.Bitmap.SetSize(200, 200);
  Draw.Painter.Attach(Draw.Bitmap);
  Draw.Doc.AddStream(6, "<< >>", DejaVu.Bytes);
  AddDescendant(Draw, "CIDFontType2", "FontFile2",
                "/W [" + std::to_string(A) + " [600]] /W2 [" + std::to_string(A) + " [-500 300 800]]");
  TFontRecord* G = Draw.Font(Type0("/Identity-V"));
  TPDFTextParams Q;
  Q.FontSize = 100;
  Q.CTM = {1, 0, 0, -1, 100, 95};
  Draw.Painter.SetFillColor(0);
  Draw.Show(G, {"<" + Hex4(A) + ">"}, Q);
  Draw.Painter.Flush();
  int MinX = 1000, MaxX = -1, MaxY = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (Draw.Bitmap.GetPixel(x, y).R < 128) {
        MinX = std::min(MinX, x);
        MaxX = std::max(MaxX, x);
        MaxY = std::max(MaxY, y);
      }
  ASSERT_GE(MaxX, 0);
  // DejaVu's "A" spans about 1 to 67 units of 100: x 71 to 137.
  EXPECT_NEAR(MinX, 71, 2);
  EXPECT_NEAR(MaxX, 137, 2);
  EXPECT_NEAR(MaxY, 95 + 80, 2);
}
