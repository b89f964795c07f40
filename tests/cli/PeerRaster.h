// Rasters of MuPDF beside ours, for tests that compare the two: a page
// drawn by `mutool draw -r 36` (skip the test when mutool is missing), our
// facade's raster of the same page, and their difference.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/pages/VestaPDF.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck::test {

namespace fs = std::filesystem;

inline bool HaveMutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }

// Binary PPM (P6, maxval 255) as mutool writes it.
inline bool ReadPPM(const std::string& Path, TBitmap24& Out) {
  std::ifstream In(Path, std::ios::binary);
  std::string Magic;
  int W = 0, H = 0, Max = 0;
  if (!(In >> Magic >> W >> H >> Max) || Magic != "P6" || Max != 255) return false;
  In.get();
  Out.SetSize(W, H);
  std::vector<unsigned char> Row(size_t(W) * 3);
  for (int Y = 0; Y < H; ++Y) {
    if (!In.read(reinterpret_cast<char*>(Row.data()), std::streamsize(Row.size()))) return false;
    for (int X = 0; X < W; ++X) Out.SetPixel(X, Y, {Row[size_t(X) * 3], Row[size_t(X) * 3 + 1], Row[size_t(X) * 3 + 2]});
  }
  return true;
}

inline bool PeerRaster(const std::string& Pdf, int Page, TBitmap24& Out) {
  const std::string Ppm = Pdf + "." + std::to_string(Page) + ".ppm";
  const std::string Cmd = "mutool draw -q -r 36 -o '" + Ppm + "' '" + Pdf + "' " + std::to_string(Page) + " 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 && ReadPPM(Ppm, Out);
}

inline bool HavePdftoppm() { return std::system("command -v pdftoppm >/dev/null 2>&1") == 0; }

// The same page drawn by Poppler (`pdftoppm -r 36`).
inline bool PopplerRaster(const std::string& Pdf, int Page, TBitmap24& Out) {
  const std::string Base = Pdf + ".pp" + std::to_string(Page);
  const std::string N = std::to_string(Page);
  const std::string Cmd = "pdftoppm -q -r 36 -f " + N + " -l " + N + " -singlefile '" + Pdf + "' '" + Base + "' 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 && ReadPPM(Base + ".ppm", Out);
}

inline TBitmap24 OurRaster(TVestaPDF& Engine, int Page) {
  Engine.SelectPage(Page);
  std::vector<uint8_t> Stream;
  Engine.RenderPageToStream(Page, 0, Stream, 36.0);
  TBitmap24 B;
  B.LoadFromBMP(Stream);
  return B;
}

struct TDiff {
  double MeanAbs = 0;   // per channel
  double ShareOff = 0;  // pixels off by more than 48 in some channel
};

inline TDiff Compare(const TBitmap24& A, const TBitmap24& B) {
  TDiff D;
  const int W = std::min(A.Width(), B.Width()), H = std::min(A.Height(), B.Height());
  double Sum = 0;
  long Off = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const TRGB P = A.GetPixel(X, Y), Q = B.GetPixel(X, Y);
      const int DR = std::abs(P.R - Q.R), DG = std::abs(P.G - Q.G), DB = std::abs(P.B - Q.B);
      Sum += DR + DG + DB;
      Off += std::max({DR, DG, DB}) > 48;
    }
  if (W > 0 && H > 0) {
    D.MeanAbs = Sum / (3.0 * W * H);
    D.ShareOff = double(Off) / (double(W) * H);
  }
  return D;
}

class TempDir {
 public:
  TempDir() {
    char T[] = "/tmp/huecheck-peer-XXXXXX";
    FPath = ::mkdtemp(T);
  }
  ~TempDir() { fs::remove_all(FPath); }
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }

 private:
  fs::path FPath;
};

}  // namespace huecheck::test
