// The JBIG2 decoding procedures: generic regions (arithmetic with
// templates 0 to 3 and typical prediction, or MMR), generic refinement,
// text regions, symbol dictionaries, pattern dictionaries and halftone
// regions. Each fills a bitmap from a segment's data; counts and sizes
// from the data are checked against the limits below and the run's
// bitmap budget, and a procedure that runs out of data stops with what it
// decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/images/JBIG2Arithmetic.h"
#include "pdf/images/JBIG2Bitmap.h"
#include "pdf/images/JBIG2Huffman.h"

namespace huecheck {

using TJBIG2Symbol = std::shared_ptr<const TJBIG2Bitmap>;

namespace jbig2 {

constexpr uint32_t MaxNewSymbols = 1 << 16;      // per symbol dictionary
constexpr uint32_t MaxSymbols = 1 << 20;         // input symbols of a text region or dictionary
constexpr uint32_t MaxInstances = 1 << 22;       // symbol instances of one text region
constexpr uint32_t MaxAggregateInstances = 1 << 16;
constexpr uint32_t MaxPatterns = 1 << 16;
constexpr uint64_t MaxGridCells = uint64_t(1) << 24;

// Context counts of the generic and refinement templates.
size_t GenericContexts(int Template);
size_t RefinementContexts(int Template);

}  // namespace jbig2

struct TGenericRegionParams {
  bool MMR = false;
  int Template = 0;
  bool TPGDON = false;
  int8_t AT[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  const TJBIG2Bitmap* Skip = nullptr;
};

void DecodeGenericRegion(TArithmeticDecoder& A, TArithmeticDecoderStats& Stats, TJBIG2Bitmap& Out,
                         const TGenericRegionParams& P);
// MMR-coded rows of Out from Data; returns the bytes used, up to and
// including an end-of-block mark, rounded up to whole bytes.
size_t DecodeGenericMMR(const uint8_t* Data, size_t Size, TJBIG2Bitmap& Out);

struct TRefinementParams {
  int Template = 0;
  const TJBIG2Bitmap* Reference = nullptr;
  int64_t DX = 0, DY = 0;
  bool TPGRON = false;
  int8_t AT[4] = {-1, -1, -1, -1};
};

void DecodeRefinementRegion(TArithmeticDecoder& A, TArithmeticDecoderStats& Stats, TJBIG2Bitmap& Out,
                            const TRefinementParams& P);

// The integer decoders of text regions (shared with symbol dictionaries
// that aggregate symbols).
struct TTextDecoders {
  TArithmeticIntDecoder IADT, IAFS, IADS, IAIT, IARI, IARDW, IARDH, IARDX, IARDY;
  std::unique_ptr<TArithmeticIAIDDecoder> IAID;
};

enum TRefCorner { rcBottomLeft = 0, rcTopLeft = 1, rcBottomRight = 2, rcTopRight = 3 };

struct TTextRegionParams {
  bool Huffman = false, Refine = false;
  int64_t Width = 0, Height = 0;
  uint32_t Instances = 0;
  int LogStrips = 0;
  const std::vector<TJBIG2Symbol>* Symbols = nullptr;
  int SymbolCodeLen = 0;
  const THuffmanTable* SymbolIDTable = nullptr;  // Huffman: symbol numbers
  bool DefaultPixel = false;
  TJBIG2CombOp CombOp = coOr;
  bool Transposed = false;
  TRefCorner RefCorner = rcTopLeft;
  int DSOffset = 0;
  const THuffmanTable *FS = nullptr, *DS = nullptr, *DT = nullptr, *RDW = nullptr, *RDH = nullptr, *RDX = nullptr,
                      *RDY = nullptr, *RSize = nullptr;
  int RTemplate = 0;
  int8_t RAT[4] = {-1, -1, -1, -1};
};

// Arithmetic (A, D) or Huffman (R) coding as P.Huffman says; GRStats are
// the refinement statistics.
std::unique_ptr<TJBIG2Bitmap> DecodeTextRegion(TJBIG2Budget& Budget, const TTextRegionParams& P, TArithmeticDecoder* A,
                                               TTextDecoders* D, TArithmeticDecoderStats& GRStats, TJBIG2BitReader* R);

struct TSymbolDictParams {
  bool Huffman = false, RefAgg = false;
  int Template = 0, RTemplate = 0;
  int8_t AT[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  int8_t RAT[4] = {-1, -1, -1, -1};
  uint32_t NumExported = 0, NumNew = 0;
  const THuffmanTable *DH = nullptr, *DW = nullptr, *BMSize = nullptr, *AggInst = nullptr;
  const std::vector<TJBIG2Symbol>* Inputs = nullptr;
};

// The exported symbols. GBStats and GRStats may come from an earlier
// dictionary (retained contexts) and are left for a later one.
std::vector<TJBIG2Symbol> DecodeSymbolDictionary(TJBIG2Budget& Budget, const TSymbolDictParams& P, const uint8_t* Data,
                                                 size_t Size, TArithmeticDecoderStats& GBStats,
                                                 TArithmeticDecoderStats& GRStats);

std::vector<TJBIG2Symbol> DecodePatternDictionary(TJBIG2Budget& Budget, const uint8_t* Data, size_t Size);

struct THalftoneParams {
  int64_t Width = 0, Height = 0;
  bool MMR = false;
  int Template = 0;
  bool EnableSkip = false;
  TJBIG2CombOp CombOp = coOr;
  bool DefaultPixel = false;
  uint32_t GridWidth = 0, GridHeight = 0;
  int32_t GridX = 0, GridY = 0;
  uint16_t RegionX = 0, RegionY = 0;
  const std::vector<TJBIG2Symbol>* Patterns = nullptr;
};

std::unique_ptr<TJBIG2Bitmap> DecodeHalftoneRegion(TJBIG2Budget& Budget, const THalftoneParams& P, const uint8_t* Data,
                                                   size_t Size);

}  // namespace huecheck
