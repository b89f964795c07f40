// A JPEG picture decoded with libjpeg into a 24-bit raster.
//
//   TPDFJPEGImage J;
//   J.SetColorManager(&Renderer.ColorManager());   // CMYK -> RGB
//   if (!J.LoadFromBytes(Data)) ...                 // not a readable JPEG header
//   J.InvertCMYK();                                 // Adobe-style inverted CMYK
//   J.FScale = J.ScaleFor(400, 300);                // decode no larger than needed
//   TBitmap24 Raster(400, 300);
//   J.DrawInto(Raster);                             // stretched over the whole raster
//
// Gray and YCbCr/RGB pictures come out as RGB. Four-component (CMYK/YCCK)
// pictures are converted per pixel: with cmColorManager the bytes give
// C, M, Y, K as v/255 (1 - v/255 after InvertCMYK) through the colour
// manager's CMYK2RGB; with cmMultiply the stored bytes are taken the way
// common JPEG readers take Adobe CMYK: red = c * k / 255 and so on.
//
// DrawInto decodes at 1/2^FScale (libjpeg's scaled inverse DCT) and stretches
// the rows nearest-neighbour onto the target as they arrive, so no full-size
// picture is held. Data that end early keep the rows decoded so far; the
// rest of the target is left as it was. Failures before the first row, and
// pictures too large to decode safely, throw EPDFImageError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/color/ColorManager.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck {

class TPDFJPEGImage {
 public:
  enum TPerformance { jpBestQuality, jpBestSpeed };
  enum TCMYKMode { cmColorManager, cmMultiply };

  // Progressive pictures keep all their coefficients in memory (two bytes a
  // sample); pictures needing more samples than this are refused.
  static constexpr uint64_t MaxBufferedSamples = uint64_t(1) << 28;
  // Scans beyond this many are taken as damage (a known way to make a small
  // file decode for minutes).
  static constexpr int MaxScans = 1000;

  TPDFJPEGImage();
  ~TPDFJPEGImage();
  TPDFJPEGImage(const TPDFJPEGImage&) = delete;
  TPDFJPEGImage& operator=(const TPDFJPEGImage&) = delete;

  // A null manager is ignored (the private one stays).
  void SetColorManager(TPDFColorManager* Manager);
  // Copies the JPEG and reads its header; false when no header can be read.
  bool LoadFromBytes(std::string_view Data);
  void InvertCMYK() { FInverted = true; }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Components() const { return FComponents; }
  bool Grayscale() const { return FGrayscaleSource; }
  bool Progressive() const { return FProgressive; }

  // The largest FScale (0..3) whose decoded size still covers Columns x Rows.
  int ScaleFor(int Columns, int Rows) const;
  // Decodes and stretches onto the whole of Target; false when the data
  // ended before the last row.
  bool DrawInto(TBitmap24& Target);

  int FScale = 0;  // decode at 1 / 2^FScale, 0..3
  bool FSmoothing = true;
  bool FGrayScale = false;  // decode to gray
  TPerformance FPerformance = jpBestQuality;
  TCMYKMode FCMYKMode = cmColorManager;
  bool FInverted = false;

 private:
  // One decoded row (Kind 1 gray, 4 CMYK, else pixel words) to pixel words.
  void ConvertRow(const uint8_t* Row, int Kind, int Width, uint8_t* RGB, uint32_t* Pixels);

  std::string FData;
  int FWidth = 0, FHeight = 0, FComponents = 0;
  bool FGrayscaleSource = false, FProgressive = false;
  std::unique_ptr<TPDFColorManager> FPrivateColorManager;
  TPDFColorManager* FColorManager;
};

}  // namespace huecheck
