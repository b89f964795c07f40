#include "pdf/paint/Bitmap24.h"

#include <gtest/gtest.h>

using namespace huecheck;

namespace {
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
}  // namespace

TEST(Bitmap24, NewRasterIsWhite) {
  TBitmap24 bmp(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.GetPixel(x, y), (TRGB{255, 255, 255}));
}

TEST(Bitmap24, BmpLayoutIsBottomUpPaddedWithResolution) {
  TBitmap24 bmp(3, 2);  // 9 bytes per row, padded to 12
  bmp.SetPixel(0, 0, {1, 2, 3});   // top row
  bmp.SetPixel(2, 1, {10, 20, 30});  // bottom row
  std::vector<uint8_t> out;
  bmp.SaveToBMP(out, 1417);
  ASSERT_EQ(out.size(), 54u + 24u);
  EXPECT_EQ(out[0], 'B');
  EXPECT_EQ(out[1], 'M');
  EXPECT_EQ(U32(out, 2), 78u);
  EXPECT_EQ(U32(out, 10), 54u);
  EXPECT_EQ(U32(out, 14), 40u);
  EXPECT_EQ(U32(out, 18), 3u);
  EXPECT_EQ(U32(out, 22), 2u);
  EXPECT_EQ(out[26], 1);
  EXPECT_EQ(out[28], 24);
  EXPECT_EQ(U32(out, 30), 0u);
  EXPECT_EQ(U32(out, 34), 24u);
  EXPECT_EQ(U32(out, 38), 1417u);
  EXPECT_EQ(U32(out, 42), 1417u);
  // First stored row is the bottom one: pixel (2,1) at bytes 6..8 as B,G,R.
  EXPECT_EQ(out[54 + 6], 30);
  EXPECT_EQ(out[54 + 7], 20);
  EXPECT_EQ(out[54 + 8], 10);
  // Second stored row is the top one: pixel (0,0).
  EXPECT_EQ(out[54 + 12], 3);
  EXPECT_EQ(out[54 + 13], 2);
  EXPECT_EQ(out[54 + 14], 1);

  TBitmap24 back;
  back.LoadFromBMP(out);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  EXPECT_EQ(back.GetPixel(0, 0), (TRGB{1, 2, 3}));
  EXPECT_EQ(back.GetPixel(2, 1), (TRGB{10, 20, 30}));
  EXPECT_EQ(back.GetPixel(1, 1), (TRGB{255, 255, 255}));
}

TEST(Bitmap24, LoadEdgeCases) {
  TBitmap24 bmp(5, 5);
  bmp.LoadFromBMP(nullptr, 0);
  EXPECT_TRUE(bmp.Empty());
  EXPECT_EQ(bmp.Width(), 0);

  const std::vector<uint8_t> notBmp = {'P', 'N', 'G', 0, 0, 0};
  EXPECT_THROW(bmp.LoadFromBMP(notBmp), EBitmapError);

  // A header that promises more rows than the stream holds.
  TBitmap24 src(4, 4);
  std::vector<uint8_t> out;
  src.SaveToBMP(out);
  out.resize(out.size() - 5);
  EXPECT_THROW(bmp.LoadFromBMP(out), EBitmapError);
}

TEST(Bitmap24, RefusesHugeRasters) {
  EXPECT_THROW(TBitmap24(1 << 20, 1 << 20), EBitmapError);
  EXPECT_THROW(TBitmap24(-1, 4), EBitmapError);
}

TEST(Bitmap24, NearestNeighbourStretchSamplesFloorPositions) {
  // 4 x 4 source with a distinct colour per pixel.
  TBitmap24 src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, {uint8_t(x), uint8_t(y), 0});
  TBitmap24 down(2, 2);
  down.StretchFrom(src);
  EXPECT_EQ(down.GetPixel(0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(down.GetPixel(1, 0), (TRGB{2, 0, 0}));
  EXPECT_EQ(down.GetPixel(1, 1), (TRGB{2, 2, 0}));
  TBitmap24 up(8, 3);
  up.StretchFrom(src);
  EXPECT_EQ(up.GetPixel(7, 2), (TRGB{3, 2, 0}));   // floor(7*4/8)=3, floor(2*4/3)=2
  EXPECT_EQ(up.GetPixel(1, 1), (TRGB{0, 1, 0}));

  TBitmap24 keep(2, 2);
  keep.StretchFrom(TBitmap24());  // empty source draws nothing
  EXPECT_EQ(keep.GetPixel(1, 1), (TRGB{255, 255, 255}));
}
