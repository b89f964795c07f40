// A JPEG 2000 picture (JP2 file or raw codestream) decoded with OpenJPEG
// into 8-bit channels.
//
//   TJpeg2000Bitmap J;
//   if (!TJpeg2000Bitmap::CanLoadFromBytes(Data)) ...   // unknown signature
//   J.LoadFromBytes(Data, 400, 300);   // throws EPDFImageError on failure
//   J.Width(), J.Height(), J.Channels(), J.Pixel(x, y)
//
// Three components give three channels (red, green, blue), four give four
// (in component order: C, M, Y, K or R, G, B, A), any other count one
// channel holding the first component. Signed components are shifted up by
// 2^(precision-1); precisions other than 8 are scaled to 0..255 as
// v * 255 / (2^precision - 1). A subsampled component fills its dx x dy
// block. sYCC pictures are turned into RGB.
//
// LoadFromBytes decodes at a reduced resolution level (each level halves
// both sides) when the picture still covers NeedWidth x NeedHeight there, or
// when the full picture would exceed MaxSamples; Reduction() tells the level
// used. Damaged or truncated codestreams give what OpenJPEG can decode.
//
// OpenJPEG keeps a record for every code-block of the tile it decodes, at
// full resolution whatever level it returns: a picture whose tiles would
// need more than MaxDecodeBytes that way is refused ("too large") before
// anything is decoded. So is a main header naming so many tiles (up to
// 65 535 of a sample each) that the records OpenJPEG sets up for them while
// reading it would pass MaxDecodeBytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace huecheck {

class TJpeg2000Bitmap {
 public:
  // Decoded samples (all components) we let OpenJPEG hold at once.
  static constexpr uint64_t MaxSamples = uint64_t(1) << 26;
  // Memory one decode may take inside OpenJPEG.
  static constexpr uint64_t MaxDecodeBytes = uint64_t(384) << 20;

  // True for the JP2 signature box (00 00 00 0C 6A 50 20 20) and for a
  // codestream start (FF 4F FF 51).
  static bool CanLoadFromBytes(std::string_view Data);

  void SetCMYK(bool UseCMYK) { FUseCMYK = UseCMYK; }
  bool UseCMYK() const { return FUseCMYK; }
  void LoadFromBytes(std::string_view Data, int NeedWidth = 0, int NeedHeight = 0);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Channels() const { return FChannels; }
  int Reduction() const { return FReduction; }
  // The codestream or file declares CMYK colour.
  bool SourceIsCMYK() const { return FSourceCMYK; }
  const uint8_t* Pixel(int X, int Y) const {
    return FPixels.data() + (size_t(Y) * size_t(FWidth) + size_t(X)) * size_t(FChannels);
  }
  const uint8_t* Row(int Y) const { return Pixel(0, Y); }

  bool FLossless = false;
  int FQuality = 80;

 private:
  bool FUseCMYK = false;
  int FWidth = 0, FHeight = 0, FChannels = 0, FReduction = 0;
  bool FSourceCMYK = false;
  std::vector<uint8_t> FPixels;
};

}  // namespace huecheck
