/*
 * Decodes a JPEG held in memory to 0x00RRGGBB pixel words and stretches them onto a target raster.
 * The bytes are parsed twice: LoadFromBytes reads just the header to learn size and colour type,
 * and DrawInto starts a fresh libjpeg run over the same stored copy. In that run RunDecode pulls
 * one row at a time and hands it to a callback, which converts it with ConvertRow and passes it to
 * a TRowStretcher. LoadFromBytes must therefore succeed before DrawInto, which throws when the
 * size is still zero.
 */
#include "pdf/images/PDFJPEGImage.h"

// libjpeg reports fatal errors through a callback that must not return; we
// leave it with longjmp back into the function that called libjpeg. Those
// functions create every C++ object before setjmp and keep libjpeg calls free
// of C++ frames in between, so no destructor is ever skipped.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <bit>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "pdf/images/PDFImageError.h"
#include "pdf/images/RowStretcher.h"

namespace huecheck {

namespace {

// Pub has to stay the first member: libjpeg hands the callbacks a pointer to it, and they cast
// that pointer back to the whole struct.
struct TErrorManager {
  jpeg_error_mgr Pub;
  jmp_buf Jump;
  bool EndOfData = false;
  char Message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void ErrorExit(j_common_ptr Info) {
  auto* E = reinterpret_cast<TErrorManager*>(Info->err);
  Info->err->format_message(Info, E->Message);
  std::longjmp(E->Jump, 1);
}

// Replaces libjpeg's own handler, which would print to stderr. Negative levels are warnings, after
// which decoding goes on. The one for exhausted input is remembered, because libjpeg then invents
// an end marker and would fill the remaining rows with made-up samples.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level >= 0) return;  // trace output
  auto* E = reinterpret_cast<TErrorManager*>(Info->err);
  if (Info->err->msg_code == JWRN_JPEG_EOF) E->EndOfData = true;
  ++Info->err->num_warnings;
}

// Takes the same way out as ErrorExit for checks made here, so setjmp must already have filled
// Jump.
[[noreturn]] void Refuse(j_common_ptr Info, const char* Why) {
  auto* E = reinterpret_cast<TErrorManager*>(Info->err);
  std::snprintf(E->Message, sizeof E->Message, "%s", Why);
  std::longjmp(E->Jump, 1);
}

// libjpeg calls this while it absorbs the scans of a multi-scan file, mostly inside
// jpeg_start_decompress. Scan 1000 still passes and scan 1001 ends the run.
void Progress(j_common_ptr Info) {
  auto* D = reinterpret_cast<j_decompress_ptr>(Info);
  if (D->input_scan_number > TPDFJPEGImage::MaxScans) Refuse(Info, "too many scans");
}

// Must come before jpeg_create_decompress, which can itself report an error and keeps the err
// pointer when it clears the rest of the struct.
void Prepare(jpeg_decompress_struct& Info, TErrorManager& Err) {
  Info.err = jpeg_std_error(&Err.Pub);
  Err.Pub.error_exit = ErrorExit;
  Err.Pub.emit_message = EmitMessage;
}

}  // namespace

TPDFJPEGImage::TPDFJPEGImage()
    : FPrivateColorManager(std::make_unique<TPDFSimpleColorManager>()),
      FColorManager(FPrivateColorManager.get()) {}

TPDFJPEGImage::~TPDFJPEGImage() = default;

// The manager is borrowed and must outlive later DrawInto calls.
void TPDFJPEGImage::SetColorManager(TPDFColorManager* Manager) {
  if (!Manager) return;
  FColorManager = Manager;
  FPrivateColorManager.reset();
}

bool TPDFJPEGImage::LoadFromBytes(std::string_view Data) {
  FData.assign(Data);
  FWidth = FHeight = FComponents = 0;
  FGrayscaleSource = FProgressive = false;
  if (FData.size() < 4) return false;

  jpeg_decompress_struct Info;
  TErrorManager Err;
  Prepare(Info, Err);
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&Info);
    FWidth = FHeight = 0;
    return false;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(FData.data()), static_cast<unsigned long>(FData.size()));
  jpeg_read_header(&Info, TRUE);
  FWidth = int(Info.image_width);
  FHeight = int(Info.image_height);
  FComponents = Info.num_components;
  FGrayscaleSource = Info.jpeg_color_space == JCS_GRAYSCALE;
  // Also true for sequential files whose components come in separate scans. They need the same
  // whole-picture coefficient buffer, so DrawInto applies its size limit to them too.
  FProgressive = jpeg_has_multiple_scans(&Info);
  jpeg_destroy_decompress(&Info);
  return FWidth > 0 && FHeight > 0;
}

