// Colour records, the colour value, and the colour manager.
//
// Every colour the renderer paints ends as a "colour value": an unsigned
// 32-bit red + 256*green + 65536*blue (0x00BBGGRR), each byte 0..255.
// Note that this is the reverse byte order of a TBitmap24 pixel
// (0x00RRGGBB); use ColorValueToPixel() when writing into a raster.
//
// Usage:
//   TPDFSimpleColorManager CM;            // one per renderer
//   CM.FFixedGamma = Settings.UseGammaCorrection;
//   uint32_t V = CM.RGB2Color(CM.CMYK2RGB({0, 0, 0, 1}));   // (35, 31, 32)
//   uint32_t G = GrayToColor(0.5);                          // (128,128,128)
//
// Rows of image samples: CMYKBytesToRGBBytes() converts packed 8-bit CMYK
// to packed 8-bit RGB with exactly the per-colour rounding, allocation-free.
//
// Doubles become bytes by rounding half to even; NaN reads as 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace huecheck {

struct TPDFRGBColor {
  double Red = 0, Green = 0, Blue = 0;
};

struct TPDFCMYKColor {
  double Cyan = 0, Magenta = 0, Yellow = 0, Black = 0;
};

struct TPDFLabColor {
  double L = 0, a = 0, b = 0;
};

struct TPDFXYZColor {
  double X = 0, Y = 0, Z = 0;
};

struct TPDFLabRange {
  double aMin = -128, aMax = 127, bMin = -128, bMax = 127;
};

constexpr uint32_t ColorWhite = 0xFFFFFF;
constexpr uint32_t ColorBlack = 0;

constexpr uint32_t MakeColorValue(uint8_t R, uint8_t G, uint8_t B) {
  return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16);
}
constexpr uint8_t ColorValueRed(uint32_t V) { return uint8_t(V); }
constexpr uint8_t ColorValueGreen(uint32_t V) { return uint8_t(V >> 8); }
constexpr uint8_t ColorValueBlue(uint32_t V) { return uint8_t(V >> 16); }
// 0x00BBGGRR -> 0x00RRGGBB (the raster's pixel word).
constexpr uint32_t ColorValueToPixel(uint32_t V) {
  return ((V & 0xFF) << 16) | (V & 0xFF00) | ((V >> 16) & 0xFF);
}

// Clamps v to 0..1 (NaN counts as 0) and returns round(255*v), halves to even.
inline uint8_t UnitToByte(double V) {
  if (!(V > 0)) return 0;
  if (V >= 1) return 255;
  return uint8_t(std::nearbyint(V * 255.0));
}

// DeviceGray: round(255*g) in each byte; operands outside 0..1 are clamped.
inline uint32_t GrayToColor(double G) {
  uint8_t B = UnitToByte(G);
  return MakeColorValue(B, B, B);
}

class TPDFColorManager {
 public:
  // On: the polynomial CMYK conversion; off: the naive complement formula.
  bool FFixedGamma = true;

  virtual ~TPDFColorManager() = default;
  virtual TPDFRGBColor CMYK2RGB(const TPDFCMYKColor& C) const = 0;
  virtual uint32_t RGB2Color(const TPDFRGBColor& C) const = 0;
  virtual TPDFRGBColor Lab2RGB(const TPDFLabColor& C) const = 0;
  // The white point and a/b ranges used by Lab2RGB. A manager without Lab
  // settings ignores them.
  virtual bool SetWhitePoint(double WX, double WY, double WZ) { (void)WX, (void)WY, (void)WZ; return false; }
  virtual void SetLabRange(double aMin, double aMax, double bMin, double bMax) {
    (void)aMin, (void)aMax, (void)bMin, (void)bMax;
  }

  // Packed 8-bit CMYK (4*Count bytes) to packed 8-bit RGB (3*Count bytes):
  // each sample /255 through CMYK2RGB, each channel clamped and rounded.
  virtual void CMYKBytesToRGBBytes(const uint8_t* CMYK, uint8_t* RGB, size_t Count) const;
  // CMYK (0..1) straight to a colour value.
  uint32_t CMYK2Color(const TPDFCMYKColor& C) const { return RGB2Color(CMYK2RGB(C)); }
};

class TPDFSimpleColorManager : public TPDFColorManager {
 public:
  static constexpr TPDFXYZColor DefaultWhitePoint{0.9505, 1.0, 1.089};

  TPDFRGBColor CMYK2RGB(const TPDFCMYKColor& C) const override;
  uint32_t RGB2Color(const TPDFRGBColor& C) const override;
  TPDFRGBColor Lab2RGB(const TPDFLabColor& C) const override;
  void CMYKBytesToRGBBytes(const uint8_t* CMYK, uint8_t* RGB, size_t Count) const override;

  // Accepted when WX > 0, WY = 1 and WZ > 0; otherwise the default white
  // point is restored and false returned.
  bool SetWhitePoint(double WX, double WY, double WZ) override;
  void SetLabRange(double aMin, double aMax, double bMin, double bMax) override;
  const TPDFXYZColor& WhitePoint() const { return FWhitePoint; }
  const TPDFLabRange& LabRange() const { return FLabRange; }

  // Clamps L, a, b to their ranges and converts to XYZ under the white point.
  TPDFXYZColor Lab2XYZ(const TPDFLabColor& C) const;
  // XYZ under the white point to XYZ under the default (D65) white that
  // XYZ2RGB assumes, by the Bradford transform: the white point's white, and
  // every neutral (a = b = 0), stay neutral.
  TPDFXYZColor AdaptToDefaultWhite(const TPDFXYZColor& C) const;
  // XYZ to sRGB-encoded RGB, clamped to 0..1.
  TPDFRGBColor XYZ2RGB(const TPDFXYZColor& C) const;

 private:
  TPDFXYZColor FWhitePoint = DefaultWhitePoint;
  // The Bradford matrix from FWhitePoint to the default white, row by row;
  // not used while FWhitePoint is the default white.
  double FAdapt[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TPDFLabRange FLabRange;
};

}  // namespace huecheck
