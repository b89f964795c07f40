/*
 * Holds packed one-bit images, charges their bytes to a shared budget and combines one image with
 * another. The constructor and GrowTo charge before they allocate, and the destructor refunds the
 * sum in FCharged, so the budget must outlive its bitmaps. Combine works on whole destination
 * bytes under a mask, while Extract goes pixel by pixel.
 */
#include "pdf/images/JBIG2Bitmap.h"

#include <algorithm>
#include <cstring>

namespace huecheck {

namespace {

// A bitmap's bookkeeping counts too, so that millions of empty symbols
// cannot slip past the budget.
constexpr uint64_t Overhead = 64;

inline uint8_t Apply(uint8_t D, uint8_t S, TJBIG2CombOp Op) {
  switch (Op) {
    case coOr: return uint8_t(D | S);
    case coAnd: return uint8_t(D & S);
    case coXor: return uint8_t(D ^ S);
    case coXnor: return uint8_t(~(D ^ S));
    default: return S;
  }
}

}  // namespace

TJBIG2Bitmap::TJBIG2Bitmap(TJBIG2Budget& Budget, int64_t Width, int64_t Height, bool Value) : FBudget(Budget) {
  if (Width < 0 || Height < 0 || Width > MaxSide || Height > MaxSide) throw EJBIG2Error("JBIG2 bitmap size out of range");
  FWidth = int(Width);
  FHeight = int(Height);
  FStride = (size_t(FWidth) + 7) / 8;
  FCharged = uint64_t(FStride) * uint64_t(FHeight) + Overhead;
  // If this throws, the destructor does not run, so nothing is refunded that was not charged.
  FBudget.Charge(FCharged);
  FData.assign(FStride * size_t(FHeight), Value ? 0xFF : 0x00);
}

TJBIG2Bitmap::~TJBIG2Bitmap() { FBudget.Refund(FCharged); }

void TJBIG2Bitmap::Fill(bool Value) { std::fill(FData.begin(), FData.end(), Value ? 0xFF : 0x00); }

void TJBIG2Bitmap::GrowTo(int64_t NewHeight, bool Value) {
  if (NewHeight <= FHeight) return;
  if (NewHeight > MaxSide) throw EJBIG2Error("JBIG2 bitmap size out of range");
  const uint64_t More = uint64_t(FStride) * uint64_t(NewHeight - FHeight);
  FBudget.Charge(More);
  FCharged += More;
  // The stride stays the same, so the old rows keep their contents and the new ones follow them.
  // Pointers obtained from Row() earlier may no longer be valid.
  FData.resize(FStride * size_t(NewHeight), Value ? 0xFF : 0x00);
  FHeight = int(NewHeight);
}

void TJBIG2Bitmap::CopyRow(int To, int From) {
  if (To < 0 || To >= FHeight) return;
  // A source row outside the bitmap, such as -1 above the top, reads as zeros.
  if (From < 0 || From >= FHeight) {
    std::memset(Row(To), 0, FStride);
    return;
  }
  std::memcpy(Row(To), Row(From), FStride);
}

void TJBIG2Bitmap::Combine(const TJBIG2Bitmap& Src, int64_t X, int64_t Y, TJBIG2CombOp Op) {
  // The sums are taken in 64 bits and clipped first, so the row and byte indexes below stay within
  // this bitmap.
  const int64_t X0 = std::max<int64_t>(X, 0), X1 = std::min<int64_t>(X + Src.FWidth, FWidth);
  const int64_t Y0 = std::max<int64_t>(Y, 0), Y1 = std::min<int64_t>(Y + Src.FHeight, FHeight);
  if (X0 >= X1 || Y0 >= Y1) return;
  for (int64_t DY = Y0; DY < Y1; ++DY) {
    const uint8_t* S = Src.Row(int(DY - Y));
    const int64_t SStride = int64_t(Src.FStride);
    // Eight source bits from Bit on (zero outside the row).
    const auto SrcBits = [&](int64_t Bit) {
      // Rounds down for negative positions too, so that Off stays within 0 to 7. With X = 3 the
      // first byte asks for bit -3: B is -1, Off is 5, and the result is S[0] >> 3.
      const int64_t B = Bit >= 0 ? Bit / 8 : -((-Bit + 7) / 8);
      const int Off = int(Bit - B * 8);
      unsigned W = 0;
      if (B >= 0 && B < SStride) W |= unsigned(S[B]) << 8;
      if (B + 1 >= 0 && B + 1 < SStride) W |= S[B + 1];
      return uint8_t((W << Off) >> 8);
    };
    uint8_t* D = Row(int(DY));
    for (int64_t DB = X0 >> 3; DB <= (X1 - 1) >> 3; ++DB) {
      const uint8_t V = SrcBits(DB * 8 - X);
      // Only the bits of this byte that lie inside [X0, X1) change.
      uint8_t Mask = 0xFF;
      // For X0 = 3 and X1 = 10 the first byte gets mask 0x1F and the second 0xC0.
      if (DB * 8 < X0) Mask &= uint8_t(0xFF >> (X0 - DB * 8));
      if (DB * 8 + 8 > X1) Mask &= uint8_t(0xFF << (DB * 8 + 8 - X1));
      const uint8_t R = Apply(D[DB], V, Op);
      D[DB] = uint8_t((D[DB] & ~Mask) | (R & Mask));
    }
  }
}

std::unique_ptr<TJBIG2Bitmap> TJBIG2Bitmap::Extract(int64_t X, int64_t Y, int64_t W, int64_t H) const {
  // The piece is charged to the same budget and starts out as zeros, so just the 1 bits need
  // setting.
  auto Out = std::make_unique<TJBIG2Bitmap>(FBudget, W, H);
  for (int64_t R = 0; R < H; ++R)
    for (int64_t C = 0; C < W; ++C) {
      const int64_t SX = X + C, SY = Y + R;
      if (SX >= 0 && SY >= 0 && SX < FWidth && SY < FHeight && Get(int(SX), int(SY))) Out->Set(int(C), int(R), 1);
    }
  return Out;
}

}  // namespace huecheck
