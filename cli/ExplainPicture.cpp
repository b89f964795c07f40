// The picture huecheck-explain writes: the page raster enlarged, every colour
// sample marked, the first one ringed and labelled.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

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

}  // namespace

TBitmap24 ExplanationPicture(const TExplanation& E, int Scale) {
  const TBitmap24& Page = E.Raster;
  if (Scale < 1) Scale = 1;
  if (Page.Empty()) return TBitmap24(1, 1);
  // A very large page is enlarged less.
  while (Scale > 1 && double(Page.Width()) * Scale * double(Page.Height()) * Scale > double(1 << 26)) --Scale;
  TBitmap24 Pic(Page.Width() * Scale, Page.Height() * Scale);
  for (int y = 0; y < Pic.Height(); ++y)
    for (int x = 0; x < Pic.Width(); ++x) Pic.SetPixel(x, y, Page.GetPixel(x / Scale, y / Scale));
  if (!E.Colour) return Pic;

  // Every colour sample: a small cross in the middle of its enlarged pixel.
  for (const TColourHit& H : E.Samples) {
    const int CX = H.PageX * Scale + Scale / 2, CY = H.PageY * Scale + Scale / 2;
    const TRGB C = Contrast(Page.GetPixel(H.PageX, H.PageY));
    Put(Pic, CX, CY, C);
    Put(Pic, CX - 1, CY, C);
    Put(Pic, CX + 1, CY, C);
    Put(Pic, CX, CY - 1, C);
    Put(Pic, CX, CY + 1, C);
  }

  // The first: a black ring edged in white, and its label beside it.
  const TColourHit& F = E.Samples.front();
  const int CX = F.PageX * Scale + Scale / 2, CY = F.PageY * Scale + Scale / 2;
  const int Radius = 3 * Scale + 4;
  for (int dy = -Radius - 3; dy <= Radius + 3; ++dy)
    for (int dx = -Radius - 3; dx <= Radius + 3; ++dx) {
      const double Off = std::fabs(std::hypot(dx, dy) - Radius);
      if (Off <= 1.0)
        Put(Pic, CX + dx, CY + dy, Black);
      else if (Off <= 2.0)
        Put(Pic, CX + dx, CY + dy, White);
    }
  const int Spread = std::max({F.Colour.R, F.Colour.G, F.Colour.B}) - std::min({F.Colour.R, F.Colour.G, F.Colour.B});
  const std::string Label = "RGB " + std::to_string(F.Colour.R) + " " + std::to_string(F.Colour.G) + " " +
                            std::to_string(F.Colour.B) + "  SPREAD " + std::to_string(Spread);
  const int W = int(Label.size()) * CellWidth + 2 * FontScale, H = CellHeight;
  int X = CX + Radius + 6;
  if (X + W > Pic.Width()) X = CX - Radius - 6 - W;
  X = std::clamp(X, 0, std::max(0, Pic.Width() - W));
  const int Y = std::clamp(CY - H / 2, 0, std::max(0, Pic.Height() - H));
  for (int y = Y; y < Y + H; ++y)
    for (int x = X; x < X + W; ++x)
      Put(Pic, x, y, (y == Y || y == Y + H - 1 || x == X || x == X + W - 1) ? Black : White);
  DrawText(Pic, X + FontScale + 1, Y, Label);
  return Pic;
}

}  // namespace huecheck
