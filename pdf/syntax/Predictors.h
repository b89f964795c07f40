// The PNG and TIFF predictors of the Flate and LZW filters, undone on whole
// outputs or row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace huecheck {

// The DecodeParms of a Flate or LZW stream that describe its rows.
struct TPredictorParms {
  int32_t Predictor = 1;
  int32_t Colors = 1;
  int32_t BitsPerComponent = 8;
  int32_t Columns = 1;
};

// The row a predictor works on; Kind 0 where the parameters describe no
// sensible row (Colors, BitsPerComponent or Columns below 1, a row longer
// than the output limit) or no prediction, and the data stay as they are.
struct TPredictorRow {
  int64_t Kind = 0;  // 2: TIFF, 10 and above: PNG, 3 to 9: rows padded only
  size_t R = 0;      // bytes of a row
  size_t Bpp = 1;    // bytes of a pixel, at least 1 (PNG)
  int64_t Colors = 1, Bpc = 8, Columns = 1;
};

TPredictorRow PredictorRowOf(const TPredictorParms& Parms);

// Undoes the PNG prediction of one row: Cur holds the row's R bytes after
// its tag byte, Above the row above (undone), or null for the first row
// (zeros above).
void UndoPNGRow(uint8_t Tag, uint8_t* Cur, const uint8_t* Above, size_t R, size_t Bpp);
// Undoes the TIFF prediction of one row of R bytes.
void UndoTIFFRow(uint8_t* P, size_t R, int64_t Colors, int64_t Bpc, int64_t Columns);

// Undoes a predictor on already decompressed data (rows padded to whole).
// Parameters that describe no sensible row (Colors, BitsPerComponent or
// Columns below 1, or a row longer than the output limit) leave the data as
// they are.
std::string ApplyPredictor(std::string Data, const TPredictorParms& Parms);

}  // namespace huecheck
