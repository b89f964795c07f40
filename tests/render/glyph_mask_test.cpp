// Filled text drawn from the fonts' glyph mask caches, checked against the
// same glyphs filled as one path on a painter of their own (what the show
// routine did before it had masks): sizes, colours, rotation and skew,
// sub-pixel positions, anti-aliasing off, clipping modes, translucent fills,
// cache bounds and hostile matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "pdf/paint/GlyphOutline.h"
#include "tests/render/ShowFixture.h"

using namespace huecheck;
using huecheck::test::TRenderTestDoc;

namespace {

const char* const Helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>";
const char* const Courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";

// Applies the fill the way the interpreter does for text: nonzero winding,
// the colour and opacity of the "graphics state".
class TFillHost : public TPDFTextHost {
 public:
  explicit TFillHost(TPainter& Painter) : FPainter(Painter) {}
  void ApplyTextFillState() override {
    FPainter.SetFillAlpha(Alpha);
    FPainter.SetFillMode(pfWinding);
    FPainter.SetFillColor(Color);
    ++Fills;
  }
  void ApplyTextStrokeState() override {}
  void RunGlyphProcedure(TFontRecord&, const std::string&, const TAffineMatrix&) override {}
  uint32_t Color = 0;
  double Alpha = 1;
  int Fills = 0;

 private:
  TPainter& FPainter;
};

struct TRaster {
  TBitmap24 Bitmap;
  TPainter Painter;
  explicit TRaster(bool Smooth = true, int W = 200, int H = 100) {
    Bitmap.SetSize(W, H);
    TPDFPainterOptions O;
    O.Smoothing = Smooth;
    Painter.Attach(Bitmap, O);
    Painter.SetCurrentMatrix(TAffineMatrix::Identity());
  }
};

// A run of text: the string (one-byte codes) at TM, shown with P.
struct TRun {
  std::string Text;
  TAffineMatrix TM = TAffineMatrix::Identity();
  uint32_t Color = 0;
  double Alpha = 1;
};

// Shows the runs through the show routine (one text object) onto R.
void ShowRuns(TFontRecord* F, const std::vector<TRun>& Runs, const TPDFTextParams& P, TRaster& R) {
  TFillHost Host(R.Painter);
  TPDFTextObject Text;
  std::string Scratch;
  for (const TRun& Run : Runs) {
    // A new colour is a new paint: what waits is filled first.
    FlushText(Text, R.Painter, Host);
    Host.Color = Run.Color;
    Host.Alpha = Run.Alpha;
    const std::string Token = "(" + Run.Text + ")";
    TAffineMatrix TM = Run.TM;
    ShowText(F, std::vector<std::string_view>{Token}, P, TM, R.Painter, Host, Text, Scratch);
  }
  FlushText(Text, R.Painter, Host);
  ApplyTextClip(Text, R.Painter);
  R.Painter.Flush();
}

// The same runs filled as one path per run (or one per glyph), glyph by
// glyph as the show routine places them (no spacing, no rise).
void FillRunsAsPaths(TFontRecord* F, const std::vector<TRun>& Runs, const TPDFTextParams& P,
                     TRaster& R, bool PathPerGlyph = false) {
  for (const TRun& Run : Runs) {
    const TAffineMatrix Base = TAffineMatrix::Multiply(Run.TM, P.CTM);
    R.Painter.SetFillAlpha(Run.Alpha);
    R.Painter.SetFillColor(Run.Color);
    R.Painter.BeginPath();
    double X = 0;
    for (const char Ch : Run.Text) {
      const uint32_t Code = uint8_t(Ch);
      if (const TRecordedPath* S = F->CodeShape(Code)) {
        const TAffineMatrix M = TAffineMatrix::Multiply(
            TAffineMatrix::Multiply({0.001, 0, 0, 0.001, 0, 0}, {P.FontSize * P.Scaling / 100, 0, 0, P.FontSize, X, 0}),
            Base);
        AppendGlyphOutline(R.Painter, *S, M);
        if (PathPerGlyph) {
          R.Painter.SetFillMode(pfWinding);
          R.Painter.FillPath();
          R.Painter.BeginPath();
        }
      }
      X += F->CodeWidth(Code) * 0.001 * P.FontSize * P.Scaling / 100;
    }
    R.Painter.SetFillMode(pfWinding);
    R.Painter.FillPath();
  }
  R.Painter.Flush();
}

struct TDiff {
  int Max = 0;        // largest difference of a channel
  int Pixels = 0;     // pixels that differ at all
  int Ink = 0;        // pixels the path fill paints
  double Mean = 0;    // mean difference per channel over the inked pixels
  // Ink of each (darkness of the red channel, summed).
  double InkA = 0, InkB = 0;
  double InkRatio() const { return InkB > 0 ? InkA / InkB : 0; }
};

TDiff Compare(const TBitmap24& A, const TBitmap24& B) {
  TDiff D;
  double Sum = 0;
  for (int y = 0; y < A.Height(); ++y)
    for (int x = 0; x < A.Width(); ++x) {
      const TRGB P = A.GetPixel(x, y), Q = B.GetPixel(x, y);
      const int M = std::max({std::abs(P.R - Q.R), std::abs(P.G - Q.G), std::abs(P.B - Q.B)});
      if (!(Q.R == 255 && Q.G == 255 && Q.B == 255)) ++D.Ink;
      if (M > 0) ++D.Pixels;
      D.Max = std::max(D.Max, M);
      Sum += std::abs(P.R - Q.R) + std::abs(P.G - Q.G) + std::abs(P.B - Q.B);
      D.InkA += 255 - P.R;
      D.InkB += 255 - Q.R;
    }
  D.Mean = D.Ink ? Sum / 3 / D.Ink : 0;
  return D;
}

// Text at 36 dpi: user space in points, y up, a 200 x 100 pixel page.
TPDFTextParams Page36(double Size) {
  TPDFTextParams P;
  P.FontSize = Size;
  P.CTM = {0.5, 0, 0, -0.5, 0, 100};
  return P;
}

TAffineMatrix At(double X, double Y) { return {1, 0, 0, 1, X, Y}; }

}  // namespace

