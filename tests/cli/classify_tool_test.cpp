// huecheck-classify: the checker's thumbnail rule applied to rasters that other
// renderers wrote (PNG, binary PNM), the first colour sample's position, and
// the raster difference used to compare renderers.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/ClassifyPage.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/TestFiles.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

using TToolRun = test::TProgramRun;

class ClassifyTool : public ::testing::Test {
 protected:
  void SetUp() override {
    FBin = test::BuiltProgram("huecheck-classify");
    if (!fs::exists(FBin)) GTEST_SKIP() << "huecheck-classify not built";
  }

  std::string Write(const std::string& Name, const std::string& Bytes) { return FDir.Write(Name, Bytes); }

  // A binary PPM of W x H pixels, all Fill, with the listed pixels changed.
  std::string Ppm(const std::string& Name, int W, int H, TRGB Fill,
                  std::vector<std::pair<std::pair<int, int>, TRGB>> Marks = {}) {
    std::string data = "P6\n# made by the test\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    std::vector<TRGB> px(size_t(W * H), Fill);
    for (auto& [at, c] : Marks) px[size_t(at.second * W + at.first)] = c;
    for (const TRGB& c : px) data += {char(c.R), char(c.G), char(c.B)};
    return Write(Name, data);
  }

  // A PNG written by cairo; Argb gives it an alpha channel.
  std::string Png(const std::string& Name, int W, int H, bool Argb, double R, double G, double B, double A,
                  int MarkX = -1, int MarkY = -1) {
    cairo_surface_t* s = cairo_image_surface_create(Argb ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 1, 1, Argb ? 0 : 1);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, R, G, B, A);
    if (MarkX >= 0)
      cairo_rectangle(cr, MarkX, MarkY, 1, 1);
    else
      cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    cairo_destroy(cr);
    const std::string path = FDir.File(Name);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
  }

  TToolRun Run(const std::string& Args) { return test::RunProgram(FBin + " " + Args + " 2>/dev/null"); }

  std::string FBin;
  test::TTempDir FDir{"huecheck-classify"};
};

}  // namespace

TEST(FirstThumbnailColour, FindsTheScanOrdersFirstPixelAndItsPageSource) {
  // 300 x 200 page onto 100 x 100: thumbnail (x, y) copies page (3x, 2y).
  TBitmap24 page(300, 200);
  page.SetPixel(150, 40, {200, 195, 190});  // thumbnail (50, 20)
  page.SetPixel(30, 180, {0, 0, 255});      // thumbnail (10, 90): earlier column
  page.SetPixel(31, 180, {0, 255, 0});      // not sampled
  auto hit = FirstThumbnailColour(page, 100, 0);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->ThumbX, 10);
  EXPECT_EQ(hit->ThumbY, 90);
  EXPECT_EQ(hit->PageX, 30);
  EXPECT_EQ(hit->PageY, 180);
  EXPECT_EQ(hit->Colour, (TRGB{0, 0, 255}));
  EXPECT_EQ(page.GetPixel(hit->PageX, hit->PageY), hit->Colour);

  // The verdict at each tolerance: the blue mark (spread 255) shows below
  // 255, the beige one (spread 10) below 10; with the blue mark gone the
  // beige one is found, and at 10 or above the page is gray.
  struct {
    bool Blue;  // the blue mark still on the page
    int T;
    int ThumbX;  // of the first colour sample; -1: none
  } cases[] = {{true, 0, 10},   {true, 9, 10},    {true, 100, 10}, {true, 254, 10}, {true, 255, -1},
               {false, 0, 50},  {false, 9, 50},   {false, 10, -1}, {false, 100, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("T=" + std::to_string(c.T) + (c.Blue ? " with blue" : " without blue"));
    page.SetPixel(30, 180, c.Blue ? TRGB{0, 0, 255} : TRGB{255, 255, 255});
    const auto h = FirstThumbnailColour(page, 100, c.T);
    EXPECT_EQ(ThumbnailHasColour(page, 100, c.T), c.ThumbX >= 0);
    ASSERT_EQ(h.has_value(), c.ThumbX >= 0);
    if (h) {
      EXPECT_EQ(h->ThumbX, c.ThumbX);
      EXPECT_EQ(h->PageX, c.Blue ? 30 : 150);
    }
  }
  // Every sample in the scan's order: column 10 before column 50.
  page.SetPixel(30, 180, {0, 0, 255});
  const std::vector<TColourHit> all = ThumbnailColours(page, 100, 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].PageX, 30);
  EXPECT_EQ(all[1].PageX, 150);
  EXPECT_EQ(all[1].PageY, 40);
  EXPECT_FALSE(FirstThumbnailColour(page, 0, 0));
  EXPECT_FALSE(FirstThumbnailColour(TBitmap24(), 100, 0));
}

