/*
 * Turns the coded data of JBIG2 segments into bitmaps, either pixel by pixel or by pasting symbols
 * and patterns. The bilevel procedures at the top (arithmetic, MMR, refinement) are the base:
 * dictionaries and halftone planes are decoded through them, and an aggregate symbol is decoded as
 * a small text region. Decoders, integer contexts and statistics are shared by reference and move
 * on with each value read, so values must be read in exactly the coded order. Damaged input is
 * reported by throwing EJBIG2Error, and the work is charged to a budget.
 */
#include "pdf/images/JBIG2Regions.h"

#include <algorithm>
#include <cstring>

#include "pdf/images/MMRDecoder.h"

namespace huecheck {

namespace jbig2 {

// Two to the number of context bits: 16 for template 0, 13 for template 1 and 10 for templates 2
// and 3. The layouts built in DecodeGenericRegion must stay within these counts.
size_t GenericContexts(int Template) { return Template == 0 ? 65536 : Template == 1 ? 8192 : 1024; }
// 13 context bits for template 0 and 10 for the other, as laid out in DecodeRefinementRegion.
size_t RefinementContexts(int Template) { return Template == 0 ? 8192 : 1024; }

}  // namespace jbig2

namespace {

// Big-endian. The casts come before the shifts because a byte promoted to int and shifted by 24
// could reach the sign bit.
uint32_t Read32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// Smallest L with 2^L >= N: 5 gives 3, 8 gives 3, and both 0 and 1 give 0, which means no bits are
// needed to tell the items apart.
int CeilLog2(uint64_t N) {
  int L = 0;
  while ((uint64_t(1) << L) < N) ++L;
  return L;
}

// The fixed pixels of a generic template as windows over the two rows
// above and the current row: row y-1 from X1L to X1R, row y-2 from X2L to
// X2R (none when X2L > X2R), and N0 pixels to the left in row y.
struct TTemplateShape {
  int N0, X1L, X1R, X2L, X2R;
};

// Template 1, for example, has 3 pixels to the left, 5 from row y-1 (-2 to 2) and 4 from row y-2
// (-1 to 2); with its one adaptive pixel that makes 13 context bits. Template 3 ends in 1, 0, an
// empty range, so it takes nothing from row y-2.
constexpr TTemplateShape Shapes[4] = {{4, -2, 2, -1, 1}, {3, -2, 2, -1, 2}, {2, -2, 1, -1, 1}, {4, -3, 1, 1, 0}};

// Context for typical prediction of each template.
constexpr uint32_t SLTPContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

}  // namespace

// Decodes row by row, forming each pixel's context from sliding windows over pixels already
// decoded plus the adaptive pixels. Out must arrive zeroed, because pixels are only set, not
// cleared. P.MMR is not looked at here; callers pick DecodeGenericMMR themselves. When the data
// run out the rows not yet reached stay as they were.
void DecodeGenericRegion(TArithmeticDecoder& A, TArithmeticDecoderStats& Stats, TJBIG2Bitmap& Out,
                         const TGenericRegionParams& P) {
  const int W = Out.Width(), H = Out.Height();
  const int T = std::clamp(P.Template, 0, 3);
  if (Stats.Size() < jbig2::GenericContexts(T)) throw EJBIG2Error("JBIG2 generic statistics too small");
  Out.Budget().Work(uint64_t(W) * uint64_t(H));
  const TTemplateShape& S = Shapes[T];
  // Masks that keep each window at its width: 4 pixels to the left give 15, a row y-1 range of -2
  // to 2 gives 31. M2 is 0 when the template has no row y-2.
  const uint32_t M0 = (1u << S.N0) - 1, M1 = (1u << (S.X1R - S.X1L + 1)) - 1;
  const uint32_t M2 = S.X2L <= S.X2R ? (1u << (S.X2R - S.X2L + 1)) - 1 : 0;
  const int8_t* AT = P.AT;
  bool LTP = false;
  for (int Y = 0; Y < H; ++Y) {
    if (A.Exhausted()) return;
    if (P.TPGDON) {
      // The decoded bit says whether the prediction state changes, not what it is, so LTP must
      // carry over from row to row. While it is on, the row repeats the one above and no pixel
      // bits are read for it.
      LTP = LTP != bool(A.DecodeBit(Stats, SLTPContext[T]));
      if (LTP) {
        Out.CopyRow(Y, Y - 1);
        continue;
      }
    }
    uint32_t W0 = 0, W1 = 0, W2 = 0;
    // Fill the windows for X = 0. Columns left of the bitmap and rows above it are asked for here,
    // so Get has to accept coordinates outside the bitmap.
    for (int K = S.X1L; K <= S.X1R; ++K) W1 = W1 << 1 | uint32_t(Out.Get(K, Y - 1));
    for (int K = S.X2L; K <= S.X2R; ++K) W2 = W2 << 1 | uint32_t(Out.Get(K, Y - 2));
    uint8_t* Row = Out.Row(Y);
    for (int X = 0; X < W; ++X) {
      int Pixel = 0;
      // A skipped pixel is 0 and takes no bit from the decoder, but it still shifts into the
      // windows below so that its neighbours see the right context.
      if (!(P.Skip && P.Skip->Get(X, Y))) {
        uint32_t Cx;
        // Window bits and adaptive pixels are packed without gaps. For template 0 that is W0 in
        // bits 0 to 3, the first adaptive pixel in 4, W1 in 5 to 9, two adaptive pixels in 10 and
        // 11, W2 in 12 to 14 and the last in 15. The other templates use only the first AT pair.
        switch (T) {
          case 0:
            Cx = W0 | uint32_t(Out.Get(X + AT[0], Y + AT[1])) << 4 | W1 << 5 |
                 uint32_t(Out.Get(X + AT[2], Y + AT[3])) << 10 | uint32_t(Out.Get(X + AT[4], Y + AT[5])) << 11 |
                 W2 << 12 | uint32_t(Out.Get(X + AT[6], Y + AT[7])) << 15;
            break;
          case 1: Cx = W0 | uint32_t(Out.Get(X + AT[0], Y + AT[1])) << 3 | W1 << 4 | W2 << 9; break;
          case 2: Cx = W0 | uint32_t(Out.Get(X + AT[0], Y + AT[1])) << 2 | W1 << 3 | W2 << 7; break;
          default: Cx = W0 | uint32_t(Out.Get(X + AT[0], Y + AT[1])) << 4 | W1 << 5; break;
        }
        Pixel = A.DecodeBit(Stats, Cx);
        if (Pixel) Row[X >> 3] |= uint8_t(0x80 >> (X & 7));
      }
      W0 = (W0 << 1 | uint32_t(Pixel)) & M0;
      // Slides to the next column: with X1R = 2, going from X = 0 to X = 1 brings in column 3, and
      // the mask drops the leftmost pixel.
      W1 = (W1 << 1 | uint32_t(Out.Get(X + 1 + S.X1R, Y - 1))) & M1;
      if (M2) W2 = (W2 << 1 | uint32_t(Out.Get(X + 1 + S.X2R, Y - 2))) & M2;
    }
  }
}

// Decodes up to Out.Height() rows and stops early at the first row that is not frOK. The result
// tells the caller where the next coded item starts, which the halftone planes depend on.
size_t DecodeGenericMMR(const uint8_t* Data, size_t Size, TJBIG2Bitmap& Out) {
  if (Out.Width() <= 0 || Out.Height() <= 0) return 0;
  Out.Budget().Work(uint64_t(Out.Stride()) * uint64_t(Out.Height()));
  TFaxBitReader Bits(Data, Size);
  TMMRDecoder Rows(Bits, Out.Width());
  for (int Y = 0; Y < Out.Height(); ++Y) {
    const TFaxRowResult R = Rows.DecodeRow2D();
    // The row is packed before its result is tested, so the row on which decoding stopped is still
    // written.
    Rows.PackRow(Out.Row(Y));
    Rows.Advance();
    if (R != frOK) break;
  }
  // An end-of-block mark (two end-of-line codes) may follow.
  if (Bits.Peek(24) == 0x001001) Bits.Skip(24);
  // Capped at Size so that a caller can add the result to its offset and subtract it from the
  // length without passing the end.
  return std::min(Bits.BytesUsed(), Size);
}

// Decodes Out as a corrected copy of the reference, which is shifted by DX, DY: pixel (X, Y) of
// Out corresponds to (X - DX, Y - DY) of the reference. The two bitmaps may differ in size. Pixels
// are drawn from contexts that mix what is already decoded in Out with the reference around that
// point.
void DecodeRefinementRegion(TArithmeticDecoder& A, TArithmeticDecoderStats& Stats, TJBIG2Bitmap& Out,
                            const TRefinementParams& P) {
  const int W = Out.Width(), H = Out.Height();
  const int T = P.Template ? 1 : 0;
  if (Stats.Size() < jbig2::RefinementContexts(T)) throw EJBIG2Error("JBIG2 refinement statistics too small");
  if (!P.Reference) throw EJBIG2Error("JBIG2 refinement without a reference");
  Out.Budget().Work(uint64_t(W) * uint64_t(H));
  const TJBIG2Bitmap& R = *P.Reference;
  // Reference offsets beyond any bitmap read zeros anyway.
  const int64_t DX = std::clamp<int64_t>(P.DX, -TJBIG2Bitmap::MaxSide * 2, TJBIG2Bitmap::MaxSide * 2);
  const int64_t DY = std::clamp<int64_t>(P.DY, -TJBIG2Bitmap::MaxSide * 2, TJBIG2Bitmap::MaxSide * 2);
  // The bounds are tested in 64 bits before the narrowing to int, so large offsets cannot wrap
  // round into the bitmap.
  const auto Ref = [&](int64_t X, int64_t Y) {
    return X < 0 || Y < 0 || X >= R.Width() || Y >= R.Height() ? 0 : R.Get(int(X), int(Y));
  };
  bool LTP = false;
  for (int Y = 0; Y < H; ++Y) {
    if (A.Exhausted()) return;
    // As in generic regions the bit toggles the state. Here the state does not settle a whole row;
    // it only allows the test below for each pixel.
    if (P.TPGRON) LTP = LTP != bool(A.DecodeBit(Stats, T == 0 ? 0x0010 : 0x0008));
    for (int X = 0; X < W; ++X) {
      const int64_t RX = X - DX, RY = Y - DY;
      if (LTP) {
        // Typical prediction: a pixel whose reference neighbourhood is all
        // one colour takes that colour.
        const int C = Ref(RX, RY);
        bool Same = true;
        for (int J = -1; J <= 1 && Same; ++J)
          for (int I = -1; I <= 1 && Same; ++I) Same = Ref(RX + I, RY + J) == C;
        // No bit is read for a predicted pixel, so this test decides how the rest of the data is
        // interpreted, not just this pixel's colour.
        if (Same) {
          Out.Set(X, Y, C);
          continue;
        }
      }
      uint32_t Cx;
      // The low four bits come from Out, the rest from the reference. In template 0 AT[0], AT[1]
      // is an offset within Out, while AT[2], AT[3] is one within the reference. Template 1 has no
      // adaptive pixels and ignores AT.
      if (T == 0) {
        Cx = uint32_t(Out.Get(X - 1, Y)) | uint32_t(Out.Get(X + 1, Y - 1)) << 1 | uint32_t(Out.Get(X, Y - 1)) << 2 |
             uint32_t(Out.Get(X + P.AT[0], Y + P.AT[1])) << 3 | uint32_t(Ref(RX + 1, RY + 1)) << 4 |
             uint32_t(Ref(RX, RY + 1)) << 5 | uint32_t(Ref(RX - 1, RY + 1)) << 6 | uint32_t(Ref(RX + 1, RY)) << 7 |
             uint32_t(Ref(RX, RY)) << 8 | uint32_t(Ref(RX - 1, RY)) << 9 | uint32_t(Ref(RX + 1, RY - 1)) << 10 |
             uint32_t(Ref(RX, RY - 1)) << 11 | uint32_t(Ref(RX + P.AT[2], RY + P.AT[3])) << 12;
      } else {
        Cx = uint32_t(Out.Get(X - 1, Y)) | uint32_t(Out.Get(X + 1, Y - 1)) << 1 | uint32_t(Out.Get(X, Y - 1)) << 2 |
             uint32_t(Out.Get(X - 1, Y - 1)) << 3 | uint32_t(Ref(RX + 1, RY + 1)) << 4 |
             uint32_t(Ref(RX, RY + 1)) << 5 | uint32_t(Ref(RX + 1, RY)) << 6 | uint32_t(Ref(RX, RY)) << 7 |
             uint32_t(Ref(RX - 1, RY)) << 8 | uint32_t(Ref(RX, RY - 1)) << 9;
      }
      Out.Set(X, Y, A.DecodeBit(Stats, Cx));
    }
  }
}

// --- text regions -----------------------------------------------------------------

namespace {

// One value from the arithmetic decoder or the Huffman table; false for
// the out-of-band value.
bool DecodeInt(TArithmeticDecoder* A, TArithmeticIntDecoder& IA, TJBIG2BitReader* R, const THuffmanTable* Table,
               int32_t& V) {
  // A decides the coding: when it is set, R and Table may be null. Otherwise R must be set, and a
  // missing table is an error only once a value is really needed from it.
  if (A) return IA.Decode(*A, V);
  if (!Table) throw EJBIG2Error("JBIG2 Huffman table missing");
  return Table->Decode(*R, V);
}

// For values where the out-of-band code has no meaning; it throws instead of returning a made-up
// number.
int32_t DecodeIntNotOOB(TArithmeticDecoder* A, TArithmeticIntDecoder& IA, TJBIG2BitReader* R,
                        const THuffmanTable* Table) {
  int32_t V = 0;
  if (!DecodeInt(A, IA, R, Table, V)) throw EJBIG2Error("JBIG2 out-of-band value where a number was expected");
  return V;
}

bool OutOfData(TArithmeticDecoder* A, TJBIG2BitReader* R) { return A ? A->Exhausted() : R->Overrun(); }

}  // namespace

// Places symbol instances strip by strip. T runs across the strips and S along them, so S is x and
// T is y unless P.Transposed swaps them. Each pass of the outer loop places at least one instance
// or finds the data used up, so it ends. If the data run out, the region is returned with what has
// been placed so far.
std::unique_ptr<TJBIG2Bitmap> DecodeTextRegion(TJBIG2Budget& Budget, const TTextRegionParams& P, TArithmeticDecoder* A,
                                               TTextDecoders* D, TArithmeticDecoderStats& GRStats,
                                               TJBIG2BitReader* R) {
  if (P.Huffman ? !R : !(A && D)) throw EJBIG2Error("JBIG2 text region without a decoder");
  if (!P.Huffman && !D->IAID) throw EJBIG2Error("JBIG2 text region without symbol decoder");
  if (P.Instances > jbig2::MaxInstances) throw EJBIG2Error("JBIG2 text region has too many instances");
  auto Region = std::make_unique<TJBIG2Bitmap>(Budget, P.Width, P.Height, P.DefaultPixel);
  const std::vector<TJBIG2Symbol>& Syms = *P.Symbols;
  // Stands in where a reference to an integer decoder is required but Huffman coding is used;
  // DecodeInt does not touch it then.
  TArithmeticIntDecoder Unused;
  const auto Int = [&](TArithmeticIntDecoder* IA, const THuffmanTable* T) {
    return DecodeIntNotOOB(A, IA ? *IA : Unused, R, T);
  };
  const int64_t Strips = int64_t(1) << P.LogStrips;

  // The first value is negated, then each strip adds its own delta, both in units of the strip
  // height. With LogStrips = 2, a first value of 1 gives -4, and a delta of 3 then puts the strip
  // at 8.
  int64_t StripT = -int64_t(Int(A ? &D->IADT : nullptr, P.DT)) * Strips;
  int64_t FirstS = 0;
  uint32_t N = 0;
  while (N < P.Instances) {
    if (OutOfData(A, R)) break;
    StripT += int64_t(Int(A ? &D->IADT : nullptr, P.DT)) * Strips;
    bool First = true;
    int64_t CurS = 0;
    for (;;) {
      if (First) {
        // FirstS is a running sum over the strips: each strip starts relative to the start of the
        // previous one, not to where its last symbol ended.
        FirstS += Int(A ? &D->IAFS : nullptr, P.FS);
        CurS = FirstS;
        First = false;
      } else {
        int32_t IDS;
        if (!DecodeInt(A, A ? D->IADS : Unused, R, P.DS, IDS)) break;  // end of strip
        CurS += int64_t(IDS) + P.DSOffset;
      }
      // Tested only after the S delta is read. The out-of-band value that closes the last strip is
      // thus consumed, which matters when an aggregate symbol leaves the same decoder to the rest
      // of its dictionary.
      if (N >= P.Instances || OutOfData(A, R)) break;
      int64_t CurT = 0;
      if (P.LogStrips > 0) CurT = A ? Int(&D->IAIT, nullptr) : int64_t(R->ReadBits(P.LogStrips));
      const int64_t TI = StripT + CurT;
      uint32_t ID;
      if (A) {
        ID = D->IAID->Decode(*A);
      } else if (P.SymbolIDTable) {
        int32_t V = 0;
        if (!P.SymbolIDTable->Decode(*R, V)) throw EJBIG2Error("JBIG2 out-of-band symbol number");
        ID = uint32_t(V);
      } else {
        ID = R->ReadBits(P.SymbolCodeLen);
      }
      // A negative Huffman value became a very large unsigned number above and is caught here as
      // well. Empty entries are refused because the bitmap is used right after.
      if (ID >= Syms.size() || !Syms[ID]) throw EJBIG2Error("JBIG2 symbol number out of range");
      int RI = 0;
      if (P.Refine) RI = A ? Int(&D->IARI, nullptr) : int(R->ReadBit());
      std::shared_ptr<const TJBIG2Bitmap> IB = Syms[ID];
      if (RI) {
        // The four deltas are coded in this order: width, height, x, y.
        const int32_t RDW = Int(A ? &D->IARDW : nullptr, P.RDW), RDH = Int(A ? &D->IARDH : nullptr, P.RDH);
        const int32_t RDX = Int(A ? &D->IARDX : nullptr, P.RDX), RDY = Int(A ? &D->IARDY : nullptr, P.RDY);
        TRefinementParams RP;
        RP.Template = P.RTemplate;
        RP.Reference = IB.get();
        // The shift halves the size change and rounds down, so the refined symbol stays roughly
        // centred on the old one: RDW = -3 and RDX = 1 give -2 + 1 = -1.
        RP.DX = (int64_t(RDW) >> 1) + RDX;
        RP.DY = (int64_t(RDH) >> 1) + RDY;
        std::copy(P.RAT, P.RAT + 4, RP.AT);
        auto Refined = std::make_shared<TJBIG2Bitmap>(Budget, int64_t(IB->Width()) + RDW, int64_t(IB->Height()) + RDH);
        if (A) {
          DecodeRefinementRegion(*A, GRStats, *Refined, RP);
        } else {
          // With Huffman coding each refinement is a byte-aligned arithmetic run of its own,
          // preceded by its size. The decoder is new each time, but GRStats carries on. The reader
          // then skips the stated size, whatever Sub consumed, and a size beyond the data sets
          // Overrun.
          const int32_t Size = Int(nullptr, P.RSize);
          R->AlignToByte();
          const size_t At = R->BytePosition();
          const size_t Len = std::min(size_t(std::max(Size, 0)), R->Size() - At);
          TArithmeticDecoder Sub(R->Data() + At, Len);
          DecodeRefinementRegion(Sub, GRStats, *Refined, RP);
          R->SkipBytes(size_t(std::max(Size, 0)));
        }
        IB = std::move(Refined);
      }
      const int64_t WI = IB->Width(), HI = IB->Height();
      Budget.Work(uint64_t(WI) * uint64_t(HI) / 8 + 16);
      // S ends on the symbol's far edge whichever corner is the reference; only the moment of the
      // step differs. For a 10 pixel wide symbol at CurS = 20, a right corner steps to 29 before
      // drawing and X becomes 29 - 9 = 20. A left corner draws at 20 and steps to 29 afterwards.
      if (!P.Transposed && (P.RefCorner == rcTopRight || P.RefCorner == rcBottomRight)) CurS += WI - 1;
      if (P.Transposed && (P.RefCorner == rcBottomLeft || P.RefCorner == rcBottomRight)) CurS += HI - 1;
      const int64_t S = CurS;
      int64_t X = P.Transposed ? TI : S, Y = P.Transposed ? S : TI;
      if (P.RefCorner == rcTopRight || P.RefCorner == rcBottomRight) X -= WI - 1;
      if (P.RefCorner == rcBottomLeft || P.RefCorner == rcBottomRight) Y -= HI - 1;
      Region->Combine(*IB, X, Y, P.CombOp);
      if (!P.Transposed && (P.RefCorner == rcTopLeft || P.RefCorner == rcBottomLeft)) CurS += WI - 1;
      if (P.Transposed && (P.RefCorner == rcTopLeft || P.RefCorner == rcTopRight)) CurS += HI - 1;
      // Keep the position in a range where sums cannot overflow.
      CurS = std::clamp<int64_t>(CurS, -(int64_t(1) << 40), int64_t(1) << 40);
      ++N;
    }
    StripT = std::clamp<int64_t>(StripT, -(int64_t(1) << 40), int64_t(1) << 40);
    FirstS = std::clamp<int64_t>(FirstS, -(int64_t(1) << 40), int64_t(1) << 40);
  }
  return Region;
}

// --- symbol dictionaries -------------------------------------------------------------

std::vector<TJBIG2Symbol> DecodeSymbolDictionary(TJBIG2Budget& Budget, const TSymbolDictParams& P, const uint8_t* Data,
                                                 size_t Size, TArithmeticDecoderStats& GBStats,
                                                 TArithmeticDecoderStats& GRStats) {
  // Symbols come in height classes: a height delta, then width deltas until an out-of-band value.
  // After them come the export flags, read from the same decoder. Exactly one of A and R is
  // created, and the tests on A below choose the coding.
  const std::vector<TJBIG2Symbol>& Inputs = *P.Inputs;
  if (P.NumNew > jbig2::MaxNewSymbols) throw EJBIG2Error("JBIG2 symbol dictionary has too many symbols");
  if (Inputs.size() + P.NumNew > jbig2::MaxSymbols) throw EJBIG2Error("JBIG2 symbol dictionary has too many symbols");
  std::unique_ptr<TArithmeticDecoder> A;
  std::unique_ptr<TJBIG2BitReader> R;
  if (P.Huffman) R = std::make_unique<TJBIG2BitReader>(Data, Size);
  else A = std::make_unique<TArithmeticDecoder>(Data, Size);

  TArithmeticIntDecoder IADH, IADW, IAEX, IAAI;
  TTextDecoders TD;
  // The width covers the inputs and the new symbols together, although the new ones do not exist
  // yet: 5 inputs and 4 new symbols need 4 bits. Numbers of symbols not yet decoded are refused
  // where they are used.
  const int CodeLen = CeilLog2(Inputs.size() + P.NumNew);
  if (P.RefAgg && !P.Huffman) TD.IAID = std::make_unique<TArithmeticIAIDDecoder>(CodeLen);

  // Inputs first, then the new symbols as they come: the symbols a
  // refinement or aggregate may refer to.
  std::vector<TJBIG2Symbol> All(Inputs);
  All.reserve(Inputs.size() + P.NumNew);
  const auto Int = [&](TArithmeticIntDecoder& IA, const THuffmanTable* T, int32_t& V) {
    return A ? IA.Decode(*A, V) : (T ? T->Decode(*R, V) : throw EJBIG2Error("JBIG2 Huffman table missing"));
  };

  int64_t HCHeight = 0;
  uint32_t Decoded = 0;
  uint32_t Classes = 0;
  while (Decoded < P.NumNew) {
    // A class without symbols is allowed but makes no progress, so the number of classes is
    // limited as well.
    if (OutOfData(A.get(), R.get()) || ++Classes > P.NumNew + 16) throw EJBIG2Error("JBIG2 symbol dictionary ended early");
    int32_t DH = 0;
    if (!Int(IADH, P.DH, DH)) throw EJBIG2Error("JBIG2 out-of-band height");
    HCHeight += DH;
    if (HCHeight < 0 || HCHeight > TJBIG2Bitmap::MaxSide) throw EJBIG2Error("JBIG2 symbol height out of range");
    int64_t SymWidth = 0, TotWidth = 0;
    const uint32_t FirstInClass = Decoded;
    std::vector<int64_t> Widths;
    for (;;) {
      int32_t DW = 0;
      if (!Int(IADW, P.DW, DW)) break;  // end of the height class
      if (Decoded >= P.NumNew || OutOfData(A.get(), R.get())) throw EJBIG2Error("JBIG2 symbol dictionary overflows");
      // Widths are deltas within the class: 5, 2, -1 give widths 5, 7 and 6, and a total of 18.
      SymWidth += DW;
      TotWidth += SymWidth;
      if (SymWidth < 0 || SymWidth > TJBIG2Bitmap::MaxSide || TotWidth > TJBIG2Bitmap::MaxSide)
        throw EJBIG2Error("JBIG2 symbol width out of range");
      // Only the widths are known at this point. The pixels of the whole class follow after it, so
      // Decoded runs ahead of All until then.
      if (P.Huffman && !P.RefAgg) {
        Widths.push_back(SymWidth);
        ++Decoded;
        continue;
      }
      std::shared_ptr<TJBIG2Bitmap> Sym;
      if (!P.RefAgg) {
        Sym = std::make_shared<TJBIG2Bitmap>(Budget, SymWidth, HCHeight);
        TGenericRegionParams G;
        G.Template = P.Template;
        std::copy(P.AT, P.AT + 8, G.AT);
        DecodeGenericRegion(*A, GBStats, *Sym, G);
      } else {
        int32_t Instances = 0;
        if (!Int(IAAI, P.AggInst, Instances)) throw EJBIG2Error("JBIG2 out-of-band aggregate count");
        if (Instances < 0 || uint32_t(Instances) > jbig2::MaxAggregateInstances)
          throw EJBIG2Error("JBIG2 aggregate count out of range");
        // An aggregate of several symbols is a text region the size of the new symbol. LogStrips
        // stays 0 and SymbolIDTable null, so symbol numbers are plain CodeLen-bit values under
        // Huffman coding. TD is passed again for each aggregate, so its integer contexts carry on.
        if (Instances > 1) {
          TTextRegionParams T;
          T.Huffman = P.Huffman;
          T.Refine = true;
          T.Width = SymWidth;
          T.Height = HCHeight;
          T.Instances = uint32_t(Instances);
          T.Symbols = &All;
          T.SymbolCodeLen = CodeLen;
          T.FS = &THuffmanTable::Standard(6);
          T.DS = &THuffmanTable::Standard(8);
          T.DT = &THuffmanTable::Standard(11);
          T.RDW = T.RDH = T.RDX = T.RDY = &THuffmanTable::Standard(15);
          T.RSize = &THuffmanTable::Standard(1);
          T.RTemplate = P.RTemplate;
          std::copy(P.RAT, P.RAT + 4, T.RAT);
          Sym = DecodeTextRegion(Budget, T, A.get(), &TD, GRStats, R.get());
        } else {
          // The short form for a single symbol: just its number and an offset, with no strip
          // position and no size deltas. The size comes from the class height and the width
          // already read.
          uint32_t ID;
          int32_t RDX, RDY;
          if (A) {
            ID = TD.IAID->Decode(*A);
            RDX = DecodeIntNotOOB(A.get(), TD.IARDX, nullptr, nullptr);
            RDY = DecodeIntNotOOB(A.get(), TD.IARDY, nullptr, nullptr);
          } else {
            ID = R->ReadBits(CodeLen);
            RDX = DecodeIntNotOOB(nullptr, TD.IARDX, R.get(), &THuffmanTable::Standard(15));
            RDY = DecodeIntNotOOB(nullptr, TD.IARDY, R.get(), &THuffmanTable::Standard(15));
          }
          // All holds only finished symbols, so a symbol cannot refer to itself or to a later one.
          if (ID >= All.size()) throw EJBIG2Error("JBIG2 symbol number out of range");
          TRefinementParams RP;
          RP.Template = P.RTemplate;
          RP.Reference = All[ID].get();
          RP.DX = RDX;
          RP.DY = RDY;
          std::copy(P.RAT, P.RAT + 4, RP.AT);
          Sym = std::make_shared<TJBIG2Bitmap>(Budget, SymWidth, HCHeight);
          if (A) {
            DecodeRefinementRegion(*A, GRStats, *Sym, RP);
          } else {
            const int32_t BMSize = DecodeIntNotOOB(nullptr, IAAI, R.get(), &THuffmanTable::Standard(1));
            R->AlignToByte();
            const size_t At = R->BytePosition();
            TArithmeticDecoder Sub(Data + At, std::min(size_t(std::max(BMSize, 0)), Size - At));
            DecodeRefinementRegion(Sub, GRStats, *Sym, RP);
            R->SkipBytes(size_t(std::max(BMSize, 0)));
          }
        }
      }
      All.push_back(std::move(Sym));
      ++Decoded;
    }
    if (P.Huffman && !P.RefAgg && Decoded > FirstInClass) {
      // The height class as one collective bitmap, uncoded or MMR-coded.
      int32_t BMSize = 0;
      if (!P.BMSize->Decode(*R, BMSize) || BMSize < 0) throw EJBIG2Error("JBIG2 collective bitmap size out of range");
      R->AlignToByte();
      const size_t At = R->BytePosition();
      TJBIG2Bitmap Coll(Budget, TotWidth, HCHeight);
      // Size 0 means uncoded rows, copied Stride() bytes at a time. Otherwise the bitmap is
      // MMR-coded and the stated size, not the decoder's own count, sets where reading goes on.
      if (BMSize == 0) {
        const size_t Need = Coll.Stride() * size_t(HCHeight);
        if (Need > Size - At) throw EJBIG2Error("JBIG2 collective bitmap truncated");
        for (int Y = 0; Y < Coll.Height(); ++Y) std::memcpy(Coll.Row(Y), Data + At + size_t(Y) * Coll.Stride(), Coll.Stride());
        R->SkipBytes(Need);
      } else {
        DecodeGenericMMR(Data + At, std::min(size_t(BMSize), Size - At), Coll);
        R->SkipBytes(size_t(BMSize));
      }
      int64_t X = 0;
      // Cuts the strip into symbols from the left: widths 5, 7 and 6 start at columns 0, 5 and 12.
      for (int64_t W : Widths) {
        All.push_back(Coll.Extract(X, 0, W, HCHeight));
        X += W;
      }
    }
  }

  // Which of inputs and new symbols are exported: alternating runs.
  const size_t Total = All.size();
  std::vector<TJBIG2Symbol> Exported;
  size_t Index = 0;
  bool Flag = false;
  // The first run is of symbols left out, the next of symbols exported, and so on: with 3 inputs
  // and 2 new symbols, runs 3 and 2 export just the new ones. Runs of 0 are valid but do not
  // advance Index, hence the limit on their number.
  for (size_t Runs = 0; Index < Total; ++Runs) {
    if (Runs > 2 * Total + 2 || OutOfData(A.get(), R.get())) throw EJBIG2Error("JBIG2 export flags ended early");
    int32_t Run = 0;
    if (!Int(IAEX, &THuffmanTable::Standard(1), Run) || Run < 0 || size_t(Run) > Total - Index)
      throw EJBIG2Error("JBIG2 export run out of range");
    if (Flag)
      for (size_t I = Index; I < Index + size_t(Run); ++I) Exported.push_back(All[I]);
    Index += size_t(Run);
    Flag = !Flag;
  }
  return Exported;
}

// --- patterns and halftones -------------------------------------------------------------

std::vector<TJBIG2Symbol> DecodePatternDictionary(TJBIG2Budget& Budget, const uint8_t* Data, size_t Size) {
  // Seven header bytes: flags, pattern width, pattern height and the largest gray value in four
  // bytes. The patterns are decoded as one wide bitmap and cut apart, so a largest value of 15
  // with width 8 gives 16 patterns from 128 columns.
  if (Size < 7) throw EJBIG2Error("JBIG2 pattern dictionary too short");
  const bool MMR = Data[0] & 1;
  const int Template = (Data[0] >> 1) & 3;
  const int PW = Data[1], PH = Data[2];
  const uint32_t GrayMax = Read32(Data + 3);
  if (PW == 0 || PH == 0 || GrayMax >= jbig2::MaxPatterns) throw EJBIG2Error("JBIG2 pattern dictionary out of range");
  TJBIG2Bitmap Coll(Budget, int64_t(GrayMax + 1) * PW, PH);
  if (MMR) {
    DecodeGenericMMR(Data + 7, Size - 7, Coll);
  } else {
    TGenericRegionParams G;
    G.Template = Template;
    const int8_t AT[8] = {int8_t(-PW), 0, -3, -1, 2, -2, -2, -2};
    std::copy(AT, AT + 8, G.AT);
    TArithmeticDecoder A(Data + 7, Size - 7);
    TArithmeticDecoderStats Stats(jbig2::GenericContexts(Template));
    DecodeGenericRegion(A, Stats, Coll, G);
  }
  std::vector<TJBIG2Symbol> Patterns;
  for (uint32_t I = 0; I <= GrayMax; ++I) Patterns.push_back(Coll.Extract(int64_t(I) * PW, 0, PW, PH));
  return Patterns;
}

// Decodes a grid of gray values as bit planes, then draws the pattern chosen by each value at its
// grid position. With a single pattern there are no planes, and each cell that is drawn gets
// pattern 0.
std::unique_ptr<TJBIG2Bitmap> DecodeHalftoneRegion(TJBIG2Budget& Budget, const THalftoneParams& P, const uint8_t* Data,
                                                   size_t Size) {
  if (!P.Patterns || P.Patterns->empty()) throw EJBIG2Error("JBIG2 halftone region without patterns");
  const std::vector<TJBIG2Symbol>& Pats = *P.Patterns;
  if (uint64_t(P.GridWidth) * uint64_t(P.GridHeight) > jbig2::MaxGridCells)
    throw EJBIG2Error("JBIG2 halftone grid too large");
  auto Region = std::make_unique<TJBIG2Bitmap>(Budget, P.Width, P.Height, P.DefaultPixel);
  const int PW = Pats[0]->Width(), PH = Pats[0]->Height();
  const int BPP = CeilLog2(Pats.size());
  const int64_t GW = P.GridWidth, GH = P.GridHeight;
  // Grid positions are fixed point with 8 fraction bits, and the two region values form a vector
  // that may tilt the grid. With GridX = 0, RegionY = 0 and RegionX = 1024, cell N = 3 lies at
  // 3072 >> 8 = 12.
  const auto CellX = [&](int64_t M, int64_t N) { return (int64_t(P.GridX) + M * P.RegionY + N * P.RegionX) >> 8; };
  const auto CellY = [&](int64_t M, int64_t N) { return (int64_t(P.GridY) + M * P.RegionX - N * P.RegionY) >> 8; };

  std::unique_ptr<TJBIG2Bitmap> Skip;
  if (P.EnableSkip) {
    Skip = std::make_unique<TJBIG2Bitmap>(Budget, GW, GH);
    for (int64_t M = 0; M < GH; ++M)
      for (int64_t N = 0; N < GW; ++N) {
        const int64_t X = CellX(M, N), Y = CellY(M, N);
        // Marks the cells whose pattern would fall wholly outside the region. They are left out
        // when drawing, and with arithmetic coding no bits are read for them.
        if (X + PW <= 0 || X >= P.Width || Y + PH <= 0 || Y >= P.Height) Skip->Set(int(N), int(M), 1);
      }
  }

  // The gray-scale image, plane by plane from the most significant, Gray
  // coded.
  std::vector<uint32_t> Gray(size_t(GW * GH), 0);
  auto Plane = std::make_unique<TJBIG2Bitmap>(Budget, GW, GH), Prev = std::make_unique<TJBIG2Bitmap>(Budget, GW, GH);
  TArithmeticDecoder A(Data, Size);
  TArithmeticDecoderStats Stats(jbig2::GenericContexts(P.Template));
  size_t Used = 0;
  for (int J = BPP - 1; J >= 0; --J) {
    // The two plane bitmaps are swapped and reused, and DecodeGenericRegion only sets pixels, so
    // old ones must go first.
    Plane->Fill(false);
    if (P.MMR) {
      // MMR planes lie one after another, each from a byte boundary. The arithmetic planes instead
      // share one decoder and its statistics.
      Used += DecodeGenericMMR(Data + Used, Size - Used, *Plane);
    } else {
      TGenericRegionParams G;
      G.Template = P.Template;
      const int8_t AT[8] = {int8_t(P.Template <= 1 ? 3 : 2), -1, -3, -1, 2, -2, -2, -2};
      std::copy(AT, AT + 8, G.AT);
      G.Skip = Skip.get();
      DecodeGenericRegion(A, Stats, *Plane, G);
    }
    for (int64_t M = 0; M < GH; ++M) {
      uint8_t* Row = Plane->Row(int(M));
      // Undoes the Gray code: each plane is combined with the already corrected plane above it.
      // Coded bits 1, 1, 0 become 1, 0, 0, the value 4. Prev must therefore hold the corrected
      // plane, which the swap below ensures.
      if (J < BPP - 1) {
        const uint8_t* Above = Prev->Row(int(M));
        for (size_t B = 0; B < Plane->Stride(); ++B) Row[B] ^= Above[B];
      }
      for (int64_t N = 0; N < GW; ++N)
        if (Row[N >> 3] >> (7 - (N & 7)) & 1) Gray[size_t(M * GW + N)] |= uint32_t(1) << J;
    }
    std::swap(Plane, Prev);
  }

  Budget.Work(uint64_t(GW) * uint64_t(GH) * (uint64_t(PW) * uint64_t(PH) / 8 + 16));
  for (int64_t M = 0; M < GH; ++M)
    for (int64_t N = 0; N < GW; ++N) {
      if (Skip && Skip->Get(int(N), int(M))) continue;
      // The planes can express more values than there are patterns: 5 patterns need 3 bits, so 5
      // to 7 are drawn with pattern 4.
      const uint32_t V = std::min<uint32_t>(Gray[size_t(M * GW + N)], uint32_t(Pats.size() - 1));
      Region->Combine(*Pats[V], CellX(M, N), CellY(M, N), P.CombOp);
    }
  return Region;
}

}  // namespace huecheck
