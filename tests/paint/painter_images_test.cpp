// Images drawn into parallelograms: rasters, masks, colour keys, streams.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "paint/PaintTestUtil.h"

using namespace huecheck;
using namespace huecheck::painttest;

namespace {

TBitmap24 Image(int W, int H, std::vector<uint32_t> Colors) {
  TBitmap24 b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) b.SetPixel(x, y, RGB(Colors[size_t(y * W + x)]));
  return b;
}

cairo_status_t AppendBytes(void* Closure, const unsigned char* Data, unsigned int Length) {
  auto* out = static_cast<std::vector<uint8_t>*>(Closure);
  out->insert(out->end(), Data, Data + Length);
  return CAIRO_STATUS_SUCCESS;
}

// A 2 x 1 PNG: opaque red, then blue at half opacity.
std::vector<uint8_t> TwoPixelPNG() {
  TCairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1));
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s.get()));
  px[0] = 0xFFFF0000u;
  px[1] = 0x80000080u;  // premultiplied
  cairo_surface_mark_dirty(s.get());
  std::vector<uint8_t> png;
  cairo_surface_write_to_png_stream(s.get(), AppendBytes, &png);
  return png;
}

}  // namespace

TEST(PainterImage, RotatedIntoAParallelogramWithNearestSampling) {
  const TBitmap24 img = Image(2, 2, {Red, Green, Blue, Black});
  TPage page(30, 20);
  // A quarter turn clockwise: the image's top edge runs down the right side.
  page.Painter.DrawBitmap(img, 20, 0, 20, 20, 0, 0);
  EXPECT_EQ(page.At(15, 5), RGB(Red));
  EXPECT_EQ(page.At(15, 15), RGB(Green));
  EXPECT_EQ(page.At(5, 5), RGB(Blue));
  EXPECT_EQ(page.At(5, 15), RGB(Black));
  EXPECT_EQ(page.At(25, 10), RGB(White));
  for (int y = 0; y < 20; ++y)  // nearest neighbour: no blended pixels
    for (int x = 0; x < 20; ++x) {
      const TRGB c = page.At(x, y);
      EXPECT_TRUE(c == RGB(Red) || c == RGB(Green) || c == RGB(Blue) || c == RGB(Black)) << x << "," << y;
    }

  // A sheared parallelogram leaves the rest of its bounding box alone.
  TPage sheared(32, 20);
  sheared.Painter.DrawImagePoints(10, 0, 30, 0, 0, 20, img);
  EXPECT_EQ(sheared.At(2, 2), RGB(White));
  EXPECT_EQ(sheared.At(28, 18), RGB(White));
  EXPECT_EQ(sheared.At(14, 2), RGB(Red));
  EXPECT_EQ(sheared.At(14, 18), RGB(Black));
}

TEST(PainterImage, SmoothImagesSettingInterpolates) {
  const TBitmap24 img = Image(2, 1, {Black, White});
  for (bool smooth : {false, true}) {
    TPDFPainterOptions s;
    s.SmoothImages = smooth;
    TPage page(40, 4, s);
    page.Painter.DrawImage(0, 0, 40, 4, img);
    int blended = 0;
    for (int x = 0; x < 40; ++x)
      if (page.At(x, 1).R != 0 && page.At(x, 1).R != 255) ++blended;
    EXPECT_EQ(blended > 0, smooth);
    EXPECT_EQ(page.At(2, 1), RGB(Black));
    EXPECT_EQ(page.At(38, 1), RGB(White));
  }
}

TEST(PainterImage, ColourKeyedPixelsAreLeftOut) {
  const TBitmap24 img = Image(3, 1, {0xFCFCFC, Red, 0xFFF9FA});
  const uint32_t low = 0xFAFAFA, high = 0xFFFFFF;
  TPage page(30, 10);
  page.FillRect(0, 0, 30, 10, Green);
  page.Painter.DrawImagePointsChroma(0, 0, 30, 0, 0, 10, img, low, high);
  EXPECT_EQ(page.At(5, 5), RGB(Green));          // near white: keyed out
  EXPECT_EQ(page.At(15, 5), RGB(Red));
  EXPECT_EQ(page.At(25, 5), RGB(0xFFF9FA));      // green 249 is below the key

  // The same through an encoded BMP stream.
  std::vector<uint8_t> bmp;
  img.SaveToBMP(bmp);
  TPage streamed(30, 10);
  streamed.FillRect(0, 0, 30, 10, Green);
  EXPECT_TRUE(streamed.Painter.DrawAnyImagePointsChroma(0, 0, 30, 0, 0, 10, bmp.data(), bmp.size(),
                                                        3, 1, low, high));
  for (int x : {5, 15, 25}) EXPECT_EQ(streamed.At(x, 5), page.At(x, 5));
}

TEST(PainterImage, AlphaPlanesMaskImagesAndPaintStencils) {
  // A 1 x 1 red image under a 4 x 1 mask: both stretched over the same area.
  const TBitmap24 red = Image(1, 1, {Red});
  TAlphaPlane mask(4, 1);
  const uint8_t values[4] = {0, 255, 128, 255};
  for (int x = 0; x < 4; ++x) mask.Set(x, 0, values[x]);
  TPage page(40, 20);
  page.Painter.DrawImagePointsMasked(0, 0, 40, 0, 0, 10, red, mask);
  EXPECT_EQ(page.At(5, 5), RGB(White));
  EXPECT_EQ(page.At(15, 5), RGB(Red));
  EXPECT_EQ(page.At(25, 5), (TRGB{255, 127, 127}));
  EXPECT_EQ(page.At(35, 5), RGB(Red));

  // A stencil paints its set pixels in the given colour only.
  TAlphaPlane stencil(2, 1, 0);
  stencil.Set(0, 0, 255);
  page.Painter.DrawMaskPoints(0, 10, 40, 10, 0, 20, stencil, Blue);
  EXPECT_EQ(page.At(10, 15), RGB(Blue));
  EXPECT_EQ(page.At(30, 15), RGB(White));
}

