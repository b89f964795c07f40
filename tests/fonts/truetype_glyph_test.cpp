// TrueType glyph choice over FreeType and the lenient cmap reader.
#include <gtest/gtest.h>

#include "pdf/fonts/FreeTypeFace.h"
#include "pdf/fonts/TrueTypeCMap.h"
#include "pdf/fonts/TrueTypeGlyphProvider.h"
#include "tests/fonts/TinyTrueType.h"

using namespace huecheck;
using huecheck::test::TTinyTrueType;

namespace {

// Opens tiny TrueType fonts built in memory and checks which glyph TTrueTypeGlyphProvider picks
// for a name. A name may be resolved through a symbolic map, Unicode, a Mac code, the font's own
// glyph names or a direct index, and -1 means no glyph. The later tests feed damaged maps, cut
// programs and looping composites to the same classes, where the reading has to end without a
// fault. Faces are shared because several providers may use one.
std::shared_ptr<TFreeTypeFace> FaceOf(TFreeTypeLibrary& Lib, const std::string& Bytes) {
  auto F = TFreeTypeFace::Open(Lib, std::make_shared<const std::string>(Bytes));
  return std::shared_ptr<TFreeTypeFace>(std::move(F));
}

// The width in 1/1000 em of a tiny glyph's rectangle tells its index.
int GlyphOfShape(const TRecordedPath* S) {
  if (!S) return -1;
  double MaxX = 0;
  for (const auto& C : S->Commands())
    if (C.Command == TRecordedPath::scLineTo || C.Command == TRecordedPath::scMoveTo) MaxX = std::max(MaxX, C.V[0]);
  // Adding 0.5 rounds to the nearest index, so small scaling errors do no harm: a rectangle
  // reaching x = 300 gives 3. An outline without points gives 0.
  return int(MaxX / 100 + 0.5);
}

}  // namespace

TEST(TrueTypeGlyphs, SymbolicFontFindsTheF0xxCodeOfAThreeZeroMap) {
  TFreeTypeLibrary Lib;
  auto Face = FaceOf(Lib, TTinyTrueType(4).Map4(3, 0, {{0xF041, 3}, {0xF042, 2}}).Build());
  ASSERT_TRUE(Face);
  TTrueTypeGlyphProvider P(Face);
  // Flag 4 marks the font as symbolic, which switches on the CID: form. Code 65 is 0x41 and is
  // found at 0xF041, while 67 would need 0xF043, which the map lacks.
  P.SetFlags(4);
  EXPECT_EQ(P.ChooseGlyph("CID:65"), 3);
  EXPECT_EQ(P.ChooseGlyph("CID:66"), 2);
  EXPECT_EQ(GlyphOfShape(P.GlyphShape("CID:65")), 3);
  EXPECT_EQ(P.ChooseGlyph("CID:67"), -1);
  // Not symbolic: the code form means nothing.
  TTrueTypeGlyphProvider Plain(Face);
  EXPECT_EQ(Plain.ChooseGlyph("CID:65"), -1);
}

TEST(TrueTypeGlyphs, MacRomanMapFindsLatinNamesByTheirMacCode) {
  TFreeTypeLibrary Lib;
  // With only a Mac map, a name is turned into its MacRoman code first. Alpha has none and
  // MacRomanCode gives 0 for it, which must end as -1 and not as a lookup of code 0.
  auto Face = FaceOf(Lib, TTinyTrueType(4).Map0(1, 0, {{128, 2}, {65, 1}}).Build());
  ASSERT_TRUE(Face);
  TTrueTypeGlyphProvider P(Face);
  EXPECT_EQ(P.ChooseGlyph("Adieresis"), 2);
  EXPECT_EQ(P.ChooseGlyph("A"), 1);
  EXPECT_EQ(P.ChooseGlyph("Alpha"), -1);
}

