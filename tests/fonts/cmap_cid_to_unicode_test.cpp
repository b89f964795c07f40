// CID-to-Unicode tables made by inverting the predefined Unicode CMaps.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdf/fonts/CIDToUnicode.h"
#include "pdf/fonts/PredefinedCMaps.h"

using namespace huecheck;

TEST(CIDToUnicode, OrderingNames) {
  TCIDOrdering O = coKorea1;
  EXPECT_TRUE(CIDOrderingFromName("Japan1", O));
  EXPECT_EQ(O, coJapan1);
  EXPECT_TRUE(CIDOrderingFromName("CNS1", O));
  EXPECT_EQ(O, coCNS1);
  EXPECT_FALSE(CIDOrderingFromName("Identity", O));
  EXPECT_FALSE(CIDOrderingFromName("japan1", O));
}

TEST(CIDToUnicode, KnownPairs) {
  if (!std::filesystem::is_directory(TPredefinedCMaps::DefaultFolder)) GTEST_SKIP() << "poppler-data is not installed";
  const struct {
    TCIDOrdering Ordering;
    uint32_t CID;
    char32_t Unicode;
  } Pairs[] = {
      {coJapan1, 34, U'A'},        {coJapan1, 843, U'\u3042'},   {coJapan1, 1200, U'\u4E00'},
      {coJapan1, 13803, 0x20B9F},  {coJapan1, 1, U' '},          {coGB1, 4162, U'\u4E00'},
      {coCNS1, 595, U'\u4E00'},    {coKorea1, 1086, U'\uAC00'},  {coJapan1, 0, 0},
      {coJapan1, 7918, U'\u3041'},  // a vertical form, known only to the -V CMap
  };
  for (const auto& P : Pairs) {
    const TCIDToUnicode& T = TCIDToUnicode::ForOrdering(P.Ordering);
    EXPECT_EQ(T.Error(), "");
    EXPECT_EQ(uint32_t(T.Lookup(P.CID)), uint32_t(P.Unicode)) << "ordering " << int(P.Ordering) << " CID " << P.CID;
  }
  EXPECT_EQ(&TCIDToUnicode::ForOrdering(coGB1), &TCIDToUnicode::ForOrdering(coGB1));
  EXPECT_EQ(TCIDToUnicode::ForOrdering(coJapan1).Lookup(1u << 30), 0u);
}

TEST(CIDToUnicode, MissingCMapsGiveAnEmptyTable) {
  TPredefinedCMaps Store("/nonexistent");
  auto T = TCIDToUnicode::Build(coKorea1, Store);
  EXPECT_EQ(T->Size(), 0u);
  EXPECT_EQ(T->Lookup(1086), 0u);
  EXPECT_NE(T->Error().find("UniKS-UTF32-H"), std::string::npos) << T->Error();
}