// Tries halving while the rounded-up size still covers the request. For 1000 x 800 and a request
// of 400 x 300, 500 x 400 is enough but 250 x 200 is not, so the result is 1.
int TPDFJPEGImage::ScaleFor(int Columns, int Rows) const {
  int Scale = 0;
  while (Scale < 3) {
    const int64_t D = int64_t(2) << Scale;
    if ((FWidth + D - 1) / D < Columns || (FHeight + D - 1) / D < Rows) break;
    ++Scale;
  }
  return Scale;
}

namespace {

// One decoding run. Everything with a destructor lives in the caller; this
// function holds only plain data, so the longjmp of a libjpeg error skips
// nothing. Rows go to OnRow as they are decoded.
struct TDecodeJob {
  const std::string* Data;
  int Width, Height, Denom;
  bool Smoothing, Fast, Gray;
  uint8_t* Row;  // room for one output row of four bytes a pixel
  void (*OnRow)(void* Context, int Y, const uint8_t* Row, J_COLOR_SPACE Space);
  void* Context;
  char Message[JMSG_LENGTH_MAX];
};

// drFailed means an error before output began and becomes an exception; drIncomplete keeps the
// rows already placed and makes DrawInto return false.
enum TDecodeResult { drFailed, drIncomplete, drComplete };

[[gnu::noinline]] TDecodeResult RunDecode(TDecodeJob& Job) {
  // Chosen so that the four bytes, read as a native uint32_t, give red, green and blue from high
  // to low. The filler byte lands on top, where TRowStretcher::Put masks it off.
  constexpr J_COLOR_SPACE WordOrder = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  jpeg_decompress_struct Info;
  TErrorManager Err;
  jpeg_progress_mgr Monitor{};
  Monitor.progress_monitor = Progress;
  Prepare(Info, Err);
  // Changed between setjmp and a possible longjmp; without volatile its value would be
  // indeterminate in the error branch.
  volatile bool Started = false;
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&Info);
    std::memcpy(Job.Message, Err.Message, sizeof Job.Message);
    return Started ? drIncomplete : drFailed;
  }
  jpeg_create_decompress(&Info);
  // Set after creation, since jpeg_create_decompress would clear it.
  Info.progress = &Monitor;
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Job.Data->data()),
               static_cast<unsigned long>(Job.Data->size()));
  jpeg_read_header(&Info, TRUE);
  // The caller sized its buffers from the first header reading, so a different size here could
  // overrun them.
  if (int(Info.image_width) != Job.Width || int(Info.image_height) != Job.Height)
    Refuse(j_common_ptr(&Info), "header changed");
  Info.scale_num = 1;
  Info.scale_denom = unsigned(Job.Denom);
  Info.do_block_smoothing = Job.Smoothing;
  Info.dct_method = Job.Fast ? JDCT_IFAST : JDCT_ISLOW;
  // Four components are tested first because libjpeg turns YCCK into CMYK but neither into gray or
  // RGB. Job.Gray thus has no effect on such pictures.
  if (Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK) Info.out_color_space = JCS_CMYK;
  else if (Job.Gray || Info.jpeg_color_space == JCS_GRAYSCALE) Info.out_color_space = JCS_GRAYSCALE;
  else Info.out_color_space = WordOrder;
  jpeg_start_decompress(&Info);
  const int OW = (Job.Width + Job.Denom - 1) / Job.Denom, OH = (Job.Height + Job.Denom - 1) / Job.Denom;
  if (int(Info.output_width) != OW || int(Info.output_height) != OH)
    Refuse(j_common_ptr(&Info), "unexpected output size");
  Started = true;
  while (Info.output_scanline < Info.output_height && !Err.EndOfData) {
    const int Y = int(Info.output_scanline);
    JSAMPROW Rows[1] = {Job.Row};
    if (jpeg_read_scanlines(&Info, Rows, 1) != 1) break;
    Job.OnRow(Job.Context, Y, Job.Row, Info.out_color_space);
  }
  const bool Complete = Info.output_scanline >= Info.output_height;
  jpeg_destroy_decompress(&Info);
  return Complete ? drComplete : drIncomplete;
}

}  // namespace

