// The image decoder: one PDF image (an image XObject or an inline image)
// turned into an RGB raster with an optional mask, and drawn on the painter.
//
// How the renderer uses it
// ------------------------
//   TPDFImageDecoder D;
//   D.SetColorManager(&Renderer.ColorManager());
//   D.IgnoreICCProfiles = Settings.IgnoreICCProfiles;
//   D.SetDrawSize(Columns, Rows);     // device pixels the image will cover
//   D.LoadFromPDFStream(Stream);      // or LoadFromInlineImage(Record)
//   if (D.FLoadException) ...         // the image is dropped ("Error rendering image")
//   D.Draw(Painter, CanvasMat, FillColor);
//
// Loading reads the image dictionary, runs the image's filter chain (the
// general filters, then the JPEG or JPEG 2000 codec when the chain names
// one), unpacks the samples at 1, 2, 4, 8 or 16 bits, converts the colour
// space to RGB and builds the mask: a stencil for image masks (painted in
// the fill colour), an alpha plane for /SMask, /Mask streams and /Mask
// colour-key ranges. CCITT fax and JBIG2 images are decoded by our own
// codecs into their two sample values, each mapped through the image's
// colour space (or painted in the fill colour for image masks). Unknown
// colour spaces and unsupported sample depths leave FValidImage false:
// nothing is drawn and no failure is reported.
//
// Decoded size. An image is decoded at full size unless SetDrawSize says it
// will cover far fewer device pixels: then it is decoded at 1/f of its size
// (f an integer; rows and columns sampled nearest-neighbour for raw samples,
// libjpeg's scaled decoding and OpenJPEG's resolution levels for the codecs,
// the share of each value over f x f pixels for the two-valued fax codecs)
// while still keeping OversampleFactor raster pixels per device pixel. Every
// raster is kept below MaxRasterPixels whatever the file declares, so no
// dimension taken from a file can make the decoder allocate gigabytes.
//
// Decode arrays are applied to gray, Separation and mask images whose array
// starts with 1 0 (inversion); other Decode arrays are not applied. Data
// shorter than the image are padded with zero samples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/color/ColorManager.h"
#include "pdf/color/ColorSpace.h"
#include "pdf/images/CCITTFaxDecoder.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/AlphaPlane.h"
#include "pdf/paint/Bitmap24.h"
#include "pdf/paint/Painter.h"

namespace huecheck {

class TPDFObject;
class TPDFStream;
class TPDFDictionary;
class TPDFObjectPool;
class TPDFICCTransform;
class TPDFWorkBudget;
struct TPDFInlineImage;
struct TPredictorParms;

enum TPDFMaskType { mtNone, mtStencil, mtExplicit, mtSoft, mtColorKey };

// The codec the filter chain ends in.
enum TPDFImageCodec { icNone, icJPEG, icCCITT, icJBIG2, icJPX };

class TPDFImageDecoder {
 public:
  static constexpr uint64_t MaxRasterPixels = uint64_t(1) << 24;
  static constexpr int OversampleFactor = 2;
  // Off: every image is decoded at full size whatever SetDrawSize says (the
  // image benchmark compares both ways). Read by every rendering thread.
  static inline std::atomic<bool> ReducedDecoding{true};

  TPDFImageDecoder();
  ~TPDFImageDecoder();
  TPDFImageDecoder(const TPDFImageDecoder&) = delete;
  TPDFImageDecoder& operator=(const TPDFImageDecoder&) = delete;

  // Uses Manager (not owned) instead of the private simple colour manager.
  void SetColorManager(TPDFColorManager* Manager);
  // The size the image will be drawn at, in device pixels along its own
  // columns and rows; 0 (the default) decodes at full size.
  void SetDrawSize(double Columns, double Rows);
  // True when drawing at Columns x Rows wants more detail than was decoded.
  bool NeedsFinerDecode(double Columns, double Rows) const;

  void LoadFromPDFStream(TPDFStream* Source);
  void LoadFromInlineImage(const TPDFInlineImage& Image);
  // Draws into the unit square mapped by Matrix; stencils in FillColor.
  void Draw(TPainter& Canvas, const TAffineMatrix& Matrix, uint32_t FillColor);
  // Bytes of raster and mask data held.
  size_t GetImageDataSize() const;

