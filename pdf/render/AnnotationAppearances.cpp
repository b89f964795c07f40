#include "pdf/render/AnnotationAppearances.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

constexpr int MaxParentDepth = 32;      // Parent links followed for inherited field entries
constexpr int MaxSquiggleCorners = 512;  // zigzag corners per quad
constexpr double MaxCoordinate = 1e7;
constexpr size_t MaxLookBytes = 4096;    // of a DA string
constexpr double BezierCircle = 0.551915;

struct TPoint {
  double X = 0, Y = 0;
};

TPoint Lerp(TPoint A, TPoint B, double T) { return {A.X + T * (B.X - A.X), A.Y + T * (B.Y - A.Y)}; }
double Distance(TPoint A, TPoint B) { return std::hypot(B.X - A.X, B.Y - A.Y); }

// Appends V and a blank; out-of-range values are pulled in so that the
// content stays short and readable.
void Num(std::string& Out, double V) {
  if (!std::isfinite(V)) V = 0;
  V = std::clamp(V, -MaxCoordinate, MaxCoordinate);
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.4f ", V);
  Out += Buf;
}

void Op(std::string& Out, TPoint P, const char* Operator) {
  Num(Out, P.X);
  Num(Out, P.Y);
  Out += Operator;
  Out += '\n';
}

void Curve(std::string& Out, TPoint C1, TPoint C2, TPoint To) {
  for (const TPoint P : {C1, C2}) {
    Num(Out, P.X);
    Num(Out, P.Y);
  }
  Op(Out, To, "c");
}

void Rect(std::string& Out, double X, double Y, double W, double H, const char* Then) {
  Num(Out, X);
  Num(Out, Y);
  Num(Out, W);
  Num(Out, H);
  Out += "re\n";
  Out += Then;
  Out += '\n';
}

double Real(TPDFArray* A, int I) {
  const auto* N = A ? PDFCast<TPDFNumeric>(A->GetItemFollow(I)) : nullptr;
  const double V = N ? N->AsDouble() : 0.0;
  return std::isfinite(V) ? V : 0.0;
}

// The colour components of a colour array (1 gray, 3 RGB, 4 CMYK); empty for
// anything else (no colour).
std::vector<double> Components(TPDFArray* A) {
  std::vector<double> V;
  const int N = A ? A->GetCount() : 0;
  if (N != 1 && N != 3 && N != 4) return V;
  for (int I = 0; I < N; ++I) V.push_back(std::clamp(Real(A, I), 0.0, 1.0));
  return V;
}

// The operator that sets the colour V for strokes or fills; empty when V is
// no colour.
std::string ColourOp(const std::vector<double>& V, bool Stroke) {
  std::string Out;
  for (const double C : V) Num(Out, C);
  if (V.size() == 1) return Out + (Stroke ? "G\n" : "g\n");
  if (V.size() == 3) return Out + (Stroke ? "RG\n" : "rg\n");
  if (V.size() == 4) return Out + (Stroke ? "K\n" : "k\n");
  return {};
}

std::string ColourOp(TPDFDictionary* D, std::string_view Key, bool Stroke) {
  return D ? ColourOp(Components(D->GetArray(Key)), Stroke) : std::string();
}

// The border width: BS's W, else the third entry of Border, else 1.
double BorderWidth(TPDFDictionary* A) {
  double W = 1.0;
  if (TPDFDictionary* BS = A->GetDict("BS")) {
    if (auto* N = PDFCast<TPDFNumeric>(BS->Get("W"))) W = N->AsDouble();
  } else if (TPDFArray* Border = A->GetArray("Border")) {
    if (auto* N = PDFCast<TPDFNumeric>(Border->GetItemFollow(2))) W = N->AsDouble();
  }
  return std::isfinite(W) && W > 0 ? std::min(W, 1000.0) : 0.0;
}