TEST(GlyphMasks, AtWholePixelsTheMasksDrawWhatThePathFillDraws) {
  // Courier advances 600/1000 em: at 10 pixels per em every glyph origin
  // lies on a whole pixel, so the masks are drawn where the path lies.
  test::TShowFixture Fx;
  TFontRecord* F = Fx.Font(Courier);
  TPDFTextParams P;
  P.FontSize = 10;
  P.CTM = {1, 0, 0, -1, 0, 100};
  const std::vector<TRun> Runs = {{"Sphinx of black quartz", At(3, 60)}, {"judge my vow", At(7, 30), 0x0000C0}};
  TRaster Masked, Path;
  ShowRuns(F, Runs, P, Masked);
  FillRunsAsPaths(F, Runs, P, Path);
  EXPECT_GT(F->Masks.MaskCount(), 10u);
  const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
  EXPECT_GT(D.Ink, 400);
  EXPECT_EQ(D.Pixels, 0) << "max " << D.Max;
}

TEST(GlyphMasks, ALineOfTextStaysCloseToThePathFill) {
  // Proportional text lands on every sub-pixel position; the masks are
  // drawn at the nearest quarter pixel, a shift of at most 1/8 pixel.
  test::TShowFixture Fx;
  TFontRecord* F = Fx.Font(Helvetica);
  const TPDFTextParams P = Page36(11);
  const std::vector<TRun> Runs = {{"The quick brown fox jumps over", At(10.3, 150.7)},
                                  {"the lazy dog, 0123456789.", At(10.3, 130.2)}};
  TRaster Masked, Path;
  ShowRuns(F, Runs, P, Masked);
  FillRunsAsPaths(F, Runs, P, Path);
  const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
  EXPECT_GT(D.Ink, 300);
  // Edges move by up to 1/8 pixel: a column or row of the rasteriser's
  // 4 x 4 samples, sometimes both. At 5.5 pixels per em nearly every inked
  // pixel is an edge pixel; on average they differ by about 1/16 of full
  // coverage, and the ink of the whole line stays the same.
  EXPECT_LE(D.Max, 160);
  EXPECT_LT(D.Mean, 32.0);
  EXPECT_NEAR(D.InkRatio(), 1.0, 0.03);
}

