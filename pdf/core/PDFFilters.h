// Stream filters: the decoders behind TPDFStream::GetDecodedStream.
//
// How to use it
// -------------
// * For a stream object just call Stream->GetDecodedStream() (or
//   GetDecodedStreamWithLookup when references must be resolved without a
//   document); it reads Filter and DecodeParms (or DP) and applies the chain.
// * The primitive decoders below are shared with the image decoder. Each
//   takes bytes and returns bytes, never throws, and returns what it could
//   decode from damaged input. Unknown filter names (image codecs, Crypt,
//   misspellings) leave the data unchanged in the chain.
// * Every decoder stops cleanly at MaxDecodedSize() bytes of output
//   (256 MiB unless changed with SetMaxDecodedSize), so a small hostile
//   stream cannot inflate into gigabytes; the output is then cut at the limit.
//   A chain stops applying further filters once its stages together have
//   produced twice that limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/PDFObject.h"

namespace huecheck {

struct TPDFFlateParms {
  int32_t Predictor = 1;
  int32_t Colors = 1;
  int32_t BitsPerComponent = 8;
  int32_t Columns = 1;
  bool ExpandedTo8Bit = false;  // not used by the filters
  int32_t ColorSpace = 0;       // not used by the filters
};

struct TPDFLZWParms {
  uint32_t Predictor = 1;
  int32_t Colors = 1;
  int32_t BitsPerComponent = 8;
  int32_t Columns = 1;
  bool ExpandedTo8Bit = false;
  int32_t ColorSpace = 0;
};

// The output limit of every decoder, in bytes.
size_t MaxDecodedSize();
void SetMaxDecodedSize(size_t Bytes);

// zlib stream -> bytes. Damage or truncation yields the bytes before it; a
// stream that cannot even start (no zlib header) yields nothing. SizeHint,
// when not 0, is the size the caller expects (an image's samples): the
// output is then made in one piece of about that size instead of growing.
std::string FlateDecode(std::string_view Data, size_t SizeHint = 0);
// Inflate, then undo the PNG (Predictor >= 10) or TIFF (2) predictor.
std::string FlateDecodePredictor(std::string_view Data, const TPDFFlateParms& Parms, size_t SizeHint = 0);
// The rows of an image's samples that a reduced raster reads, without the
// rest: inflates and undoes the predictor as FlateDecodePredictor does (a
// Predictor of 1 for none) but keeps only rows Rows[0], Rows[1], ... (Stride
// bytes each, strictly ascending) one after another, and stops inflating
// after the last. A row the data end in is kept as far as it goes and rows
// beyond are left out, so row K reads as row Rows[K] of the whole output.
std::string FlateDecodeRows(std::string_view Data, const TPDFFlateParms& Parms, size_t Stride,
                            const std::vector<uint64_t>& Rows);
// Undoes a predictor on already decompressed data (rows padded to whole).
// Parameters that describe no sensible row (Colors, BitsPerComponent or
// Columns below 1, or a row longer than the output limit) leave the data as
// they are.
std::string ApplyPredictor(std::string Data, const TPDFFlateParms& Parms);
// LZW with 9- to 12-bit codes, most significant bit first.
std::string LZWDecode(std::string_view Data, const TPDFLZWParms& Parms, bool EarlyChange);
std::string ASCII85Decode(std::string_view Data);
std::string ASCIIHexDecode(std::string_view Data);
std::string RunLengthDecode(std::string_view Data);
// zlib compression (used when program code stores a compressed stream).
std::string FlateEncode(std::string_view Data);

// The filter chain of Stream (Lookup may be empty: the pool's is used).
// Spare: room reserved after the bytes, so that a caller can add a few
// without copying them all (kept where the last filter is Flate).
std::string DecodeStreamData(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare = 0);

// The LZW decoder state; LZWDecode is a shorthand for it.
class TBlockOutput;

class TPDFLZWDecompressor {
 public:
  explicit TPDFLZWDecompressor(bool EarlyChange) : FEarlyChange(EarlyChange) {}
  std::string Decompress(std::string_view Input);

 private:
  uint32_t ReadCode();
  void ResetTable();
  void AddEntry(uint32_t Prefix, uint8_t Byte);
  bool Emit(uint32_t Code);  // false once the output is at its limit

  bool FEarlyChange;
  uint32_t FInitialCodeSize = 9;
  uint32_t FCodeSize = 9;
  std::string_view FInput;
  TBlockOutput* FOut = nullptr;
  uint64_t FBitPos = 0;
  uint32_t FEOICode = 257;
  uint32_t FClearCode = 256;
  uint32_t FNextCode = 258;
  uint32_t FChangeCode = 510;
  // The code table as prefix links: entry = entry[FPrefix] + FSuffix.
  uint16_t FPrefix[4096] = {};
  uint8_t FSuffix[4096] = {};
  uint8_t FFirst[4096] = {};
  uint16_t FLength[4096] = {};
};

}  // namespace huecheck