// The dash operator of BS's D (or Border's fourth entry); empty for a solid
// line or a dash that cannot be drawn.
std::string DashOp(TPDFDictionary* A) {
  TPDFArray* D = nullptr;
  if (TPDFDictionary* BS = A->GetDict("BS")) {
    if (BS->GetName("S") == "D") D = BS->GetArray("D");
  } else if (TPDFArray* Border = A->GetArray("Border")) {
    D = PDFCast<TPDFArray>(Border->GetItemFollow(3));
  }
  if (!D || D->GetCount() == 0) return {};
  std::string Out = "[";
  double Sum = 0;
  for (int I = 0; I < std::min(D->GetCount(), 64); ++I) {
    const double V = Real(D, I);
    if (V < 0) return {};
    Sum += V;
    Num(Out, V);
  }
  if (!(Sum > 0)) return {};
  return Out + "] 0 d\n";
}

// The entry Key of a field or of the nearest parent field holding it.
TPDFObject* Inherited(TPDFDictionary* Field, std::string_view Key) {
  for (int Depth = 0; Field && Depth < MaxParentDepth; ++Depth) {
    if (TPDFObject* V = Field->Get(Key)) return V;
    Field = Field->GetDict("Parent");
  }
  return nullptr;
}

// The text appearance a DA string states: font, size and colour.
struct TTextLook {
  std::string Font = "Helv";
  double Size = 12;
  std::vector<double> Colour{0.0};
};

TTextLook ReadLook(const TPDFString* DA) {
  TTextLook Look;
  if (!DA) return Look;
  const std::string_view Text = std::string_view(DA->AsString()).substr(0, MaxLookBytes);
  std::vector<std::string_view> Operands;
  auto IsNumber = [](std::string_view T) {
    return !T.empty() && (std::isdigit(static_cast<unsigned char>(T[0])) || T[0] == '-' || T[0] == '+' || T[0] == '.');
  };
  auto Number = [](std::string_view T) {
    const double V = std::strtod(std::string(T).c_str(), nullptr);
    return std::isfinite(V) ? V : 0.0;
  };
  size_t I = 0;
  while (I < Text.size()) {
    const char C = Text[I];
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\0') {
      ++I;
      continue;
    }
    size_t J = I + 1;
    while (J < Text.size() && !std::strchr(" \t\r\n\f/[]()<>", Text[J]) && Text[J] != '\0') ++J;
    const std::string_view Tok = Text.substr(I, J - I);
    I = J;
    if (Tok[0] == '/' || IsNumber(Tok)) {
      if (Operands.size() >= 8) Operands.erase(Operands.begin());
      Operands.push_back(Tok);
      continue;
    }
    const size_t N = Operands.size();
    if (Tok == "Tf" && N >= 2 && Operands[N - 2][0] == '/' && IsNumber(Operands[N - 1])) {
      Look.Font = std::string(Operands[N - 2].substr(1));
      Look.Size = std::clamp(Number(Operands[N - 1]), 0.0, 1000.0);
    } else if ((Tok == "g" && N >= 1) || (Tok == "rg" && N >= 3) || (Tok == "k" && N >= 4)) {
      const size_t Count = Tok == "g" ? 1 : Tok == "rg" ? 3 : 4;
      std::vector<double> Colour;
      for (size_t K = N - Count; K < N; ++K) {
        if (!IsNumber(Operands[K])) {
          Colour.clear();
          break;
        }
        Colour.push_back(std::clamp(Number(Operands[K]), 0.0, 1.0));
      }
      if (!Colour.empty()) Look.Colour = Colour;
    }
    Operands.clear();
  }
  return Look;
}

