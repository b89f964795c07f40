/*
 * Turns a PDF shading dictionary into paint the painter can use: a sampled image for type 1, a
 * list of colour stops for types 2 and 3, and a list of patches for the mesh types 4 to 7.
 * BuildShadingPaint loads the colour space first, because its component count decides how many
 * outputs the colour function must have, then reads the shared entries and branches on the type.
 * Mesh data go through a bit reader into TMesh, which splits function-coloured pieces and appends
 * to the paint. A failure returns false with the reason in Why, and the paint may then be partly
 * filled.
 */
#include "pdf/render/PDFShading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pdf/paint/AffineMatrix.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {


// M is written only when all six numbers are there, so the caller's preset identity survives a
// missing or malformed Matrix.
bool ReadMatrix(const TPDFDictionary& D, double M[6]) {
  double V[6];
  auto* A = D.GetArray("Matrix");
  if (!ExactNumbers(A, 6, V)) return false;
  std::copy(V, V + 6, M);
  return true;
}

// Most significant bit first, as shading data are packed.
class TBitReader {
 public:
  // Only a reference is kept, so the string must outlive the reader.
  explicit TBitReader(const std::string& Data) : FData(Data) {}
  uint64_t BitsLeft() const { return uint64_t(FData.size()) * 8 - FPos; }
  // There is no bounds check here: the caller must compare BitsLeft first. With the byte 10110100,
  // Read(2) gives 2 (binary 10) and a following Read(4) gives 13 (binary 1101).
  uint64_t Read(int Bits) {
    uint64_t V = 0;
    for (int i = 0; i < Bits; ++i) {
      const uint64_t Byte = FPos >> 3;
      const int Bit = 7 - int(FPos & 7);
      V = (V << 1) | ((uint8_t(FData[size_t(Byte)]) >> Bit) & 1u);
      ++FPos;
    }
    return V;
  }
  // Moves to the next byte boundary: position 13 becomes 16, and 16 stays. The data end on a
  // boundary too, so this cannot pass the end and BitsLeft cannot wrap.
  void Align() { FPos = (FPos + 7) & ~uint64_t(7); }

 private:
  const std::string& FData;
  uint64_t FPos = 0;
};

bool ValidBits(int Bits, std::initializer_list<int> Allowed) {
  return std::find(Allowed.begin(), Allowed.end(), Bits) != Allowed.end();
}

struct TVertex {
  double X = 0, Y = 0;
  double C[TPDFColorSpace::MaxComponents] = {};
};

// Everything a mesh shading needs while it is read.
struct TMesh {
  // The references are to objects of the caller, so a TMesh must not outlive the call that made
  // it.
  TPDFShadingBuild& Build;
  TPDFShadingColor& Color;
  TPDFShadingFunction& Function;
  TPatternPaint& Paint;
  int Comps = 0;  // components per vertex: 1 with a function
  int BitsCoord = 0, BitsComp = 0, BitsFlag = 0;
  // Ranges in pairs: X low and high, Y low and high, then low and high of each component, hence
  // the index 4 + 2 * i.
  double Decode[4 + 2 * TPDFColorSpace::MaxComponents] = {};
  double TLo = 0, THi = 1;  // the function's domain, for subdivision

  bool Full() const { return Paint.FPatches.size() >= TPDFShadingBuild::MaxPatches; }

