/*
 * Reads PNG and binary PNM files into a TBitmap24, measures how far two such rasters differ, and
 * writes one out as PNG. The loader goes by the leading bytes of the file, not its name, and hands
 * PNG to cairo while PNM is decoded here. Both ways end in pixels of the form 0xRRGGBB, which the
 * comparison takes apart again. Loading and saving report failure by throwing EBitmapError.
 */
#include "cli/RasterFile.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace huecheck {

namespace {

// --- binary PNM -------------------------------------------------------------

class TPnmReader {
 public:
  // Keeps a reference, so Data must outlive the reader.
  explicit TPnmReader(const std::vector<uint8_t>& Data) : FData(Data) {}

  // Reads one header number after whitespace and '#' comments.
  long Number() {
    SkipBlanks();
    if (FPos >= FData.size() || FData[FPos] < '0' || FData[FPos] > '9')
      throw EBitmapError("PNM header: number expected");
    long v = 0;
    while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
      v = v * 10 + (FData[FPos++] - '0');
      // Checked after each digit, so v stays below 10,000,010 and cannot overflow a long.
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
      // Stops at the line end, which the next turn skips as a blank.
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

// Data must hold at least the two magic bytes, which LoadRasterFile has checked. Out is resized
// before the sample count is tested, so a file cut short throws with Out already changed.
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
  // The first test keeps the subtraction from wrapping when Skip went past the end. Together they
  // cover every read below, so sample() needs no check of its own.
  if (r.Pos() > Data.size() || Data.size() - r.Pos() < need) throw EBitmapError("PNM: samples missing");
  const uint8_t* p = Data.data() + r.Pos();
  auto sample = [&]() -> uint8_t {
    unsigned v = *p++;
    // Two-byte samples store the high byte first.
    if (bytes == 2) v = (v << 8) | *p++;
    // Scales to 0..255 with rounding: with maxval 1023, a sample of 512 gives (130560 + 511) /
    // 1023 = 128.
    return uint8_t((v * 255 + unsigned(maxval) / 2) / unsigned(maxval));
  };
  for (int y = 0; y < int(h); ++y)
    for (int x = 0; x < int(w); ++x) {
      TRGB c;
      // Separate statements fix the reading order, as each call moves p on. A gray file has one
      // sample per pixel, copied to all three channels.
      c.R = sample();
      c.G = gray ? c.R : sample();
      c.B = gray ? c.R : sample();
      Out.SetPixel(x, y, c);
    }
}

// --- PNG through cairo --------------------------------------------------------

void LoadPng(const std::string& Path, TBitmap24& Out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(Path.c_str());
  // Releases the surface on every way out, including the throws below; cairo returns a surface
  // object even when loading fails.
  struct TGuard {
    cairo_surface_t* S;
    ~TGuard() { cairo_surface_destroy(S); }
  } guard{s};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    throw EBitmapError(std::string("PNG: ") + cairo_status_to_string(cairo_surface_status(s)));
  const cairo_format_t format = cairo_image_surface_get_format(s);
  // The loop below reads 32 bits per pixel, which other formats need not have.
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
    throw EBitmapError("PNG: unsupported pixel format");
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // The stride is in bytes and may include padding, so source rows are found by it and target rows
  // by w.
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
        // A premultiplied channel is at most its alpha, so no sum passes 255 or carries into the
        // next channel. At alpha 128, a channel of 128 becomes 128 + 127 = 255 and one of 0
        // becomes 127.
        v = ((((v >> 16) & 255) + back) << 16) | ((((v >> 8) & 255) + back) << 8) | ((v & 255) + back);
      }
      dst[x] = v & 0xFFFFFF;
    }
  }
}

}  // namespace

void LoadRasterFile(const std::string& Path, TBitmap24& Out) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw EBitmapError("cannot open");
  std::vector<uint8_t> head(8);
  in.read(reinterpret_cast<char*>(head.data()), 8);
  // A shorter file leaves fewer bytes, and the size tests below then guard the indexing.
  head.resize(size_t(in.gcount()));
  static const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (head.size() == 8 && std::equal(head.begin(), head.end(), pngMagic)) {
    in.close();
    LoadPng(Path, Out);
    return;
  }
  if (head.size() >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '6')) {
    // A file under 8 bytes has set the fail state, which would make seekg do nothing.
    in.clear();
    in.seekg(0);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadPnm(data, Out);
    return;
  }
  throw EBitmapError("neither PNG nor binary PNM (P5/P6)");
}

// Compares only the overlap from the top left corner; the sizes are returned so that the caller
// can see a mismatch.
TRasterDiff CompareRasters(const TBitmap24& A, const TBitmap24& B) {
  TRasterDiff D;
  D.WidthA = A.Width();
  D.HeightA = A.Height();
  D.WidthB = B.Width();
  D.HeightB = B.Height();
  const int w = std::min(A.Width(), B.Width()), h = std::min(A.Height(), B.Height());
  uint64_t sum[3] = {0, 0, 0}, off = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* ra = A.Data() + size_t(y) * size_t(A.Width());
    const uint32_t* rb = B.Data() + size_t(y) * size_t(B.Width());
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        // Gives 16, 8, 0, that is red, green, blue.
        const int shift = 16 - 8 * c;
        const int d = std::abs(int((ra[x] >> shift) & 255) - int((rb[x] >> shift) & 255));
        sum[c] += uint64_t(d);
        worst = std::max(worst, d);
      }
      // Counts a pixel once, by its worst channel: a difference of 48 does not count, 49 does.
      if (worst > 48) ++off;
    }
  }
  const double n = double(std::max(w, 0)) * double(std::max(h, 0));
  // Without an overlap there is nothing to divide by, and the averages keep their initial values.
  if (n > 0) {
    for (int c = 0; c < 3; ++c) D.MeanAbs[c] = double(sum[c]) / n;
    D.ShareOff = double(off) / n;
  }
  return D;
}

}  // namespace huecheck

namespace huecheck {

void SaveRasterPng(const TBitmap24& Raster, const std::string& Path) {
  if (Raster.Empty()) throw EBitmapError("cannot write an empty raster to " + Path);
  // Cairo works on the raster's own memory here, without a copy, so Raster must live until the
  // surface is destroyed. The cast only satisfies the signature, as writing the PNG just reads the
  // pixels.
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(Raster.Data())), CAIRO_FORMAT_RGB24, Raster.Width(),
      Raster.Height(), Raster.Stride());
  const cairo_status_t Status = cairo_surface_write_to_png(Surface, Path.c_str());
  cairo_surface_destroy(Surface);
  if (Status != CAIRO_STATUS_SUCCESS)
    throw EBitmapError("cannot write " + Path + ": " + cairo_status_to_string(Status));
}

}  // namespace huecheck