// The byte of the WinAnsi encoding for a character, '?' when it has none.
char WinAnsi(char16_t C) {
  if ((C >= 0x20 && C < 0x7F) || (C >= 0xA0 && C <= 0xFF)) return char(C);
  static const std::pair<char16_t, unsigned char> Table[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (const auto& [U, B] : Table)
    if (U == C) return char(B);
  return '?';
}

// A text string as lines of WinAnsi bytes, split at line breaks.
void AddLines(const TPDFObject* Obj, std::vector<std::string>& Lines) {
  const auto* S = PDFCast<TPDFString>(Obj);
  if (!S) return;
  const std::u16string Text = S->AsTextString();
  std::string Line;
  size_t Bytes = 0;
  auto EndLine = [&] {
    if (Lines.size() < size_t(MaxAnnotationTextLines)) Lines.push_back(Line);
    Line.clear();
  };
  for (size_t I = 0; I < Text.size() && Bytes < MaxAnnotationTextBytes; ++I) {
    const char16_t C = Text[I];
    if (C == u'\r' || C == u'\n') {
      if (C == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
      EndLine();
      continue;
    }
    if (C >= 0xDC00 && C <= 0xDFFF) continue;  // the second half of a pair: one '?' for both
    Line += C == u'\t' ? ' ' : WinAnsi(C);
    ++Bytes;
  }
  EndLine();
}

// Shows Lines from the left edge X, the first baseline at Y, each next one
// Step lower, in the font and colour of Look.
void ShowLines(std::string& Out, const std::vector<std::string>& Lines, const TTextLook& Look, double Size,
               double X, double Y, double Step) {
  bool Any = false;
  for (const std::string& L : Lines) Any = Any || !L.empty();
  if (!Any) return;
  Out += "BT\n/";
  for (const char C : Look.Font) {
    // The name as a token: delimiters and blanks written as #xx.
    const unsigned char U = static_cast<unsigned char>(C);
    if (U <= 0x20 || U >= 0x7F || std::strchr("#/[]()<>{}%", C)) {
      char Hex[4];
      std::snprintf(Hex, sizeof Hex, "#%02X", U);
      Out += Hex;
    } else {
      Out += C;
    }
  }
  Out += ' ';
  Num(Out, Size);
  Out += "Tf\n" + ColourOp(Look.Colour, false);
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (Lines[I].empty()) continue;
    Out += "1 0 0 1 ";
    Op(Out, {X, Y - double(I) * Step}, "Tm");
    Out += '<';
    for (const char C : Lines[I]) {
      char Hex[3];
      std::snprintf(Hex, sizeof Hex, "%02X", static_cast<unsigned char>(C));
      Out += Hex;
    }
    Out += "> Tj\n";
  }
  Out += "ET\n";
}

// The four corners of quad I of QuadPoints (upper left, upper right, lower
// left, lower right, the order the files use in practice) and its height.
struct TQuad {
  TPoint UL, UR, LL, LR;
  double Height = 0;
};

std::vector<TQuad> Quads(TPDFDictionary* A) {
  std::vector<TQuad> Out;
  TPDFArray* QP = A->GetArray("QuadPoints");
  const int N = QP ? std::min(QP->GetCount() / 8, MaxAnnotationQuads) : 0;
  for (int I = 0; I < N; ++I) {
    TQuad Q;
    Q.UL = {Real(QP, 8 * I), Real(QP, 8 * I + 1)};
    Q.UR = {Real(QP, 8 * I + 2), Real(QP, 8 * I + 3)};
    Q.LL = {Real(QP, 8 * I + 4), Real(QP, 8 * I + 5)};
    Q.LR = {Real(QP, 8 * I + 6), Real(QP, 8 * I + 7)};
    Q.Height = Distance(Q.LL, Q.UL);
    Out.push_back(Q);
  }
  return Out;
}

// Each quad filled, its short sides bulging outwards like a marker stroke.
void Highlight(TPDFDictionary* A, TMadeAppearance& Out) {
  Out.Multiply = true;
  std::string& C = Out.Content;
  C += ColourOp(A, "C", false);  // none: the default black
  for (const TQuad& Q : Quads(A)) {
    const double Bulge = Q.Height / 4.2425;
    const double DX = Q.LR.X - Q.LL.X, DY = Q.LR.Y - Q.LL.Y, Length = std::hypot(DX, DY);
    const TPoint V = Length > 0 ? TPoint{DX * Bulge / Length, DY * Bulge / Length} : TPoint{};
    Op(C, Q.LL, "m");
    Curve(C, {Q.LL.X - V.X - V.Y, Q.LL.Y - V.Y + V.X}, {Q.UL.X - V.X + V.Y, Q.UL.Y - V.Y - V.X}, Q.UL);
    Op(C, Q.UR, "l");
    Curve(C, {Q.UR.X + V.X + V.Y, Q.UR.Y + V.Y - V.X}, {Q.LR.X + V.X - V.Y, Q.LR.Y + V.Y + V.X}, Q.LR);
    C += "f\n";
  }
}

// A line across each quad at Level (0 its bottom, 1 its top), a sixteenth of
// its height thick.
void LineThrough(TPDFDictionary* A, double Level, TMadeAppearance& Out) {
  std::string& C = Out.Content;
  C += ColourOp(A, "C", true);
  for (const TQuad& Q : Quads(A)) {
    Num(C, Q.Height / 16);
    C += "w\n";
    Op(C, Lerp(Q.LL, Q.UL, Level), "m");
    Op(C, Lerp(Q.LR, Q.UR, Level), "l");
    C += "S\n";
  }
}

// A zigzag along the bottom of each quad, a seventh of its height high.
void Squiggly(TPDFDictionary* A, TMadeAppearance& Out) {
  std::string& C = Out.Content;
  C += ColourOp(A, "C", true);
  for (const TQuad& Q : Quads(A)) {
    const double Width = Distance(Q.LL, Q.LR);
    double Step = Q.Height / 7;
    if (!(Step > 0)) continue;
    if (Width / Step > MaxSquiggleCorners) Step = Width / MaxSquiggleCorners;
    Num(C, Q.Height / 16);
    C += "w\n";
    Op(C, Q.LL, "m");
    bool Up = true;
    for (double X = 0; X < Width;) {
      X += Step;
      const TPoint Bottom = Lerp(Q.LL, Q.LR, X / Width);
      Op(C, Up ? Lerp(Bottom, Lerp(Q.UL, Q.UR, X / Width), 1 / 7.0) : Bottom, "l");
      Up = !Up;
    }
    C += "S\n";
  }
}

// The painting operator for a path with a stroke colour and an interior
// colour; empty when neither is set.
const char* Paint(bool Stroke, bool Fill, bool Closed) {
  if (Stroke && Fill) return Closed ? "b\n" : "B\n";
  if (Stroke) return Closed ? "s\n" : "S\n";
  if (Fill) return "f\n";
  return "";
}

// Common start of the shapes: width, dash and the two colours.
struct TShapeStyle {
  double Width = 1;
  bool Stroke = false, Fill = false;
};

TShapeStyle StartShape(TPDFDictionary* A, std::string& C, bool Interior) {
  TShapeStyle S;
  S.Width = BorderWidth(A);
  const std::string StrokeOp = S.Width > 0 ? ColourOp(A, "C", true) : std::string();
  const std::string FillOp = Interior ? ColourOp(A, "IC", false) : std::string();
  S.Stroke = !StrokeOp.empty();
  S.Fill = !FillOp.empty();
  if (S.Stroke) {
    Num(C, S.Width);
    C += "w\n" + DashOp(A) + StrokeOp;
  }
  C += FillOp;
  return S;
}

// Square and Circle: the shape inside Rect less RD, its border centred half
// the border width inside.
void SquareOrCircle(TPDFDictionary* A, bool Circle, TMadeAppearance& Out) {
  double R[4];
  TPDFArray* RectA = A->GetArray("Rect");
  if (!RectA || RectA->GetCount() < 4) return;
  for (int I = 0; I < 4; ++I) R[I] = Real(RectA, I);
  std::string& C = Out.Content;
  const TShapeStyle S = StartShape(A, C, true);
  if (!S.Stroke && !S.Fill) {
    C.clear();
    return;
  }
  TPDFArray* RD = A->GetArray("RD");
  double D[4];
  for (int I = 0; I < 4; ++I) D[I] = std::max(RD ? Real(RD, I) : 0.0, S.Width / 2);
  const double X = std::min(R[0], R[2]) + D[0], Y = std::min(R[1], R[3]) + D[1];
  const double W = std::max(std::fabs(R[2] - R[0]) - D[0] - D[2], 1.0);
  const double H = std::max(std::fabs(R[3] - R[1]) - D[1] - D[3], 1.0);
  if (!Circle) {
    Rect(C, X, Y, W, H, Paint(S.Stroke, S.Fill, true));
    return;
  }
  const double RX = W / 2, RY = H / 2, CX = X + RX, CY = Y + RY, MX = RX * BezierCircle, MY = RY * BezierCircle;
  Op(C, {CX, CY + RY}, "m");
  Curve(C, {CX + MX, CY + RY}, {CX + RX, CY + MY}, {CX + RX, CY});
  Curve(C, {CX + RX, CY - MY}, {CX + MX, CY - RY}, {CX, CY - RY});
  Curve(C, {CX - MX, CY - RY}, {CX - RX, CY - MY}, {CX - RX, CY});
  Curve(C, {CX - RX, CY + MY}, {CX - MX, CY + RY}, {CX, CY + RY});
  C += Paint(S.Stroke, S.Fill, true);
}

// Line: from the first to the second point of L, moved sideways by the
// leader lines (LL, LLO) when it has them.
void Line(TPDFDictionary* A, TMadeAppearance& Out) {
  TPDFArray* L = A->GetArray("L");
  if (!L || L->GetCount() < 4) return;
  std::string& C = Out.Content;
  const TShapeStyle S = StartShape(A, C, false);
  if (!S.Stroke) {
    C.clear();
    return;
  }
  TPoint P{Real(L, 0), Real(L, 1)}, Q{Real(L, 2), Real(L, 3)};
  const double Length = Distance(P, Q);
  const double Leader = A->GetNumber("LL", 0);
  if (Length > 0 && std::isfinite(Leader) && Leader != 0) {
    double Extension = A->GetNumber("LLE", 0), Offset = A->GetNumber("LLO", 0);
    if (!std::isfinite(Extension)) Extension = 0;
    if (!std::isfinite(Offset)) Offset = 0;
    if (Leader < 0) Extension = -Extension, Offset = -Offset;
    // The normal to the left of the line.
    const double NX = -(Q.Y - P.Y) / Length, NY = (Q.X - P.X) / Length;
    auto Shift = [&](TPoint T, double By) { return TPoint{T.X + NX * By, T.Y + NY * By}; };
    Op(C, Shift(P, Offset), "m");
    Op(C, Shift(P, Offset + Leader + Extension), "l");
    Op(C, Shift(Q, Offset), "m");
    Op(C, Shift(Q, Offset + Leader + Extension), "l");
    P = Shift(P, Offset + Leader);
    Q = Shift(Q, Offset + Leader);
  }
  Op(C, P, "m");
  Op(C, Q, "l");
  C += "S\n";
}

// Polygon (closed, stroked and filled) and PolyLine (open, stroked) through
// Vertices.
void Polygon(TPDFDictionary* A, bool Closed, TMadeAppearance& Out) {
  TPDFArray* V = A->GetArray("Vertices");
  const int N = V ? std::min(V->GetCount() / 2, MaxAnnotationPoints) : 0;
  std::string& C = Out.Content;
  const TShapeStyle S = StartShape(A, C, Closed);
  if (N == 0 || (!S.Stroke && !S.Fill)) {
    C.clear();
    return;
  }
  for (int I = 0; I < N; ++I) Op(C, {Real(V, 2 * I), Real(V, 2 * I + 1)}, I == 0 ? "m" : "l");
  C += Closed ? Paint(S.Stroke, S.Fill, true) : Paint(S.Stroke, false, false);
}

// Ink: each path of InkList stroked with round caps and joins (a single
// point as a dot).
void Ink(TPDFDictionary* A, TMadeAppearance& Out) {
  TPDFArray* List = A->GetArray("InkList");
  std::string& C = Out.Content;
  const TShapeStyle S = StartShape(A, C, false);
  if (!List || !S.Stroke) {
    C.clear();
    return;
  }
  C += "1 J 1 j\n";
  int Points = 0;
  for (int I = 0; I < List->GetCount() && Points < MaxAnnotationPoints; ++I) {
    auto* Path = PDFCast<TPDFArray>(List->GetItemFollow(I));
    const int N = Path ? std::min(Path->GetCount() / 2, MaxAnnotationPoints - Points) : 0;
    for (int K = 0; K < N; ++K) Op(C, {Real(Path, 2 * K), Real(Path, 2 * K + 1)}, K == 0 ? "m" : "l");
    if (N == 1) Op(C, {Real(Path, 0), Real(Path, 1)}, "l");
    Points += std::max(N, 1);
  }
  C += "S\n";
}

// FreeText: the box (Rect less RD) filled with C, framed in the text's
// colour, and the Contents written from its top left corner.
void FreeText(TPDFDictionary* A, TMadeAppearance& Out) {
  TPDFArray* RectA = A->GetArray("Rect");
  if (!RectA || RectA->GetCount() < 4) return;
  TPDFArray* RD = A->GetArray("RD");
  const double X0 = std::min(Real(RectA, 0), Real(RectA, 2)) + std::max(RD ? Real(RD, 0) : 0.0, 0.0);
  const double Y0 = std::min(Real(RectA, 1), Real(RectA, 3)) + std::max(RD ? Real(RD, 1) : 0.0, 0.0);
  const double X1 = std::max(Real(RectA, 0), Real(RectA, 2)) - std::max(RD ? Real(RD, 2) : 0.0, 0.0);
  const double Y1 = std::max(Real(RectA, 1), Real(RectA, 3)) - std::max(RD ? Real(RD, 3) : 0.0, 0.0);
  const double W = X1 - X0, H = Y1 - Y0;
  if (!(W > 0) || !(H > 0)) return;
  const TTextLook Look = ReadLook(PDFCast<TPDFString>(A->Get("DA")));
  const double Size = Look.Size > 0 ? Look.Size : 12;
  const double B = BorderWidth(A);
  std::string& C = Out.Content;
  if (const std::string Fill = ColourOp(A, "C", false); !Fill.empty()) Rect(C += Fill, X0, Y0, W, H, "f");
  if (B > 0 && W > B && H > B) {
    Num(C, B);
    C += "w\n" + DashOp(A) + ColourOp(Look.Colour, true);
    Rect(C, X0 + B / 2, Y0 + B / 2, W - B, H - B, "S");
  }
  std::vector<std::string> Lines;
  AddLines(A->Get("Contents"), Lines);
  if (W > 2 * B && H > 2 * B) {
    C += "q\n";
    Rect(C, X0 + B, Y0 + B, W - 2 * B, H - 2 * B, "W n");
    ShowLines(C, Lines, Look, Size, X0 + 2 * B, Y1 - 2 * B - 0.8 * Size, 1.2 * Size);
    C += "Q\n";
  }
  Out.FontName = Look.Font;
}

// A text or choice field: MK's background and border, and its value (a
// list box: its options) in the font, size and colour of DA.
void Field(TPDFDictionary* A, TPDFDictionary* AcroForm, const std::string& Type, TMadeAppearance& Out) {
  TPDFArray* RectA = A->GetArray("Rect");
  if (!RectA || RectA->GetCount() < 4) return;
  const double X0 = std::min(Real(RectA, 0), Real(RectA, 2)), Y0 = std::min(Real(RectA, 1), Real(RectA, 3));
  const double W = std::fabs(Real(RectA, 2) - Real(RectA, 0)), H = std::fabs(Real(RectA, 3) - Real(RectA, 1));
  if (!(W > 0) || !(H > 0)) return;
  auto* Flags = PDFCast<TPDFNumeric>(Inherited(A, "Ff"));
  const int64_t Ff = Flags ? int64_t(Flags->AsInteger()) : 0;
  std::vector<std::string> Lines;
  bool Multiline = false;
  if (Type == "Tx") {
    AddLines(Inherited(A, "V"), Lines);
    Multiline = (Ff & (1 << 12)) != 0;
  } else if (Ff & (1 << 17)) {  // combo box: the value chosen
    TPDFObject* V = Inherited(A, "V");
    if (auto* Many = PDFCast<TPDFArray>(V)) V = Many->GetItemFollow(0);
    AddLines(V, Lines);
  } else {  // list box: the options from the top index on
    TPDFArray* Opt = PDFCast<TPDFArray>(Inherited(A, "Opt"));
    auto* Top = PDFCast<TPDFNumeric>(Inherited(A, "TI"));
    for (int I = std::max(Top ? Top->AsInteger() : 0, 0); Opt && I < Opt->GetCount(); ++I) {
      if (Lines.size() >= size_t(MaxAnnotationTextLines)) break;
      TPDFObject* Item = Opt->GetItemFollow(I);
      if (auto* Pair = PDFCast<TPDFArray>(Item)) Item = Pair->GetItemFollow(1);
      const size_t Before = Lines.size();
      AddLines(Item, Lines);
      Lines.resize(std::min(Lines.size(), Before + 1));
      if (Lines.size() == Before) Lines.emplace_back();
    }
    Multiline = true;
  }
  auto* DA = PDFCast<TPDFString>(Inherited(A, "DA"));
  if (!DA && AcroForm) DA = PDFCast<TPDFString>(AcroForm->Get("DA"));
  const TTextLook Look = ReadLook(DA);
  const double B = BorderWidth(A);
  double Size = Look.Size;
  if (!(Size > 0)) Size = Multiline ? 12 : std::clamp((H - 2 * B) * 0.7, 1.0, 100.0);  // 0: fit to the height

  std::string& C = Out.Content;
  TPDFDictionary* MK = A->GetDict("MK");
  const std::string Background = ColourOp(MK, "BG", false), Border = B > 0 ? ColourOp(MK, "BC", true) : "";
  bool HasText = false;
  for (const std::string& L : Lines) HasText = HasText || !L.empty();
  if (Background.empty() && Border.empty() && !HasText) return;
  C += "q\n1 0 0 1 ";
  Op(C, {X0, Y0}, "cm");
  if (!Background.empty()) Rect(C += Background, 0, 0, W, H, "f");
  if (!Border.empty() && W > B && H > B) {
    Num(C, B);
    C += "w\n" + DashOp(A) + Border;
    Rect(C, B / 2, B / 2, W - B, H - B, "s");
  }
  if (HasText && W > 2 * B && H > 2 * B) {
    Rect(C, B, B, W - 2 * B, H - 2 * B, "W n");
    if (Multiline)
      ShowLines(C, Lines, Look, Size, 2 * B, H - 2 * B - Size, 1.116 * Size);
    else
      ShowLines(C, {Lines.front()}, Look, Size, 2 * B, (H - Size) / 2 + 0.22 * Size, 0);
    Out.FontName = Look.Font;
  }
  C += "Q\n";
}

}  // namespace

