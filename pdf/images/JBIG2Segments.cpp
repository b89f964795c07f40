/*
 * Walks the segments of a JBIG2 stream and builds one page bitmap from them. Each segment's header
 * is read first, then its data go to a handler that parses the fixed fields and hands the rest to
 * the decoding procedures. Dictionaries, code tables and intermediate regions are kept by segment
 * number for later segments to refer to, so they must come before their users; immediate regions
 * are drawn on the page. Global segments are read before the image's own. An error ends the
 * reading of the current stream, but what is already on the page stays.
 */
#include "pdf/images/JBIG2Segments.h"

#include <algorithm>
#include <cstring>

namespace huecheck {

namespace {

// Compared with the start of the data in Decode. A match means a file header follows; without one
// the data are read as bare segments.
constexpr uint8_t FileSignature[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

// The low six bits of a segment's flags byte. The values also tag the stored results, so a
// reference can be checked for its kind.
enum TSegmentType {
  stSymbolDictionary = 0,
  stIntermediateText = 4,
  stImmediateText = 6,
  stImmediateLosslessText = 7,
  stPatternDictionary = 16,
  stIntermediateHalftone = 20,
  stImmediateHalftone = 22,
  stImmediateLosslessHalftone = 23,
  stIntermediateGeneric = 36,
  stImmediateGeneric = 38,
  stImmediateLosslessGeneric = 39,
  stIntermediateRefinement = 40,
  stImmediateRefinement = 42,
  stImmediateLosslessRefinement = 43,
  stPageInformation = 48,
  stEndOfPage = 49,
  stEndOfStripe = 50,
  stEndOfFile = 51,
  stProfiles = 52,
  stTables = 53,
  stExtension = 62,
};

// Intermediate regions are stored for a later segment instead of being drawn, and they keep their
// full height.
bool IsIntermediate(int Type) {
  return Type == stIntermediateText || Type == stIntermediateHalftone || Type == stIntermediateGeneric ||
         Type == stIntermediateRefinement;
}

int CeilLog2(uint64_t N) {
  int L = 0;
  while ((uint64_t(1) << L) < N) ++L;
  return L;
}

// Values above 4 fall back to coOr. Callers mask the field first, so V is not negative.
TJBIG2CombOp CombOp(int V) { return V <= 4 ? TJBIG2CombOp(V) : coOr; }

// The offsets are signed bytes in x, y pairs. Entries beyond Count keep their defaults, and
// callers check for truncation afterwards through Overrun.
void ReadAT(TStreamReader& R, int8_t* AT, int Count) {
  for (int I = 0; I < Count; ++I) AT[I] = int8_t(R.Byte());
}

}  // namespace

TJBIG2StreamDecoder::TJBIG2StreamDecoder(const TJBIG2Limits& Limits)
    : FLimits(Limits), FBudget(Limits.MaxBytes, Limits.MaxWork) {
  // Keeps the page limits within what a bitmap can have as a side, so later code can clip to them
  // alone.
  FLimits.MaxWidth = std::clamp<int64_t>(FLimits.MaxWidth, 0, TJBIG2Bitmap::MaxSide);
  FLimits.MaxHeight = std::clamp<int64_t>(FLimits.MaxHeight, 0, TJBIG2Bitmap::MaxSide);
}

void TJBIG2StreamDecoder::Decode(const uint8_t* Data, size_t Size, const uint8_t* Globals, size_t GlobalsSize) {
  if (Globals && GlobalsSize > 0) {
    TStreamReader G(Globals, GlobalsSize);
    // Globals carry no file header. Errors are caught inside ReadSegments, so a fault here does
    // not stop the image's own data from being read.
    ReadSegments(G, false);
    // A fault in the globals leaves their later segments out; the image's
    // own segments are still read.
    FPageEnded = false;
  }
  TStreamReader R(Data, Size);
  // The size test comes first so that memcmp does not read past short data.
  const bool File = Size >= 8 && std::memcmp(Data, FileSignature, 8) == 0;
  ReadSegments(R, File);
}

TJBIG2StreamDecoder::TResult* TJBIG2StreamDecoder::Find(uint32_t Number) {
  auto It = FResults.find(Number);
  return It == FResults.end() ? nullptr : &It->second;
}

// False means that no further complete header could be read; a damaged count throws instead. The
// shortest header has 11 bytes: number 4, flags 1, count 1, page 1 and data length 4.
bool TJBIG2StreamDecoder::ReadHeader(TStreamReader& R, TSegmentHeader& H) {
  if (R.Left() < 11) return false;
  H.Number = R.Long();
  const uint8_t Flags = R.Byte();
  H.Type = Flags & 0x3F;
  H.PageAssociationLong = Flags & 0x40;
  uint32_t Count = R.Byte();
  // The top three bits hold counts up to 4. The value 7 marks the long form, where the same byte
  // starts a 32-bit field with a 29-bit count, hence the step back.
  if ((Count >> 5) == 7) {
    R.Seek(R.Position() - 1);
    Count = R.Long() & 0x1FFFFFFF;
    if (Count > MaxReferredSegments || Count > R.Left()) throw EJBIG2Error("JBIG2 segment refers to too many segments");
    // One bit for each referred segment and one for this segment, in whole bytes: a count of 7
    // takes 1 byte, 8 takes 2.
    for (uint32_t I = 0; I < (Count + 8) / 8; ++I) R.Byte();  // retention bits
  } else {
    Count >>= 5;
    if (Count > 4) throw EJBIG2Error("JBIG2 segment header damaged");
  }
  // The width of the references depends on this segment's own number, not on the numbers referred
  // to.
  const int RefSize = H.Number <= 256 ? 1 : H.Number <= 65536 ? 2 : 4;
  H.Referred.clear();
  for (uint32_t I = 0; I < Count; ++I)
    H.Referred.push_back(RefSize == 1 ? R.Byte() : RefSize == 2 ? R.Word() : R.Long());
  H.Page = H.PageAssociationLong ? R.Long() : R.Byte();
  H.DataLength = R.Long();
  return !R.Overrun();
}

// Reads either layout: each header directly followed by its data, or all headers first. Only the
// first error is kept in FError, so one from the globals is not replaced by a later one.
void TJBIG2StreamDecoder::ReadSegments(TStreamReader& R, bool FileHeader) {
  try {
    bool RandomAccess = false;
    if (FileHeader) {
      R.Seek(8);
      const uint8_t Flags = R.Byte();
      // A clear bit 0 selects the layout with all headers first; a set bit 1 means the page count
      // is absent.
      RandomAccess = !(Flags & 1);
      if (!(Flags & 2)) R.Long();  // the number of pages
    }
    if (RandomAccess) {
      // All headers first, then the data of each in turn.
      std::vector<TSegmentHeader> Headers;
      TSegmentHeader H;
      while (ReadHeader(R, H)) {
        Headers.push_back(H);
        if (H.Type == stEndOfFile || Headers.size() > (1u << 20)) break;
      }
      for (const TSegmentHeader& S : Headers) {
        if (S.DataLength == TSegmentHeader::UnknownLength) throw EJBIG2Error("JBIG2 segment length unknown");
        // A segment cut short is still processed with the bytes there are. Reading stops after it,
        // because the position of the next one is no longer reliable.
        const size_t Len = std::min<size_t>(S.DataLength, R.Left());
        const size_t At = R.Position();
        R.Seek(At + Len);
        if (!ProcessSegment(S, R.Data() + At, Len) || Len < S.DataLength) return;
      }
      return;
    }
    TSegmentHeader H;
    while (!R.AtEnd() && ReadHeader(R, H)) {
      size_t Len = H.DataLength;
      const size_t At = R.Position();
      const uint8_t* D = R.Data() + At;
      if (Len == TSegmentHeader::UnknownLength) {
        // Only an immediate generic region may leave its length open: its
        // coded data end with 00 00 (MMR) or FF AC, and a row count follows.
        if (H.Type != stImmediateGeneric && H.Type != stImmediateLosslessGeneric) throw EJBIG2Error("JBIG2 segment length unknown");
        const size_t Left = R.Left();
        if (Left < 18) throw EJBIG2Error("JBIG2 generic region truncated");
        // Byte 17 is the generic region's flags, right after the 17 bytes of region information.
        // The search starts behind the adaptive pixels (8 bytes for template 0, otherwise 2, none
        // for MMR) so that their values are not taken for the end mark.
        const bool MMR = D[17] & 1;
        const size_t Start = 18 + (MMR ? 0 : ((D[17] >> 1) & 3) == 0 ? 8 : 2);
        size_t End = 0;
        for (size_t I = Start; I + 1 < Left && !End; ++I)
          if (MMR ? (D[I] == 0 && D[I + 1] == 0) : (D[I] == 0xFF && D[I + 1] == 0xAC)) End = I + 2;
        if (!End || End + 4 > Left) throw EJBIG2Error("JBIG2 generic region end not found");
        // The four bytes after the mark give the real number of rows. GenericRegion reads it from
        // FRowCount, and it counts as part of the segment's length.
        FRowCount = int64_t(uint32_t(D[End]) << 24 | uint32_t(D[End + 1]) << 16 | uint32_t(D[End + 2]) << 8 | D[End + 3]);
        Len = End + 4;
      }
      const size_t Avail = std::min(Len, R.Left());
      R.Seek(At + Avail);
      const bool Go = ProcessSegment(H, D, Avail);
      // Back to "no row count", so that the next generic region keeps its own height.
      FRowCount = -1;
      if (!Go || Avail < Len) return;
    }
  } catch (const EJBIG2Error& E) {
    if (FError.empty()) FError = E.what();
  }
}

// Returns false when reading of this stream should stop: at the end of the page or file, at a
// second page, or at a type not known here. Failures inside a segment are thrown instead.
bool TJBIG2StreamDecoder::ProcessSegment(const TSegmentHeader& H, const uint8_t* Data, size_t Size) {
  if (FPageEnded) return false;
  TStreamReader R(Data, Size);
  switch (H.Type) {
    case stSymbolDictionary: SymbolDictionary(H, R); return true;
    case stIntermediateText:
    case stImmediateText:
    case stImmediateLosslessText: TextRegion(H, R); return true;
    case stPatternDictionary: PatternDictionary(H, R); return true;
    case stIntermediateHalftone:
    case stImmediateHalftone:
    case stImmediateLosslessHalftone: HalftoneRegion(H, R); return true;
    case stIntermediateGeneric:
    case stImmediateGeneric:
    case stImmediateLosslessGeneric: GenericRegion(H, R); return true;
    case stIntermediateRefinement:
    case stImmediateRefinement:
    case stImmediateLosslessRefinement: RefinementRegion(H, R); return true;
    case stPageInformation:
      if (FPage) return false;  // a second page: only the first is shown
      PageInformation(R);
      return true;
    case stEndOfPage: FPageEnded = true; return false;
    case stEndOfStripe: {
      const uint32_t Y = R.Long();
      // The segment names the last row of the stripe, so Y = 99 means 100 rows. The sum is made in
      // 64 bits so that the largest Y cannot wrap to 0. Pages of known height ignore it.
      if (FPage && FPageHeightUnknown && !R.Overrun())
        FPage->GrowTo(std::min<int64_t>(int64_t(Y) + 1, FLimits.MaxHeight), FPageDefault);
      return true;
    }
    case stEndOfFile: return false;
    case stTables: FResults[H.Number].Table = THuffmanTable::FromSegment(Data, Size); return true;
    case stProfiles:
    case stExtension: return true;
    default: return false;
  }
}

// Reads the 17 bytes that open each region segment. Positions are signed, so a region may start
// left of or above the page; sizes are read unsigned and limited before use.
TJBIG2StreamDecoder::TRegionInfo TJBIG2StreamDecoder::ReadRegionInfo(TStreamReader& R) {
  TRegionInfo I;
  I.Width = R.Long();
  I.Height = R.Long();
  I.X = int32_t(R.Long());
  I.Y = int32_t(R.Long());
  I.Op = CombOp(R.Byte() & 7);
  if (R.Overrun()) throw EJBIG2Error("JBIG2 region header truncated");
  if (I.Width > TJBIG2Bitmap::MaxSide || I.Height > TJBIG2Bitmap::MaxSide) throw EJBIG2Error("JBIG2 region too large");
  return I;
}

void TJBIG2StreamDecoder::PageInformation(TStreamReader& R) {
  const uint32_t W = R.Long(), H = R.Long();
  R.Long();  // resolution
  R.Long();
  const uint8_t Flags = R.Byte();
  R.Word();  // striping
  if (R.Overrun()) throw EJBIG2Error("JBIG2 page information truncated");
  FPageDefault = Flags & 4;
  // With the height unknown the page starts with no rows and grows with stripes and regions, up to
  // MaxHeight.
  FPageHeightUnknown = H == 0xFFFFFFFF;
  const int64_t PW = std::min<int64_t>(W, FLimits.MaxWidth);
  const int64_t PH = FPageHeightUnknown ? 0 : std::min<int64_t>(H, FLimits.MaxHeight);
  FPage = std::make_unique<TJBIG2Bitmap>(FBudget, PW, PH, FPageDefault);
}

// Leaves out the rows of an immediate region that lie below the page: on a page of 100 rows, a
// region of 50 rows at Y = 80 gets 20, and one at Y = 120 gets none. While the page height is
// unknown MaxHeight serves as the bottom edge.
int64_t TJBIG2StreamDecoder::VisibleHeight(const TSegmentHeader& H, const TRegionInfo& Info) const {
  if (IsIntermediate(H.Type) || !FPage) return Info.Height;
  const int64_t Bottom = FPageHeightUnknown ? FLimits.MaxHeight : FPage->Height();
  return std::clamp<int64_t>(Bottom - Info.Y, 0, Info.Height);
}

void TJBIG2StreamDecoder::PlaceRegion(const TSegmentHeader& H, const TRegionInfo& Info,
                                      std::unique_ptr<TJBIG2Bitmap> Bitmap) {
  if (IsIntermediate(H.Type)) {
    TResult& Res = FResults[H.Number];
    Res.Type = H.Type;
    Res.Region = std::move(Bitmap);
    return;
  }
  if (!FPage) throw EJBIG2Error("JBIG2 region before the page information");
  // The page must grow before the region is combined, or its lower rows would have nowhere to go.
  if (FPageHeightUnknown)
    FPage->GrowTo(std::min<int64_t>(Info.Y + Bitmap->Height(), FLimits.MaxHeight), FPageDefault);
  FPage->Combine(*Bitmap, Info.X, Info.Y, Info.Op);
}

// Keeps the order of the references, because custom tables are handed out by position and not by
// number.
std::vector<const THuffmanTable*> TJBIG2StreamDecoder::ReferredTables(const TSegmentHeader& H) const {
  std::vector<const THuffmanTable*> Out;
  for (uint32_t N : H.Referred) {
    auto It = FResults.find(N);
    if (It != FResults.end() && !It->second.Table.Empty()) Out.push_back(&It->second.Table);
  }
  return Out;
}

// Each call uses up one table. The fields that ask for custom tables must therefore be set in
// their coded order.
const THuffmanTable* TJBIG2StreamDecoder::NextCustomTable(const std::vector<const THuffmanTable*>& Tables,
                                                          size_t& Next) const {
  if (Next >= Tables.size()) throw EJBIG2Error("JBIG2 custom Huffman table missing");
  return Tables[Next++];
}

// --- segment kinds ----------------------------------------------------------------

void TJBIG2StreamDecoder::SymbolDictionary(const TSegmentHeader& H, TStreamReader& R) {
  // The header fields follow one another with no gaps, and some exist only for certain flags, so
  // both the conditions and the order of the reads matter. What is left after them is the coded
  // data.
  const uint16_t Flags = R.Word();
  TSymbolDictParams P;
  P.Huffman = Flags & 1;
  P.RefAgg = Flags >> 1 & 1;
  const int DHSel = Flags >> 2 & 3, DWSel = Flags >> 4 & 3, BMSel = Flags >> 6 & 1, AggSel = Flags >> 7 & 1;
  const bool ContextUsed = Flags >> 8 & 1, ContextRetained = Flags >> 9 & 1;
  P.Template = Flags >> 10 & 3;
  P.RTemplate = Flags >> 12 & 1;
  if (!P.Huffman) ReadAT(R, P.AT, P.Template == 0 ? 8 : 2);
  if (P.RefAgg && P.RTemplate == 0) ReadAT(R, P.RAT, 4);
  P.NumExported = R.Long();
  P.NumNew = R.Long();
  if (R.Overrun()) throw EJBIG2Error("JBIG2 symbol dictionary header truncated");

  const std::vector<const THuffmanTable*> Tables = ReferredTables(H);
  size_t Next = 0;
  if (P.Huffman) {
    // These four lines share Next. If DH and BMSize are both custom, DH takes the first referred
    // table and BMSize the second, so the lines must not change places.
    P.DH = DHSel == 0 ? &THuffmanTable::Standard(4) : DHSel == 1 ? &THuffmanTable::Standard(5) : NextCustomTable(Tables, Next);
    P.DW = DWSel == 0 ? &THuffmanTable::Standard(2) : DWSel == 1 ? &THuffmanTable::Standard(3) : NextCustomTable(Tables, Next);
    P.BMSize = BMSel == 0 ? &THuffmanTable::Standard(1) : NextCustomTable(Tables, Next);
    P.AggInst = AggSel == 0 ? &THuffmanTable::Standard(1) : NextCustomTable(Tables, Next);
  }

  std::vector<TJBIG2Symbol> Inputs;
  TResult* LastDict = nullptr;
  // Symbol numbers count through the referred dictionaries in this order. References to other
  // kinds of segment are passed over; tables among them were collected above.
  for (uint32_t N : H.Referred) {
    TResult* Res = Find(N);
    if (!Res || Res->Type != stSymbolDictionary) continue;
    if (Inputs.size() + Res->Symbols.size() > jbig2::MaxSymbols) throw EJBIG2Error("JBIG2 too many input symbols");
    Inputs.insert(Inputs.end(), Res->Symbols.begin(), Res->Symbols.end());
    LastDict = Res;
  }
  P.Inputs = &Inputs;

  auto GB = std::make_unique<TArithmeticDecoderStats>(jbig2::GenericContexts(P.Template));
  auto GR = std::make_unique<TArithmeticDecoderStats>(jbig2::RefinementContexts(P.RTemplate));
  // Takes up the statistics saved by the last referred dictionary, provided the templates give the
  // same sizes. They are copied, so decoding here does not alter what that dictionary keeps for
  // others.
  if (ContextUsed && LastDict && LastDict->GBStats && LastDict->GRStats &&
      LastDict->GBStats->Size() == GB->Size() && LastDict->GRStats->Size() == GR->Size()) {
    *GB = *LastDict->GBStats;
    *GR = *LastDict->GRStats;
  }
  std::vector<TJBIG2Symbol> Exported =
      DecodeSymbolDictionary(FBudget, P, R.Data() + R.Position(), R.Left(), *GB, *GR);
  // Stored only after decoding has succeeded, so a failed dictionary leaves no entry of its own
  // here.
  TResult& Res = FResults[H.Number];
  Res.Type = stSymbolDictionary;
  Res.Symbols = std::move(Exported);
  if (ContextRetained) {
    Res.GBStats = std::move(GB);
    Res.GRStats = std::move(GR);
  }
}

void TJBIG2StreamDecoder::TextRegion(const TSegmentHeader& H, TStreamReader& R) {
  const TRegionInfo Info = ReadRegionInfo(R);
  const uint16_t Flags = R.Word();
  TTextRegionParams P;
  P.Huffman = Flags & 1;
  P.Refine = Flags >> 1 & 1;
  P.LogStrips = Flags >> 2 & 3;
  P.RefCorner = TRefCorner(Flags >> 4 & 3);
  P.Transposed = Flags >> 6 & 1;
  P.CombOp = CombOp(Flags >> 7 & 3);
  P.DefaultPixel = Flags >> 9 & 1;
  P.DSOffset = Flags >> 10 & 0x1F;
  // A signed five-bit field: 31 becomes -1 and 16 becomes -16.
  if (P.DSOffset >= 16) P.DSOffset -= 32;
  P.RTemplate = Flags >> 15 & 1;
  uint16_t HFlags = 0;
  if (P.Huffman) HFlags = R.Word();
  if (P.Refine && P.RTemplate == 0) ReadAT(R, P.RAT, 4);
  P.Instances = R.Long();
  if (R.Overrun()) throw EJBIG2Error("JBIG2 text region header truncated");
  P.Width = Info.Width;
  P.Height = VisibleHeight(H, Info);

  std::vector<TJBIG2Symbol> Symbols;
  for (uint32_t N : H.Referred) {
    TResult* Res = Find(N);
    if (!Res || Res->Type != stSymbolDictionary) continue;
    if (Symbols.size() + Res->Symbols.size() > jbig2::MaxSymbols) throw EJBIG2Error("JBIG2 too many symbols");
    Symbols.insert(Symbols.end(), Res->Symbols.begin(), Res->Symbols.end());
  }
  P.Symbols = &Symbols;

  std::unique_ptr<TJBIG2Bitmap> Region;
  TArithmeticDecoderStats GR(jbig2::RefinementContexts(P.RTemplate));
  if (P.Huffman) {
    const std::vector<const THuffmanTable*> Tables = ReferredTables(H);
    size_t Next = 0;
    // Selectors below the length of the list name a standard table, others take the next custom
    // one: for DS, 1 gives table 9 and 3 a custom table. The calls below must keep their order
    // because they share Next.
    const auto Pick = [&](int Sel, std::initializer_list<int> Std) -> const THuffmanTable* {
      if (Sel < int(Std.size())) return &THuffmanTable::Standard(*(Std.begin() + Sel));
      return NextCustomTable(Tables, Next);
    };
    const int FS = HFlags & 3, DS = HFlags >> 2 & 3, DT = HFlags >> 4 & 3;
    const int RDW = HFlags >> 6 & 3, RDH = HFlags >> 8 & 3, RDX = HFlags >> 10 & 3, RDY = HFlags >> 12 & 3;
    const int RSize = HFlags >> 14 & 1;
    // Selector values with no standard table (2 for FS and the refinement
    // deltas) count as custom, as 3 does.
    P.FS = Pick(FS == 2 ? 3 : FS, {6, 7});
    P.DS = Pick(DS, {8, 9, 10});
    P.DT = Pick(DT, {11, 12, 13});
    P.RDW = Pick(RDW == 2 ? 3 : RDW, {14, 15});
    P.RDH = Pick(RDH == 2 ? 3 : RDH, {14, 15});
    P.RDX = Pick(RDX == 2 ? 3 : RDX, {14, 15});
    P.RDY = Pick(RDY == 2 ? 3 : RDY, {14, 15});
    P.RSize = Pick(RSize, {1});

    // The symbol numbers' own code: lengths of 35 run codes, then the
    // code length of every symbol, run-length coded.
    TJBIG2BitReader Bits(R.Data() + R.Position(), R.Left());
    std::vector<THuffmanLine> RunLines;
    // Each run code gets a 4-bit prefix length and stands for its own index.
    for (int I = 0; I < 35; ++I) RunLines.push_back({int(Bits.ReadBits(4)), 0, I});
    const THuffmanTable RunTable(std::move(RunLines));
    std::vector<THuffmanLine> SymLines;
    SymLines.reserve(Symbols.size());
    while (SymLines.size() < Symbols.size()) {
      if (Bits.Overrun()) throw EJBIG2Error("JBIG2 symbol code lengths truncated");
      int32_t Code = 0;
      if (!RunTable.Decode(Bits, Code)) throw EJBIG2Error("JBIG2 symbol code lengths damaged");
      // Codes 0 to 31 are a length themselves. 32 repeats the previous length 3 to 6 times, so it
      // cannot come first; 33 gives 3 to 10 zeros and 34 gives 11 to 138. For example, 34 followed
      // by the bits for 5 yields 16 zeros.
      int Len = Code, Repeat = 1;
      if (Code == 32) {
        if (SymLines.empty()) throw EJBIG2Error("JBIG2 symbol code lengths damaged");
        Len = SymLines.back().PrefLen;
        Repeat = 3 + int(Bits.ReadBits(2));
      } else if (Code == 33) {
        Len = 0;
        Repeat = 3 + int(Bits.ReadBits(3));
      } else if (Code == 34) {
        Len = 0;
        Repeat = 11 + int(Bits.ReadBits(7));
      }
      // A repeat that goes past the last symbol is cut off.
      for (int I = 0; I < Repeat && SymLines.size() < Symbols.size(); ++I)
        SymLines.push_back({Len, 0, int32_t(SymLines.size())});
    }
    // The instances start on the next byte boundary and are read on from this same reader.
    Bits.AlignToByte();
    // One line per symbol can exceed the default limit of 4096 lines, so the symbol limit is
    // passed instead.
    const THuffmanTable SymTable(std::move(SymLines), jbig2::MaxSymbols);
    P.SymbolIDTable = &SymTable;
    Region = DecodeTextRegion(FBudget, P, nullptr, nullptr, GR, &Bits);
  } else {
    TTextDecoders D;
    // The width follows from the number of symbols: 100 symbols need 7 bits.
    P.SymbolCodeLen = CeilLog2(Symbols.size());
    D.IAID = std::make_unique<TArithmeticIAIDDecoder>(P.SymbolCodeLen);
    TArithmeticDecoder A(R.Data() + R.Position(), R.Left());
    Region = DecodeTextRegion(FBudget, P, &A, &D, GR, nullptr);
  }
  PlaceRegion(H, Info, std::move(Region));
}

void TJBIG2StreamDecoder::PatternDictionary(const TSegmentHeader& H, TStreamReader& R) {
  TResult& Res = FResults[H.Number];
  Res.Type = stPatternDictionary;
  // The whole segment is passed on, because DecodePatternDictionary parses its own header.
  Res.Symbols = DecodePatternDictionary(FBudget, R.Data(), R.Size());
}

void TJBIG2StreamDecoder::HalftoneRegion(const TSegmentHeader& H, TStreamReader& R) {
  const TRegionInfo Info = ReadRegionInfo(R);
  const uint8_t Flags = R.Byte();
  THalftoneParams P;
  P.MMR = Flags & 1;
  P.Template = Flags >> 1 & 3;
  P.EnableSkip = Flags >> 3 & 1;
  P.CombOp = CombOp(Flags >> 4 & 7);
  P.DefaultPixel = Flags >> 7 & 1;
  P.GridWidth = R.Long();
  P.GridHeight = R.Long();
  P.GridX = int32_t(R.Long());
  P.GridY = int32_t(R.Long());
  P.RegionX = R.Word();
  P.RegionY = R.Word();
  if (R.Overrun()) throw EJBIG2Error("JBIG2 halftone region header truncated");
  // If several pattern dictionaries are referred to, the last one counts. With none, Patterns
  // stays null and DecodeHalftoneRegion throws.
  for (uint32_t N : H.Referred)
    if (TResult* Res = Find(N); Res && Res->Type == stPatternDictionary) P.Patterns = &Res->Symbols;
  P.Width = Info.Width;
  P.Height = VisibleHeight(H, Info);
  PlaceRegion(H, Info, DecodeHalftoneRegion(FBudget, P, R.Data() + R.Position(), R.Left()));
}

void TJBIG2StreamDecoder::GenericRegion(const TSegmentHeader& H, TStreamReader& R) {
  TRegionInfo Info = ReadRegionInfo(R);
  const uint8_t Flags = R.Byte();
  TGenericRegionParams P;
  P.MMR = Flags & 1;
  P.Template = Flags >> 1 & 3;
  P.TPGDON = Flags >> 3 & 1;
  if (Flags >> 4 & 1) throw EJBIG2Error("JBIG2 extended generic templates are not supported");
  if (!P.MMR) ReadAT(R, P.AT, P.Template == 0 ? 8 : 2);
  if (R.Overrun()) throw EJBIG2Error("JBIG2 generic region header truncated");
  // For a segment of open length the row count found at its end can only shorten the region. This
  // must precede VisibleHeight, which uses the new height.
  if (FRowCount >= 0) Info.Height = std::min(Info.Height, FRowCount);
  auto Region = std::make_unique<TJBIG2Bitmap>(FBudget, Info.Width, VisibleHeight(H, Info));
  if (P.MMR) {
    DecodeGenericMMR(R.Data() + R.Position(), R.Left(), *Region);
  } else {
    TArithmeticDecoder A(R.Data() + R.Position(), R.Left());
    TArithmeticDecoderStats Stats(jbig2::GenericContexts(P.Template));
    DecodeGenericRegion(A, Stats, *Region, P);
  }
  PlaceRegion(H, Info, std::move(Region));
}

void TJBIG2StreamDecoder::RefinementRegion(const TSegmentHeader& H, TStreamReader& R) {
  const TRegionInfo Info = ReadRegionInfo(R);
  const uint8_t Flags = R.Byte();
  TRefinementParams P;
  P.Template = Flags & 1;
  P.TPGRON = Flags >> 1 & 1;
  if (P.Template == 0) ReadAT(R, P.AT, 4);
  if (R.Overrun()) throw EJBIG2Error("JBIG2 refinement region header truncated");
  // The reference: the intermediate region referred to, or the page
  // under the region.
  std::unique_ptr<TJBIG2Bitmap> PageRef;
  TResult* Ref = nullptr;
  // The last referred segment that still holds a region is the reference.
  for (uint32_t N : H.Referred)
    if (TResult* Res = Find(N); Res && Res->Region) Ref = Res;
  if (Ref) {
    P.Reference = Ref->Region.get();
  } else {
    if (!FPage) throw EJBIG2Error("JBIG2 refinement without a reference");
    // The page's pixels are cut out at the region's own position, so the reference lines up with
    // DX and DY at 0.
    PageRef = FPage->Extract(Info.X, Info.Y, Info.Width, Info.Height);
    P.Reference = PageRef.get();
  }
  auto Region = std::make_unique<TJBIG2Bitmap>(FBudget, Info.Width, VisibleHeight(H, Info));
  TArithmeticDecoder A(R.Data() + R.Position(), R.Left());
  TArithmeticDecoderStats Stats(jbig2::RefinementContexts(P.Template));
  DecodeRefinementRegion(A, Stats, *Region, P);
  // Released only now, since P.Reference pointed into it during decoding. A later segment that
  // refers to the old number finds no region there.
  if (Ref) Ref->Region.reset();  // the refined region takes its place
  PlaceRegion(H, Info, std::move(Region));
}

}  // namespace huecheck
