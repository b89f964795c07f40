// JPEG and JPEG 2000 data made with libjpeg's and OpenJPEG's encoders, for
// the image tests and the image benchmark.
#pragma once

#include <jpeglib.h>
#include <openjpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace huecheck::test {

// A JPEG of W x H pixels; Samples holds Comps bytes a pixel (1 gray, 3 RGB,
// 4 CMYK stored as given).
inline std::string EncodeJPEG(int W, int H, int Comps, const std::vector<uint8_t>& Samples, bool Progressive = false,
                              int Quality = 95, bool FullChroma = true) {
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Buffer, &Size);
  C.image_width = JDIMENSION(W);
  C.image_height = JDIMENSION(H);
  C.input_components = Comps;
  C.in_color_space = Comps == 1 ? JCS_GRAYSCALE : Comps == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, Quality, TRUE);
  // Without chroma subsampling small test pictures keep their colours exactly.
  if (FullChroma)
    for (int I = 0; I < C.num_components; ++I) C.comp_info[I].h_samp_factor = C.comp_info[I].v_samp_factor = 1;
  if (Progressive) jpeg_simple_progression(&C);
  jpeg_start_compress(&C, TRUE);
  for (int Y = 0; Y < H; ++Y) {
    JSAMPROW Row = const_cast<JSAMPROW>(Samples.data() + size_t(Y) * size_t(W) * size_t(Comps));
    jpeg_write_scanlines(&C, &Row, 1);
  }
  jpeg_finish_compress(&C);
  std::string Out(reinterpret_cast<char*>(Buffer), Size);
  jpeg_destroy_compress(&C);
  std::free(Buffer);
  return Out;
}

struct TJ2KComponent {
  int Dx = 1, Dy = 1, Prec = 8;
  bool Signed = false;
  std::vector<int32_t> Values;  // (W/Dx) x (H/Dy), row by row
};

// A JPEG 2000 codestream (or JP2 file) of W x H: lossless unless Rate (a
// compression ratio) is given; "" when the encoder fails.
inline std::string EncodeJ2K(int W, int H, const std::vector<TJ2KComponent>& Comps, bool JP2 = false,
                             OPJ_COLOR_SPACE Space = OPJ_CLRSPC_UNSPECIFIED, float Rate = 0,
                             int Resolutions = 4, bool MCT = false) {
  std::vector<opj_image_cmptparm_t> Parms(Comps.size());
  for (size_t I = 0; I < Comps.size(); ++I) {
    std::memset(&Parms[I], 0, sizeof Parms[I]);
    Parms[I].dx = OPJ_UINT32(Comps[I].Dx);
    Parms[I].dy = OPJ_UINT32(Comps[I].Dy);
    Parms[I].w = OPJ_UINT32((W + Comps[I].Dx - 1) / Comps[I].Dx);
    Parms[I].h = OPJ_UINT32((H + Comps[I].Dy - 1) / Comps[I].Dy);
    Parms[I].prec = OPJ_UINT32(Comps[I].Prec);
    Parms[I].sgnd = Comps[I].Signed;
  }
  opj_image_t* Image = opj_image_create(OPJ_UINT32(Comps.size()), Parms.data(), Space);
  Image->x1 = OPJ_UINT32(W);
  Image->y1 = OPJ_UINT32(H);
  for (size_t I = 0; I < Comps.size(); ++I)
    for (size_t J = 0; J < Comps[I].Values.size() && J < size_t(Parms[I].w * Parms[I].h); ++J)
      Image->comps[I].data[J] = Comps[I].Values[J];
  opj_cparameters_t P;
  opj_set_default_encoder_parameters(&P);
  P.tcp_numlayers = 1;
  P.tcp_rates[0] = Rate;
  P.cp_disto_alloc = 1;
  P.numresolution = Resolutions;
  while (P.numresolution > 1 && ((W >> (P.numresolution - 1)) < 1 || (H >> (P.numresolution - 1)) < 1)) --P.numresolution;
  P.tcp_mct = MCT ? 1 : 0;
  opj_codec_t* Codec = opj_create_compress(JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(Codec, &P, Image);
  struct TOut {
    std::string Data;
    size_t Pos = 0;
  } Out;
  opj_stream_t* S = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(S, &Out, nullptr);
  opj_stream_set_write_function(S, [](void* Buf, OPJ_SIZE_T N, void* U) -> OPJ_SIZE_T {
    auto* O = static_cast<TOut*>(U);
    if (O->Pos + N > O->Data.size()) O->Data.resize(O->Pos + N);
    std::memcpy(O->Data.data() + O->Pos, Buf, N);
    O->Pos += N;
    return N;
  });
  opj_stream_set_skip_function(S, [](OPJ_OFF_T N, void* U) -> OPJ_OFF_T {
    auto* O = static_cast<TOut*>(U);
    O->Pos += size_t(N);
    if (O->Pos > O->Data.size()) O->Data.resize(O->Pos);
    return N;
  });
  opj_stream_set_seek_function(S, [](OPJ_OFF_T N, void* U) -> OPJ_BOOL {
    auto* O = static_cast<TOut*>(U);
    O->Pos = size_t(N);
    if (O->Pos > O->Data.size()) O->Data.resize(O->Pos);
    return OPJ_TRUE;
  });
  const bool Ok = opj_start_compress(Codec, Image, S) && opj_encode(Codec, S) && opj_end_compress(Codec, S);
  opj_stream_destroy(S);
  opj_destroy_codec(Codec);
  opj_image_destroy(Image);
  return Ok ? Out.Data : std::string();
}

}  // namespace huecheck::test
