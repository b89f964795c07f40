// JBIG2Decode data: the segments of an embedded stream (with the segments
// of its JBIG2Globals stream read first) or of a JBIG2 file, decoded into
// the bitmap of the first page.
//
//   TJBIG2Decoder D;
//   TJBIG2Limits L;  L.MaxWidth = ImageWidth;  L.MaxHeight = ImageHeight;
//   if (D.LoadFromByteArray(Data, Globals, L))
//     for (int y = 0; y < D.Height(); ++y) D.Row(y) ...   // packed, 1 = black
//
// Decoding stops at the end of the data, at an end-of-file or end-of-page
// segment, at a segment type it does not know, or at the first damaged or
// out-of-bounds segment; the page keeps what was decoded until then, and
// Error() tells what stopped it. The page is never larger than the limits
// (an image never shows more than its own size): rows and columns beyond
// them are dropped as regions are placed. A page of unknown height grows
// as stripes and regions arrive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace huecheck {

struct TJBIG2Limits {
  int64_t MaxWidth = int64_t(1) << 20;
  int64_t MaxHeight = int64_t(1) << 20;
  // Bitmap bytes held at once by one decoding run.
  uint64_t MaxBytes = uint64_t(256) << 20;
  // Pixels decoded or placed by one decoding run.
  uint64_t MaxWork = uint64_t(1) << 31;
};

class TJBIG2Decoder {
 public:
  // True when a page was decoded (possibly in part).
  bool LoadFromByteArray(std::string_view Data, std::string_view Globals = {}, const TJBIG2Limits& Limits = {});

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  size_t Stride() const { return FStride; }
  // Row Y of the page: Stride() bytes, most significant bit first, 1 black.
  const uint8_t* Row(int Y) const { return FPage.data() + size_t(Y) * FStride; }
  // What ended decoding before the end of the data; empty when nothing did.
  const std::string& Error() const { return FError; }

 private:
  int FWidth = 0, FHeight = 0;
  size_t FStride = 0;
  std::vector<uint8_t> FPage;
  std::string FError;
};

}  // namespace huecheck