bool MakeAnnotationAppearance(TPDFDictionary* A, TPDFDictionary* AcroForm, TMadeAppearance& Out) {
  Out = TMadeAppearance();
  if (!A) return false;
  if (auto* CA = PDFCast<TPDFNumeric>(A->Get("CA")); CA && std::isfinite(CA->AsDouble()))
    Out.Opacity = std::clamp(CA->AsDouble(), 0.0, 1.0);
  const std::string Subtype = A->GetName("Subtype");
  if (Subtype == "Highlight") {
    Highlight(A, Out);
  } else if (Subtype == "Underline") {
    LineThrough(A, 1 / 7.0, Out);
  } else if (Subtype == "StrikeOut") {
    LineThrough(A, 3 / 7.0, Out);
  } else if (Subtype == "Squiggly") {
    Squiggly(A, Out);
  } else if (Subtype == "Square" || Subtype == "Circle") {
    SquareOrCircle(A, Subtype == "Circle", Out);
  } else if (Subtype == "Line") {
    Line(A, Out);
  } else if (Subtype == "Polygon" || Subtype == "PolyLine") {
    Polygon(A, Subtype == "Polygon", Out);
  } else if (Subtype == "Ink") {
    Ink(A, Out);
  } else if (Subtype == "FreeText") {
    FreeText(A, Out);
  } else if (Subtype == "Widget") {
    auto* Type = PDFCast<TPDFName>(Inherited(A, "FT"));
    if (!Type || (Type->Value() != "Tx" && Type->Value() != "Ch")) return false;
    Field(A, AcroForm, Type->Value(), Out);
  } else {
    return false;
  }
  return true;
}

}  // namespace huecheck
