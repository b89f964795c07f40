#include "pdf/images/CCITTFaxDecoder.h"

#include <algorithm>

namespace huecheck {

TCCITTFaxDecoder::TCCITTFaxDecoder(const TCCITTParams& Params, std::string_view Data)
    : FParams(Params),
      FBits(reinterpret_cast<const uint8_t*>(Data.data()), Data.size()),
      FRows(FBits, std::clamp(Params.Columns, 1, MaxColumns)) {
  if (FParams.Columns <= 0 || FParams.Columns > MaxColumns) FDone = true;
  FParams.DamagedRowsBeforeError = std::max(FParams.DamagedRowsBeforeError, 0);
}

// Consumes fill bits and an end-of-line code when one comes next; true
// when it did. Eleven or more zero bits and a 1 cannot start a row, so the
// test needs no help from EndOfLine, except where byte alignment makes
// the padding of the row before and the first bits of this row look like
// such a code that ends on a byte boundary. Then the rows before decide:
// a code seen where it was plain, or a row seen starting without one; and
// EndOfLine when there was neither.
bool TCCITTFaxDecoder::SkipEndOfLine() {
  const uint64_t Left = FBits.BitsLeft();
  if (Left < uint64_t(TMMRDecoder::EOLBits)) return false;
  const int Limit = int(std::min<uint64_t>(Left, 1u << 20));
  const int Zeros = FBits.CountZeros(Limit);
  if (Zeros < TMMRDecoder::EOLBits - 1 || uint64_t(Zeros) >= Left) {
    FSawRowWithout = true;
    return false;
  }
  if (FParams.EncodedByteAlign) {
    const int Pad = int((8 - FBits.Position() % 8) % 8);
    const bool EndsAligned = (FBits.Position() + uint64_t(Zeros) + 1) % 8 == 0;
    if (Zeros - Pad < TMMRDecoder::EOLBits - 1) {
      const bool Expect = FSawEndOfLine ? true : FSawRowWithout ? false : FParams.EndOfLine;
      if (!EndsAligned || !Expect) {
        FSawRowWithout = true;
        return false;
      }
    }
  }
  FBits.Skip(Zeros + 1);
  FSawEndOfLine = true;
  return true;
}

// After a damaged row: moves past the next end-of-line code; false when
// there is none.
bool TCCITTFaxDecoder::ResyncAtEndOfLine() {
  while (!FBits.AtEnd()) {
    const int Zeros = FBits.CountZeros(int(std::min<uint64_t>(FBits.BitsLeft(), 1u << 20)));
    if (uint64_t(Zeros) >= FBits.BitsLeft()) return false;
    if (Zeros >= TMMRDecoder::EOLBits - 1) {
      FBits.Skip(Zeros + 1);
      return true;
    }
    FBits.Skip(Zeros + 1);
  }
  return false;
}

bool TCCITTFaxDecoder::NextRow(uint8_t* Row) {
  if (FDone) return false;
  if (FParams.Rows > 0 && FRow >= FParams.Rows) {
    FDone = true;
    return false;
  }
  bool AtEndOfLine = SkipEndOfLine();
  if (AtEndOfLine) {
    // A second end-of-line code (after the tag bit of two-dimensional
    // Group 3) ends the block: RTC or EOFB.
    const uint64_t Mark = FBits.Position();
    if (FParams.K > 0 && FBits.Peek(TMMRDecoder::EOLBits) != TMMRDecoder::EOLCode) FBits.Skip(1);
    if (FBits.Peek(TMMRDecoder::EOLBits) == TMMRDecoder::EOLCode) {
      FDone = true;
      return false;
    }
    FBits.SetPosition(Mark);
  } else if (FParams.EncodedByteAlign) {
    FBits.AlignToByte();
  }
  if (FBits.AtEnd()) {
    FDone = true;
    return false;
  }

  TFaxRowResult R;
  if (FParams.K < 0) {
    R = FRows.DecodeRow2D();
  } else if (FParams.K == 0) {
    R = FRows.DecodeRow1D();
  } else {
    R = FBits.Read(1) ? FRows.DecodeRow1D() : FRows.DecodeRow2D();
  }
  // A damaged row is tolerated while the budget lasts and an end-of-line
  // code lets decoding start again.
  if (R != frOK && (R == frEndOfData || ++FDamaged > FParams.DamagedRowsBeforeError || !ResyncAtEndOfLine())) {
    FDone = true;
    // A row of which nothing decoded ends the picture like the end of the
    // data does (the rows after it would be white all the same).
    if (FRows.Changes().empty()) return false;
    FRows.PackRow(Row);
    ++FRow;
    return true;
  }
  FRows.PackRow(Row);
  FRows.Advance();
  ++FRow;
  if (R == frOK) return true;
  // The code found was consumed; the next row must not look for another.
  const uint64_t Mark = FBits.Position();
  if (FParams.K > 0 && FBits.Peek(TMMRDecoder::EOLBits) != TMMRDecoder::EOLCode) FBits.Skip(1);
  if (FBits.Peek(TMMRDecoder::EOLBits) == TMMRDecoder::EOLCode) FDone = true;
  FBits.SetPosition(Mark);
  return true;
}

std::vector<uint8_t> TCCITTFaxDecoder::DecodeAll(const TCCITTParams& Params, std::string_view Data,
                                                 int32_t MaxRows, int32_t& Rows) {
  TCCITTFaxDecoder D(Params, Data);
  std::vector<uint8_t> Out;
  std::vector<uint8_t> Row(D.RowBytes());
  Rows = 0;
  while (Rows < MaxRows && D.NextRow(Row.data())) {
    Out.insert(Out.end(), Row.begin(), Row.end());
    ++Rows;
  }
  return Out;
}

}  // namespace huecheck