TEST(GlyphMasks, OneGlyphAtTwoSizesAndInTwoColours) {
  test::TShowFixture Fx;
  TFontRecord* F = Fx.Font(Helvetica);
  TPDFTextParams P;
  P.CTM = {1, 0, 0, -1, 0, 100};
  TRaster Masked, Path;
  // The same H, 20 and 40 units high, red then blue, at whole pixels.
  for (TRaster* R : {&Masked, &Path}) {
    const std::vector<TRun> Small = {{"H", At(10, 40), 0x0000FF}};
    const std::vector<TRun> Large = {{"H", At(60, 40), 0xFF0000}};
    P.FontSize = 20;
    if (R == &Masked) ShowRuns(F, Small, P, *R); else FillRunsAsPaths(F, Small, P, *R);
    P.FontSize = 40;
    if (R == &Masked) ShowRuns(F, Large, P, *R); else FillRunsAsPaths(F, Large, P, *R);
  }
  EXPECT_EQ(F->Masks.MaskCount(), 2u);
  const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
  EXPECT_EQ(D.Pixels, 0) << "max " << D.Max;
  int Red = 0, Blue = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const TRGB C = Masked.Bitmap.GetPixel(x, y);
      if (C.R == 255 && C.G == 0 && C.B == 0) ++Red;
      if (C.R == 0 && C.G == 0 && C.B == 255) ++Blue;
    }
  // The large H holds about four times the pixels of the small one.
  EXPECT_GT(Red, 40);
  EXPECT_GT(Blue, 3 * Red);
}

TEST(GlyphMasks, RotatedAndSkewedTextKeepsItsMatrix) {
  const double C = std::cos(0.5), S = std::sin(0.5);
  struct TCase {
    const char* Name;
    TAffineMatrix TM;
  };
  const TCase Cases[] = {
      {"upright", {1, 0, 0, 1, 40.25, 60.5}},
      {"rotated", {C, S, -S, C, 40.25, 60.5}},
      {"skewed", {1, 0, 0.4, 1, 40.25, 60.5}},
      {"mirrored", {-1, 0, 0, 1, 160.25, 60.5}},
      {"squeezed", {1, 0, 0, 0.25, 40.25, 60.5}},
  };
  // One font record for all: each matrix must get masks of its own.
  test::TShowFixture Fx;
  TFontRecord* F = Fx.Font(Helvetica);
  TPDFTextParams P;
  P.FontSize = 24;
  P.CTM = {1, 0, 0, -1, 0, 100};
  size_t Masks = 0;
  for (const TCase& K : Cases) {
    // One glyph: its origin is on a quarter pixel, so the mask lies exactly
    // where its path does.
    const std::vector<TRun> Runs = {{"G", K.TM}};
    TRaster Masked, Path;
    ShowRuns(F, Runs, P, Masked);
    FillRunsAsPaths(F, Runs, P, Path);
    const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
    EXPECT_GT(D.Ink, 30) << K.Name;
    EXPECT_EQ(D.Pixels, 0) << K.Name << " max " << D.Max;
    EXPECT_GT(F->Masks.MaskCount(), Masks) << K.Name;
    Masks = F->Masks.MaskCount();
  }
}

