// Fax data for the CCITT tests, made by libtiff's encoders from bitmaps
// (packed rows, 1 bits black), and reshaped: end-of-line codes taken out or
// put in, rows byte-aligned or not.
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace huecheck::faxtest {

struct TBilevel {
  int W = 0, H = 0;
  std::vector<uint8_t> Bits;  // (W + 7) / 8 bytes per row
  size_t Stride() const { return (size_t(W) + 7) / 8; }
  bool Get(int X, int Y) const { return Bits[size_t(Y) * Stride() + size_t(X) / 8] >> (7 - X % 8) & 1; }
  void Set(int X, int Y) { Bits[size_t(Y) * Stride() + size_t(X) / 8] |= uint8_t(0x80 >> (X % 8)); }
};

// Runs of random length (long ones too, for the makeup codes), rows often
// repeating the row above with small shifts, as scans do.
inline TBilevel RandomBitmap(int W, int H, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  TBilevel B{W, H, std::vector<uint8_t>(((size_t(W) + 7) / 8) * size_t(H), 0)};
  for (int Y = 0; Y < H; ++Y) {
    if (Y > 0 && Rng() % 3 != 0) {
      const int Shift = int(Rng() % 5) - 2;
      for (int X = 0; X < W; ++X) {
        const int SX = X - Shift;
        if (SX >= 0 && SX < W && B.Get(SX, Y - 1)) B.Set(X, Y);
      }
      continue;
    }
    bool Black = Rng() % 2;
    for (int X = 0; X < W;) {
      const int Run = Rng() % 8 == 0 ? int(Rng() % 3000) : int(Rng() % 40) + 1;
      for (int I = 0; I < Run && X < W; ++I, ++X)
        if (Black) B.Set(X, Y);
      Black = !Black;
    }
  }
  return B;
}

// Compression COMPRESSION_CCITTFAX3 (with Group3Options), _CCITTFAX4 or
// _CCITTRLE; the raw strip libtiff wrote.
inline std::string TiffEncode(const TBilevel& B, int Compression, uint32_t Group3Options = 0) {
  char Path[] = "/tmp/huecheck-fax-XXXXXX";
  const int Fd = mkstemp(Path);
  if (Fd < 0) return {};
  close(Fd);
  std::string Out;
  TIFFSetWarningHandler(nullptr);
  if (TIFF* T = TIFFOpen(Path, "w")) {
    TIFFSetField(T, TIFFTAG_IMAGEWIDTH, uint32_t(B.W));
    TIFFSetField(T, TIFFTAG_IMAGELENGTH, uint32_t(B.H));
    TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(T, TIFFTAG_COMPRESSION, Compression);
    TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(T, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, uint32_t(B.H));
    TIFFSetField(T, TIFFTAG_YRESOLUTION, 200.0);
    if (Compression == COMPRESSION_CCITTFAX3) TIFFSetField(T, TIFFTAG_GROUP3OPTIONS, Group3Options);
    std::vector<uint8_t> Row(B.Stride());
    for (int Y = 0; Y < B.H; ++Y) {
      std::copy(B.Bits.begin() + long(size_t(Y) * B.Stride()), B.Bits.begin() + long(size_t(Y + 1) * B.Stride()),
                Row.begin());
      TIFFWriteScanline(T, Row.data(), uint32_t(Y), 0);
    }
    TIFFClose(T);
  }
  if (TIFF* T = TIFFOpen(Path, "r")) {
    const tmsize_t Size = TIFFRawStripSize(T, 0);
    if (Size > 0) {
      Out.resize(size_t(Size));
      Out.resize(size_t(std::max<tmsize_t>(TIFFReadRawStrip(T, 0, Out.data(), Size), 0)));
    }
    TIFFClose(T);
  }
  unlink(Path);
  return Out;
}

// Bit writer and reader for reshaping Group 3 data.
struct TBitString {
  std::vector<bool> B;
  void Put(uint32_t V, int N) {
    for (int I = N - 1; I >= 0; --I) B.push_back(V >> I & 1);
  }
  void Align() {
    while (B.size() % 8) B.push_back(false);
  }
  std::string Bytes() const {
    std::string Out((B.size() + 7) / 8, '\0');
    for (size_t I = 0; I < B.size(); ++I)
      if (B[I]) Out[I / 8] = char(uint8_t(Out[I / 8]) | uint8_t(0x80 >> (I % 8)));
    return Out;
  }
};

// Group 3 data with an end-of-line code before every row and no fill bits
// (as libtiff writes it) cut into its rows: the bits between the codes, a
// tag bit first for two-dimensional data.
inline std::vector<std::vector<bool>> SplitRows(const std::string& G3) {
  std::vector<bool> In;
  for (unsigned char C : G3)
    for (int I = 7; I >= 0; --I) In.push_back(C >> I & 1);
  std::vector<std::vector<bool>> Rows;
  std::vector<bool>* Cur = nullptr;
  size_t Zeros = 0;
  for (size_t I = 0; I < In.size(); ++I) {
    if (!In[I]) {
      ++Zeros;
      continue;
    }
    if (Zeros >= 11) {
      if (Cur) Cur->insert(Cur->end(), Zeros - 11, false);
      Rows.emplace_back();
      Cur = &Rows.back();
    } else if (Cur) {
      Cur->insert(Cur->end(), Zeros, false);
      Cur->push_back(true);
    }
    Zeros = 0;
  }
  if (Cur && Zeros < 8) Cur->insert(Cur->end(), Zeros, false);
  while (!Rows.empty() && Rows.back().size() <= 1) Rows.pop_back();  // RTC
  return Rows;
}

// The rows joined again: with or without an end-of-line code before each,
// byte-aligned or not (aligned rows start on a byte boundary; an aligned
// end-of-line code ends on one).
inline std::string JoinRows(const std::vector<std::vector<bool>>& Rows, bool EOL, bool Aligned) {
  TBitString S;
  for (const auto& R : Rows) {
    if (EOL) {
      if (Aligned)
        while ((S.B.size() + 12) % 8) S.B.push_back(false);
      S.Put(1, 12);
    } else if (Aligned) {
      S.Align();
    }
    S.B.insert(S.B.end(), R.begin(), R.end());
  }
  return S.Bytes();
}

}  // namespace huecheck::faxtest
