/*
 * Builds stamp artwork as PDF path operators in a string. StampAppearance picks a table entry by
 * name and calls Outlines twice, for the shadow and for the coloured copy. Outlines only appends
 * subpaths, through RoundRect and Rect, so the caller has to set a colour before them and paint
 * with f* after them. The even-odd rule matters: it turns the two nested frames into a ring and
 * still fills the letters inside it.
 */
#include "pdf/render/StampAppearances.h"

#include <cstdio>

namespace huecheck {

namespace {

// Text should hold only capitals A to Z and spaces, since other characters leave a blank cell. R,
// G and B are operands of rg, from 0 to 1, and are written with two decimals.
struct TStamp {
  const char* Name;
  const char* Text;
  double R, G, B;
};

// StampAppearance falls back to index 13, so Draft must stay at that place or the index must move
// with it.
constexpr TStamp Stamps[] = {
    {"Approved", "APPROVED", 0.25, 0.95, 0.0},
    {"ForComment", "FOR COMMENT", 0.25, 0.95, 0.0},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", 0.25, 0.95, 0.0},
    {"Experimental", "EXPERIMENTAL", 0.0, 0.5, 1.0},
    {"Sold", "SOLD", 0.0, 0.5, 1.0},
    {"Departmental", "DEPARTMENTAL", 0.0, 0.5, 1.0},
    {"NotApproved", "NOT APPROVED", 1.0, 0.0, 0.0},
    {"AsIs", "AS IS", 1.0, 0.0, 0.0},
    {"Expired", "EXPIRED", 1.0, 0.0, 0.0},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", 1.0, 0.0, 0.0},
    {"Confidential", "CONFIDENTIAL", 1.0, 0.0, 0.0},
    {"Final", "FINAL", 1.0, 0.0, 0.0},
    {"TopSecret", "TOP SECRET", 1.0, 0.0, 0.0},
    {"Draft", "DRAFT", 1.0, 0.0, 0.0},
};

// A 5 x 7 block alphabet: seven rows per letter, top row first, bit 4 the
// leftmost column.
constexpr unsigned char Glyphs[26][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
};

void Rect(std::string& Out, double X, double Y, double W, double H) {
  char Buf[96];
  std::snprintf(Buf, sizeof Buf, "%.3f %.3f %.3f %.3f re\n", X, Y, W, H);
  Out += Buf;
}

// A rounded rectangle as a closed outline (corners as Bezier quarter circles).
void RoundRect(std::string& Out, double X1, double Y1, double X2, double Y2, double Rad) {
  // Distance from an arc's end to its control point that makes a cubic Bezier approximate a
  // quarter circle. For Rad 5 it is about 2.76.
  const double K = Rad * 0.5523;
  char Buf[512];
  std::snprintf(Buf, sizeof Buf,
                "%.3f %.3f m %.3f %.3f l %.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f l "
                "%.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f l %.3f %.3f %.3f %.3f %.3f %.3f c "
                "%.3f %.3f l %.3f %.3f %.3f %.3f %.3f %.3f c h\n",
                X1 + Rad, Y1, X2 - Rad, Y1, X2 - Rad + K, Y1, X2, Y1 + Rad - K, X2, Y1 + Rad, X2, Y2 - Rad,
                X2, Y2 - Rad + K, X2 - Rad + K, Y2, X2 - Rad, Y2, X1 + Rad, Y2, X1 + Rad - K, Y2, X1,
                Y2 - Rad + K, X1, Y2 - Rad, X1, Y1 + Rad, X1, Y1 + Rad - K, X1 + Rad - K, Y1, X1 + Rad, Y1);
  Out += Buf;
}

// Frame and lettering, shifted by (DX, DY).
std::string Outlines(const char* Text, double DX, double DY) {
  std::string Out;
  // The outlines lie 2 units apart. A point between them is inside one outline and gets filled, a
  // point within both is inside two and stays open, and a letter cell there makes three and is
  // filled again.
  RoundRect(Out, 1 + DX, 1 + DY, 119 + DX, 31 + DY, 5);
  RoundRect(Out, 3 + DX, 3 + DY, 117 + DX, 29 + DY, 3.5);
  int Cells = 0;
  for (const char* P = Text; *P; ++P) ++Cells;
  const double Units = Cells * 6.0 - 1.0;  // five columns and a gap per letter
  // Letters are 2 units per column unless the line would exceed 108. DRAFT has 29 columns and is
  // 58 wide; NOT FOR PUBLIC RELEASE has 131, so SX drops to about 0.82.
  const double SX = Units * 2.0 > 108.0 ? 108.0 / Units : 2.0, SY = 2.4;
  const double X0 = 60.0 - Units * SX / 2.0 + DX, Y0 = 16.0 - 3.5 * SY + DY;
  for (int I = 0; Text[I]; ++I) {
    const char C = Text[I];
    // A space draws nothing but still advances, because the position comes from I.
    if (C < 'A' || C > 'Z') continue;
    // Row 0 is the top of the letter while y grows upwards, hence 6 - Row below.
    for (int Row = 0; Row < 7; ++Row)
      for (int Col = 0; Col < 5; ++Col)
        if (Glyphs[C - 'A'][Row] & (0x10 >> Col))
          Rect(Out, X0 + (I * 6 + Col) * SX, Y0 + (6 - Row) * SY, SX, SY);
  }
  return Out;
}

}  // namespace

std::string StampAppearance(std::string_view Name) {
  const TStamp* Stamp = &Stamps[13];  // Draft
  for (const TStamp& S : Stamps)
    if (Name == S.Name) Stamp = &S;
  char Color[64];
  std::snprintf(Color, sizeof Color, "%.2f %.2f %.2f rg\n", Stamp->R, Stamp->G, Stamp->B);
  // The second copy moves 0.8 left and up, so the gray shows at the right and below.
  return "0.8 0.8 0.8 rg\n" + Outlines(Stamp->Text, 0, 0) + "f*\n" + Color +
         Outlines(Stamp->Text, -0.8, 0.8) + "f*\n";
}

}  // namespace huecheck
