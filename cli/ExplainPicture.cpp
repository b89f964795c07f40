// The picture huecheck-explain writes: the page raster enlarged, every colour
// sample marked, the first one ringed and labelled where the page is empty.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/Explain.h"

namespace huecheck {

namespace {

// A 5 x 7 pixel font for the label: digits, the letters of "RGB" and
// "SPREAD", and the blank. Each row is five bits, the leftmost the highest.
struct TGlyph {
  char C;
  uint8_t Rows[7];
};
constexpr TGlyph Font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
};
constexpr int FontScale = 2;
constexpr int CellWidth = 6 * FontScale, CellHeight = 9 * FontScale;

const TRGB Black{0, 0, 0}, White{255, 255, 255};

void Put(TBitmap24& B, int X, int Y, TRGB C) {
  if (X >= 0 && Y >= 0 && X < B.Width() && Y < B.Height()) B.SetPixel(X, Y, C);
}

void DrawText(TBitmap24& B, int X, int Y, const std::string& Text) {
  for (size_t i = 0; i < Text.size(); ++i) {
    for (const TGlyph& G : Font) {
      if (G.C != Text[i]) continue;
      for (int Row = 0; Row < 7; ++Row)
        for (int Col = 0; Col < 5; ++Col)
          if (G.Rows[Row] & (0x10 >> Col))
            for (int dy = 0; dy < FontScale; ++dy)
              for (int dx = 0; dx < FontScale; ++dx)
                Put(B, X + int(i) * CellWidth + Col * FontScale + dx, Y + FontScale + Row * FontScale + dy, Black);
    }
  }
}

// Black on light pixels, white on dark ones.
TRGB Contrast(TRGB C) { return 299 * C.R + 587 * C.G + 114 * C.B > 128000 ? Black : White; }

// Free space kept between the label and anything on the page.
constexpr int LabelGap = 3;

// The page raster enlarged Scale times into a picture with Top blank rows
// above it and Bottom below.
TBitmap24 Enlarged(const TBitmap24& Page, int Scale, int Top, int Bottom) {
  TBitmap24 Pic(Page.Width() * Scale, Page.Height() * Scale + Top + Bottom);
  for (int y = 0; y < Page.Height() * Scale; ++y)
    for (int x = 0; x < Pic.Width(); ++x) Pic.SetPixel(x, y + Top, Page.GetPixel(x / Scale, y / Scale));
  return Pic;
}

// Which parts of a raster are empty (white): answers for any rectangle of
// pixels at once from a table of sums.
class TEmptyArea {
 public:
  explicit TEmptyArea(const TBitmap24& Page) : FWidth(Page.Width()), FHeight(Page.Height()) {
    FInked.assign(size_t(FWidth + 1) * size_t(FHeight + 1), 0);
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x)
        At(x + 1, y + 1) = At(x, y + 1) + At(x + 1, y) - At(x, y) + (Page.GetPixel(x, y) == White ? 0 : 1);
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool IsEmpty(int X, int Y) const { return Inked(X, Y, X, Y) == 0; }
  // Pixels X0..X1, Y0..Y1 (inclusive) inked, clipped to the raster; a
  // rectangle reaching off the raster counts as inked.
  int64_t Inked(int X0, int Y0, int X1, int Y1) const {
    if (X0 < 0 || Y0 < 0 || X1 >= FWidth || Y1 >= FHeight) return 1;
    return At(X1 + 1, Y1 + 1) - At(X0, Y1 + 1) - At(X1 + 1, Y0) + At(X0, Y0);
  }

 private:
  int64_t& At(int X, int Y) { return FInked[size_t(Y) * size_t(FWidth + 1) + size_t(X)]; }
  int64_t At(int X, int Y) const { return FInked[size_t(Y) * size_t(FWidth + 1) + size_t(X)]; }
  int FWidth, FHeight;
  std::vector<int64_t> FInked;
};

// The place (X, Y) of a W x H label in the page enlarged Scale times that
// covers only empty page, with LabelGap to spare, keeps Clear away from
// (CX, CY), and of those is nearest it. False when there is none.
bool NearestEmptySpot(const TEmptyArea& Empty, int Scale, int CX, int CY, int Clear, int W, int H, int& X, int& Y) {
  const int64_t PicW = int64_t(Empty.Width()) * Scale, PicH = int64_t(Empty.Height()) * Scale;
  // Candidates on a grid of Step pixels: at most about a million.
  const int Step = std::max<int>(Scale, int(std::ceil(std::sqrt(double(PicW) * double(PicH) / 1e6))));
  double Best = -1;
  for (int64_t y = LabelGap; y + H + LabelGap <= PicH; y += Step)
    for (int64_t x = LabelGap; x + W + LabelGap <= PicW; x += Step) {
      const int X0 = int(x), Y0 = int(y);
      const double Dist = std::hypot(std::clamp(CX, X0, X0 + W - 1) - CX, std::clamp(CY, Y0, Y0 + H - 1) - CY);
      if (Dist <= Clear || (Best >= 0 && Dist >= Best)) continue;
      if (Empty.Inked((X0 - LabelGap) / Scale, (Y0 - LabelGap) / Scale, (X0 + W - 1 + LabelGap) / Scale,
                      (Y0 + H - 1 + LabelGap) / Scale) != 0)
        continue;
      Best = Dist;
      X = X0;
      Y = Y0;
    }
  return Best >= 0;
}

}  // namespace

