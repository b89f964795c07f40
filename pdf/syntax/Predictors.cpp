#include "pdf/syntax/Predictors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdf/syntax/FilterLimits.h"

namespace huecheck {

static inline uint8_t Paeth(int A, int B, int C) {
  int P = A + B - C;
  int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return uint8_t(A);
  if (PB <= PC) return uint8_t(B);
  return uint8_t(C);
}

// Undoes the PNG prediction of one row: Cur holds the row's R bytes as
// stored after its tag, Above the row before it, undone; null for the first
// row, whose row above is zeros (a row of zeros the size of a row that a
// file claims would be as large as that claim).
void UndoPNGRow(uint8_t Tag, uint8_t* Cur, const uint8_t* Above, size_t R, size_t Bpp) {
  if (!Above) {
    // With zeros above, Up adds nothing, Average adds half the left byte and
    // Paeth picks the left byte, as Sub does.
    if (Tag == 2) return;
    if (Tag == 3) {
      for (size_t j = Bpp; j < R; ++j) Cur[j] = uint8_t(Cur[j] + (Cur[j - Bpp] >> 1));
      return;
    }
    if (Tag == 4) Tag = 1;
  }
  switch (Tag) {
    case 1:
      for (size_t j = Bpp; j < R; ++j) Cur[j] = uint8_t(Cur[j] + Cur[j - Bpp]);
      break;
    case 2:
      for (size_t j = 0; j < R; ++j) Cur[j] = uint8_t(Cur[j] + Above[j]);
      break;
    case 3:
      for (size_t j = 0; j < R; ++j) {
        int Left = j >= Bpp ? Cur[j - Bpp] : 0;
        Cur[j] = uint8_t(Cur[j] + ((Left + Above[j]) >> 1));
      }
      break;
    case 4:
      for (size_t j = 0; j < R; ++j) {
        int Left = j >= Bpp ? Cur[j - Bpp] : 0;
        int UpLeft = j >= Bpp ? Above[j - Bpp] : 0;
        Cur[j] = uint8_t(Cur[j] + Paeth(Left, Above[j], UpLeft));
      }
      break;
    default:  // 0 and unknown tags: the row as it stands
      break;
  }
}

// Undoes PNG prediction in place: output row r (R bytes) is written at
// r * R, below its input row (tag byte and R bytes) at r * (R + 1), so no
// input is overwritten before it is read. Data must hold room for the
// output; it ends as Rows * R bytes.
static void UndoPNG(std::string& Data, size_t N, size_t R, size_t Bpp) {
  size_t RowLen = R + 1;
  size_t Rows = (N + RowLen - 1) / RowLen;
  size_t Limit = MaxDecodedSize();
  if (Rows > Limit / R) Rows = Limit / R;
  if (Data.size() < Rows * R) Data.resize(Rows * R, '\0');
  uint8_t* O = reinterpret_cast<uint8_t*>(Data.data());
  const uint8_t* Above = nullptr;  // zeros above the first row
  for (size_t Row = 0; Row < Rows; ++Row) {
    size_t At = Row * RowLen;
    uint8_t Tag = O[At];
    size_t Avail = std::min(R, N - At - 1);
    uint8_t* Cur = O + Row * R;
    std::memmove(Cur, O + At + 1, Avail);
    std::memset(Cur + Avail, 0, R - Avail);  // a short last row is zero-padded
    UndoPNGRow(Tag, Cur, Above, R, Bpp);
    Above = Cur;
  }
  Data.resize(Rows * R);
}

// Undoes the TIFF prediction of one row of R bytes.
void UndoTIFFRow(uint8_t* P, size_t R, int64_t Colors, int64_t Bpc, int64_t Columns) {
  const size_t NC = size_t(Colors);
  if (Bpc == 8) {
    const size_t Used = std::min(R, size_t(Columns) * NC);
    for (size_t j = NC; j < Used; ++j) P[j] = uint8_t(P[j] + P[j - NC]);
    return;
  }
  if (Bpc == 16) {
    const size_t Used = std::min(R / 2, size_t(Columns) * NC);
    for (size_t j = NC; j < Used; ++j) {
      unsigned V = (unsigned(P[2 * j]) << 8 | P[2 * j + 1]) + (unsigned(P[2 * (j - NC)]) << 8 | P[2 * (j - NC) + 1]);
      P[2 * j] = uint8_t(V >> 8);
      P[2 * j + 1] = uint8_t(V);
    }
    return;
  }
  if (Bpc != 1 && Bpc != 2 && Bpc != 4) return;  // other widths: no prediction
  // Packed components: the left neighbour of a component is the same
  // component one pixel earlier in the row, already undone.
  const unsigned Mask = (1u << Bpc) - 1;
  const size_t B = size_t(Bpc);
  const size_t PixelBits = B * NC;
  const size_t RowBits = std::min(R * 8, PixelBits * size_t(Columns));
  auto Get = [&](size_t Bit) { return (P[Bit >> 3] >> (8 - B - (Bit & 7))) & Mask; };
  for (size_t Bit = PixelBits; Bit + B <= RowBits; Bit += B) {
    unsigned V = (Get(Bit) + Get(Bit - PixelBits)) & Mask;
    unsigned Shift = unsigned(8 - B - (Bit & 7));
    P[Bit >> 3] = uint8_t((P[Bit >> 3] & ~(Mask << Shift)) | (V << Shift));
  }
}

static void UndoTIFF(std::string& Out, size_t R, int64_t Colors, int64_t Bpc, int64_t Columns) {
  uint8_t* O = reinterpret_cast<uint8_t*>(Out.data());
  const size_t Rows = Out.size() / R;
  for (size_t Row = 0; Row < Rows; ++Row) UndoTIFFRow(O + Row * R, R, Colors, Bpc, Columns);
}

TPredictorRow PredictorRowOf(const TPredictorParms& Parms) {
  TPredictorRow P;
  const int64_t Predictor = Parms.Predictor, Colors = Parms.Colors, Bpc = Parms.BitsPerComponent,
                Columns = Parms.Columns;
  if (Predictor < 2 || Colors < 1 || Bpc < 1 || Columns < 1) return P;
  const int64_t Bits = Bpc * Colors;  // both fit 32 bits, so no overflow
  // Row size in bytes, computed so that absurd column counts cannot overflow.
  if (Columns > int64_t(MaxDecodedSize()) * 8 / Bits + 1) return P;
  const size_t R = size_t((Bits * Columns + 7) / 8);
  if (R == 0 || R > MaxDecodedSize()) return P;
  P.Kind = Predictor;
  P.R = R;
  P.Bpp = size_t(std::max<int64_t>(1, (Bits + 7) / 8));
  P.Colors = Colors;
  P.Bpc = Bpc;
  P.Columns = Columns;
  return P;
}

static std::string ApplyPredictorImpl(std::string Data, const TPredictorParms& Parms) {
  const TPredictorRow P = PredictorRowOf(Parms);
  const size_t N = Data.size();
  if (P.Kind == 0 || N == 0) return Data;
  if (P.Kind >= 10) {
    UndoPNG(Data, N, P.R, P.Bpp);
    return Data;
  }
  size_t Rows = (N + P.R - 1) / P.R;
  if (Rows > MaxDecodedSize() / P.R) Rows = MaxDecodedSize() / P.R;
  Data.resize(Rows * P.R, '\0');
  if (P.Kind == 2) UndoTIFF(Data, P.R, P.Colors, P.Bpc, P.Columns);
  return Data;
}

std::string ApplyPredictor(std::string Data, const TPredictorParms& Parms) {
  return DecodeNoThrow([&] { return ApplyPredictorImpl(std::move(Data), Parms); });
}

}  // namespace huecheck
