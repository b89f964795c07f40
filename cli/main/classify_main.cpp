// huecheck-classify [--first-colour] TOLERANCE N FILE...
// huecheck-classify --diff OURS THEIRS [OURS THEIRS...]
//
// Classifies page rasters written by other renderers (or by huecheck-render)
// with the checker's own thumbnail rule, so that verdicts from different
// renderers are comparable. Reads PNG and binary PNM (P5 gray, P6 colour, as
// written by `mutool draw` and `pdftoppm`).
//
// Classify output, one line per file, fields separated by a tab:
//   color|bw/gray  FILE
//   color|bw/gray  X  Y  #RRGGBB  FILE
//                                   with --first-colour: the raster pixel behind
//                                   the first colour sample and its colour
//                                   ("-" for all three when gray)
//   error  MESSAGE  FILE             a file that cannot be read
// Diff output, one line per pair:
//   WA HA WB HB MEAN_R MEAN_G MEAN_B SHARE48  OURS  THEIRS
// over the area both rasters cover; SHARE48 is the share of those pixels with
// some channel off by more than 48.
// Exit status: 0, 1 when some file could not be read, 2 for a usage error.
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/ClassifyPage.h"
#include "cli/RasterFile.h"
#include "pdf/paint/Bitmap24.h"

using huecheck::TBitmap24;

namespace {

int Usage() {
  std::cerr << "usage: huecheck-classify [--first-colour] TOLERANCE N FILE...\n"
               "       huecheck-classify --diff OURS THEIRS [OURS THEIRS...]\n"
               "FILE: PNG or binary PNM (P5, P6); TOLERANCE 0..99; N the thumbnail edge\n";
  return 2;
}

bool ParseInt(const char* Text, int Max, int& Out) {
  if (!*Text) return false;
  long v = 0;
  for (const char* p = Text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > Max) return false;
  }
  Out = int(v);
  return true;
}

// --- the two modes ------------------------------------------------------------

int Classify(int Tolerance, int N, bool FirstColour, char** Files, int Count) {
  int status = 0;
  for (int i = 0; i < Count; ++i) {
    const std::string path = Files[i];
    try {
      TBitmap24 page;
      huecheck::LoadRasterFile(path, page);
      const auto hit = huecheck::FirstThumbnailColour(page, N, Tolerance);
      std::cout << (hit ? "color" : "bw/gray");
      if (FirstColour) {
        if (hit) {
          char colour[8];
          std::snprintf(colour, sizeof colour, "#%02x%02x%02x", hit->Colour.R, hit->Colour.G, hit->Colour.B);
          std::cout << '\t' << hit->PageX << '\t' << hit->PageY << '\t' << colour;
        } else {
          std::cout << "\t-\t-\t-";
        }
      }
      std::cout << '\t' << path << '\n';
    } catch (const std::exception& e) {
      std::cout << "error\t" << e.what() << '\t' << path << '\n';
      status = 1;
    }
  }
  return status;
}

int Diff(char** Files, int Count) {
  if (Count == 0 || Count % 2 != 0) return Usage();
  int status = 0;
  for (int i = 0; i < Count; i += 2) {
    try {
      TBitmap24 a, b;
      huecheck::LoadRasterFile(Files[i], a);
      huecheck::LoadRasterFile(Files[i + 1], b);
      const huecheck::TRasterDiff d = huecheck::CompareRasters(a, b);
      char line[160];
      std::snprintf(line, sizeof line, "%d %d %d %d %.3f %.3f %.3f %.5f", d.WidthA, d.HeightA, d.WidthB, d.HeightB,
                    d.MeanAbs[0], d.MeanAbs[1], d.MeanAbs[2], d.ShareOff);
      std::cout << line << '\t' << Files[i] << '\t' << Files[i + 1] << '\n';
    } catch (const std::exception& e) {
      std::cout << "error\t" << e.what() << '\t' << Files[i] << '\t' << Files[i + 1] << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && std::string(argv[arg]) == "--diff") return Diff(argv + arg + 1, argc - arg - 1);
  bool firstColour = false;
  if (arg < argc && std::string(argv[arg]) == "--first-colour") {
    firstColour = true;
    ++arg;
  }
  int tolerance = 0, n = 0;
  if (argc - arg < 3 || !ParseInt(argv[arg], 99, tolerance) || !ParseInt(argv[arg + 1], 4096, n)) return Usage();
  return Classify(tolerance, n, firstColour, argv + arg + 2, argc - arg - 2);
}