TEST_F(ClassifyTool, PpmVerdictsFollowTheCheckersToleranceRule) {
  const std::string ppm = Ppm("mark.ppm", 10, 10, {255, 255, 255}, {{{5, 3}, {200, 195, 190}}});
  struct {
    int T;
    std::string Line;
  } cases[] = {{0, "color\t5\t3\t#c8c3be\t"}, {9, "color\t5\t3\t#c8c3be\t"}, {10, "bw/gray\t-\t-\t-\t"}};
  for (const auto& c : cases) {
    const TToolRun r = Run("--first-colour " + std::to_string(c.T) + " 10 " + ppm);
    EXPECT_EQ(r.Status, 0);
    ASSERT_EQ(r.Lines.size(), 1u);
    EXPECT_EQ(r.Lines[0], c.Line + ppm) << "T=" << c.T;
  }
  // Without --first-colour: verdict and file only. N 3 samples columns 0, 3, 6.
  TToolRun r = Run("0 3 " + ppm);
  ASSERT_EQ(r.Lines.size(), 1u);
  EXPECT_EQ(r.Lines[0], "bw/gray\t" + ppm);
}

TEST_F(ClassifyTool, ReadsTheRasterKindsThePeersWrite) {
  // P5 gray, 16-bit P6, cairo PNGs with and without alpha (alpha over white).
  const std::string gray = Write("gray.pgm", std::string("P5 2 1 255\n") + char(0) + char(128));
  std::string wide = "P6\n1 1\n65535\n";
  wide += {char(0xFF), char(0xFF), char(0x00), char(0x00), char(0x00), char(0x00)};
  const std::string deep = Write("deep.ppm", wide);
  const std::string rgb = Png("rgb.png", 20, 10, false, 1, 0, 0, 1, 7, 4);
  const std::string clear = Png("clear.png", 8, 8, true, 1, 0, 0, 0);
  const std::string half = Png("half.png", 8, 8, true, 1, 0, 0, 0.5);
  const TToolRun r = Run("--first-colour 0 64 " + gray + " " + deep + " " + rgb + " " + clear + " " + half);
  EXPECT_EQ(r.Status, 0);
  ASSERT_EQ(r.Lines.size(), 5u);
  EXPECT_EQ(r.Lines[0], "bw/gray\t-\t-\t-\t" + gray);
  EXPECT_EQ(r.Lines[1], "color\t0\t0\t#ff0000\t" + deep);
  EXPECT_EQ(r.Lines[2], "color\t7\t4\t#ff0000\t" + rgb);
  EXPECT_EQ(r.Lines[3], "bw/gray\t-\t-\t-\t" + clear);
  EXPECT_EQ(r.Lines[4].substr(0, 10), "color\t0\t0\t");
}

TEST_F(ClassifyTool, BrokenRastersAreReportedAndTheRestStillClassified) {
  const std::string good = Ppm("good.ppm", 4, 4, {10, 10, 10});
  const std::vector<std::string> bad = {
      Write("short.ppm", "P6 4 4 255\n\x01\x02\x03"),               // samples missing
      Write("huge.ppm", "P6 100000 100000 255\n"),                 // too large to allocate
      Write("nodims.ppm", "P6 # no numbers\n"),                     // header cut short
      Write("bigmax.ppm", "P6 1 1 70000\n\x01\x02\x03\x04\x05\x06"),  // sample range
      Write("ascii.ppm", "P3 1 1 255 0 0 0\n"),                      // plain PNM: not read
      Write("fake.png", "\x89PNG\r\n\x1a\nnot really"),              // damaged PNG
      FDir.File("missing.png")};
  std::string args = "0 16";
  for (const auto& b : bad) args += " " + b;
  const TToolRun r = Run(args + " " + good);
  EXPECT_EQ(r.Status, 1);
  ASSERT_EQ(r.Lines.size(), bad.size() + 1);
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(r.Lines[i].substr(0, 6), "error\t") << r.Lines[i];
    EXPECT_EQ(r.Lines[i].substr(r.Lines[i].size() - bad[i].size()), bad[i]);
  }
  EXPECT_EQ(r.Lines.back(), "bw/gray\t" + good);
}

TEST_F(ClassifyTool, DiffMeasuresChannelsAndPixelsOffOverTheCommonArea) {
  // 4 x 2 against 5 x 2: the fifth column is outside the common area.
  const std::string a = Ppm("a.ppm", 4, 2, {100, 100, 100}, {{{0, 0}, {200, 100, 100}}, {{1, 1}, {100, 149, 100}}});
  const std::string b = Ppm("b.ppm", 5, 2, {100, 100, 100}, {{{4, 0}, {0, 0, 0}}});
  TToolRun r = Run("--diff " + a + " " + b);
  EXPECT_EQ(r.Status, 0);
  ASSERT_EQ(r.Lines.size(), 1u);
  // R: 100 over 8 pixels; G: 49 over 8; one pixel off by more than 48 in R
  // and one in G: 2 of 8.
  EXPECT_EQ(r.Lines[0], "4 2 5 2 12.500 6.125 0.000 0.25000\t" + a + "\t" + b);

  EXPECT_EQ(Run("--diff " + a).Status, 2);  // pairs only
  r = Run("--diff " + a + " " + FDir.File("gone.ppm"));
  EXPECT_EQ(r.Status, 1);
  ASSERT_EQ(r.Lines.size(), 1u);
  EXPECT_EQ(r.Lines[0].substr(0, 6), "error\t");
}

TEST_F(ClassifyTool, UsageErrors) {
  const std::string ppm = Ppm("u.ppm", 1, 1, {0, 0, 0});
  for (const std::string& args : std::vector<std::string>{"", "0 128", "100 128 " + ppm, "x 128 " + ppm, "0 -1 " + ppm, "0 99999 " + ppm})
    EXPECT_EQ(Run(args).Status, 2) << args;
}