  const TBitmap24& Bitmap() const { return FBitmap; }
  // Alpha of the image (soft, explicit and colour-key masks) or the stencil
  // of an image mask; 255 paints.
  const TAlphaPlane& MaskPlane() const { return FMaskPlane; }
  // The factor the raster was reduced by (1: full size).
  int Reduction() const { return FReduction; }

  // Image dictionary values.
  int32_t FWidth = 0, FHeight = 0;
  int32_t FBitsPerComponent = 0;
  std::vector<double> FDecode;
  TPDFImageCodec FCodec = icNone;
  TPDFMaskType FMaskType = mtNone;
  bool FInterpolate = true;
  bool FIsInlineImage = false;
  bool FChildMask = false;

  // Outcome.
  bool FValidImage = false;
  bool FLoadException = false;
  bool FDrawException = false;

  // Set by the renderer.
  uint32_t OldFillColor = 0;
  bool IgnoreICCProfiles = false;
  // The last ICC profile read, its object number and its transform: handed
  // from image to image so that a shared profile is read once.
  std::string LastFICCProfile;
  int32_t LastFICCProfileIndObj = -1;
  std::shared_ptr<TPDFICCTransform> LastICCTransform;
  // The page's work budget (not owned); the fax codecs charge their
  // decoded pixels to it.
  TPDFWorkBudget* WorkBudget = nullptr;

 private:
  void ReadDictionary(TPDFDictionary* Dict);
  void LoadMasks(TPDFDictionary* Dict);
  bool DecodeChildMask(TPDFStream* Mask);
  void DescribeColorSpace(TPDFObject* Space, int Depth);
  void ReadICCProfile(TPDFStream* Profile);
  void RunFilters(TPDFObject* Filter, TPDFObject* Parms);
  // The bytes of the image's rows of samples, with ExtraPerRow more a row;
  // 0 when the dictionary names no sensible size.
  size_t SampleBytes(int ExtraPerRow) const;
  void Decode();
  void ChooseReduction();
  // The source row each raster row reads.
  uint64_t SourceRow(int Y) const;
  // The samples of an image without a codec inflated to the rows the
  // reduced raster reads, and only those; false where all are needed.
  bool InflatePickedRows(std::string_view Data, const TPredictorParms& Parms);
  void DecodeSamples();
  void DecodeJPEG();
  void DecodeJPX();
  void DecodeCCITT();
  void DecodeJBIG2();
  // Rows (packed, most significant bit first) of a two-valued picture
  // SourceWidth pixels wide into the raster, reduced like the other codecs
  // by the share of 1 bits; Row(y) gives row y or nullptr (all 0), rows in
  // order. Bit value 1 is sample OneSample.
  template <class TRowFn>
  void PaintBilevel(int SourceWidth, bool OneSample, TRowFn&& Row);
  // The colours of samples 0 and 1 (Decode applied).
  bool TwoColours(uint32_t& C0, uint32_t& C1);
  void PostProcess(bool FromCodec);
  void MapRows(TPDFColorSpace& Space, bool GrayInput);
  bool DecodeInverts() const;
  int ComponentCount() const;

  std::unique_ptr<TPDFColorManager> FPrivateColorManager;
  TPDFColorManager* FColorManager;
  // A private pool for the text of an inline image's entries.
  std::unique_ptr<TPDFObjectPool> FLocalPool;

  // The colour space.
  TPDFColorFamily FFamily = cfUnknown;
  std::unique_ptr<TPDFColorSpace> FSpace;  // Lab, Separation, DeviceN, Indexed
  TPDFColorFamily FIndexedBase = cfUnknown;
  std::string FICCProfile;
  bool FICCIsRGB = false;
  bool FImageMask = false;

  std::string FImageData;
  // FImageData holds only the rows the raster reads, raster row Y's at Y.
  bool FRowsPicked = false;
  // Parameters of the fax codecs, from the filter's DecodeParms.
  TCCITTParams FCCITTParams;
  std::string FJBIG2Globals;
  std::vector<double> FMaskColor;  // colour-key ranges (min, max pairs)

  // Decoding size.
  double FDrawColumns = 0, FDrawRows = 0;
  int FReduction = 1;
  int FRasterWidth = 0, FRasterHeight = 0;

  TBitmap24 FBitmap;
  TAlphaPlane FMaskPlane;
  // The Decode array was applied while decoding (gray samples); a mask whose
  // Decode inverts but was not applied is inverted when it is taken over.
  bool FInversionApplied = false;
};

}  // namespace huecheck