TEST(GlyphMasks, TwoSubPixelPositionsGetMasksOfTheirOwn) {
  test::TShowFixture Fx;
  TFontRecord* F = Fx.Font(Helvetica);
  TPDFTextParams P;
  P.FontSize = 14;
  P.CTM = {1, 0, 0, -1, 0, 100};
  // The same I at x = 20 and x = 40.5 (half a pixel on): masks at phases 0
  // and 2, each where its path lies.
  const std::vector<TRun> Runs = {{"I", At(20, 50)}, {"I", At(40.5, 50)}, {"I", At(60.5, 50.25)}};
  TRaster Masked, Path;
  ShowRuns(F, Runs, P, Masked);
  FillRunsAsPaths(F, Runs, P, Path);
  EXPECT_EQ(F->Masks.MaskCount(), 3u);
  const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
  EXPECT_EQ(D.Pixels, 0) << "max " << D.Max;
}

TEST(GlyphMasks, WithoutAntiAliasingOnlyWholeCoverage) {
  test::TShowFixture Fx;
  TFontRecord* F = Fx.Font(Helvetica);
  const TPDFTextParams P = Page36(13);
  const std::vector<TRun> Runs = {{"Anti-aliasing off: Qwerty", At(8.3, 120.6)}};
  // First smoothed, then not, through the same font record: the masks of
  // the two are kept apart.
  TRaster Smooth(true), Hard(false), HardPath(false);
  ShowRuns(F, Runs, P, Smooth);
  const size_t SmoothMasks = F->Masks.MaskCount();
  ShowRuns(F, Runs, P, Hard);
  // Without anti-aliasing cairo fills a path of several glyphs more fully
  // than each glyph alone (stems of neighbours run together at this size);
  // the masks are single glyphs, so they are compared with glyphs filled
  // one by one.
  FillRunsAsPaths(F, Runs, P, HardPath, true);
  EXPECT_GT(F->Masks.MaskCount(), SmoothMasks);
  int SmoothGrey = 0, HardGrey = 0, HardBlack = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const int S = Smooth.Bitmap.GetPixel(x, y).R, H = Hard.Bitmap.GetPixel(x, y).R;
      if (S > 0 && S < 255) ++SmoothGrey;
      if (H > 0 && H < 255) ++HardGrey;
      if (H == 0) ++HardBlack;
    }
  EXPECT_GT(SmoothGrey, 50);
  EXPECT_EQ(HardGrey, 0);
  EXPECT_GT(HardBlack, 100);
  const TDiff D = Compare(Hard.Bitmap, HardPath.Bitmap);
  // Pixels come and go along the edges; the ink stays about the same.
  EXPECT_NEAR(D.InkRatio(), 1.0, 0.1);
}

TEST(GlyphMasks, ManyGlyphsBeyondTheCacheBoundsStillDraw) {
  std::string Line1, Line2;
  for (char C = 'A'; C <= 'Z'; ++C) Line1 += C;
  for (char C = 'a'; C <= 'z'; ++C) Line2 += C;
  const std::vector<TRun> Runs = {{Line1, At(4, 40)}, {Line2, At(4, 20)}};
  TPDFTextParams P;
  P.FontSize = 10;
  P.CTM = {1, 0, 0, -1, 0, 100};
  struct TCase {
    size_t Masks, Bytes;
  };
  // Few masks; too few bytes for one block of masks; none at all.
  for (const TCase K : {TCase{8, size_t(1) << 20}, TCase{4096, 100}, TCase{0, 0}}) {
    test::TShowFixture Fx;
    TFontRecord* F = Fx.Font(Courier);
    F->Masks.SetLimits(K.Masks, K.Bytes);
    TRaster Masked, Path;
    // Twice: the second pass finds the cache full from the first.
    ShowRuns(F, Runs, P, Masked);
    ShowRuns(F, Runs, P, Masked);
    FillRunsAsPaths(F, Runs, P, Path);
    FillRunsAsPaths(F, Runs, P, Path);
    EXPECT_LE(F->Masks.MaskCount(), K.Masks);
    const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
    EXPECT_GT(D.Ink, 500) << K.Masks;
    EXPECT_EQ(D.Pixels, 0) << K.Masks << " max " << D.Max;
  }
}

