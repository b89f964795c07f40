// Helpers for the image tests: JPEG and JPEG 2000 data made at test time
// with libjpeg's and OpenJPEG's encoders, and a decoder run over a stream
// of a small in-memory document.
#pragma once

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/images/PDFImageDecoder.h"
#include "tests/support/ImageEncoders.h"
#include "tests/support/RenderTestDoc.h"

namespace huecheck::imagetest {

using namespace huecheck::test;

// A picture of one colour.
inline std::vector<uint8_t> Solid(int W, int H, std::vector<uint8_t> Pixel) {
  std::vector<uint8_t> Out;
  for (int I = 0; I < W * H; ++I) Out.insert(Out.end(), Pixel.begin(), Pixel.end());
  return Out;
}

// The encoder must succeed for a test to mean anything.
inline std::string EncodeJ2KChecked(int W, int H, const std::vector<TJ2KComponent>& Comps, bool JP2 = false,
                                    OPJ_COLOR_SPACE Space = OPJ_CLRSPC_UNSPECIFIED) {
  std::string Data = EncodeJ2K(W, H, Comps, JP2, Space);
  EXPECT_FALSE(Data.empty());
  return Data;
}

// Decodes stream Num of Doc (drawn over Columns x Rows device pixels when given).
inline void LoadImage(TPDFImageDecoder& D, test::TRenderTestDoc& Doc, const std::string& DictText,
                      const std::string& Data, double Columns = 0, double Rows = 0) {
  TPDFStream* S = Doc.AddStream(3, DictText, Data);
  D.SetDrawSize(Columns, Rows);
  D.LoadFromPDFStream(S);
}

inline std::string Hex(const std::string& Bytes) {
  static const char* Digits = "0123456789ABCDEF";
  std::string Out;
  for (unsigned char C : Bytes) {
    Out += Digits[C >> 4];
    Out += Digits[C & 15];
  }
  return Out;
}

}  // namespace huecheck::imagetest
