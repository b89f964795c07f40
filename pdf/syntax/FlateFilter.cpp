#include "pdf/syntax/FlateFilter.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "pdf/syntax/BlockOutput.h"
#include "pdf/syntax/FilterLimits.h"

namespace huecheck {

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

std::string FlateDecodePredictor(std::string_view Data, const TPredictorParms& Parms, size_t SizeHint) {
  // Room for one more row, so that padding a short last row never moves
  // the data.
  const int64_t Bits = int64_t(std::clamp(Parms.BitsPerComponent, 1, 32)) * std::clamp(Parms.Colors, 1, 256);
  const size_t Spare = size_t(std::min<int64_t>((Bits * std::clamp(Parms.Columns, 1, 1 << 20) + 7) / 8, 1 << 22));
  return ApplyPredictor(DecodeNoThrow([&] { return FlateDecodeImpl(Data, Spare, SizeHint); }), Parms);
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
      : FP(P), FOut(Out), FIn(P.Kind >= 10 ? P.R + 1 : P.R), FMaxRows(P.Kind ? MaxDecodedSize() / P.R : 0) {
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
      UndoPNGRow(FRow[0], Cur, FAbove.empty() ? nullptr : FAbove.data() + 1, FP.R, FP.Bpp);
      FOut.Put(Cur, FP.R);
      FRow.swap(FAbove);
      if (FRow.capacity() < FIn) FRow.reserve(FIn);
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
  std::vector<uint8_t> FRow, FAbove;  // the row coming in, the row above it (PNG; none before the first)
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

std::string FlateDecodeRowsImpl(std::string_view Data, const TPredictorParms& Parms, size_t Stride,
                                const std::vector<uint64_t>& Rows) {
  if (Stride == 0 || Rows.empty()) return {};
  TRowSink Out(PredictorRowOf(Parms), Stride, Rows);
  if (!InflateInto(Data, Out)) return {};
  return Out.Take();
}

}  // namespace

std::string FlateDecodeRows(std::string_view Data, const TPredictorParms& Parms, size_t Stride,
                            const std::vector<uint64_t>& Rows) {
  return DecodeNoThrow([&] { return FlateDecodeRowsImpl(Data, Parms, Stride, Rows); });
}

std::string FlateDecode(std::string_view Data, size_t SizeHint, size_t Spare) {
  return DecodeNoThrow([&] { return FlateDecodeImpl(Data, Spare, SizeHint); });
}

}  // namespace huecheck
