// CID widths from W and DW, vertical metrics from W2 and DW2: both array
// forms, overlapping and malformed entries, references, and hostile ranges
// that must stay one entry.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf/fonts/CIDWidths.h"
#include "pdf/syntax/PDFObject.h"

using namespace huecheck;

namespace {

// A pool whose references "n 0 R" resolve to the objects registered here.
struct TObjects {
  TPDFObjectPool Pool;
  std::map<int32_t, TPDFObject*> Numbered;
  TObjects() {
    Pool.SetOnIndObjLookup([this](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
      auto It = Numbered.find(Num);
      return It == Numbered.end() ? nullptr : It->second;
    });
  }
  TPDFObject* Parse(const std::string& Text) { return Pool.Decode(Text); }
  TPDFArray* Array(const std::string& Text) { return PDFCast<TPDFArray>(Parse(Text)); }
};

TCIDWidths FromW(const std::string& W) {
  TObjects O;
  TCIDWidths M;
  M.ReadW(O.Array(W));
  return M;
}

}  // namespace

struct TWidthCase {
  const char* W;
  std::map<uint32_t, double> Expected;  // CID -> width; others must be 1000
  size_t Ranges;
};

TEST(CIDWidths, ReadsBothFormsOfW) {
  const TWidthCase Cases[] = {
      {"[1 [500 600] 10 12 700]", {{1, 500}, {2, 600}, {10, 700}, {11, 700}, {12, 700}}, 3},
      {"[0 100 500 50 [700]]", {{0, 500}, {49, 500}, {50, 700}, {51, 500}, {100, 500}}, 3},
      {"[1 [500 /x 700 null]]", {{1, 500}, {3, 700}}, 2},
      {"[10 5 300 20 [400]]", {{5, 1000}, {10, 1000}, {20, 400}}, 1},
      {"[1 [500] /x 5 600]", {{1, 500}, {5, 1000}}, 1},
      {"[1 [500] -3 5 600 8 [800]]", {{1, 500}, {5, 1000}, {8, 1000}}, 1},
      {"[1 [500] 3 4]", {{1, 500}, {3, 1000}}, 1},
      {"[2.4 [500] 2.5 3.5 600]", {{2, 600}, {3, 600}, {4, 600}, {5, 1000}}, 1},
      {"[0 2 250.5 1 [250.5]]", {{0, 250.5}, {1, 250.5}, {2, 250.5}}, 1},
      {"[]", {{0, 1000}}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.W);
    TCIDWidths M = FromW(C.W);
    for (const auto& [CID, W] : C.Expected) EXPECT_EQ(M.Width(CID), W) << "CID " << CID;
    EXPECT_EQ(M.Width(999999), 1000);
    EXPECT_EQ(M.WidthRangeCount(), C.Ranges);
  }
}

TEST(CIDWidths, HugeRangesCostOneEntry) {
  TCIDWidths M = FromW("[0 4294967295 500]");
  EXPECT_EQ(M.WidthRangeCount(), 1u);
  EXPECT_EQ(M.Width(0), 500);
  EXPECT_EQ(M.Width(4294967295u), 500);

  // A last CID beyond 2^32 - 1 is cut there; a first one beyond is no CID.
  M = FromW("[0 99999999999999 300 4294967296 [1 2 3] 7 [700]]");
  EXPECT_EQ(M.WidthRangeCount(), 1u);
  EXPECT_EQ(M.Width(4294967295u), 300);

  // An inner array reaching past the last CID stops there.
  M = FromW("[4294967294 [1 2 3 4 5]]");
  EXPECT_EQ(M.Width(4294967294u), 1);
  EXPECT_EQ(M.Width(4294967295u), 2);
  EXPECT_EQ(M.Width(0), 1000);

  TCIDWidths V;
  TObjects O;
  V.ReadW2(O.Array("[0 4294967295 -1000 500 880 100 [-900 400 800]]"));
  EXPECT_EQ(V.VerticalRangeCount(), 3u);
  EXPECT_EQ(V.Vertical(4000000000u).W1, -1000);
  EXPECT_EQ(V.Vertical(100).W1, -900);
}

TEST(CIDWidths, ReadsFontDictionaryWithReferences) {
  TObjects O;
  O.Numbered[7] = O.Parse("[600 700]");
  O.Numbered[8] = O.Parse("900");
  O.Numbered[9] = O.Parse("[2 [-1100 300 800] 10 20 -500 250 700]");
  auto* Font = PDFCast<TPDFDictionary>(
      O.Parse("<< /Type /Font /Subtype /CIDFontType2 /DW 8 0 R /W [1 7 0 R 3 3 333] /DW2 [900 -1200] /W2 9 0 R >>"));
  ASSERT_TRUE(Font);
  TCIDWidths M;
  M.ReadFont(Font);
  EXPECT_EQ(M.DefaultWidthValue(), 900);
  EXPECT_EQ(M.Width(1), 600);  // the inner array was a reference
  EXPECT_EQ(M.Width(2), 700);
  EXPECT_EQ(M.Width(3), 333);
  EXPECT_EQ(M.Width(4), 900);
  double W = 0;
  EXPECT_FALSE(M.FindWidth(4, W));

  EXPECT_EQ(M.Vertical(2), (TCIDWidths::TVertical{-1100, 300, 800}));
  EXPECT_EQ(M.Vertical(15), (TCIDWidths::TVertical{-500, 250, 700}));
  // Outside W2: DW2's advance and vy, and half the width as vx.
  EXPECT_EQ(M.Vertical(1), (TCIDWidths::TVertical{-1200, 300, 900}));
  EXPECT_EQ(M.Vertical(4), (TCIDWidths::TVertical{-1200, 450, 900}));
}

TEST(CIDWidths, DefaultsWithoutEntries) {
  TObjects O;
  TCIDWidths M;
  M.ReadFont(PDFCast<TPDFDictionary>(O.Parse("<< /DW /Bad /DW2 [1 2 3] /W 5 /W2 (x) >>")));
  EXPECT_EQ(M.Width(0), 1000);
  EXPECT_EQ(M.Vertical(0), (TCIDWidths::TVertical{-1000, 500, 880}));
  M.ReadFont(nullptr);
  M.ReadW(nullptr);
  EXPECT_EQ(M.WidthRangeCount(), 0u);
}
