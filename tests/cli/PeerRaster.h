// Rasters of the peer renderers beside ours, for tests that compare them: a
// page drawn by `mutool draw -r 36` or `pdftoppm -r 36` (a test skips when
// the program is missing), our facade's raster of the same page, and their
// difference.
#pragma once

#include <cstdlib>
#include <string>

#include "cli/RasterFile.h"
#include "pdf/engine/PDFEngine.h"
#include "pdf/paint/Bitmap24.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/TestFiles.h"

namespace huecheck::test {

inline bool HaveMutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }
inline bool HavePdftoppm() { return std::system("command -v pdftoppm >/dev/null 2>&1") == 0; }

// The page drawn by MuPDF.
inline bool PeerRaster(const std::string& Pdf, int Page, TBitmap24& Out) {
  const std::string Ppm = Pdf + "." + std::to_string(Page) + ".ppm";
  const std::string Cmd = "mutool draw -q -r 36 -o '" + Ppm + "' '" + Pdf + "' " + std::to_string(Page) + " 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 && ReadRaster(Ppm, Out);
}

// The page drawn by Poppler.
inline bool PopplerRaster(const std::string& Pdf, int Page, TBitmap24& Out) {
  const std::string Base = Pdf + ".pp" + std::to_string(Page);
  const std::string N = std::to_string(Page);
  const std::string Cmd = "pdftoppm -q -r 36 -f " + N + " -l " + N + " -singlefile '" + Pdf + "' '" + Base + "' 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 && ReadRaster(Base + ".ppm", Out);
}

inline TBitmap24 OurRaster(TPDFEngine& Engine, int Page) { return RenderPage(Engine, Page); }

struct TDiff {
  double MeanAbs = 0;   // per channel
  double ShareOff = 0;  // pixels off by more than 48 in some channel
};

inline TDiff Compare(const TBitmap24& A, const TBitmap24& B) {
  const TRasterDiff D = CompareRasters(A, B);
  return {D.MeanAbsAll(), D.ShareOff};
}

using TempDir = TTempDir;

}  // namespace huecheck::test
