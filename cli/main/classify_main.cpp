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
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/ClassifyPage.h"
#include "pdf/paint/Bitmap24.h"

using huecheck::EBitmapError;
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

// --- binary PNM -------------------------------------------------------------

class TPnmReader {
 public:
  explicit TPnmReader(const std::vector<uint8_t>& Data) : FData(Data) {}

  // Reads one header number after whitespace and '#' comments.
  long Number() {
    SkipBlanks();
    if (FPos >= FData.size() || FData[FPos] < '0' || FData[FPos] > '9')
      throw EBitmapError("PNM header: number expected");
    long v = 0;
    while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
      v = v * 10 + (FData[FPos++] - '0');
      if (v > 1000000) throw EBitmapError("PNM header: number too large");
    }
    return v;
  }
  size_t Pos() const { return FPos; }
  void Skip(size_t N) { FPos += N; }

 private:
  void SkipBlanks() {
    while (FPos < FData.size()) {
      const uint8_t c = FData[FPos];
      if (c == '#') {
        while (FPos < FData.size() && FData[FPos] != '\n' && FData[FPos] != '\r') ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++FPos;
      } else {
        break;
      }
    }
  }

  const std::vector<uint8_t>& FData;
  size_t FPos = 2;  // after the magic number
};

void LoadPnm(const std::vector<uint8_t>& Data, TBitmap24& Out) {
  const bool gray = Data[1] == '5';
  TPnmReader r(Data);
  const long w = r.Number(), h = r.Number(), maxval = r.Number();
  if (w <= 0 || h <= 0) throw EBitmapError("PNM: empty image");
  if (maxval < 1 || maxval > 65535) throw EBitmapError("PNM: bad maximum sample value");
  r.Skip(1);  // the single blank before the samples
  const size_t channels = gray ? 1 : 3, bytes = maxval > 255 ? 2 : 1;
  Out.SetSize(int(w), int(h));  // refuses rasters that are too large
  const size_t need = size_t(w) * size_t(h) * channels * bytes;
  if (r.Pos() > Data.size() || Data.size() - r.Pos() < need) throw EBitmapError("PNM: samples missing");
  const uint8_t* p = Data.data() + r.Pos();
  auto sample = [&]() -> uint8_t {
    unsigned v = *p++;
    if (bytes == 2) v = (v << 8) | *p++;
    return uint8_t((v * 255 + unsigned(maxval) / 2) / unsigned(maxval));
  };
  for (int y = 0; y < int(h); ++y)
    for (int x = 0; x < int(w); ++x) {
      huecheck::TRGB c;
      c.R = sample();
      c.G = gray ? c.R : sample();
      c.B = gray ? c.R : sample();
      Out.SetPixel(x, y, c);
    }
}

// --- PNG through cairo --------------------------------------------------------

void LoadPng(const std::string& Path, TBitmap24& Out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(Path.c_str());
  struct TGuard {
    cairo_surface_t* S;
    ~TGuard() { cairo_surface_destroy(S); }
  } guard{s};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    throw EBitmapError(std::string("PNG: ") + cairo_status_to_string(cairo_surface_status(s)));
  const cairo_format_t format = cairo_image_surface_get_format(s);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
    throw EBitmapError("PNG: unsupported pixel format");
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  Out.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    uint32_t* dst = Out.Data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      uint32_t v = row[x];
      if (format == CAIRO_FORMAT_ARGB32) {
        // Premultiplied: composite over white, as a page would show it.
        const uint32_t back = 255 - (v >> 24);
        v = ((((v >> 16) & 255) + back) << 16) | ((((v >> 8) & 255) + back) << 8) | ((v & 255) + back);
      }
      dst[x] = v & 0xFFFFFF;
    }
  }
}

void LoadRaster(const std::string& Path, TBitmap24& Out) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw EBitmapError("cannot open");
  std::vector<uint8_t> head(8);
  in.read(reinterpret_cast<char*>(head.data()), 8);
  head.resize(size_t(in.gcount()));
  static const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (head.size() == 8 && std::equal(head.begin(), head.end(), pngMagic)) {
    in.close();
    LoadPng(Path, Out);
    return;
  }
  if (head.size() >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '6')) {
    in.seekg(0);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadPnm(data, Out);
    return;
  }
  throw EBitmapError("neither PNG nor binary PNM (P5/P6)");
}

// --- the two modes ------------------------------------------------------------

int Classify(int Tolerance, int N, bool FirstColour, char** Files, int Count) {
  int status = 0;
  for (int i = 0; i < Count; ++i) {
    const std::string path = Files[i];
    try {
      TBitmap24 page;
      LoadRaster(path, page);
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
      LoadRaster(Files[i], a);
      LoadRaster(Files[i + 1], b);
      const int w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
      uint64_t sum[3] = {0, 0, 0}, off = 0;
      for (int y = 0; y < h; ++y) {
        const uint32_t* ra = a.Data() + size_t(y) * size_t(a.Width());
        const uint32_t* rb = b.Data() + size_t(y) * size_t(b.Width());
        for (int x = 0; x < w; ++x) {
          int worst = 0;
          for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const int d = std::abs(int((ra[x] >> shift) & 255) - int((rb[x] >> shift) & 255));
            sum[c] += uint64_t(d);
            worst = std::max(worst, d);
          }
          if (worst > 48) ++off;
        }
      }
      const double n = double(w) * double(h);
      char line[160];
      std::snprintf(line, sizeof line, "%d %d %d %d %.3f %.3f %.3f %.5f", a.Width(), a.Height(), b.Width(),
                    b.Height(), n ? double(sum[0]) / n : 0.0, n ? double(sum[1]) / n : 0.0,
                    n ? double(sum[2]) / n : 0.0, n ? double(off) / n : 0.0);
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