  double Sample(TBitReader& R, int Bits, double Lo, double Hi) {
    // The largest raw value maps exactly to Hi. With 8 bits and a range of -100 to 100, raw 51
    // gives -100 + 51 * 200 / 255 = -60. The first case avoids a shift by 64, which is undefined.
    const double Max = Bits >= 64 ? 18446744073709551615.0 : double((uint64_t(1) << Bits) - 1);
    return Lo + double(R.Read(Bits)) * (Hi - Lo) / Max;
  }
  size_t VertexBits() const { return size_t(2 * BitsCoord + Comps * BitsComp); }
  TVertex ReadVertex(TBitReader& R) {
    TVertex V;
    V.X = Sample(R, BitsCoord, Decode[0], Decode[1]);
    V.Y = Sample(R, BitsCoord, Decode[2], Decode[3]);
    for (int i = 0; i < Comps; ++i) V.C[i] = Sample(R, BitsComp, Decode[4 + 2 * i], Decode[5 + 2 * i]);
    return V;
  }
  // With a function, C holds a single parameter in C[0] and the function supplies the colour
  // components; without one, C already holds them.
  void RGB(const double* C, double* Out) {
    if (Function.Present()) {
      double Y[TPDFColorSpace::MaxComponents];
      Function.Run(C, 1, Y);
      Color.ToRGB(Y, Out);
    } else {
      Color.ToRGB(C, Out);
    }
  }
  // Sub-triangles (or sub-patches) per side for a function-coloured piece
  // whose parameter spans Span: enough that the function's curve shows.
  int Subdivision(double Span) const {
    // Plain colours need no splitting, since there is no curve to follow. Otherwise a span of the
    // whole range gives 8 pieces per side and 0.3 of it gives ceil(2.4) = 3. A zero span or a
    // result that is not finite gives 1.
    if (!Function.Present()) return 1;
    const double Range = std::fabs(THi - TLo) > 0 ? std::fabs(THi - TLo) : 1.0;
    const double K = std::ceil(std::fabs(Span) / Range * 8.0);
    return int(std::clamp(std::isfinite(K) ? K : 1.0, 1.0, 8.0));
  }

  void Triangle(const TVertex& A, const TVertex& B, const TVertex& C) {
    Build.Budget.Spend(4);
    // Only the first component is measured. It is the parameter when a function is present, and
    // Subdivision ignores the span when there is none.
    const double Span = std::max({A.C[0], B.C[0], C.C[0]}) - std::min({A.C[0], B.C[0], C.C[0]});
    const int K = Subdivision(Span);
    // Barycentric grid of K x K sub-triangles.
    auto At = [&](int I, int J, TVertex& V) {
      const double U = double(I) / K, W = double(J) / K, S = 1 - U - W;
      V.X = S * A.X + U * B.X + W * C.X;
      V.Y = S * A.Y + U * B.Y + W * C.Y;
      for (int c = 0; c < Comps; ++c) V.C[c] = S * A.C[c] + U * B.C[c] + W * C.C[c];
    };
    auto Emit = [&](const TVertex& P, const TVertex& Q, const TVertex& R) {
      if (Full()) return;
      AddTriangle(P, Q, R);
    };
    for (int I = 0; I < K; ++I)
      for (int J = 0; I + J < K; ++J) {
        TVertex P, Q, R, S2;
        At(I, J, P);
        At(I + 1, J, Q);
        At(I, J + 1, R);
        Emit(P, Q, R);
        // Fills the inverted triangle between upright neighbours; along the slanted edge there is
        // none. K = 2 gives three upright and one inverted, K * K = 4 in all.
        if (I + J + 1 < K) {
          At(I + 1, J + 1, S2);
          Emit(Q, S2, R);
        }
      }
  }
  void AddTriangle(const TVertex& P, const TVertex& Q, const TVertex& R) {
    AddPatch([&](TMeshPatch& M) {
      M.Triangle = true;
      const TVertex* V[3] = {&P, &Q, &R};
      for (int i = 0; i < 3; ++i) {
        M.P[i][0] = V[i]->X;
        M.P[i][1] = V[i]->Y;
        RGB(V[i]->C, M.C[i]);
      }
    });
  }
  template <class F>
  void AddPatch(F&& Fill) {
    // Does not test the limit itself, so callers check Full() first. Fill must not add patches,
    // because growing the vector would invalidate the reference it was given.
    Paint.FPatches.emplace_back();
    Fill(Paint.FPatches.back());
  }