TEST(GlyphMasks, TheDocumentBoundHoldsForAllItsFonts) {
  test::TShowFixture Fx;
  // Room for two blocks of mask pixels in the whole document.
  Fx.Fonts.GlyphMasks().MaxBytes = 2 * 64 * 1024;
  TPDFTextParams P;
  P.FontSize = 10;
  P.CTM = {1, 0, 0, -1, 0, 100};
  std::string Line;
  for (char C = '!'; C <= '~'; ++C) Line += C;
  // Four fonts, each showing its printable characters at 16 positions:
  // far more masks than the document may keep.
  std::vector<TFontRecord*> Fonts;
  for (const char* Name : {"Helvetica", "Courier", "Times-Roman", "Helvetica-Oblique"})
    Fonts.push_back(Fx.Font(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + Name + " >>"));
  for (TFontRecord* F : Fonts)
    for (int Phase = 0; Phase < 16; ++Phase) {
      const std::vector<TRun> Runs = {{Line, At(2 + (Phase % 4) * 0.25, 50 + (Phase / 4) * 0.25)}};
      TRaster Masked, Path;
      ShowRuns(F, Runs, P, Masked);
      FillRunsAsPaths(F, Runs, P, Path);
      const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
      ASSERT_GT(D.Ink, 300);
      // Courier's glyphs lie on quarter pixels, the others' near them.
      ASSERT_LT(D.Mean, 16.0);
      ASSERT_NEAR(D.InkRatio(), 1.0, 0.03);
    }
  size_t Bytes = 0;
  for (TFontRecord* F : Fonts) Bytes += F->Masks.Bytes();
  EXPECT_GT(Bytes, 0u);
  EXPECT_LE(Bytes, 2u * 64 * 1024);
  EXPECT_EQ(Fx.Fonts.GlyphMasks().Bytes, Bytes);
}

TEST(GlyphMasks, TranslucentAndLargeTextMatchThePathFill) {
  struct TCase {
    const char* Name;
    double Size, Alpha;
  };
  // Half-opaque glyphs, an O over an O two pixels on (two paints, as in
  // both ways each show is a paint of its own); glyphs too large for masks.
  const TCase Cases[] = {{"translucent", 30, 0.5}, {"large", 150, 1.0}, {"large translucent", 150, 0.4}};
  for (const TCase& K : Cases) {
    test::TShowFixture Fx;
    TFontRecord* F = Fx.Font(Helvetica);
    TPDFTextParams P;
    P.FontSize = K.Size;
    P.CTM = {1, 0, 0, -1, 0, 200};
    const std::vector<TRun> Runs = {{"O", At(10, 20), 0x00A000, K.Alpha}, {"O", At(12, 20), 0x00A000, K.Alpha}};
    TRaster Masked(true, 400, 200), Path(true, 400, 200);
    ShowRuns(F, Runs, P, Masked);
    FillRunsAsPaths(F, Runs, P, Path);
    const TDiff D = Compare(Masked.Bitmap, Path.Bitmap);
    EXPECT_GT(D.Ink, 100) << K.Name;
    EXPECT_EQ(D.Pixels, 0) << K.Name << " max " << D.Max;
  }
}

