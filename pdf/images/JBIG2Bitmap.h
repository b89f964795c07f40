// Bitmaps of the JBIG2 decoder: packed rows, most significant bit first,
// 1 for black; pixels read outside a bitmap are 0 and writes outside it are
// dropped. Every bitmap of one decoding run is charged to its budget, so no
// size taken from the data can make the decoder allocate beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace huecheck {

// Damaged or hostile JBIG2 data; the decoder keeps what it had decoded.
class EJBIG2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes of bitmap data one decoding run may hold at once, and the pixels
// it may decode or place in all (so that counts from the data cannot make
// it run for minutes).
class TJBIG2Budget {
 public:
  TJBIG2Budget(uint64_t Bytes, uint64_t Pixels) : FLeft(Bytes), FWorkLeft(Pixels) {}
  void Charge(uint64_t Bytes) {
    if (Bytes > FLeft) throw EJBIG2Error("JBIG2 bitmaps exceed the memory budget");
    FLeft -= Bytes;
  }
  void Refund(uint64_t Bytes) { FLeft += Bytes; }
  void Work(uint64_t Pixels) {
    if (Pixels > FWorkLeft) throw EJBIG2Error("JBIG2 data exceed the work budget");
    FWorkLeft -= Pixels;
  }

 private:
  uint64_t FLeft;
  uint64_t FWorkLeft;
};

enum TJBIG2CombOp { coOr = 0, coAnd = 1, coXor = 2, coXnor = 3, coReplace = 4 };

class TJBIG2Bitmap {
 public:
  // Sides beyond this are refused whatever the budget says.
  static constexpr int64_t MaxSide = int64_t(1) << 20;

  TJBIG2Bitmap(TJBIG2Budget& Budget, int64_t Width, int64_t Height, bool Value = false);
  ~TJBIG2Bitmap();
  TJBIG2Bitmap(const TJBIG2Bitmap&) = delete;
  TJBIG2Budget& Budget() const { return FBudget; }
  TJBIG2Bitmap& operator=(const TJBIG2Bitmap&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  size_t Stride() const { return FStride; }
  uint8_t* Row(int Y) { return FData.data() + size_t(Y) * FStride; }
  const uint8_t* Row(int Y) const { return FData.data() + size_t(Y) * FStride; }

  int Get(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
    return FData[size_t(Y) * FStride + size_t(X >> 3)] >> (7 - (X & 7)) & 1;
  }
  void Set(int X, int Y, int V) {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
    uint8_t& B = FData[size_t(Y) * FStride + size_t(X >> 3)];
    const uint8_t M = uint8_t(0x80 >> (X & 7));
    B = V ? uint8_t(B | M) : uint8_t(B & ~M);
  }
  void Fill(bool Value);
  // Rows added below, filled with Value, up to NewHeight.
  void GrowTo(int64_t NewHeight, bool Value);
  void CopyRow(int To, int From);
  // Combines Src into this bitmap with Src's top-left pixel at (X, Y);
  // the parts outside this bitmap are clipped.
  void Combine(const TJBIG2Bitmap& Src, int64_t X, int64_t Y, TJBIG2CombOp Op);
  // A W x H piece of this bitmap from (X, Y), zero outside.
  std::unique_ptr<TJBIG2Bitmap> Extract(int64_t X, int64_t Y, int64_t W, int64_t H) const;

 private:
  TJBIG2Budget& FBudget;
  int FWidth, FHeight;
  size_t FStride;
  uint64_t FCharged = 0;
  std::vector<uint8_t> FData;
};

}  // namespace huecheck
