// Clipping: pending clips, NullPath, snapshots and their restore.
#include <gtest/gtest.h>

#include <cmath>

#include "paint/PaintTestUtil.h"

using namespace huecheck;
using namespace huecheck::painttest;

TEST(PainterClip, SnapshotRestoreReappliesAfterAPathClip) {
  TPage page(40, 40);
  TPainter& p = page.Painter;
  const int none = p.GetCurrentClipRegion();
  EXPECT_GT(none, 0);
  page.ClipRect(10, 10, 30, 30);
  page.FillRect(0, 0, 40, 40, Red);
  EXPECT_EQ(page.At(20, 20), RGB(Red));
  EXPECT_EQ(page.At(5, 5), RGB(White));
  EXPECT_EQ(page.At(30, 30), RGB(White));  // clip edges fall on whole pixels
  EXPECT_EQ(page.At(29, 29), RGB(Red));

  p.SetClippingRegion(none);
  page.FillRect(0, 0, 40, 40, Blue);
  EXPECT_EQ(page.CountNot(Blue), 0);
}

TEST(PainterClip, NestedSnapshotsRestoreInAnyOrder) {
  TPage page(40, 40);
  TPainter& p = page.Painter;
  const int h0 = p.GetCurrentClipRegion();
  page.ClipRect(0, 0, 20, 40);  // left half
  const int h1 = p.GetCurrentClipRegion();
  page.ClipRect(0, 0, 40, 20);  // and top half
  const int h2 = p.GetCurrentClipRegion();
  EXPECT_NE(h0, h1);
  EXPECT_NE(h1, h2);
  // A second snapshot of an unchanged clip hands out the same handle.
  EXPECT_EQ(p.GetCurrentClipRegion(), h2);

  auto paintAll = [&](int Handle, uint32_t Color) {
    p.SetClippingRegion(Handle);
    page.FillRect(0, 0, 40, 40, Color);
  };
  paintAll(h1, Red);  // back out to the enclosing clip
  EXPECT_EQ(page.At(5, 35), RGB(Red));
  EXPECT_EQ(page.At(35, 5), RGB(White));
  paintAll(h2, Green);  // forward into the inner one again
  EXPECT_EQ(page.At(5, 5), RGB(Green));
  EXPECT_EQ(page.At(5, 35), RGB(Red));
  paintAll(h0, Blue);
  EXPECT_EQ(page.CountNot(Blue), 0);
  // Handles this painter never gave out change nothing.
  page.ClipRect(0, 0, 10, 10);
  p.SetClippingRegion(0);
  p.SetClippingRegion(999);
  page.FillRect(0, 0, 40, 40, Black);
  EXPECT_EQ(page.At(20, 20), RGB(Blue));
}

TEST(PainterClip, RestoringTheSameHandleAfterAPathClipReappliesIt) {
  // Restoring the handle in force does nothing; a path clip forgets that
  // handle, so restoring it afterwards brings the snapshot back.
  TPage page(40, 40);
  TPainter& p = page.Painter;
  const int h = p.GetCurrentClipRegion();
  p.SetClippingRegion(h);
  page.ClipRect(0, 0, 10, 10);
  p.SetClippingRegion(h);  // differs from the forgotten handle: re-applied
  page.FillRect(0, 0, 40, 40, Red);
  EXPECT_EQ(page.CountNot(Red), 0);
}

TEST(PainterClip, NullPathAppliesThePendingClipOnlyWhenAsked) {
  for (bool process : {true, false}) {
    TPDFPainterOptions s;
    s.ProcessNullPath = process;
    TPage page(40, 40, s);
    page.ClipRect(10, 10, 30, 30);
    page.FillRect(0, 0, 40, 40, Red);
    EXPECT_EQ(page.At(2, 2), RGB(process ? White : Red)) << process;
    EXPECT_EQ(page.At(20, 20), RGB(Red));
  }
}

TEST(PainterClip, PaintingAPendingClipPathFillsAndClips) {
  TPage page(40, 40);
  page.Rect(10, 10, 20, 20);
  page.Painter.SetClippingPath(pfWinding);
  page.Painter.SetFillColor(Red);
  page.Painter.FillPath();
  page.FillRect(0, 0, 40, 40, Blue);
  EXPECT_EQ(page.At(15, 15), RGB(Blue));
  EXPECT_EQ(page.At(25, 25), RGB(White));
  EXPECT_EQ(page.At(5, 5), RGB(White));
}

TEST(PainterClip, ClipKeepsItsOwnRuleWhenTheFillUsesAnother) {
  // W* f: the clip takes the even-odd rule although the fill is winding.
  TPage page(64, 64);
  TPainter& p = page.Painter;
  p.BeginPath();
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    if (i == 0)
      p.MoveTo(32 + 30 * std::cos(a), 32 + 30 * std::sin(a));
    else
      p.AddLineToPath(32 + 30 * std::cos(a), 32 + 30 * std::sin(a));
  }
  p.ClosePath();
  p.SetClippingPath(pfAlternate);
  p.SetFillMode(pfWinding);
  p.SetFillColor(Red);
  p.FillPath();
  EXPECT_EQ(page.At(32, 33), RGB(Red));
  page.FillRect(0, 0, 64, 64, Blue);
  EXPECT_EQ(page.At(32, 33), RGB(Red));
  EXPECT_EQ(page.At(32, 8), RGB(Blue));
}

TEST(PainterClip, FillClippingPathCoversTheClipArea) {
  TPage page(40, 40);
  page.ClipRect(5.2, 6.7, 25.4, 18.1);
  page.Painter.SetFillColor(Green);
  page.Painter.FillClippingPath();
  EXPECT_EQ(page.At(10, 10), RGB(Green));
  EXPECT_EQ(page.At(30, 10), RGB(White));
  EXPECT_EQ(page.At(10, 20), RGB(White));
  // Without a clip, the whole page.
  TPage whole(16, 16);
  whole.Painter.SetFillColor(Green);
  whole.Painter.FillClippingPath();
  EXPECT_EQ(whole.CountNot(Green), 0);
}

TEST(PainterClip, DeepClipNestingStaysBoundedAndRestoresQuickly) {
  TPage page(40, 40);
  TPainter& p = page.Painter;
  const int outer = p.GetCurrentClipRegion();
  for (int i = 0; i < 3000; ++i) page.ClipRect(0, 0, 40, 40);
  const int deep = p.GetCurrentClipRegion();
  // Alternate between a clip change and the restore of the deep snapshot.
  for (int i = 0; i < 3000; ++i) {
    page.ClipRect(0, 0, 1, 1);
    p.SetClippingRegion(deep);
  }
  page.FillRect(0, 0, 40, 40, Red);
  EXPECT_EQ(page.CountNot(Red), 0);
  p.SetClippingRegion(outer);
  page.ClipRect(0, 0, 20, 40);
  page.FillRect(0, 0, 40, 40, Blue);
  EXPECT_EQ(page.At(10, 10), RGB(Blue));
  EXPECT_EQ(page.At(30, 10), RGB(Red));
}
