// One JBIG2 decoding run: segment headers read from the data, each
// segment's data decoded by its type, the results kept by segment number
// for the segments that refer to them, and regions combined into the page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/images/JBIG2Decoder.h"
#include "pdf/images/JBIG2Regions.h"

namespace huecheck {

// Referred-to segments beyond this many in one header are refused.
constexpr uint32_t MaxReferredSegments = 4096;

struct TSegmentHeader {
  uint32_t Number = 0;
  int Type = 0;
  bool PageAssociationLong = false;
  std::vector<uint32_t> Referred;
  uint32_t Page = 0;
  uint32_t DataLength = 0;
  static constexpr uint32_t UnknownLength = 0xFFFFFFFF;
};

// Byte reader over the data; reading past the end sets Overrun.
class TStreamReader {
 public:
  TStreamReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint8_t Byte() {
    if (FPos >= FSize) {
      FOverrun = true;
      return 0;
    }
    return FData[FPos++];
  }
  uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }
  uint32_t Long() {
    const uint32_t A = Word();
    return A << 16 | Word();
  }
  size_t Position() const { return FPos; }
  void Seek(size_t Pos) { FPos = std::min(Pos, FSize); }
  size_t Left() const { return FSize - FPos; }
  bool AtEnd() const { return FPos >= FSize; }
  bool Overrun() const { return FOverrun; }
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  bool FOverrun = false;
};

class TJBIG2StreamDecoder {
 public:
  explicit TJBIG2StreamDecoder(const TJBIG2Limits& Limits);
  // Reads the global segments, then the image's.
  void Decode(const uint8_t* Data, size_t Size, const uint8_t* Globals, size_t GlobalsSize);
  const TJBIG2Bitmap* Page() const { return FPage.get(); }
  const std::string& Error() const { return FError; }

 private:
  // What a segment leaves for the segments after it.
  struct TResult {
    int Type = 0;
    std::vector<TJBIG2Symbol> Symbols;  // symbol or pattern dictionary
    std::unique_ptr<TJBIG2Bitmap> Region;  // intermediate region
    THuffmanTable Table;
    std::unique_ptr<TArithmeticDecoderStats> GBStats, GRStats;  // retained by a symbol dictionary
  };
  struct TRegionInfo {
    int64_t Width = 0, Height = 0, X = 0, Y = 0;
    TJBIG2CombOp Op = coOr;
  };

  // Reads segments until the end; false when decoding must stop.
  void ReadSegments(TStreamReader& R, bool FileHeader);
  bool ReadHeader(TStreamReader& R, TSegmentHeader& H);
  // False when decoding must stop after this segment.
  bool ProcessSegment(const TSegmentHeader& H, const uint8_t* Data, size_t Size);
  TRegionInfo ReadRegionInfo(TStreamReader& R);
  void PageInformation(TStreamReader& R);
  void SymbolDictionary(const TSegmentHeader& H, TStreamReader& R);
  void TextRegion(const TSegmentHeader& H, TStreamReader& R);
  void PatternDictionary(const TSegmentHeader& H, TStreamReader& R);
  void HalftoneRegion(const TSegmentHeader& H, TStreamReader& R);
  void GenericRegion(const TSegmentHeader& H, TStreamReader& R);
  void RefinementRegion(const TSegmentHeader& H, TStreamReader& R);
  // An immediate region's bitmap into the page, or an intermediate one
  // kept under its segment number.
  void PlaceRegion(const TSegmentHeader& H, const TRegionInfo& Info, std::unique_ptr<TJBIG2Bitmap> Bitmap);
  // Rows of an immediate region that can show on the page.
  int64_t VisibleHeight(const TSegmentHeader& H, const TRegionInfo& Info) const;
  const THuffmanTable* NextCustomTable(const std::vector<const THuffmanTable*>& Tables, size_t& Next) const;
  std::vector<const THuffmanTable*> ReferredTables(const TSegmentHeader& H) const;
  TResult* Find(uint32_t Number);

  TJBIG2Limits FLimits;
  TJBIG2Budget FBudget;
  std::map<uint32_t, TResult> FResults;
  std::unique_ptr<TJBIG2Bitmap> FPage;
  bool FPageDefault = false;
  bool FPageHeightUnknown = false;
  bool FPageEnded = false;
  // The row count after a generic region of unknown length; -1 otherwise.
  int64_t FRowCount = -1;
  std::string FError;
};

}  // namespace huecheck