TEST(GlyphMasks, ClippingModesStillClip) {
  // Mode 7 clips only; mode 4 fills and clips. A mode 0 glyph in the same
  // text object is filled but does not clip. Blue is then painted over
  // the whole page through the clip.
  struct TCase {
    const char* Name;
    int FirstMode, SecondMode;
    bool FirstInClip;
  };
  const TCase Cases[] = {{"fill then clip", 0, 7, false}, {"fill then fill-and-clip", 0, 4, false},
                         {"fill-and-clip then fill", 4, 0, true}};
  for (const TCase& K : Cases) {
    test::TShowFixture Fx;
    TFontRecord* F = Fx.Font(Helvetica);
    TRaster R;
    TFillHost Host(R.Painter);
    TPDFTextObject Text;
    std::string Scratch;
    TPDFTextParams P;
    P.FontSize = 40;
    P.CTM = {1, 0, 0, -1, 0, 100};
    const int Clip = R.Painter.GetCurrentClipRegion();
    TAffineMatrix TM = At(10, 30);
    P.RenderMode = K.FirstMode;
    ShowText(F, std::vector<std::string_view>{"(H)"}, P, TM, R.Painter, Host, Text, Scratch);
    TM = At(110, 30);
    P.RenderMode = K.SecondMode;
    ShowText(F, std::vector<std::string_view>{"(H)"}, P, TM, R.Painter, Host, Text, Scratch);
    FlushText(Text, R.Painter, Host);
    ApplyTextClip(Text, R.Painter);
    R.Painter.SetFillColor(0xFF0000);
    R.Painter.FillClippingPath();
    R.Painter.SetClippingRegion(Clip);
    R.Painter.Flush();
    int BlackLeft = 0, BlueLeft = 0, BlueRight = 0, BlueOutside = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const TRGB C = R.Bitmap.GetPixel(x, y);
        const bool Blue = C.B > 200 && C.R < 60;
        if (x < 100 && C.R < 60 && C.B < 60) ++BlackLeft;
        if (Blue && x < 100) ++BlueLeft;
        if (Blue && x >= 100) ++BlueRight;
        if (Blue && (y < 20 || y > 75)) ++BlueOutside;
      }
    EXPECT_GT(BlackLeft + BlueLeft, 300) << K.Name;  // the first H is drawn
    EXPECT_EQ(BlueLeft > 300, K.FirstInClip) << K.Name;
    EXPECT_EQ(BlueRight > 300, !K.FirstInClip || K.SecondMode != 0) << K.Name;
    EXPECT_EQ(BlueOutside, 0) << K.Name;
  }
}

TEST(GlyphMasks, HostileMatricesAndPositionsDrawNothingWrong) {
  const double Inf = std::numeric_limits<double>::infinity(), NaN = std::nan("");
  const TAffineMatrix Cases[] = {
      {0, 0, 0, 0, 50, 50},        {1, 0, 0, 0, 50, 50},      {1e-9, 0, 0, 1e-9, 50, 50},
      {1, 0, 0, 1, 1e12, 50},      {1, 0, 0, 1, -1e12, -1e12}, {1, 0, 0, 1, NaN, 50},
      {NaN, 0, 0, 1, 50, 50},      {1, 0, 0, 1, Inf, 50},      {1e8, 0, 0, 1e8, 50, 50},
      {1, 0, 0, 1, 2.1e9, 2.1e9},  {1, 1, 1, 1, 50, 50},      {1, 0, 0, 1, -300, -300},
  };
  for (const TAffineMatrix& TM : Cases) {
    test::TShowFixture Fx;
    TFontRecord* F = Fx.Font(Helvetica);
    TPDFTextParams P;
    P.FontSize = 12;
    P.CTM = {1, 0, 0, -1, 0, 100};
    TRaster R;
    ShowRuns(F, {{"Hello, world", TM}}, P, R);
    // None of these gives a glyph area on the raster (gone, degenerate, off
    // the raster, or so large that the raster falls in the space before the
    // first glyph): the page stays white but for faint edges of outlines
    // pressed flat, and never takes a colour the black text does not have.
    int Dark = 0, Coloured = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        const TRGB C = R.Bitmap.GetPixel(x, y);
        Dark += C.R < 128;
        Coloured += C.R != C.G || C.G != C.B;
      }
    EXPECT_EQ(Dark, 0) << TM.eM11 << " " << TM.eM12 << " " << TM.eM21 << " " << TM.eM22 << " " << TM.eDx << " "
                       << TM.eDy;
    EXPECT_EQ(Coloured, 0);
  }
}
