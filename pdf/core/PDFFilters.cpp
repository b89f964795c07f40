#include "pdf/core/PDFFilters.h"
#include "pdf/core/PDFParser.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace huecheck {

namespace {
// 256 MiB: an uncompressed A3 page at 600 dpi in RGB is about 200 MiB; real
// content, font and image streams stay far below. Read by every thread that
// decodes; changed only by tests and fuzz targets.
std::atomic<size_t> GMaxDecodedSize{size_t(256) << 20};
}  // namespace

size_t MaxDecodedSize() { return GMaxDecodedSize.load(std::memory_order_relaxed); }
void SetMaxDecodedSize(size_t Bytes) { GMaxDecodedSize.store(Bytes < 1024 ? 1024 : Bytes, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// The public decoders never let an exception out: a failed allocation gives
// an empty result, like data that cannot be decoded at all.

namespace {
template <class F>
std::string NoThrow(F&& Decode) {
  try {
    return Decode();
  } catch (...) {
    return {};
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Flate

// The output of an expanding decoder. It grows in blocks, so that growing
// never copies what is already there; Take joins the blocks into one string
// and frees each block as soon as it is copied. A stream that inflates to
// the output limit so peaks near the limit, not at two or three times it.
class TBlockOutput {
 public:
  // Each block keeps room for Spare more bytes, so that Take(Spare) of a
  // single block hands it over without a copy. A first block whose size is
  // Known is made that size even beyond the usual largest block.
  TBlockOutput(size_t Limit, size_t FirstGuess, size_t Spare = 0, bool Known = false)
      : FLimit(Limit),
        FNext(Known ? std::max<size_t>(FirstGuess, 4096) : std::clamp<size_t>(FirstGuess, 4096, MaxBlock)),
        FFirst(FNext),
        FSpare(Spare) {}

  // Back to no bytes, as made (blocks are freed).
  void Reset() {
    FBlocks.clear();
    FTotal = FUsed = 0;
    FNext = FFirst;
  }

  // An output whose size is known: one block of exactly that size, with
  // room reserved for Spare more bytes.
  static TBlockOutput Exact(size_t Size, size_t Spare) {
    TBlockOutput Out(Size, Size);
    Out.FNext = Out.FFirst = std::max<size_t>(Size, 1);
    Out.FSpare = Spare;
    return Out;
  }

  // Room for at least one more byte, or an empty span at the limit.
  std::pair<char*, size_t> Room() {
    if (FBlocks.empty() || FUsed == FBlocks.back().size()) {
      const size_t Left = FLimit - FTotal;
      if (Left == 0) return {nullptr, 0};
      FBlocks.emplace_back();
      if (FSpare) FBlocks.back().reserve(std::min(FNext, Left) + FSpare);
      FBlocks.back().resize(std::min(FNext, Left));
      FUsed = 0;
      FNext = std::min(MaxBlock, std::max(FNext, FTotal));  // total doubles per block
    }
    std::string& B = FBlocks.back();
    return {B.data() + FUsed, B.size() - FUsed};
  }
  void Commit(size_t N) {
    FUsed += N;
    FTotal += N;
  }
  // Appends as much of Data as the limit allows; false when it was cut.
  bool Append(const char* Data, size_t N) {
    while (N > 0) {
      auto [P, Room_] = Room();
      if (!P) return false;
      const size_t K = std::min(N, Room_);
      std::memcpy(P, Data, K);
      Commit(K);
      Data += K;
      N -= K;
    }
    return true;
  }
  size_t Size() const { return FTotal; }
  bool Full() const { return FTotal >= FLimit; }

  // The bytes as one string with room reserved for Spare more bytes.
  std::string Take(size_t Spare = 0) {
    if (FBlocks.size() == 1 && FBlocks.front().capacity() - FUsed >= Spare) {
      std::string Out = std::move(FBlocks.front());
      Out.resize(FUsed);
      if (!Spare && !FSpare && Out.capacity() - FUsed > FUsed / 4 + 65536) Out.shrink_to_fit();
      FBlocks.clear();
      return Out;
    }
    std::string Out;
    Out.reserve(FTotal + Spare);
    for (size_t I = 0; I < FBlocks.size(); ++I) {
      const size_t N = I + 1 == FBlocks.size() ? FUsed : FBlocks[I].size();
      Out.append(FBlocks[I], 0, N);
      std::string().swap(FBlocks[I]);
    }
    FBlocks.clear();
    return Out;
  }

 private:
  static constexpr size_t MaxBlock = size_t(16) << 20;
  size_t FLimit;
  size_t FNext;
  size_t FFirst;  // the first block's size
  size_t FTotal = 0;
  size_t FUsed = 0;  // bytes used of the last block
  size_t FSpare = 0;
  std::vector<std::string> FBlocks;
};

namespace {

// The Adler-32 sum at the end of a stream is neither computed nor checked: a
// wrong sum never changed the output (the bytes before it are kept either
// way), and computing it costs about a quarter of inflating.
void SkipChecksum(z_stream& Z) {
#if ZLIB_VERNUM >= 0x1290
  inflateValidate(&Z, 0);
#else
  (void)Z;
#endif
}

// Inflates Data with zlib into Out (Room() gives room for at least one more
// byte or none at the output's end, Commit(N) takes N bytes written there)
// as far as the data go. False when zlib failed outright (as opposed to
// damaged or truncated data, which end the output).
template <class TSink>
bool ZlibInflateInto(std::string_view Data, TSink& Out) {
  z_stream Z;
  std::memset(&Z, 0, sizeof(Z));
  if (inflateInit(&Z) != Z_OK) return false;
  SkipChecksum(Z);
  const unsigned char* In = reinterpret_cast<const unsigned char*>(Data.data());
  size_t InLeft = Data.size();
  bool Failed = false;
  for (;;) {
    auto [P, Room] = Out.Room();
    if (!P) break;  // cut at the output limit
    if (Z.avail_in == 0 && InLeft > 0) {
      uInt Chunk = uInt(std::min<size_t>(InLeft, UINT_MAX));
      Z.next_in = const_cast<unsigned char*>(In);
      Z.avail_in = Chunk;
      In += Chunk;
      InLeft -= Chunk;
    }
    Room = std::min<size_t>(Room, UINT_MAX);
    Z.next_out = reinterpret_cast<unsigned char*>(P);
    Z.avail_out = uInt(Room);
    int R = inflate(&Z, Z_NO_FLUSH);
    size_t Made = Room - Z.avail_out;
    Out.Commit(Made);
    if (R == Z_STREAM_END) break;
    if (R == Z_OK || R == Z_BUF_ERROR) {
      // More room wanted: go round again. Input used up with room to spare:
      // the data are truncated and what came out is the result.
      if (Z.avail_out == 0) continue;
      if (Z.avail_in == 0 && InLeft == 0) break;
      if (Made == 0 && R == Z_BUF_ERROR) break;
      continue;
    }
    if (R == Z_DATA_ERROR || R == Z_NEED_DICT) break;
    Failed = true;  // Z_STREAM_ERROR, Z_MEM_ERROR and the like
    break;
  }
  inflateEnd(&Z);
  return !Failed;
}

// The same with ISA-L, several times faster than zlib, for whole streams
// only: true when the stream ended cleanly or Out is at its end, with the
// bytes zlib gives; false for a damaged, truncated or unusual stream (a
// wrong or missing header, a preset dictionary), which has then put an
// unknown part of its bytes into Out. The Adler-32 sum is not checked.
template <class TSink>
bool IsalInflateInto(std::string_view Data, TSink& Out) {
  if (Data.size() < 2 || Data.size() > UINT32_MAX) return false;
  const unsigned CMF = uint8_t(Data[0]), FLG = uint8_t(Data[1]);
  if ((CMF & 0x0F) != 8 || (CMF >> 4) > 7 || ((CMF << 8) | FLG) % 31 != 0 || (FLG & 0x20)) return false;
  thread_local std::unique_ptr<inflate_state> State = std::make_unique<inflate_state>();
  inflate_state& S = *State;
  isal_inflate_init(&S);
  S.crc_flag = ISAL_DEFLATE;
  S.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(Data.data())) + 2;
  S.avail_in = uint32_t(Data.size() - 2);
  for (;;) {
    auto [P, Room] = Out.Room();
    if (!P) return true;
    const uint32_t Offered = uint32_t(std::min<size_t>(Room, UINT32_MAX));
    S.next_out = reinterpret_cast<uint8_t*>(P);
    S.avail_out = Offered;
    const int R = isal_inflate(&S);
    const size_t Made = Offered - S.avail_out;
    Out.Commit(Made);
    if (R != ISAL_DECOMP_OK) return false;
    if (S.block_state == ISAL_BLOCK_FINISH) return true;
    if (Made < Offered) return false;  // the input ran out first: cut short
  }
}

// ISA-L, and where it cannot finish zlib from the start (after Reset()),
// which goes as far as damaged or cut data let it.
template <class TSink>
bool InflateInto(std::string_view Data, TSink& Out) {
  if (IsalInflateInto(Data, Out)) return true;
  Out.Reset();
  return ZlibInflateInto(Data, Out);
}

// The first block follows the input size: most streams fit it. A caller
// that knows the decoded size (an image's rows of samples) names it in
// SizeHint; the block is then that size and a little more, so that the end
// of the stream fits it and nothing has to be joined. The hint is believed
// only as far as zlib can expand the input (about 1032 to 1).
size_t FirstGuess(size_t InputSize, size_t SizeHint = 0) {
  const size_t FromInput = ((InputSize + 255) & ~size_t(255)) * 4;
  if (SizeHint == 0) return FromInput;
  const size_t MaxExpansion = InputSize > (SIZE_MAX - 65536) / 1032 ? SIZE_MAX : InputSize * 1032 + 65536;
  return std::max(FromInput, std::min(SizeHint, MaxExpansion) + 64);
}

// Outputs up to this size are gathered in blocks and joined, which holds
// them twice for a moment; larger ones are measured first and inflated again
// into one buffer of their size, so that a stream inflating to the limit
// never holds more than the limit.
constexpr size_t JoinedOutputMax = size_t(32) << 20;

// The size Data inflates to, counted up to Limit without keeping the bytes.
size_t InflatedSize(std::string_view Data, size_t Limit) {
  z_stream Z;
  std::memset(&Z, 0, sizeof(Z));
  if (inflateInit(&Z) != Z_OK) return 0;
  SkipChecksum(Z);
  std::vector<unsigned char> Scratch(size_t(1) << 16);
  const unsigned char* In = reinterpret_cast<const unsigned char*>(Data.data());
  size_t InLeft = Data.size(), Total = 0;
  while (Total < Limit) {
    if (Z.avail_in == 0 && InLeft > 0) {
      const uInt Chunk = uInt(std::min<size_t>(InLeft, UINT_MAX));
      Z.next_in = const_cast<unsigned char*>(In);
      Z.avail_in = Chunk;
      In += Chunk;
      InLeft -= Chunk;
    }
    const size_t Room = std::min(Scratch.size(), Limit - Total);
    Z.next_out = Scratch.data();
    Z.avail_out = uInt(Room);
    const int R = inflate(&Z, Z_NO_FLUSH);
    const size_t Made = Room - Z.avail_out;
    Total += Made;
    if (R == Z_STREAM_END) break;
    if (R != Z_OK && R != Z_BUF_ERROR) break;
    if (Z.avail_out == 0) continue;
    if ((Z.avail_in == 0 && InLeft == 0) || Made == 0) break;
  }
  inflateEnd(&Z);
  return Total;
}

// A whole stream of a known size (an image's samples) inflated in one call
// by libdeflate, about twice as fast as zlib. False, with Out untouched,
// when the stream is damaged, cut short or larger than Room: zlib then
// inflates it as far as it goes, which libdeflate cannot.
bool InflateWhole(std::string_view Data, size_t Room, size_t Spare, std::string& Out) {
  struct TFree {
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, TFree> Decompressor(libdeflate_alloc_decompressor());
  if (!Decompressor) return false;
  std::string Bytes;
  Bytes.reserve(Room + Spare);
  Bytes.resize(Room);
  size_t Made = 0;
  if (libdeflate_zlib_decompress(Decompressor.get(), Data.data(), Data.size(), Bytes.data(), Room, &Made) !=
      LIBDEFLATE_SUCCESS)
    return false;
  Bytes.resize(Made);
  // A size hint far above what came out (a dictionary that overstates the
  // image) leaves no large unused block behind, as joined outputs do not.
  if (Bytes.capacity() - Made > Made / 4 + 65536 + Spare) {
    std::string Fit;
    Fit.reserve(Made + Spare);
    Fit.assign(Bytes);
    Bytes = std::move(Fit);
  }
  Out = std::move(Bytes);
  return true;
}

}  // namespace

static std::string FlateDecodeImpl(std::string_view Data, size_t Spare = 0, size_t SizeHint = 0) {
  const size_t Limit = MaxDecodedSize();
  const size_t First = FirstGuess(Data.size(), SizeHint);
  if (SizeHint) {
    std::string Out;
    if (InflateWhole(Data, std::min(First, Limit), Spare, Out)) return Out;
  }
  // An expected size beyond the joined outputs' bound is still made in one
  // block: with the limit at that block, nothing is ever joined.
  const size_t Joined = std::min(Limit, std::max(JoinedOutputMax, SizeHint ? First : 0));
  {
    TBlockOutput Out(Joined, First, Spare, SizeHint != 0);
    if (!InflateInto(Data, Out)) return {};
    if (Joined == Limit || !Out.Full()) return Out.Take(Spare);
  }
  // A large output: measured, then inflated once more into its own buffer.
  const size_t Size = InflatedSize(Data, Limit);
  TBlockOutput Out = TBlockOutput::Exact(Size, Spare);
  if (!InflateInto(Data, Out)) return {};
  return Out.Take();
}

std::string FlateEncode(std::string_view Data) {
  uLongf Len = compressBound(uLong(Data.size()));
  std::string Out(Len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Len, reinterpret_cast<const Bytef*>(Data.data()),
                uLong(Data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  Out.resize(Len);
  return Out;
}

// ---------------------------------------------------------------------------
// Predictors

namespace {

inline uint8_t Paeth(int A, int B, int C) {
  int P = A + B - C;
  int PA = std::abs(P - A), PB = std::abs(P - B), PC = std::abs(P - C);
  if (PA <= PB && PA <= PC) return uint8_t(A);
  if (PB <= PC) return uint8_t(B);
  return uint8_t(C);
}

// Undoes the PNG prediction of one row: Cur holds the row's R bytes as
// stored after its tag, Above the row before it, undone (zeros for the first).
void UndoPNGRow(uint8_t Tag, uint8_t* Cur, const uint8_t* Above, size_t R, size_t Bpp) {
  switch (Tag) {
    case 1:
      for (size_t j = Bpp; j < R; ++j) Cur[j] = uint8_t(Cur[j] + Cur[j - Bpp]);
      break;
    case 2:
      for (size_t j = 0; j < R; ++j) Cur[j] = uint8_t(Cur[j] + Above[j]);
      break;
    case 3:
      for (size_t j = 0; j < R; ++j) {
        int Left = j >= Bpp ? Cur[j - Bpp] : 0;
        Cur[j] = uint8_t(Cur[j] + ((Left + Above[j]) >> 1));
      }
      break;
    case 4:
      for (size_t j = 0; j < R; ++j) {
        int Left = j >= Bpp ? Cur[j - Bpp] : 0;
        int UpLeft = j >= Bpp ? Above[j - Bpp] : 0;
        Cur[j] = uint8_t(Cur[j] + Paeth(Left, Above[j], UpLeft));
      }
      break;
    default:  // 0 and unknown tags: the row as it stands
      break;
  }
}

// Undoes PNG prediction in place: output row r (R bytes) is written at
// r * R, below its input row (tag byte and R bytes) at r * (R + 1), so no
// input is overwritten before it is read. Data must hold room for the
// output; it ends as Rows * R bytes.
void UndoPNG(std::string& Data, size_t N, size_t R, size_t Bpp) {
  size_t RowLen = R + 1;
  size_t Rows = (N + RowLen - 1) / RowLen;
  size_t Limit = MaxDecodedSize();
  if (Rows > Limit / R) Rows = Limit / R;
  if (Data.size() < Rows * R) Data.resize(Rows * R, '\0');
  uint8_t* O = reinterpret_cast<uint8_t*>(Data.data());
  std::vector<uint8_t> Zero(R, 0);
  const uint8_t* Above = Zero.data();
  for (size_t Row = 0; Row < Rows; ++Row) {
    size_t At = Row * RowLen;
    uint8_t Tag = O[At];
    size_t Avail = std::min(R, N - At - 1);
    uint8_t* Cur = O + Row * R;
    std::memmove(Cur, O + At + 1, Avail);
    std::memset(Cur + Avail, 0, R - Avail);  // a short last row is zero-padded
    UndoPNGRow(Tag, Cur, Above, R, Bpp);
    Above = Cur;
  }
  Data.resize(Rows * R);
}

// Undoes the TIFF prediction of one row of R bytes.
void UndoTIFFRow(uint8_t* P, size_t R, int64_t Colors, int64_t Bpc, int64_t Columns) {
  const size_t NC = size_t(Colors);
  if (Bpc == 8) {
    const size_t Used = std::min(R, size_t(Columns) * NC);
    for (size_t j = NC; j < Used; ++j) P[j] = uint8_t(P[j] + P[j - NC]);
    return;
  }
  if (Bpc == 16) {
    const size_t Used = std::min(R / 2, size_t(Columns) * NC);
    for (size_t j = NC; j < Used; ++j) {
      unsigned V = (unsigned(P[2 * j]) << 8 | P[2 * j + 1]) + (unsigned(P[2 * (j - NC)]) << 8 | P[2 * (j - NC) + 1]);
      P[2 * j] = uint8_t(V >> 8);
      P[2 * j + 1] = uint8_t(V);
    }
    return;
  }
  if (Bpc != 1 && Bpc != 2 && Bpc != 4) return;  // other widths: no prediction
  // Packed components: the left neighbour of a component is the same
  // component one pixel earlier in the row, already undone.
  const unsigned Mask = (1u << Bpc) - 1;
  const size_t B = size_t(Bpc);
  const size_t PixelBits = B * NC;
  const size_t RowBits = std::min(R * 8, PixelBits * size_t(Columns));
  auto Get = [&](size_t Bit) { return (P[Bit >> 3] >> (8 - B - (Bit & 7))) & Mask; };
  for (size_t Bit = PixelBits; Bit + B <= RowBits; Bit += B) {
    unsigned V = (Get(Bit) + Get(Bit - PixelBits)) & Mask;
    unsigned Shift = unsigned(8 - B - (Bit & 7));
    P[Bit >> 3] = uint8_t((P[Bit >> 3] & ~(Mask << Shift)) | (V << Shift));
  }
}

void UndoTIFF(std::string& Out, size_t R, int64_t Colors, int64_t Bpc, int64_t Columns) {
  uint8_t* O = reinterpret_cast<uint8_t*>(Out.data());
  const size_t Rows = Out.size() / R;
  for (size_t Row = 0; Row < Rows; ++Row) UndoTIFFRow(O + Row * R, R, Colors, Bpc, Columns);
}

}  // namespace

namespace {

// The row a predictor works on; Kind 0 where the parameters describe no
// sensible row (Colors, BitsPerComponent or Columns below 1, a row longer
// than the output limit) or no prediction, and the data stay as they are.
struct TPredictorRow {
  int64_t Kind = 0;  // 2: TIFF, 10 and above: PNG, 3 to 9: rows padded only
  size_t R = 0;      // bytes of a row
  size_t Bpp = 1;    // bytes of a pixel, at least 1 (PNG)
  int64_t Colors = 1, Bpc = 8, Columns = 1;
};

TPredictorRow PredictorRowOf(const TPDFFlateParms& Parms) {
  TPredictorRow P;
  const int64_t Predictor = Parms.Predictor, Colors = Parms.Colors, Bpc = Parms.BitsPerComponent,
                Columns = Parms.Columns;
  if (Predictor < 2 || Colors < 1 || Bpc < 1 || Columns < 1) return P;
  const int64_t Bits = Bpc * Colors;  // both fit 32 bits, so no overflow
  // Row size in bytes, computed so that absurd column counts cannot overflow.
  if (Columns > int64_t(MaxDecodedSize()) * 8 / Bits + 1) return P;
  const size_t R = size_t((Bits * Columns + 7) / 8);
  if (R == 0 || R > MaxDecodedSize()) return P;
  P.Kind = Predictor;
  P.R = R;
  P.Bpp = size_t(std::max<int64_t>(1, (Bits + 7) / 8));
  P.Colors = Colors;
  P.Bpc = Bpc;
  P.Columns = Columns;
  return P;
}

}  // namespace

static std::string ApplyPredictorImpl(std::string Data, const TPDFFlateParms& Parms) {
  const TPredictorRow P = PredictorRowOf(Parms);
  const size_t N = Data.size();
  if (P.Kind == 0 || N == 0) return Data;
  if (P.Kind >= 10) {
    UndoPNG(Data, N, P.R, P.Bpp);
    return Data;
  }
  size_t Rows = (N + P.R - 1) / P.R;
  if (Rows > MaxDecodedSize() / P.R) Rows = MaxDecodedSize() / P.R;
  Data.resize(Rows * P.R, '\0');
  if (P.Kind == 2) UndoTIFF(Data, P.R, P.Colors, P.Bpc, P.Columns);
  return Data;
}

std::string FlateDecodePredictor(std::string_view Data, const TPDFFlateParms& Parms, size_t SizeHint) {
  // Room for one more row, so that padding a short last row never moves
  // the data.
  const int64_t Bits = int64_t(std::clamp(Parms.BitsPerComponent, 1, 32)) * std::clamp(Parms.Colors, 1, 256);
  const size_t Spare = size_t(std::min<int64_t>((Bits * std::clamp(Parms.Columns, 1, 1 << 20) + 7) / 8, 1 << 22));
  return ApplyPredictor(NoThrow([&] { return FlateDecodeImpl(Data, Spare, SizeHint); }), Parms);
}

namespace {

// Keeps the listed rows of a byte stream that arrives in order: row K of
// the result is row Rows[K] of the stream (Stride bytes each), as far as
// the stream reaches it.
class TRowPicker {
 public:
  TRowPicker(size_t Stride, const std::vector<uint64_t>& Rows) : FStride(Stride), FRows(Rows) {
    FOut.reserve(std::min<uint64_t>(uint64_t(Rows.size()) * Stride, MaxDecodedSize()));
    Aim();
  }
  bool Done() const { return FNext >= FRows.size(); }
  void Put(const uint8_t* P, size_t N) {
    while (N > 0 && !Done()) {
      if (FAt < FStart) {  // bytes of rows nobody reads
        const uint64_t Skip = std::min<uint64_t>(N, FStart - FAt);
        P += Skip;
        N -= size_t(Skip);
        FAt += Skip;
        continue;
      }
      const size_t K = size_t(std::min<uint64_t>(N, FStart + FStride - FAt));
      FOut.append(reinterpret_cast<const char*>(P), K);
      P += K;
      N -= K;
      FAt += K;
      if (FAt == FStart + FStride) {
        ++FNext;
        Aim();
      }
    }
  }
  std::string Take() { return std::move(FOut); }

 private:
  // The next row to keep; a row at or before one already kept, or beyond
  // any offset, ends the picking.
  void Aim() {
    if (Done()) return;
    const uint64_t Row = FRows[FNext];
    if (Row >= UINT64_MAX / FStride || (FNext > 0 && Row <= FRows[FNext - 1])) {
      FNext = FRows.size();
      return;
    }
    FStart = Row * FStride;
  }

  const size_t FStride;
  const std::vector<uint64_t>& FRows;
  size_t FNext = 0;
  uint64_t FStart = 0;  // offset of the next row kept
  uint64_t FAt = 0;     // offset of the next byte to come
  std::string FOut;
};

// Undoes a predictor on bytes that arrive in order, one row held at a time,
// and hands the result on as ApplyPredictor would produce it.
class TPredictorStream {
 public:
  TPredictorStream(const TPredictorRow& P, TRowPicker& Out)
      : FP(P),
        FOut(Out),
        FIn(P.Kind >= 10 ? P.R + 1 : P.R),
        FAbove(P.Kind >= 10 ? P.R + 1 : 0, 0),
        FMaxRows(P.Kind ? MaxDecodedSize() / P.R : 0) {
    FRow.reserve(FIn);
  }
  void Put(const uint8_t* P, size_t N) {
    if (FP.Kind == 0) {
      FOut.Put(P, N);
      return;
    }
    while (N > 0 && FRows < FMaxRows) {
      const size_t K = std::min(N, FIn - FRow.size());
      FRow.insert(FRow.end(), P, P + K);
      P += K;
      N -= K;
      if (FRow.size() == FIn) Flush();
    }
  }
  // A short last row is zero-padded.
  void Finish() {
    if (FP.Kind == 0 || FRow.empty() || FRows >= FMaxRows) return;
    FRow.resize(FIn, 0);
    Flush();
  }

 private:
  void Flush() {
    uint8_t* Cur = FRow.data();
    if (FP.Kind >= 10) {
      // Both rows keep their tag byte in front, so the row just undone
      // becomes the row above by a swap.
      ++Cur;
      UndoPNGRow(FRow[0], Cur, FAbove.data() + 1, FP.R, FP.Bpp);
      FOut.Put(Cur, FP.R);
      FRow.swap(FAbove);
    } else {
      if (FP.Kind == 2) UndoTIFFRow(Cur, FP.R, FP.Colors, FP.Bpc, FP.Columns);
      FOut.Put(Cur, FP.R);
    }
    FRow.clear();
    ++FRows;
  }

  const TPredictorRow FP;
  TRowPicker& FOut;
  const size_t FIn;  // bytes of a row as stored
  std::vector<uint8_t> FRow, FAbove;  // the row coming in, the row above it (PNG)
  size_t FRows = 0;
  const size_t FMaxRows;
};

// The output of a row decode: inflated a chunk at a time, each chunk handed
// through the predictor to the picker, up to the output limit or the last
// row picked.
class TRowSink {
 public:
  TRowSink(const TPredictorRow& P, size_t Stride, const std::vector<uint64_t>& Rows)
      : FPredictor(P), FStride(Stride), FRows(Rows), FChunk(size_t(1) << 18) {
    Reset();
  }
  std::pair<char*, size_t> Room() {
    if (FPicker->Done() || FTotal >= FLimit) return {nullptr, 0};
    return {reinterpret_cast<char*>(FChunk.data()), std::min(FChunk.size(), FLimit - FTotal)};
  }
  void Commit(size_t N) {
    FTotal += N;
    FStage->Put(FChunk.data(), N);
  }
  void Reset() {
    FStage.reset();
    FPicker = std::make_unique<TRowPicker>(FStride, FRows);
    FStage = std::make_unique<TPredictorStream>(FPredictor, *FPicker);
    FTotal = 0;
  }
  std::string Take() {
    FStage->Finish();
    return FPicker->Take();
  }

 private:
  const TPredictorRow FPredictor;
  const size_t FStride;
  const std::vector<uint64_t>& FRows;
  const size_t FLimit = MaxDecodedSize();
  std::vector<uint8_t> FChunk;
  std::unique_ptr<TRowPicker> FPicker;
  std::unique_ptr<TPredictorStream> FStage;
  size_t FTotal = 0;
};

std::string FlateDecodeRowsImpl(std::string_view Data, const TPDFFlateParms& Parms, size_t Stride,
                                const std::vector<uint64_t>& Rows) {
  if (Stride == 0 || Rows.empty()) return {};
  TRowSink Out(PredictorRowOf(Parms), Stride, Rows);
  if (!InflateInto(Data, Out)) return {};
  return Out.Take();
}

}  // namespace

std::string FlateDecodeRows(std::string_view Data, const TPDFFlateParms& Parms, size_t Stride,
                            const std::vector<uint64_t>& Rows) {
  return NoThrow([&] { return FlateDecodeRowsImpl(Data, Parms, Stride, Rows); });
}

// ---------------------------------------------------------------------------
// LZW

void TPDFLZWDecompressor::ResetTable() {
  FCodeSize = FInitialCodeSize;
  FChangeCode = FEarlyChange ? 510 : 511;
}

void TPDFLZWDecompressor::AddEntry(uint32_t Prefix, uint8_t Byte) {
  // A full table takes no more entries; a well-formed stream clears it first.
  if (FNextCode < 4096) {
    uint32_t Len = uint32_t(FLength[Prefix]) + 1;
    if (Len > 4096) Len = 4096;
    FPrefix[FNextCode] = uint16_t(Prefix);
    FSuffix[FNextCode] = Byte;
    FFirst[FNextCode] = FFirst[Prefix];
    FLength[FNextCode] = uint16_t(Len);
    if (FNextCode == FChangeCode && FCodeSize < 12) {
      ++FCodeSize;
      FChangeCode = (1u << FCodeSize) - (FEarlyChange ? 2 : 1);
    }
    ++FNextCode;
  }
}

uint32_t TPDFLZWDecompressor::ReadCode() {
  // A code that would need bits beyond the data is the end of the data, so
  // input without an end code still ends cleanly.
  uint64_t TotalBits = uint64_t(FInput.size()) * 8;
  if (FBitPos + FCodeSize > TotalBits) return FEOICode;
  size_t Byte = size_t(FBitPos >> 3);
  uint32_t Window = 0;
  for (int k = 0; k < 3; ++k) {
    Window <<= 8;
    if (Byte + size_t(k) < FInput.size()) Window |= uint8_t(FInput[Byte + size_t(k)]);
  }
  unsigned Shift = unsigned(24 - (FBitPos & 7) - FCodeSize);
  FBitPos += FCodeSize;
  return (Window >> Shift) & ((1u << FCodeSize) - 1);
}

bool TPDFLZWDecompressor::Emit(uint32_t Code) {
  size_t Len = FLength[Code];
  if (Len == 0) return true;
  // Walk the prefix links exactly Len steps: bounded even for a table that a
  // damaged stream has tangled.
  char Entry[4096];
  char* P = Entry + Len - 1;
  uint32_t K = Code;
  for (size_t i = 0; i < Len; ++i) {
    *P-- = char(FSuffix[K]);
    K = FPrefix[K];
  }
  return FOut->Append(Entry, Len);
}

std::string TPDFLZWDecompressor::Decompress(std::string_view Input) {
  FInput = Input;
  FBitPos = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    FPrefix[i] = 0;
    FSuffix[i] = uint8_t(i);
    FFirst[i] = uint8_t(i);
    FLength[i] = 1;
  }
  FLength[256] = FLength[257] = 0;
  ResetTable();
  FNextCode = 258;

  TBlockOutput Out(MaxDecodedSize(), FirstGuess(Input.size()));
  FOut = &Out;
  uint32_t Code = ReadCode();
  while (Code == FClearCode) {
    ResetTable();
    FNextCode = 258;
    Code = ReadCode();
  }
  if (Code == FEOICode || Code >= FNextCode || !Emit(Code)) {
    FOut = nullptr;
    return Out.Take();
  }
  uint32_t Prev = Code;
  for (;;) {
    Code = ReadCode();
    if (Code == FEOICode) break;
    if (Code == FClearCode) {
      ResetTable();
      FNextCode = 257;  // the entry made right after a clear lands on the unused 257
      continue;
    }
    if (Code < FNextCode) {
      if (!Emit(Code)) break;
      AddEntry(Prev, FFirst[Code]);
    } else {
      // A code not defined yet: the previous entry followed by its own
      // first byte (the entry being defined right now).
      const char First = char(FFirst[Prev]);
      if (!Emit(Prev) || !Out.Append(&First, 1)) break;
      AddEntry(Prev, FFirst[Prev]);
    }
    Prev = Code;
  }
  FOut = nullptr;
  return Out.Take();
}

static std::string LZWDecodeImpl(std::string_view Data, const TPDFLZWParms& Parms, bool EarlyChange) {
  TPDFLZWDecompressor D(EarlyChange);
  std::string Out = D.Decompress(Data);
  if (Parms.Predictor >= 2) {
    TPDFFlateParms P;
    P.Predictor = Parms.Predictor > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(Parms.Predictor);
    P.Colors = Parms.Colors;
    P.BitsPerComponent = Parms.BitsPerComponent;
    P.Columns = Parms.Columns;
    Out = ApplyPredictor(std::move(Out), P);
  }
  return Out;
}

// ---------------------------------------------------------------------------
// ASCII85, ASCIIHex, RunLength

static std::string ASCII85DecodeImpl(std::string_view Data) {
  std::string Out;
  Out.reserve(Data.size() / 5 * 4 + 4);
  const size_t Limit = MaxDecodedSize();
  uint32_t Digits[5];
  int Count = 0;
  for (char Ch : Data) {
    uint8_t C = uint8_t(Ch);
    if (C == 9 || C == 10 || C == 13 || C == 32) continue;
    if (Out.size() + 4 > Limit) return Out;
    if (C == 'z') {
      Out.append(4, '\0');
      Count = 0;
      continue;
    }
    if (C < '!' || C > 'u') break;
    Digits[Count++] = C - 33u;
    if (Count == 5) {
      uint32_t V = 0;
      for (int k = 0; k < 5; ++k) V = V * 85 + Digits[k];  // wraps like a 32-bit sum
      Out.push_back(char(V >> 24));
      Out.push_back(char(V >> 16));
      Out.push_back(char(V >> 8));
      Out.push_back(char(V));
      Count = 0;
    }
  }
  if (Count > 1) {
    for (int k = Count; k < 5; ++k) Digits[k] = 84;
    uint32_t V = 0;
    for (int k = 0; k < 5; ++k) V = V * 85 + Digits[k];
    for (int k = 0; k < Count - 1; ++k) Out.push_back(char(V >> (24 - 8 * k)));
  }
  return Out;
}

// The end marker ">" is simply skipped, like every other byte that is not a
// letter or digit.
static std::string ASCIIHexDecodeImpl(std::string_view Data) { return DecodeHexText(Data); }

static std::string RunLengthDecodeImpl(std::string_view Data) {
  std::string Out;
  const size_t Limit = MaxDecodedSize();
  size_t N = Data.size(), i = 0;
  while (i < N) {
    uint8_t L = uint8_t(Data[i++]);
    if (L == 128) break;
    if (L < 128) {
      size_t Take = std::min<size_t>(size_t(L) + 1, N - i);
      if (Out.size() + Take > Limit) break;
      Out.append(Data.data() + i, Take);
      i += Take;
    } else {
      if (i >= N) break;
      size_t Rep = 257 - size_t(L);
      if (Out.size() + Rep > Limit) break;
      Out.append(Rep, Data[i++]);
    }
  }
  return Out;
}

// ---------------------------------------------------------------------------
// The chain

static std::string DecodeStreamDataImpl(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare) {
  auto Copy = [Spare](std::string_view Bytes) {
    std::string Out;
    Out.reserve(Bytes.size() + Spare);
    Out.append(Bytes);
    return Out;
  };
  const TPDFDictionary* Dict = Stream.GetDict();
  if (!Dict) return Copy(Stream.RawData());
  TPDFObject* F = FollowRef(Dict->FindValueByKeyName("Filter", false), Lookup);
  std::vector<const TPDFName*> Filters;
  if (auto* N = PDFCast<TPDFName>(F)) {
    Filters.push_back(N);
  } else if (auto* A = PDFCast<TPDFArray>(F)) {
    for (TPDFObject* Item : A->Items())
      if (auto* IN = PDFCast<TPDFName>(FollowRef(Item, Lookup))) Filters.push_back(IN);
  }
  if (Filters.empty()) return Copy(Stream.RawData());

  TPDFObject* P = Dict->FindIndexByKeyName("DecodeParms") >= 0 ? Dict->FindValueByKeyName("DecodeParms", false)
                                                                : Dict->FindValueByKeyName("DP", false);
  P = FollowRef(P, Lookup);
  std::vector<const TPDFDictionary*> Parms(Filters.size(), nullptr);
  if (auto* PD = PDFCast<TPDFDictionary>(P)) {
    Parms[0] = PD;
  } else if (auto* PA = PDFCast<TPDFArray>(P)) {
    size_t M = std::min(Filters.size(), size_t(PA->GetCount()));
    for (size_t i = 0; i < M; ++i) Parms[i] = PDFCast<TPDFDictionary>(FollowRef(PA->GetItem(int32_t(i)), Lookup));
  }

  std::string Data;
  std::string_view Cur = Stream.RawData();
  bool Owned = false;
  // Every stage is bounded by the output limit, and the chain as a whole by
  // twice that: a Filter array that repeats an expanding filter many times
  // would otherwise multiply the work by its length.
  const size_t Budget = 2 * MaxDecodedSize();
  size_t Produced = 0;
  for (size_t i = 0; i < Filters.size() && Produced < Budget; ++i) {
    const std::string& Name = Filters[i]->Value();
    const TPDFDictionary* D = Parms[i];
    std::string Next;
    if (Name == "FlateDecode" || Name == "Fl") {
      TPDFFlateParms FP;
      if (D) {
        FP.Colors = IntParam(D, "Colors", 1, Lookup);
        FP.BitsPerComponent = IntParam(D, "BitsPerComponent", 8, Lookup);
        FP.Columns = IntParam(D, "Columns", 1, Lookup);
        FP.Predictor = IntParam(D, "Predictor", 1, Lookup);
      }
      if (FP.Predictor < 2 && i + 1 == Filters.size() && Spare > 0)
        Next = NoThrow([&] { return FlateDecodeImpl(Cur, Spare); });
      else
        Next = FP.Predictor < 2 ? FlateDecode(Cur) : FlateDecodePredictor(Cur, FP);
    } else if (Name == "RunLengthDecode" || Name == "RL") {
      Next = RunLengthDecode(Cur);
    } else if (Name == "ASCII85Decode" || Name == "A85") {
      Next = ASCII85Decode(Cur);
    } else if (Name == "ASCIIHexDecode") {
      Next = ASCIIHexDecode(Cur);
    } else if (Name == "LZWDecode") {
      TPDFLZWParms LP;
      bool Early = true;
      if (D) {
        LP.Colors = IntParam(D, "Colors", 1, Lookup);
        LP.BitsPerComponent = IntParam(D, "BitsPerComponent", 8, Lookup);
        LP.Columns = IntParam(D, "Columns", 1, Lookup);
        int32_t Pr = IntParam(D, "Predictor", 1, Lookup);
        LP.Predictor = Pr < 0 ? 0u : uint32_t(Pr);
        Early = IntParam(D, "EarlyChange", 1, Lookup) == 1;
      }
      Next = LZWDecode(Cur, LP, Early);
    } else {
      continue;  // image codecs, Crypt and unknown names: data unchanged
    }
    Produced += Next.size();
    Data = std::move(Next);
    Cur = Data;
    Owned = true;
  }
  if (Owned) return Data;  // moved out: a conditional expression would copy it
  return Copy(Cur);
}

std::string FlateDecode(std::string_view Data, size_t SizeHint) {
  return NoThrow([&] { return FlateDecodeImpl(Data, 0, SizeHint); });
}
std::string ApplyPredictor(std::string Data, const TPDFFlateParms& Parms) {
  return NoThrow([&] { return ApplyPredictorImpl(std::move(Data), Parms); });
}
std::string LZWDecode(std::string_view Data, const TPDFLZWParms& Parms, bool EarlyChange) {
  return NoThrow([&] { return LZWDecodeImpl(Data, Parms, EarlyChange); });
}
std::string ASCII85Decode(std::string_view Data) {
  return NoThrow([&] { return ASCII85DecodeImpl(Data); });
}
std::string ASCIIHexDecode(std::string_view Data) {
  return NoThrow([&] { return ASCIIHexDecodeImpl(Data); });
}
std::string RunLengthDecode(std::string_view Data) {
  return NoThrow([&] { return RunLengthDecodeImpl(Data); });
}
std::string DecodeStreamData(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare) {
  return NoThrow([&] { return DecodeStreamDataImpl(Stream, Lookup, Spare); });
}

}  // namespace huecheck
