// The run-length and two-dimensional coding of ITU-T T.4 and T.6 fax data,
// shared by the CCITT fax decoder and by JBIG2's MMR-coded bitmaps.
//
//   TFaxBitReader Bits(Data, Size);
//   TMMRDecoder Rows(Bits, Width);
//   while (...) {
//     TFaxRowResult R = Rows.DecodeRow2D();   // or DecodeRow1D()
//     Rows.PackRow(Out);                       // 1 bits for black pixels
//   }
//
// A row is held as its changing elements: the columns where the colour
// changes, starting from white at column 0 (even entries turn black, odd
// entries turn white). The row just decoded becomes the reference row of
// the next two-dimensional row. A row that fails keeps the elements decoded
// before the fault and is white from there on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace huecheck {

// Most significant bit first reader over a byte array; bits past the end
// read as 0.
class TFaxBitReader {
 public:
  TFaxBitReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  // The next Count (1..24) bits, without consuming them.
  uint32_t Peek(int Count) const {
    const uint64_t Byte = FPos >> 3;
    uint32_t W = 0;
    for (int I = 0; I < 4; ++I) W = W << 8 | (Byte + uint64_t(I) < FSize ? FData[Byte + uint64_t(I)] : 0u);
    return (W << (FPos & 7)) >> (32 - Count);
  }
  void Skip(int Count) { FPos += uint64_t(Count); }
  uint32_t Read(int Count) {
    const uint32_t V = Peek(Count);
    Skip(Count);
    return V;
  }
  void AlignToByte() { FPos = (FPos + 7) & ~uint64_t(7); }
  bool ByteAligned() const { return (FPos & 7) == 0; }
  bool AtEnd() const { return FPos >= uint64_t(FSize) * 8; }
  uint64_t Position() const { return FPos; }
  void SetPosition(uint64_t Pos) { FPos = Pos; }
  uint64_t BitsLeft() const { return AtEnd() ? 0 : uint64_t(FSize) * 8 - FPos; }
  // Bytes touched so far (a partly read byte counts).
  size_t BytesUsed() const { return size_t((FPos + 7) >> 3); }
  // Zero bits from the current position, counted up to Limit.
  int CountZeros(int Limit) const;

 private:
  const uint8_t* FData;
  size_t FSize;
  uint64_t FPos = 0;
};

enum TFaxRowResult {
  frOK,        // a whole row
  frEOL,       // an end-of-line code where a code was expected (not consumed)
  frBadCode,   // a code that is not in the tables, or a position out of order
  frEndOfData  // the data ended inside the row
};

class TMMRDecoder {
 public:
  // An end-of-line code: eleven zero bits and a 1.
  static constexpr uint32_t EOLCode = 1;
  static constexpr int EOLBits = 12;

  TMMRDecoder(TFaxBitReader& Bits, int Width);

  int Width() const { return FWidth; }
  // Makes the reference row all white (the start of a T.6 or MMR image).
  void ResetReference();
  // Decodes one row of white and black runs.
  TFaxRowResult DecodeRow1D();
  // Decodes one row against the reference row (pass, horizontal and
  // vertical modes, and the uncompressed extension).
  TFaxRowResult DecodeRow2D();
  // The row just decoded as packed bits, most significant first, 1 for
  // black; Out holds (Width + 7) / 8 bytes.
  void PackRow(uint8_t* Out) const;
  // Turns the row just decoded into the reference for the next row.
  void Advance();
  // Replaces the row just decoded by the reference row (a damaged row
  // repeated from the one before it).
  void RepeatReference();
  // Changing elements of the row just decoded.
  const std::vector<int>& Changes() const { return FCur; }

 private:
  // A run of one colour: terminating code after any makeup codes; -1 for
  // an end-of-line code, -2 for a bad code.
  int DecodeRun(bool Black);
  bool Push(int Pos);
  TFaxRowResult Uncompressed(int& A0, bool& Black);
  TFaxRowResult Fail(TFaxRowResult R);

  TFaxBitReader& FBits;
  int FWidth;
  std::vector<int> FRef;  // reference row, followed by sentinels at Width
  std::vector<int> FCur;
  size_t FMaxChanges;
};

}  // namespace huecheck
