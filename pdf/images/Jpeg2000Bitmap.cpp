/*
 * Turns JPEG 2000 data, either a bare codestream or a JP2 file, into 8-bit interleaved pixels
 * through OpenJPEG. Loading first estimates from the raw bytes what the tiles would cost, then
 * reads the header, checks components and sizes, picks a resolution level and decodes. Memory
 * limits are tested ahead of the OpenJPEG call that would allocate, so the order of these checks
 * matters. The decoded planes are then scaled to 0..255, spread over subsampled positions and, for
 * sYCC, converted to RGB. CMYK is only flagged, and its channels are left as decoded.
 */
#include "pdf/images/Jpeg2000Bitmap.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "pdf/images/PDFImageError.h"

namespace huecheck {

namespace {

const uint8_t JP2Signature[8] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
const uint8_t CodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

bool StartsWith(std::string_view Data, const uint8_t* Sig, size_t N) {
  return Data.size() >= N && std::memcmp(Data.data(), Sig, N) == 0;
}

// OpenJPEG reads from our bytes through these callbacks.
struct TSource {
  std::string_view Data;
  size_t Pos = 0;
};

// OpenJPEG takes a return of -1, not 0, as the end of the data. A short count is normal near the
// end: with 10 bytes left and 64 asked for, it copies 10 and the next call returns -1.
OPJ_SIZE_T ReadBytes(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* S = static_cast<TSource*>(User);
  if (S->Pos >= S->Data.size()) return OPJ_SIZE_T(-1);
  const size_t N = std::min(size_t(Count), S->Data.size() - S->Pos);
  std::memcpy(Buffer, S->Data.data() + S->Pos, N);
  S->Pos += N;
  return N;
}

// Moves in either direction but stays inside the data, and returns the signed distance really
// moved. From position 5, a skip of -8 goes to 0 and returns -5.
OPJ_OFF_T SkipBytes(OPJ_OFF_T Count, void* User) {
  auto* S = static_cast<TSource*>(User);
  if (Count < 0) {
    const size_t Back = std::min(size_t(-Count), S->Pos);
    S->Pos -= Back;
    return -OPJ_OFF_T(Back);
  }
  const size_t N = std::min(size_t(Count), S->Data.size() - std::min(S->Pos, S->Data.size()));
  S->Pos += N;
  return OPJ_OFF_T(N);
}

// An offset equal to the size is accepted, and the next read then reports the end. A refused seek
// leaves the position as it was.
OPJ_BOOL SeekBytes(OPJ_OFF_T Offset, void* User) {
  auto* S = static_cast<TSource*>(User);
  if (Offset < 0 || uint64_t(Offset) > S->Data.size()) return OPJ_FALSE;
  S->Pos = size_t(Offset);
  return OPJ_TRUE;
}

// Discards OpenJPEG's messages; failures are noticed through the return values of its calls
// instead.
void Quiet(const char*, void*) {}

struct TCodecDeleter {
  void operator()(opj_codec_t* C) const { opj_destroy_codec(C); }
};
struct TStreamDeleter {
  void operator()(opj_stream_t* S) const { opj_stream_destroy(S); }
};
struct TImageDeleter {
  void operator()(opj_image_t* I) const { opj_image_destroy(I); }
};

// Divides by 2 to the power R, rounding up, which is how JPEG 2000 sizes its reduced levels: 100
// at R = 3 gives (100 + 7) >> 3 = 13. R = 0 returns V unchanged.
uint64_t CeilShift(uint64_t V, int R) { return (V + (uint64_t(1) << R) - 1) >> R; }

// Component value -> 0..255 by the precision rule.
struct TScale {
  int Prec;
  bool Signed;
  int64_t Max;
  // Signed samples are first moved up by half the range so that their lowest value becomes 0. With
  // 12 signed bits, Max is 4095: -2048 gives 0, 0 gives 2048 * 255 / 4095 = 127, and 2047 gives
  // 255. Values outside the precision are clamped before scaling, and 8-bit samples need no
  // division.
  uint8_t operator()(int32_t V) const {
    int64_t X = V;
    if (Signed) X += int64_t(1) << (Prec - 1);
    X = std::clamp<int64_t>(X, 0, Max);
    return Prec == 8 ? uint8_t(X) : uint8_t(X * 255 / Max);
  }
};

}  // namespace

bool TJpeg2000Bitmap::CanLoadFromBytes(std::string_view Data) {
  return StartsWith(Data, JP2Signature, 8) || StartsWith(Data, CodestreamStart, 4);
}

namespace {
// What OpenJPEG allocates per code-block of a tile (measured with 2.5: a
// 100000 x 100000 single-tile picture of 64 x 64 blocks takes about 950 MB
// at any resolution level), with some room.
constexpr uint64_t CodeBlockRecordBytes = 512;
// What it allocates for every tile the main header names, while reading
// that header: coding parameters of the tile and of each of its components
// (measured with 2.5: 65 025 tiles of one sample take 640 MB with one
// component, 4.9 GB with 64), with some room.
constexpr uint64_t TileRecordBytes = 12 << 10;
constexpr uint64_t TileComponentRecordBytes = 1536;

uint32_t Big32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// The codestream of a JPEG 2000 file: the data itself, or the contents of
// the first codestream box of a JP2 file; empty when there is none.
std::string_view Codestream(std::string_view Data) {
  if (StartsWith(Data, CodestreamStart, 4)) return Data;
  size_t Pos = 0;
  while (Data.size() - Pos >= 8) {
    const auto* Box = reinterpret_cast<const uint8_t*>(Data.data() + Pos);
    // A length of 1 means the real length follows as 64 bits, making the header 16 bytes; a length
    // of 0 means the box runs to the end.
    uint64_t Length = Big32(Box), Header = 8;
    if (Length == 1) {
      if (Data.size() - Pos < 16) break;
      Length = uint64_t(Big32(Box + 8)) << 32 | Big32(Box + 12);
      Header = 16;
    } else if (Length == 0) {
      Length = Data.size() - Pos;  // the last box runs to the end
    }
    // An impossible length is taken as the rest of the data. Length is therefore at least Header
    // here, so the subtraction below can't wrap and each pass moves Pos forward.
    if (Length < Header || Length > Data.size() - Pos) Length = Data.size() - Pos;
    if (std::memcmp(Box + 4, "jp2c", 4) == 0) return Data.substr(Pos + Header, Length - Header);
    Pos += Length;
  }
  return {};
}

// What OpenJPEG would allocate for the tiles of the main header (the SIZ
// segment right after the codestream's start): 0 when there is no readable
// SIZ, which OpenJPEG then refuses itself.
uint64_t TileRecordsBytes(std::string_view Data) {
  const std::string_view Code = Codestream(Data);
  // The last field read is the component count, which ends at byte 42 of the codestream, hence the
  // minimum size.
  if (Code.size() < 42 || !StartsWith(Code, CodestreamStart, 4)) return 0;
  const auto* Siz = reinterpret_cast<const uint8_t*>(Code.data()) + 2;  // the SIZ marker
  const uint64_t Width = Big32(Siz + 6), Height = Big32(Siz + 10);
  const uint64_t TileWidth = Big32(Siz + 22), TileHeight = Big32(Siz + 26);
  const uint64_t TileX = Big32(Siz + 30), TileY = Big32(Siz + 34);
  const uint64_t Components = uint64_t(Siz[38]) << 8 | Siz[39];
  if (TileWidth == 0 || TileHeight == 0 || Width <= TileX || Height <= TileY) return 0;
  // Partial tiles count as whole ones. A 1000 x 600 picture in 256 x 256 tiles from the origin has
  // 4 * 3 = 12; with three components that makes 12 * (12288 + 3 * 1536) = 202752 bytes.
  const uint64_t Tiles =
      ((Width - TileX + TileWidth - 1) / TileWidth) * ((Height - TileY + TileHeight - 1) / TileHeight);
  return Tiles * (TileRecordBytes + Components * TileComponentRecordBytes);
}
}  // namespace

void TJpeg2000Bitmap::LoadFromBytes(std::string_view Data, int NeedWidth, int NeedHeight) {
  // Clears the earlier picture first, so a load that ends in EPDFImageError leaves no old size or
  // pixels behind.
  FWidth = FHeight = FChannels = FReduction = 0;
  FSourceCMYK = false;
  FPixels.clear();
  OPJ_CODEC_FORMAT Format;
  if (StartsWith(Data, JP2Signature, 8)) Format = OPJ_CODEC_JP2;
  else if (StartsWith(Data, CodestreamStart, 4)) Format = OPJ_CODEC_J2K;
  else throw EPDFImageError("Unknown JPEG 2000 file type");

  // Reading the main header already sets up every tile it names.
  if (TileRecordsBytes(Data) > MaxDecodeBytes) throw EPDFImageError("JPEG 2000: picture too large (too many tiles)");

  // A reduced level that fails (tiles may carry fewer levels than the main
  // header says) is retried at full resolution when that fits.
  std::unique_ptr<opj_image_t, TImageDeleter> Image;
  int Reduce = -1;
  for (int Attempt = 0; Attempt < 2 && !Image; ++Attempt) {
    // Each attempt needs its own source, stream and codec, because a failed decode has already
    // consumed them. Source is declared before Stream, which keeps a pointer to it, and so
    // outlives it.
    TSource Source{Data, 0};
    std::unique_ptr<opj_stream_t, TStreamDeleter> Stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, TCodecDeleter> Codec(opj_create_decompress(Format));
    if (!Stream || !Codec) throw EPDFImageError("JPEG 2000: out of memory");
    opj_stream_set_user_data(Stream.get(), &Source, nullptr);
    opj_stream_set_user_data_length(Stream.get(), Data.size());
    opj_stream_set_read_function(Stream.get(), ReadBytes);
    opj_stream_set_skip_function(Stream.get(), SkipBytes);
    opj_stream_set_seek_function(Stream.get(), SeekBytes);
    opj_set_error_handler(Codec.get(), Quiet, nullptr);
    opj_set_warning_handler(Codec.get(), Quiet, nullptr);
    opj_set_info_handler(Codec.get(), Quiet, nullptr);
    opj_dparameters_t Parameters;
    opj_set_default_decoder_parameters(&Parameters);
    if (!opj_setup_decoder(Codec.get(), &Parameters)) throw EPDFImageError("JPEG 2000: decoder set-up failed");
    opj_decoder_set_strict_mode(Codec.get(), OPJ_FALSE);  // truncated data: decode what is there

    opj_image_t* Header = nullptr;
    if (!opj_read_header(Stream.get(), Codec.get(), &Header) || !Header) {
      if (Header) opj_image_destroy(Header);
      throw EPDFImageError("JPEG 2000: unreadable header");
    }
    std::unique_ptr<opj_image_t, TImageDeleter> Img(Header);
    const uint32_t NumComps = Img->numcomps;
    if (NumComps == 0 || !Img->comps || Img->x1 <= Img->x0 || Img->y1 <= Img->y0)
      throw EPDFImageError("JPEG 2000: empty picture");
    // Three or four components are all kept; with any other count only the first is used, as gray.
    // The output stage below repeats this rule, and the two must agree because it reads the data
    // of each used component.
    const uint32_t Used = (NumComps == 3 || NumComps == 4) ? NumComps : 1;
    for (uint32_t C = 0; C < Used; ++C) {
      const opj_image_comp_t& Comp = Img->comps[C];
      // The upper limit of 31 bits keeps the shifts and the multiplication by 255 in TScale well
      // within 64 bits.
      if (Comp.prec < 1 || Comp.prec > 31 || Comp.dx == 0 || Comp.dy == 0)
        throw EPDFImageError("JPEG 2000: unsupported component");
    }
    // The choice must come after the header is read and before decoding. The components left out
    // get no sample data.
    if (Used < NumComps) {
      const OPJ_UINT32 First[1] = {0};
      opj_set_decoded_components(Codec.get(), 1, First, OPJ_FALSE);
    }

    const uint64_t W0 = Img->x1 - Img->x0, H0 = Img->y1 - Img->y0;
    int Levels = 1;
    uint64_t TileBytes = 0;  // OpenJPEG's code-block records for one tile
    if (opj_codestream_info_v2_t* Info = opj_get_cstr_info(Codec.get())) {
      // Starts at the largest number of resolutions the format allows and is lowered to the
      // smallest count among the components, including unused ones, since one reduction applies to
      // them all.
      Levels = 33;
      const uint64_t TileW = std::min<uint64_t>(Info->tdx ? Info->tdx : W0, W0);
      const uint64_t TileH = std::min<uint64_t>(Info->tdy ? Info->tdy : H0, H0);
      if (Info->m_default_tile_info.tccp_info) {
        for (uint32_t C = 0; C < Info->nbcomps && C < NumComps; ++C) {
          const opj_tccp_info_t& T = Info->m_default_tile_info.tccp_info[C];
          Levels = std::min<int>(Levels, int(T.numresolutions));
          if (C >= Used) continue;
          // The block sizes are exponents: 6 and 6 give 4096 samples. A single 100000 x 100000
          // tile then counts about 2.44 million blocks, or about 1.25 GB of records for each
          // component. The cap on the exponent bounds the shift.
          const uint64_t Block = uint64_t(1) << std::min<uint32_t>(T.cblkw + T.cblkh, 24);
          const uint64_t Area = (TileW / Img->comps[C].dx + 1) * (TileH / Img->comps[C].dy + 1);
          TileBytes += (Area / Block + 1) * CodeBlockRecordBytes;
        }
      }
      opj_destroy_cstr_info(&Info);
      if (Levels < 1 || Levels > 33) Levels = 1;
    }
    if (TileBytes > MaxDecodeBytes) throw EPDFImageError("JPEG 2000: picture too large");
    // Total samples over the used components at reduction R, with subsampling counted. For 1000 x
    // 800 with two chroma planes halved both ways, R = 0 gives 800000 + 2 * 200000 = 1200000, and
    // R = 1 gives 300000.
    auto Samples = [&](int R) {
      uint64_t Sum = 0;
      for (uint32_t C = 0; C < Used; ++C)
        Sum += CeilShift((W0 + Img->comps[C].dx - 1) / Img->comps[C].dx, R) *
               CeilShift((H0 + Img->comps[C].dy - 1) / Img->comps[C].dy, R);
      return Sum;
    };
    // The first attempt takes the smallest level that still covers the needed size: 1000 x 800 for
    // a need of 200 x 150 stops at R = 2 (250 x 200), as R = 3 would be only 125 wide. A need of
    // zero or less asks for full size. Either attempt then reduces further while the sample count
    // is over the limit, even below the needed size.
    int R = 0;
    if (Attempt == 0) {
      while (R + 1 < Levels && CeilShift(W0, R + 1) >= uint64_t(std::max(NeedWidth, 1)) &&
             CeilShift(H0, R + 1) >= uint64_t(std::max(NeedHeight, 1)) && NeedWidth > 0 && NeedHeight > 0)
        ++R;
    }
    while (Samples(R) > MaxSamples && R + 1 < Levels) ++R;
    if (Samples(R) > MaxSamples) throw EPDFImageError("JPEG 2000: picture too large");
    // The sample limit forced the level that has just failed, so a retry would repeat it; leaving
    // the loop without an image leads to the throw below.
    if (Attempt == 1 && R == Reduce) break;  // nothing else to try
    if (R > 0 && !opj_set_decoded_resolution_factor(Codec.get(), OPJ_UINT32(R)))
      throw EPDFImageError("JPEG 2000: resolution level refused");
    Reduce = R;
    if (opj_decode(Codec.get(), Stream.get(), Img.get()) && opj_end_decompress(Codec.get(), Stream.get())) {
      Image = std::move(Img);
    } else if (R == 0) {
      throw EPDFImageError("JPEG 2000: undecodable data");
    }
  }
  if (!Image) throw EPDFImageError("JPEG 2000: undecodable data");
  FReduction = Reduce;

  const opj_image_t& Img = *Image;
  FSourceCMYK = Img.color_space == OPJ_CLRSPC_CMYK;
  const uint32_t Used = (Img.numcomps == 3 || Img.numcomps == 4) ? Img.numcomps : 1;
  bool HaveData = true;
  for (uint32_t C = 0; C < Used; ++C)
    if (!Img.comps[C].data || Img.comps[C].w == 0 || Img.comps[C].h == 0) HaveData = false;
  if (!HaveData) {  // no picture came back: one gray pixel
    FWidth = FHeight = FChannels = 1;
    FPixels.assign(1, 128);
    return;
  }

  FWidth = int(CeilShift(Img.x1 - Img.x0, Reduce));
  FHeight = int(CeilShift(Img.y1 - Img.y0, Reduce));
  FChannels = int(Used);
  FPixels.assign(size_t(FWidth) * size_t(FHeight) * Used, 0);
  for (uint32_t C = 0; C < Used; ++C) {
    const opj_image_comp_t& Comp = Img.comps[C];
    const TScale Scale{int(Comp.prec), Comp.sgnd != 0, (int64_t(1) << Comp.prec) - 1};
    for (int Y = 0; Y < FHeight; ++Y) {
      // A subsampled component repeats its samples: with dy = 2, rows 0 and 1 both read row 0. The
      // clamp is needed because rounding can leave the component a row short of the picture.
      const uint32_t CY = std::min<uint32_t>(uint32_t(Y) / Comp.dy, Comp.h - 1);
      const OPJ_INT32* Src = Comp.data + size_t(CY) * Comp.w;
      uint8_t* Dst = FPixels.data() + size_t(Y) * size_t(FWidth) * Used + C;
      for (int X = 0; X < FWidth; ++X, Dst += Used)
        *Dst = Scale(Src[std::min<uint32_t>(uint32_t(X) / Comp.dx, Comp.w - 1)]);
    }
  }

  // Runs on samples already scaled to 0..255, where neutral chroma is 128. Y = 128, Cb = 128, Cr =
  // 228 gives red 268, clamped to 255, green 57 and blue 128. A fourth channel is left untouched.
  if (Img.color_space == OPJ_CLRSPC_SYCC && Used >= 3) {
    for (size_t I = 0; I < size_t(FWidth) * size_t(FHeight); ++I) {
      uint8_t* P = FPixels.data() + I * Used;
      const double Y = P[0], Cb = P[1] - 128.0, Cr = P[2] - 128.0;
      auto Clamp = [](double V) { return uint8_t(std::clamp(std::lround(V), 0L, 255L)); };
      P[0] = Clamp(Y + 1.402 * Cr);
      P[1] = Clamp(Y - 0.344136 * Cb - 0.714136 * Cr);
      P[2] = Clamp(Y + 1.772 * Cb);
    }
  }
}

}  // namespace huecheck
