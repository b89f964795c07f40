// The glyph mask caches of one document and the share of memory they draw on.
#include <gtest/gtest.h>

#include <vector>

#include "pdf/paint/GlyphMaskCache.h"
#include "pdf/paint/RecordedPath.h"

using namespace huecheck;

namespace {

// A glyph outline of a square of 1000 glyph units with a notch, drawn 30 to
// 60 pixels wide: its mask takes one to four kilobytes, so a few dozen fill
// a block.
TRecordedPath NotchedSquare() {
  TRecordedPath P;
  P.MoveTo(0, 0);
  P.AddLineToPath(1000, 0);
  P.AddLineToPath(1000, 1000);
  P.AddLineToPath(500, 600);
  P.AddLineToPath(0, 1000);
  P.ClosePath();
  return P;
}

// Glyph units to device pixels, the glyph Size pixels wide.
TAffineMatrix GlyphMatrix(double Size, double X, double Y) { return {Size / 1000, 0, 0, Size / 1000, X, Y}; }

struct TPlaced {
  TGlyphMaskCache::TPlacement At;
  std::vector<uint8_t> Pixels;
};

// Places the glyph at size Size under Token and draws it; the mask's pixels
// are copied out, from the cache or the spill buffer.
TPlaced PlaceOne(TGlyphMaskCache& Cache, const TRecordedPath& Glyph, double Size, uint64_t Token) {
  std::vector<uint8_t> Spill;
  TPlaced R;
  const TAffineMatrix M = GlyphMatrix(Size, 10.25, 10.5);
  EXPECT_TRUE(Cache.Place(Glyph, M, 0, CAIRO_ANTIALIAS_DEFAULT, Token, 200, 200, R.At, Spill));
  EXPECT_TRUE(Cache.DrawQueued(Spill));
  const uint8_t* P = R.At.Pixels ? R.At.Pixels : Spill.data() + R.At.SpillOffset;
  R.Pixels.assign(P, P + size_t(R.At.Width) * size_t(R.At.Height));
  return R;
}

}  // namespace

TEST(GlyphMaskShare, AFullShareEmptiesTheFontsUsedLongestAgo) {
  const TRecordedPath Glyph = NotchedSquare();
  TGlyphMaskCache::TShare Share;
  Share.MaxBytes = 4 * 64 * 1024;  // four blocks
  TGlyphMaskCache Old, Recent, New;
  for (TGlyphMaskCache* C : {&Old, &Recent, &New}) C->SetShare(&Share);
  uint64_t Token = 0;
  // Old, then Recent, fill the share with masks of many sizes.
  double Size = 30;
  for (TGlyphMaskCache* C : {&Old, &Recent}) {
    ++Token;
    while (C->Bytes() < 2 * 64 * 1024) {
      const TPlaced P = PlaceOne(*C, Glyph, Size += 0.125, Token);
      ASSERT_NE(P.At.Pixels, nullptr);
    }
  }
  ASSERT_EQ(Share.Bytes, Share.MaxBytes);
  // A font of a later page still keeps its masks: the font used longest ago
  // makes room, the one used since stays.
  const TPlaced Kept = PlaceOne(New, Glyph, 33.3, ++Token);
  EXPECT_NE(Kept.At.Pixels, nullptr);
  EXPECT_EQ(Old.Bytes(), 0u);
  EXPECT_EQ(Old.MaskCount(), 0u);
  EXPECT_EQ(Recent.Bytes(), 2u * 64 * 1024);
  EXPECT_EQ(Share.Bytes, Recent.Bytes() + New.Bytes());
  // The mask is the one a cache of its own draws.
  TGlyphMaskCache Alone;
  const TPlaced Fresh = PlaceOne(Alone, Glyph, 33.3, 1);
  EXPECT_EQ(Kept.Pixels, Fresh.Pixels);
  EXPECT_EQ(Kept.At.Width, Fresh.At.Width);
  EXPECT_EQ(Kept.At.X, Fresh.At.X);
  // A cache that leaves gives its bytes back.
  {
    TGlyphMaskCache Leaving;
    Leaving.SetShare(&Share);
    PlaceOne(Leaving, Glyph, 31, ++Token);
    EXPECT_EQ(Share.Bytes, Recent.Bytes() + New.Bytes() + Leaving.Bytes());
  }
  EXPECT_EQ(Share.Bytes, Recent.Bytes() + New.Bytes());
  EXPECT_EQ(Share.Caches.size(), 3u);
}

TEST(GlyphMaskShare, TheBatchAskingIsNeverEmptied) {
  // Two fonts in one batch fill the share: neither is emptied while the
  // batch runs (its placements point into them); masks beyond the share go
  // to the spill buffer and are still drawn.
  const TRecordedPath Glyph = NotchedSquare();
  TGlyphMaskCache::TShare Share;
  Share.MaxBytes = 2 * 64 * 1024;
  TGlyphMaskCache A, B;
  A.SetShare(&Share);
  B.SetShare(&Share);
  const uint64_t Token = 7;
  std::vector<uint8_t> Spill;
  std::vector<TGlyphMaskCache::TPlacement> Placed;
  double Size = 30;
  int Spilled = 0;
  for (int I = 0; I < 200; ++I) {
    TGlyphMaskCache::TPlacement At;
    TGlyphMaskCache& C = I % 2 ? B : A;
    ASSERT_TRUE(C.Place(Glyph, GlyphMatrix(Size += 0.125, 5, 5), 0, CAIRO_ANTIALIAS_DEFAULT, Token, 200, 200, At, Spill));
    Spilled += At.Pixels == nullptr;
    Placed.push_back(At);
  }
  ASSERT_TRUE(A.DrawQueued(Spill));
  ASSERT_TRUE(B.DrawQueued(Spill));
  EXPECT_GT(Spilled, 0);
  EXPECT_LE(Share.Bytes, Share.MaxBytes);
  EXPECT_GT(A.Bytes(), 0u);
  EXPECT_GT(B.Bytes(), 0u);
  // Every mask was drawn: each has coverage.
  for (const TGlyphMaskCache::TPlacement& At : Placed) {
    const uint8_t* P = At.Pixels ? At.Pixels : Spill.data() + At.SpillOffset;
    int Covered = 0;
    for (int K = 0; K < At.Width * At.Height; ++K) Covered += P[K] != 0;
    EXPECT_GT(Covered, 100);
  }
}
