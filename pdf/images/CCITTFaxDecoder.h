// CCITTFaxDecode data: ITU-T T.4 one- and two-dimensional (Group 3) and T.6
// (Group 4) fax coding, decoded row by row into packed bits.
//
//   TCCITTParams P;            // from the DecodeParms dictionary
//   P.K = -1; P.Columns = 1728;
//   TCCITTFaxDecoder D(P, Data);
//   std::vector<uint8_t> Row(D.RowBytes());
//   while (Rows < Height && D.NextRow(Row.data())) ...   // 1 bits are black
//
// Rows may or may not be preceded by end-of-line codes, with or without
// fill bits, whatever EndOfLine says: files get that flag wrong both ways.
// With EncodedByteAlign every row starts on a byte boundary, or its
// end-of-line code ends on one. Decoding ends at the end of the data, at an
// end-of-block mark (two end-of-line codes in a row), after Rows rows when
// Rows is given, or at the first damaged row (a bad code, a misplaced
// end-of-line code) beyond the DamagedRowsBeforeError that are tolerated.
// A damaged row is delivered as far as it was decoded, white after that; a
// tolerated one is followed by the rows after the next end-of-line code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/images/MMRDecoder.h"

namespace huecheck {

struct TCCITTParams {
  int32_t K = 0;        // < 0 Group 4; 0 Group 3 1-D; > 0 Group 3 with 2-D rows
  int32_t Columns = 1728;
  int32_t Rows = 0;     // 0: until the end of the data or an end-of-block mark
  bool EncodedByteAlign = false;
  bool EndOfLine = false;
  bool EndOfBlock = true;
  bool BlackIs1 = false;
  int32_t DamagedRowsBeforeError = 0;
};

class TCCITTFaxDecoder {
 public:
  // Rows wider than this are refused (no row is decoded).
  static constexpr int32_t MaxColumns = 1 << 20;

  TCCITTFaxDecoder(const TCCITTParams& Params, std::string_view Data);

  int32_t Width() const { return FParams.Columns; }
  size_t RowBytes() const { return (size_t(std::max(FParams.Columns, 1)) + 7) / 8; }
  // Decodes the next row into Row (RowBytes() bytes, most significant bit
  // first, 1 for black); false when there is no further row.
  bool NextRow(uint8_t* Row);
  int32_t RowsDecoded() const { return FRow; }
  // Rows that were damaged (delivered as far as they decoded).
  int32_t DamagedRows() const { return FDamaged; }

  // Up to MaxRows rows of Data, packed one after another; Rows gets the
  // number of rows delivered.
  static std::vector<uint8_t> DecodeAll(const TCCITTParams& Params, std::string_view Data, int32_t MaxRows,
                                        int32_t& Rows);

 private:
  bool SkipEndOfLine();
  bool ResyncAtEndOfLine();

  TCCITTParams FParams;
  TFaxBitReader FBits;
  TMMRDecoder FRows;
  int32_t FRow = 0;
  int32_t FDamaged = 0;
  bool FDone = false;
  // Whether rows so far came with end-of-line codes (for byte-aligned data).
  bool FSawEndOfLine = false;
  bool FSawRowWithout = false;
};

}  // namespace huecheck