TEST(TrueTypeGlyphs, NamesResolveThroughUnicodePostAndGlyphIndexes) {
  TFreeTypeLibrary Lib;
  // The position in the name list is the glyph index. Glyphs 4 and 5 have no Unicode entry, so
  // custom and PS:other can be found only through that list.
  auto Face = FaceOf(Lib, TTinyTrueType(6)
                              .Map4(3, 1, {{0x20AC, 1}, {0x41, 2}, {0x2701, 3}})
                              .Names({".notdef", "Euro", "A", "a1", "custom", "other"})
                              .Build());
  ASSERT_TRUE(Face);
  TTrueTypeGlyphProvider P(Face);
  // The digits after uni and U+ are hexadecimal. A GID: name gives its index directly, and an
  // unreadable number there yields glyph 0, unlike an unknown name, which yields -1.
  const std::pair<const char*, long> Cases[] = {
      {"uni20AC", 1}, {"Euro", 1},   {"A", 2},       {"U+0041", 2}, {"GID:5", 5},
      {"GID:x", 0},   {"custom", 4}, {"PS:other", 5}, {"a1", 3},    {"nosuch", -1},
  };
  for (const auto& [Name, Glyph] : Cases) EXPECT_EQ(P.ChooseGlyph(Name), Glyph) << Name;
  // One outline per glyph name, built once.
  EXPECT_EQ(P.GlyphShape("A"), P.GlyphShape("A"));
  EXPECT_EQ(Face->Advance(2), 250);
}

TEST(TrueTypeGlyphs, BrokenCMapTablesAreReadAsFarAsTheyGo) {
  std::string Good = TTinyTrueType(4).Map4(3, 1, {{0x41, 1}, {0x42, 2}}).Build();
  TFreeTypeLibrary Lib;
  auto Face = FaceOf(Lib, Good);
  ASSERT_TRUE(Face);
  const std::string CMap = Face->Table("cmap");
  ASSERT_FALSE(CMap.empty());
  // Every truncation of the table reads without fault, and the whole table
  // maps both codes.
  for (size_t Len = 0; Len <= CMap.size(); ++Len) {
    // The reader gets a view into CMap, cut at Len. Shorter tables only have to be read without a
    // fault; their contents are not checked.
    TTrueTypeCMap Cut(std::string_view(CMap).substr(0, Len));
    if (Len == CMap.size()) {
      ASSERT_NE(Cut.Find(3, 1), nullptr);
      EXPECT_EQ(Cut.Find(3, 1)->Find(0x42), 2);
    }
  }
  // Offsets and counts that point past the end.
  std::string Bad = CMap;
  Bad[3] = char(0xFF);  // numTables
  // After the 4-byte header, the first record holds two 2-byte ids and then its offset in bytes 8
  // to 11. The offset becomes 0x7F7F7F7F, far beyond the table.
  Bad[8] = Bad[9] = Bad[10] = Bad[11] = char(0x7F);
  TTrueTypeCMap Hostile(Bad);
  EXPECT_LE(Hostile.Subtables().size(), size_t(TTrueTypeCMap::MaxSubtables));
}

TEST(TrueTypeGlyphs, ProgramsFreeTypeRefusesGiveNoFace) {
  TFreeTypeLibrary Lib;
  EXPECT_FALSE(FaceOf(Lib, ""));
  EXPECT_FALSE(FaceOf(Lib, "not a font at all"));
  std::string Tiny = TTinyTrueType(3).Build();
  // A length of 12 keeps only the file header, and 40 ends inside the table directory. Whether
  // FreeType opens such a piece is left open, but if it does, loading every glyph must be
  // harmless.
  for (size_t Len : {size_t(12), size_t(40), Tiny.size() / 2}) {
    auto F = FaceOf(Lib, Tiny.substr(0, Len));
    if (F)
      for (unsigned g = 0; g < F->GlyphCount(); ++g) (void)F->Glyph(g);
  }
}

TEST(TrueTypeGlyphs, CompositeGlyphsAreBoundedAndPlaced) {
  TFreeTypeLibrary Lib;
  // Glyph 3 uses glyph 1; glyph 4 uses itself; glyphs 5 and 6 use each other.
  auto Face = FaceOf(Lib, TTinyTrueType(7).Composite(3, 1).Composite(4, 4).Composite(5, 6).Composite(6, 5).Build());
  ASSERT_TRUE(Face);
  const TRecordedPath* G = Face->Glyph(3);
  ASSERT_TRUE(G);
  ASSERT_GT(G->CommandCount(), 0);
  EXPECT_EQ(G->Command(0).V[0], 50);  // glyph 1 moved by its offset
  // A glyph that leads back to itself, directly or through another, gives an empty outline and not
  // null.
  for (unsigned g : {4u, 5u, 6u}) {
    const TRecordedPath* Loop = Face->Glyph(g);
    ASSERT_TRUE(Loop);
    EXPECT_EQ(Loop->CommandCount(), 0) << g;
  }
}