TBitmap24 ExplanationPicture(const TExplanation& E, int Scale) {
  const TBitmap24& Page = E.Raster;
  if (Scale < 1) Scale = 1;
  if (Page.Empty()) return TBitmap24(1, 1);
  // A very large page is enlarged less.
  while (Scale > 1 && double(Page.Width()) * Scale * double(Page.Height()) * Scale > double(1 << 26)) --Scale;
  const int PageW = Page.Width() * Scale, PageH = Page.Height() * Scale;
  if (!E.Colour) return Enlarged(Page, Scale, 0, 0);

  const TColourHit& F = E.Samples.front();
  const int Spread = std::max({F.Colour.R, F.Colour.G, F.Colour.B}) - std::min({F.Colour.R, F.Colour.G, F.Colour.B});
  const std::string Label = "RGB " + std::to_string(F.Colour.R) + " " + std::to_string(F.Colour.G) + " " +
                            std::to_string(F.Colour.B) + "  SPREAD " + std::to_string(Spread);
  const int W = int(Label.size()) * CellWidth + 2 * FontScale, H = CellHeight;
  const int Radius = 3 * Scale + 4;
  int CX = F.PageX * Scale + Scale / 2, CY = F.PageY * Scale + Scale / 2;

  // The label goes where the page is empty, nearest the ring; failing that,
  // into a margin added above the page (first sample in the upper half) or
  // below it.
  const TEmptyArea Empty(Page);
  int X = 0, Y = 0, Top = 0;
  if (!NearestEmptySpot(Empty, Scale, CX, CY, Radius + 4, W, H, X, Y)) {
    const int Margin = H + 2 * LabelGap;
    const bool Above = CY < PageH / 2;
    Top = Above ? Margin : 0;
    X = std::clamp(CX - W / 2, 0, std::max(0, PageW - W));
    Y = Above ? LabelGap : PageH + LabelGap;
    CY += Top;
  }
  TBitmap24 Pic = Enlarged(Page, Scale, Top, Top == 0 && Y >= PageH ? H + 2 * LabelGap : 0);
  // Whether picture pixel (x, y) shows an empty part of the page or the margin.
  auto Blank = [&](int x, int y) {
    y -= Top;
    if (y < 0 || y >= PageH) return true;
    return x >= 0 && x < PageW && Empty.IsEmpty(x / Scale, y / Scale);
  };

  // Every colour sample: a small cross in the middle of its enlarged pixel.
  for (const TColourHit& Hit : E.Samples) {
    const int SX = Hit.PageX * Scale + Scale / 2, SY = Hit.PageY * Scale + Scale / 2 + Top;
    const TRGB C = Contrast(Page.GetPixel(Hit.PageX, Hit.PageY));
    Put(Pic, SX, SY, C);
    Put(Pic, SX - 1, SY, C);
    Put(Pic, SX + 1, SY, C);
    Put(Pic, SX, SY - 1, C);
    Put(Pic, SX, SY + 1, C);
  }

  // The first: a black ring edged in white.
  for (int dy = -Radius - 3; dy <= Radius + 3; ++dy)
    for (int dx = -Radius - 3; dx <= Radius + 3; ++dx) {
      const double Off = std::fabs(std::hypot(dx, dy) - Radius);
      if (Off <= 1.0)
        Put(Pic, CX + dx, CY + dy, Black);
      else if (Off <= 2.0)
        Put(Pic, CX + dx, CY + dy, White);
    }

  // A label away from the ring gets a leader line from the ring to its
  // nearest point, drawn only over empty page (and the margin).
  const int NearX = std::clamp(CX, X, X + W - 1), NearY = std::clamp(CY, Y, Y + H - 1);
  const double Reach = std::hypot(NearX - CX, NearY - CY);
  if (Reach > Radius + 2 * LabelGap + 2) {
    const int Steps = int(std::ceil(Reach)) * 2;
    for (int i = 0; i <= Steps; ++i) {
      const double T = double(i) / Steps;
      const int LX = int(std::lround(CX + T * (NearX - CX))), LY = int(std::lround(CY + T * (NearY - CY)));
      if (std::hypot(LX - CX, LY - CY) <= Radius + 2) continue;
      if (Blank(LX, LY)) Put(Pic, LX, LY, Black);
    }
  }

  for (int y = Y; y < Y + H; ++y)
    for (int x = X; x < X + W; ++x)
      Put(Pic, x, y, (y == Y || y == Y + H - 1 || x == X || x == X + W - 1) ? Black : White);
  DrawText(Pic, X + FontScale + 1, Y, Label);
  return Pic;
}

}  // namespace huecheck
