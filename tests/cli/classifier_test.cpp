#include <gtest/gtest.h>

#include "cli/ClassifyPage.h"

using namespace huecheck;

TEST(Classifier, ToleranceBoundary) {
  TBitmap24 page(10, 10);
  page.SetPixel(5, 5, {200, 195, 190});
  struct {
    int T;
    bool Colour;
  } cases[] = {{0, true}, {5, true}, {9, true}, {10, false}, {99, false}};
  for (auto c : cases) EXPECT_EQ(ThumbnailHasColour(page, 10, c.T), c.Colour) << "T=" << c.T;
}

TEST(Classifier, CmykBlackNeedsToleranceFour) {
  TBitmap24 page(4, 4);
  page.Fill({35, 31, 32});
  EXPECT_TRUE(ThumbnailHasColour(page, 4, 3));
  EXPECT_FALSE(ThumbnailHasColour(page, 4, 4));
}

TEST(Classifier, GrayWhiteAndEmptyPages) {
  TBitmap24 page(30, 40);
  EXPECT_FALSE(ThumbnailHasColour(page, 128, 0));
  page.Fill({17, 17, 17});
  EXPECT_FALSE(ThumbnailHasColour(page, 128, 0));
  EXPECT_FALSE(ThumbnailHasColour(TBitmap24(), 128, 0));
  page.Fill({255, 0, 0});
  EXPECT_FALSE(ThumbnailHasColour(page, 0, 0));  // N = 0 scans nothing
  EXPECT_TRUE(ThumbnailHasColour(page, 1, 0));
}

TEST(Classifier, MarkBetweenSampledColumnsIsMissed) {
  // 100 columns onto 10: only columns 0, 10, 20, ... are sampled.
  TBitmap24 page(100, 100);
  for (int y = 0; y < 100; ++y) page.SetPixel(15, y, {255, 0, 0});
  EXPECT_FALSE(ThumbnailHasColour(page, 10, 0));
  for (int y = 0; y < 100; ++y) page.SetPixel(20, y, {255, 0, 0});
  EXPECT_TRUE(ThumbnailHasColour(page, 10, 0));
}

TEST(Classifier, HugeThumbnailFails) {
  EXPECT_THROW(ThumbnailHasColour(TBitmap24(2, 2), 100000, 0), EBitmapError);
}