TEST(PainterImage, EncodedStreamsDrawAndBadOnesDrawNothing) {
  TPage page(20, 20);
  const std::vector<uint8_t> png = TwoPixelPNG();
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(page.Painter.DrawAnyImagePoints(0, 0, 20, 0, 0, 10, png.data(), png.size()));
  EXPECT_EQ(page.At(5, 5), RGB(Red));
  EXPECT_TRUE(Near(page.At(15, 5), {127, 127, 255}, 1)) << page.At(15, 5);

  std::vector<uint8_t> bmp;
  Image(1, 1, {Green}).SaveToBMP(bmp);
  EXPECT_TRUE(page.Painter.DrawAnyImage(0, 10, 10, 10, bmp.data(), bmp.size()));
  EXPECT_EQ(page.At(5, 15), RGB(Green));
  EXPECT_TRUE(page.Painter.DrawTransparentImage(10, 10, 20, 10, 10, 20, bmp.data(), bmp.size(), 0.5));
  EXPECT_TRUE(Near(page.At(15, 15), {127, 255, 127}, 1)) << page.At(15, 15);

  // Garbage, a truncated PNG, a PNG claiming an enormous size, a bad BMP.
  std::vector<uint8_t> truncated(png.begin(), png.begin() + long(png.size() / 2));
  std::vector<uint8_t> huge = png;
  huge[16] = huge[17] = huge[20] = huge[21] = 0x7F;
  std::vector<uint8_t> badBmp = bmp;
  badBmp[28] = 7;
  std::vector<uint8_t> garbage{1, 2, 3, 4, 5};
  TPage clean(4, 4);
  for (const std::vector<uint8_t>* bad : {&truncated, &huge, &badBmp, &garbage})
    EXPECT_FALSE(clean.Painter.DrawAnyImagePoints(0, 0, 4, 0, 0, 4, bad->data(), bad->size()));
  EXPECT_FALSE(clean.Painter.DrawAnyImagePoints(0, 0, 4, 0, 0, 4, nullptr, 0));
  EXPECT_EQ(clean.CountNot(White), 0);
}

TEST(PainterImage, FillOpacityDoesNotReachImagesAndDegenerateAreasDrawNothing) {
  TPage page(20, 10);
  page.Painter.SetFillAlpha(0.25);
  const TBitmap24 img = Image(1, 1, {Blue});
  page.Painter.DrawBitmap(img, 0, 0, 10, 0, 0, 10);
  EXPECT_EQ(page.At(5, 5), RGB(Blue));
  page.Painter.DrawBitmap(img, 12, 2, 12, 2, 12, 2);       // a point
  page.Painter.DrawBitmap(img, 12, 2, 18, 8, 15, 5);       // a line
  page.Painter.DrawBitmap(TBitmap24(), 10, 0, 20, 0, 10, 10);  // no pixels
  EXPECT_EQ(page.At(15, 5), RGB(White));
}

// An image that covers no pixel centre in a direction (smaller than a pixel,
// or a sliver between two centres) paints the pixel it falls in with its
// colour, as other renderers do; one that covers a centre is drawn as ever.
TEST(PainterImage, ImagesSmallerThanAPixelPaintThePixelTheyFallIn) {
  const TBitmap24 img = Image(1, 1, {Red});
  struct Case {
    double X0, Y0, X1, Y1;
    int Left, Top, Right, Bottom;  // the red pixels, inclusive
  } cases[] = {
      {10.1, 10.1, 10.4, 10.4, 10, 10, 10, 10},  // inside one pixel, off its centre
      {4.6, 2.0, 4.9, 8.0, 4, 2, 4, 7},          // a sliver between two column centres
      {2.0, 6.6, 9.0, 6.9, 2, 6, 8, 6},          // a sliver between two row centres
      {10.6, 3.6, 11.4, 4.4, 11, 4, 11, 4},      // across four pixels, no centre: the middle one
      {6.2, 12.2, 6.8, 12.8, 6, 12, 6, 12},      // smaller than a pixel but over its centre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.X0);
    TPage page(16, 16);
    page.Painter.DrawBitmap(img, c.X0, c.Y0, c.X1, c.Y0, c.X0, c.Y1);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= c.Left && x <= c.Right && y >= c.Top && y <= c.Bottom;
        EXPECT_EQ(page.At(x, y), RGB(inside ? Red : White)) << x << "," << y;
      }
  }
}

TEST(PainterImage, AnImageDrawnWhileAPathIsBuiltKeepsThePath) {
  TPage page(20, 10);
  page.Rect(0, 0, 10, 10);
  page.Painter.DrawBitmap(Image(1, 1, {Blue}), 10, 0, 20, 0, 10, 10);
  page.Painter.SetFillColor(Red);
  page.Painter.FillPath();
  EXPECT_EQ(page.At(5, 5), RGB(Red));
  EXPECT_EQ(page.At(15, 5), RGB(Blue));
}

TEST(PainterImage, ImagesRespectTheClip) {
  TPage page(20, 20);
  page.ClipRect(0, 0, 10, 20);
  page.Painter.DrawBitmap(Image(1, 1, {Blue}), 0, 0, 20, 0, 0, 20);
  EXPECT_EQ(page.At(5, 5), RGB(Blue));
  EXPECT_EQ(page.At(15, 5), RGB(White));
}