bool TPDFJPEGImage::DrawInto(TBitmap24& Target) {
  if (Target.Empty()) return true;
  if (FWidth <= 0 || FHeight <= 0) throw EPDFImageError("JPEG: no picture");
  // Exactly 2^28 samples pass: 16384 x 16384 is accepted with one component and refused with
  // three. Single-scan files skip the test, as libjpeg decodes them in strips.
  if (FProgressive && uint64_t(FWidth) * uint64_t(FHeight) * uint64_t(FComponents) > MaxBufferedSamples)
    throw EPDFImageError("JPEG: picture too large");

  const int Denom = 1 << (FScale < 0 ? 0 : FScale > 3 ? 3 : FScale);
  const int OW = (FWidth + Denom - 1) / Denom, OH = (FHeight + Denom - 1) / Denom;
  struct TRows {
    TPDFJPEGImage* Self;
    int Width;
    std::vector<uint8_t> Row, RGB;
    std::vector<uint32_t> Pixels;
    TRowStretcher Stretch;
  } Rows{this, OW, std::vector<uint8_t>(size_t(OW) * 4), std::vector<uint8_t>(size_t(OW) * 3),
         std::vector<uint32_t>(size_t(OW)), TRowStretcher(OW, OH, Target)};

  TDecodeJob Job{};
  Job.Data = &FData;
  Job.Width = FWidth;
  Job.Height = FHeight;
  Job.Denom = Denom;
  Job.Smoothing = FSmoothing;
  Job.Fast = FPerformance == jpBestSpeed;
  Job.Gray = FGrayScale;
  Job.Row = Rows.Row.data();
  Job.Context = &Rows;
  // Without captures the lambda converts to the plain function pointer the job holds. Rows that no
  // target row samples skip the colour conversion: shrinking 4 rows to 2 uses rows 0 and 2.
  Job.OnRow = [](void* Context, int Y, const uint8_t* Row, J_COLOR_SPACE Space) {
    auto& R = *static_cast<TRows*>(Context);
    if (!R.Stretch.Wanted(Y)) return;
    R.Self->ConvertRow(Row, Space == JCS_GRAYSCALE ? 1 : Space == JCS_CMYK ? 4 : 0, R.Width, R.RGB.data(),
                       R.Pixels.data());
    R.Stretch.Put(Y, R.Pixels.data());
  };
  const TDecodeResult Result = RunDecode(Job);
  if (Result == drFailed) throw EPDFImageError(std::string("JPEG: ") + Job.Message);
  return Result == drComplete;
}

void TPDFJPEGImage::ConvertRow(const uint8_t* Row, int Kind, int Width, uint8_t* RGB, uint32_t* Pixels) {
  if (Kind == 1) {
    for (int X = 0; X < Width; ++X) Pixels[X] = uint32_t(Row[X]) * 0x010101u;
  } else if (Kind == 4) {
    const uint8_t* P = Row;
    if (FCMYKMode == cmMultiply) {
      for (int X = 0; X < Width; ++X, P += 4) {
        // K scales the other three, rounded to nearest: 200 with K 128 gives (25600 + 127) / 255 =
        // 100. FInverted plays no part in this mode.
        const unsigned K = P[3];
        Pixels[X] = ((P[0] * K + 127) / 255) << 16 | ((P[1] * K + 127) / 255) << 8 | (P[2] * K + 127) / 255;
      }
      return;
    }
    uint8_t* Q = const_cast<uint8_t*>(Row);  // our own row buffer
    // Inverting in place does no lasting harm, as the next decoded row overwrites the buffer.
    if (FInverted)
      for (size_t I = 0; I < size_t(Width) * 4; ++I) Q[I] = uint8_t(255 - Q[I]);
    FColorManager->CMYKBytesToRGBBytes(Q, RGB, size_t(Width));
    for (int X = 0; X < Width; ++X, RGB += 3) Pixels[X] = uint32_t(RGB[0]) << 16 | uint32_t(RGB[1]) << 8 | RGB[2];
  } else {
    std::memcpy(Pixels, Row, size_t(Width) * 4);
  }
}

}  // namespace huecheck