  // A patch from its 4 x 4 control grid G[i][j] (i along one side, j along
  // the other) and corner components: corner 0 at G[0][0], 1 at G[0][3], 2 at
  // G[3][3], 3 at G[3][0].
  void Patch(const double G[4][4][2], const double Corner[4][TPDFColorSpace::MaxComponents]) {
    Build.Budget.Spend(16);
    const double Lo = std::min({Corner[0][0], Corner[1][0], Corner[2][0], Corner[3][0]});
    const double Hi = std::max({Corner[0][0], Corner[1][0], Corner[2][0], Corner[3][0]});
    const int K = Subdivision(Hi - Lo);
    if (K == 1) {
      if (Full()) return;
      AddPatch([&](TMeshPatch& M) {
        // Walks the boundary corner by corner: slots 0, 3, 6 and 9 are corners 0 to 3, which
        // matches the order of the colours in M.C.
        static const int Ring[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                        {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
        for (int k = 0; k < 12; ++k) {
          M.P[k][0] = G[Ring[k][0]][Ring[k][1]][0];
          M.P[k][1] = G[Ring[k][0]][Ring[k][1]][1];
        }
        static const int Inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
        for (int k = 0; k < 4; ++k) {
          M.I[k][0] = G[Inner[k][0]][Inner[k][1]][0];
          M.I[k][1] = G[Inner[k][0]][Inner[k][1]][1];
        }
        M.Curved = M.Interior = true;
        for (int c = 0; c < 4; ++c) RGB(Corner[c], M.C[c]);
      });
      return;
    }
    // Function-coloured across a wide parameter span: K x K straight-sided
    // pieces on the surface, each corner coloured through the function.
    auto Bern = [](double T, double* B) {
      const double S = 1 - T;
      B[0] = S * S * S, B[1] = 3 * T * S * S, B[2] = 3 * T * T * S, B[3] = T * T * T;
    };
    // Evaluates the bicubic surface: U runs along the first index of G and V along the second, so
    // (0, 1) lands on G[0][3], corner 1.
    auto Point = [&](double U, double V, double* Out) {
      double BU[4], BV[4];
      Bern(U, BU);
      Bern(V, BV);
      Out[0] = Out[1] = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          Out[0] += G[i][j][0] * BU[i] * BV[j];
          Out[1] += G[i][j][1] * BU[i] * BV[j];
        }
    };
    // Bilinear blend of the corner parameters. With corners 0, 0, 1, 1 the parameter at U = 0.5 is
    // 0.5 for any V.
    auto Param = [&](double U, double V) {
      // Corners: (0,0) c0, (0,1) c1, (1,1) c2, (1,0) c3.
      return (1 - U) * (1 - V) * Corner[0][0] + (1 - U) * V * Corner[1][0] + U * V * Corner[2][0] +
             U * (1 - V) * Corner[3][0];
    };
    for (int a = 0; a < K; ++a)
      for (int b = 0; b < K; ++b) {
        if (Full()) return;
        const double U0 = double(a) / K, U1 = double(a + 1) / K, V0 = double(b) / K, V1 = double(b + 1) / K;
        AddPatch([&](TMeshPatch& M) {
          const double UV[4][2] = {{U0, V0}, {U0, V1}, {U1, V1}, {U1, V0}};
          for (int c = 0; c < 4; ++c) {
            // Only the four corners are set, in the same slots 0, 3, 6 and 9 a curved patch uses
            // for them.
            Point(UV[c][0], UV[c][1], M.P[3 * c]);
            double T[TPDFColorSpace::MaxComponents] = {Param(UV[c][0], UV[c][1])};
            RGB(T, M.C[c]);
          }
        });
      }
  }
};

// Coons boundary to tensor interior control points.
void CoonsInterior(double G[4][4][2]) {
  // Needs all twelve boundary points in place. The weights add up to 9 before the division, so the
  // interior moves with the boundary: if every boundary coordinate is 5, the result is (-20 + 60 -
  // 20 + 30 - 5) / 9 = 5.
  for (int k = 0; k < 2; ++k) {
    auto p = [&](int i, int j) { return G[i][j][k]; };
    G[1][1][k] = (-4 * p(0, 0) + 6 * (p(0, 1) + p(1, 0)) - 2 * (p(0, 3) + p(3, 0)) + 3 * (p(3, 1) + p(1, 3)) -
                  p(3, 3)) / 9;
    G[1][2][k] = (-4 * p(0, 3) + 6 * (p(0, 2) + p(1, 3)) - 2 * (p(0, 0) + p(3, 3)) + 3 * (p(3, 2) + p(1, 0)) -
                  p(3, 0)) / 9;
    G[2][1][k] = (-4 * p(3, 0) + 6 * (p(3, 1) + p(2, 0)) - 2 * (p(3, 3) + p(0, 0)) + 3 * (p(0, 1) + p(2, 3)) -
                  p(0, 3)) / 9;
    G[2][2][k] = (-4 * p(3, 3) + 6 * (p(3, 2) + p(2, 3)) - 2 * (p(3, 0) + p(0, 3)) + 3 * (p(0, 2) + p(2, 0)) -
                  p(0, 0)) / 9;
  }
}

bool ReadMesh(int Type, TPDFStream* Stream, const TPDFDictionary& D, TMesh& M, std::string& Why) {
  if (!Stream) {
    Why = "mesh shading without data";
    return false;
  }
  M.BitsCoord = int(D.GetNumber("BitsPerCoordinate", 0));
  M.BitsComp = int(D.GetNumber("BitsPerComponent", 0));
  // Type 5 has no edge flags, its connectivity comes from the row length, so zero bits are set and
  // the flag check below is skipped.
  M.BitsFlag = Type == 5 ? 0 : int(D.GetNumber("BitsPerFlag", 0));
  if (!ValidBits(M.BitsCoord, {1, 2, 4, 8, 12, 16, 24, 32}) || !ValidBits(M.BitsComp, {1, 2, 4, 8, 12, 16}) ||
      (Type != 5 && !ValidBits(M.BitsFlag, {2, 4, 8}))) {
    Why = "unusable bit sizes in mesh shading";
    return false;
  }
  // Must be settled before Decode is read, because it decides how many numbers are required: 6
  // with a function, 10 for plain RGB.
  M.Comps = M.Function.Present() ? 1 : M.Color.Components();
  if (!LeadingNumbers(D.GetArray("Decode"), 4 + 2 * M.Comps, M.Decode)) {
    Why = "mesh shading without a usable Decode array";
    return false;
  }
  if (M.Function.Present()) {
    M.TLo = M.Decode[4];
    M.THi = M.Decode[5];
  }
  std::string Data;
  try {
    Data = Stream->GetDecodedStream();
  } catch (const std::exception&) {
    // Undecodable data are treated as empty, so no patch is read and the mesh is refused through
    // Why instead of by an exception.
    Data.clear();
  }
  TBitReader R(Data);
  const size_t VBits = M.VertexBits();

  if (Type == 4) {
    std::vector<TVertex> Pending;
    TVertex Last[3];
    bool HaveLast = false;
    // Flag and vertex are checked together, so the reads below cannot run past the end; a cut-off
    // last vertex is dropped.
    while (!M.Full() && R.BitsLeft() >= VBits + size_t(M.BitsFlag)) {
      const uint64_t Flag = R.Read(M.BitsFlag);
      TVertex V = M.ReadVertex(R);
      R.Align();
      // Once a fresh triangle is begun, its second and third vertices are taken whatever their
      // flags say. A shared-edge flag before any triangle exists also begins a fresh one.
      if (!Pending.empty() || Flag == 0 || !HaveLast) {
        Pending.push_back(V);
        if (Pending.size() == 3) {
          M.Triangle(Pending[0], Pending[1], Pending[2]);
          std::copy(Pending.begin(), Pending.end(), Last);
          HaveLast = true;
          Pending.clear();
        }
      } else if (Flag == 1 || Flag == 2) {
        // After triangle a, b, c, a new vertex d makes b, c, d with flag 1 and a, c, d with flag
        // 2. A and B are copies because Last is overwritten below.
        const TVertex A = Flag == 1 ? Last[1] : Last[0];
        const TVertex B = Last[2];
        M.Triangle(A, B, V);
        Last[0] = A, Last[1] = B, Last[2] = V;
      } else {
        break;  // no such edge to share: the data end here
      }
    }
  } else if (Type == 5) {
    const double PerRow = D.GetNumber("VerticesPerRow", 0);
    // Written as a negation so that NaN is refused as well. The upper bound keeps the two reserve
    // calls below to a sensible size.
    if (!(PerRow >= 2) || PerRow > 1e6) {
      Why = "lattice shading without a usable VerticesPerRow";
      return false;
    }
    const size_t N = size_t(PerRow);
    std::vector<TVertex> Prev, Row;
    Prev.reserve(N);
    Row.reserve(N);
    while (!M.Full()) {
      Row.clear();
      while (Row.size() < N && R.BitsLeft() >= VBits) Row.push_back(M.ReadVertex(R));
      if (Row.size() < N) break;  // a partial row adds nothing
      // Each cell between two rows becomes two triangles sharing the diagonal from Prev[i + 1] to
      // Row[i]; rows of 3 vertices give 4 triangles before any splitting.
      if (!Prev.empty())
        for (size_t i = 0; i + 1 < N && !M.Full(); ++i) {
          M.Triangle(Prev[i], Prev[i + 1], Row[i]);
          M.Triangle(Prev[i + 1], Row[i + 1], Row[i]);
        }
      // The swap reuses both buffers; the older row left in Row is cleared at the top of the loop.
      std::swap(Prev, Row);
    }
  } else {
    const bool Tensor = Type == 7;
    double G[4][4][2] = {};
    double Corner[4][TPDFColorSpace::MaxComponents] = {};
    bool HavePrev = false;
    // The boundary ring in the order the data give it.
    static const int Ring[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                    {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    static const int Inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    const size_t CompBits = size_t(M.Comps * M.BitsComp);
    while (!M.Full()) {
      if (R.BitsLeft() < size_t(M.BitsFlag)) break;
      const uint64_t Flag = R.Read(M.BitsFlag);
      // A patch that continues another needs one to continue. The data end here otherwise, and the
      // patches read so far are kept.
      if (Flag > 3 || (Flag != 0 && !HavePrev)) break;
      const int NewPoints = (Flag == 0 ? 12 : 8) + (Tensor ? 4 : 0);
      const int NewColors = Flag == 0 ? 4 : 2;
      // The whole patch must be present before any of it is read. A Coons patch with flag 0,
      // 16-bit coordinates and three 8-bit components needs 12 * 32 + 4 * 24 = 480 bits; with
      // another flag it needs 8 * 32 + 2 * 24 = 304.
      if (R.BitsLeft() < size_t(NewPoints) * 2 * size_t(M.BitsCoord) + size_t(NewColors) * CompBits) break;
      double Pts[16][2];
      for (int k = 0; k < NewPoints; ++k) {
        Pts[k][0] = M.Sample(R, M.BitsCoord, M.Decode[0], M.Decode[1]);
        Pts[k][1] = M.Sample(R, M.BitsCoord, M.Decode[2], M.Decode[3]);
      }
      double Cols[4][TPDFColorSpace::MaxComponents];
      for (int c = 0; c < NewColors; ++c)
        for (int i = 0; i < M.Comps; ++i)
          Cols[c][i] = M.Sample(R, M.BitsComp, M.Decode[4 + 2 * i], M.Decode[5 + 2 * i]);
      R.Align();

      // The new grid is built apart from G, because the shared side is still read from the
      // previous patch.
      double NG[4][4][2] = {};
      double NC[4][TPDFColorSpace::MaxComponents] = {};
      int First = 0;
      if (Flag != 0) {
        // The shared side of the previous patch: its side Flag, walked from
        // corner Flag on, becomes the new patch's first side.
        for (int k = 0; k < 4; ++k) {
          // Sides start at ring slots 0, 3, 6 and 9. Flag 1 takes slots 3 to 6; flag 3 takes 9,
          // 10, 11 and, through the remainder, slot 0.
          const int* From = Ring[(3 * int(Flag) + k) % 12];
          NG[Ring[k][0]][Ring[k][1]][0] = G[From[0]][From[1]][0];
          NG[Ring[k][0]][Ring[k][1]][1] = G[From[0]][From[1]][1];
        }
        std::copy(Corner[Flag], Corner[Flag] + M.Comps, NC[0]);
        std::copy(Corner[(Flag + 1) % 4], Corner[(Flag + 1) % 4] + M.Comps, NC[1]);
        First = 4;
      }
      // Next counts points used from the data while k counts ring slots. They differ for a shared
      // side: Pts[0] then goes to slot 4.
      int Next = 0;
      for (int k = First; k < 12; ++k, ++Next) {
        NG[Ring[k][0]][Ring[k][1]][0] = Pts[Next][0];
        NG[Ring[k][0]][Ring[k][1]][1] = Pts[Next][1];
      }
      if (Tensor) {
        for (int k = 0; k < 4; ++k, ++Next) {
          NG[Inner[k][0]][Inner[k][1]][0] = Pts[Next][0];
          NG[Inner[k][0]][Inner[k][1]][1] = Pts[Next][1];
        }
      } else {
        // Runs only after the ring is complete, since the interior is computed from it.
        CoonsInterior(NG);
      }
      // Two new colours go to corners 2 and 3, behind the two inherited ones; four fill corners 0
      // to 3.
      for (int c = 0; c < NewColors; ++c) std::copy(Cols[c], Cols[c] + M.Comps, NC[4 - NewColors + c]);
      // Copies all 4 * 4 * 2 = 32 numbers. The full grid is kept even if Patch splits the piece,
      // because the next patch may share one of its sides.
      std::copy(&NG[0][0][0], &NG[0][0][0] + 32, &G[0][0][0]);
      for (int c = 0; c < 4; ++c) std::copy(NC[c], NC[c] + M.Comps, Corner[c]);
      HavePrev = true;
      M.Patch(G, Corner);
    }
  }
  if (M.Paint.FPatches.empty()) {
    Why = "mesh shading without a complete patch or triangle";
    return false;
  }
  M.Paint.FPatternType = ptMesh;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

bool TPDFShadingColor::Load(TPDFObject* Space, TPDFColorManager& CM) {
  FColorManager = &CM;
  Space = FollowRef(Space);
  std::string Family = FirstName(Space);
  auto* A = PDFCast<TPDFArray>(Space);
  if (Family == "ICCBased" && A) {
    // An ICC space is replaced by its alternate's family name. With A cleared, only the device and
    // Cal names can match below, since the other families need their array.
    Family = ICCBasedAlternate(A->GetItem(1));
    A = nullptr;  // the alternate is a device space by name
  }
  if (Family == "DeviceGray" || Family == "CalGray" || Family == "G") {
    FFamily = cfGray, FComponents = 1;
  } else if (Family == "DeviceRGB" || Family == "CalRGB" || Family == "RGB") {
    FFamily = cfRGB, FComponents = 3;
  } else if (Family == "DeviceCMYK" || Family == "CMYK") {
    FFamily = cfCMYK, FComponents = 4;
  } else if (A && (Family == "Lab" || Family == "Separation" || Family == "DeviceN" || Family == "Indexed")) {
    FSpace = TPDFColorSpace::Load(A, CM);
    if (!FSpace) return false;
    FFamily = FSpace->Family();
    FComponents = FSpace->ComponentCount();
  } else {
    return false;
  }
  // Callers use fixed arrays of MaxComponents, so a space with more components has to be refused
  // here.
  return FComponents > 0 && FComponents <= TPDFColorSpace::MaxComponents;
}

void TPDFShadingColor::ToRGB(const double* In, double* RGB) {
  switch (FFamily) {
    case cfGray: RGB[0] = RGB[1] = RGB[2] = In[0]; return;
    case cfRGB: RGB[0] = In[0], RGB[1] = In[1], RGB[2] = In[2]; return;
    case cfCMYK: {
      const TPDFRGBColor C = FColorManager->CMYK2RGB({In[0], In[1], In[2], In[3]});
      RGB[0] = C.Red, RGB[1] = C.Green, RGB[2] = C.Blue;
      return;
    }
    default: {
      // These spaces return a packed colour with 8 bits per channel, so the channels are scaled
      // back to the range 0 to 1.
      const uint32_t V = FSpace ? FSpace->GetColor(In, size_t(FComponents)) : ColorBlack;
      RGB[0] = ColorValueRed(V) / 255.0;
      RGB[1] = ColorValueGreen(V) / 255.0;
      RGB[2] = ColorValueBlue(V) / 255.0;
    }
  }
}

bool TPDFShadingFunction::Load(TPDFObject* Source, int Outputs) {
  FFunctions.clear();
  FOutputs = Outputs;
  Source = FollowRef(Source);
  if (auto* A = PDFCast<TPDFArray>(Source)) {
    // An array must hold exactly one function for each colour component, whereas a single function
    // may have more outputs than needed.
    if (A->GetCount() != Outputs) return false;
    for (int i = 0; i < Outputs; ++i) {
      auto F = TPDFFunction::FunctionFactory(A->GetItemFollow(i));
      if (!F || F->OutputCount() < 1) return false;
      FFunctions.push_back(std::move(F));
    }
    return true;
  }
  auto F = TPDFFunction::FunctionFactory(Source);
  if (!F || F->OutputCount() < Outputs) return false;
  FFunctions.push_back(std::move(F));
  return true;
}

void TPDFShadingFunction::Run(const double* In, size_t InCount, double* Out) const {
  if (FFunctions.size() == 1) {
    // The function's full output goes into a local buffer first, because it may exceed FOutputs
    // and Out has room only for the colour components. An array of one function also comes this
    // way.
    double Y[TPDFFunction::MaxValues];
    FFunctions[0]->RunFunction(In, InCount, Y, size_t(FFunctions[0]->OutputCount()));
    std::copy(Y, Y + FOutputs, Out);
    return;
  }
  for (size_t i = 0; i < FFunctions.size(); ++i) {
    double Y[TPDFFunction::MaxValues];
    FFunctions[i]->RunFunction(In, InCount, Y, 1);
    Out[i] = Y[0];
  }
}

int TPDFShadingFunction::Steps() const {
  // The function with the most steps decides, and the result is at least 2.
  int S = 2;
  for (const auto& F : FFunctions) S = std::max(S, F->Steps());
  return S;
}

bool BuildShadingPaint(TPDFObject* Shading, TPDFShadingBuild& Build, TPatternPaint& Paint, std::string& Why) {
  Shading = FollowRef(Shading);
  auto* Stream = PDFCast<TPDFStream>(Shading);
  TPDFDictionary* D = Stream ? Stream->GetDict() : PDFCast<TPDFDictionary>(Shading);
  if (!D) {
    Why = "no shading dictionary";
    return false;
  }
  const double TypeNumber = D->GetNumber("ShadingType", 0);
  // Fractions are cut off, so 2.9 counts as type 2; values outside 1 to 7, and NaN, become 0 and
  // are refused.
  const int Type = TypeNumber >= 1 && TypeNumber <= 7 ? int(TypeNumber) : 0;
  if (Type == 0) {
    Why = "unknown shading type";
    return false;
  }
  TPDFShadingColor Color;
  if (!Color.Load(D->Get("ColorSpace"), Build.ColorManager)) {
    Why = "unsupported colour space";
    return false;
  }
  const int N = Color.Components();
  TPDFShadingFunction Function;
  TPDFObject* FunctionObj = D->Get("Function");
  if (FunctionObj && !Function.Load(FunctionObj, N)) {
    Why = "unusable colour function";
    return false;
  }
  // The first three types compute colours from position alone, so nothing could colour them
  // without a function. Their code below calls Run without asking again.
  if (Type <= 3 && !Function.Present()) {
    Why = "shading without a colour function";
    return false;
  }

  double Box[4];
  Paint.FHasBBox = LeadingNumbers(D->GetArray("BBox"), 4, Box);
  if (Paint.FHasBBox) {
    Paint.FShadingBBox[0] = std::min(Box[0], Box[2]);
    Paint.FShadingBBox[1] = std::min(Box[1], Box[3]);
    Paint.FShadingBBox[2] = std::max(Box[0], Box[2]);
    Paint.FShadingBBox[3] = std::max(Box[1], Box[3]);
  }
  double Back[TPDFColorSpace::MaxComponents];
  Paint.FHasBackground = LeadingNumbers(D->GetArray("Background"), N, Back);
  if (Paint.FHasBackground) Color.ToRGB(Back, Paint.FBackground);

  if (Type == 1) {
    double Dom[4] = {0, 1, 0, 1};
    if (auto* A = D->GetArray("Domain")) LeadingNumbers(A, 4, Dom);
    double M[6] = {1, 0, 0, 1, 0, 0};
    ReadMatrix(*D, M);
    // Maps the unit square onto the Domain first and then through Matrix. The lengths of its two
    // axes give the raster size, and it is stored as the image matrix.
    const TAffineMatrix Unit = TAffineMatrix::Multiply({Dom[1] - Dom[0], 0, 0, Dom[3] - Dom[2], Dom[0], Dom[2]},
                                               {M[0], M[1], M[2], M[3], M[4], M[5]});
    // About one sample per two device pixels, within bounds.
    const double S = std::isfinite(Build.Scale) ? Build.Scale : 1.0;
    auto Count = [&](double Len) {
      // A side of 300 units at scale 2 gives 300 samples. The floor of 2 and the cap hold for
      // empty or huge domains too.
      const double C = std::ceil(Len * S / 2);
      return int(std::clamp(std::isfinite(C) ? C : 2.0, 2.0, double(TPDFShadingBuild::MaxSamples)));
    };
    const int W = Count(std::hypot(Unit.eM11, Unit.eM12)), H = Count(std::hypot(Unit.eM21, Unit.eM22));
    Build.Budget.Spend(uint64_t(W) * uint64_t(H) / 4 + 1);
    Paint.FTileImage.SetSize(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Samples are taken at pixel centres with row 0 at the top of the Domain. For a Domain of
        // 0 to 1 and 4 by 4 samples, the first is at (0.125, 0.875).
        const double In[2] = {Dom[0] + (x + 0.5) * (Dom[1] - Dom[0]) / W, Dom[3] - (y + 0.5) * (Dom[3] - Dom[2]) / H};
        double Out[TPDFColorSpace::MaxComponents], RGB[3];
        Function.Run(In, 2, Out);
        Color.ToRGB(Out, RGB);
        Paint.FTileImage.SetPixel(x, y, {UnitToByte(RGB[0]), UnitToByte(RGB[1]), UnitToByte(RGB[2])});
      }
    Paint.FImageMatrix[0] = Unit.eM11, Paint.FImageMatrix[1] = Unit.eM12;
    Paint.FImageMatrix[2] = Unit.eM21, Paint.FImageMatrix[3] = Unit.eM22;
    Paint.FImageMatrix[4] = Unit.eDx, Paint.FImageMatrix[5] = Unit.eDy;
    Paint.FPatternType = ptImage;
    return true;
  }

  if (Type == 2 || Type == 3) {
    const int NC = Type == 2 ? 4 : 6;
    double C[6];
    if (!LeadingNumbers(D->GetArray("Coords"), NC, C)) {
      Why = "shading without usable Coords";
      return false;
    }
    // In the six radial numbers, each centre is followed by its radius, so the radii are at 2 and
    // 5.
    if (Type == 3 && (C[2] < 0 || C[5] < 0)) {
      Why = "radial shading with a negative radius";
      return false;
    }
    double Dom[2] = {0, 1};
    if (auto* A = D->GetArray("Domain")) LeadingNumbers(A, 2, Dom);
    if (auto* E = D->GetArray("Extend"); E && E->GetCount() >= 2) {
      for (int i = 0; i < 2; ++i)
        if (auto* B = PDFCast<TPDFBoolean>(E->GetItemFollow(i))) Paint.FExtend[i] = B->AsBoolean();
    }
    // Stops over the Domain, dense enough to follow curved functions.
    const int Stops = std::clamp(std::max(Function.Steps(), 65), 2, TPDFShadingBuild::MaxStops);
    Build.Budget.Spend(uint64_t(Stops) / 4 + 1);
    Paint.FCoords.assign(C, C + NC);
    Paint.FRGBList.resize(size_t(Stops) * 3);
    for (int i = 0; i < Stops; ++i) {
      // The first and last stops fall exactly on the ends of the Domain. With 65 stops over 0 to 1
      // they are 1/64 apart, so stop 16 is at 0.25. At least two stops keep the divisor above
      // zero.
      const double T = Dom[0] + (Dom[1] - Dom[0]) * i / (Stops - 1);
      double Out[TPDFColorSpace::MaxComponents];
      Function.Run(&T, 1, Out);
      Color.ToRGB(Out, &Paint.FRGBList[size_t(i) * 3]);
    }
    Paint.FPatternType = Type == 2 ? ptAxial : ptRadial;
    return true;
  }

  // With a function, mesh colours are one parameter each, mapped through it.
  TMesh M{Build, Color, Function, Paint};
  return ReadMesh(Type, Stream, *D, M, Why);
}

}  // namespace huecheck
