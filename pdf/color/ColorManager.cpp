#include "pdf/color/ColorManager.h"

#include <algorithm>
#include <cstring>

namespace huecheck {

namespace {

inline double Unit(double V) {
  if (!(V > 0)) return 0;  // NaN too
  return V < 1 ? V : 1;
}

inline double Clamp(double V, double Lo, double Hi) {
  if (!(V >= Lo)) return Lo;  // NaN too
  return V > Hi ? Hi : V;
}

inline double LabInverse(double T) {
  return T >= 6.0 / 29.0 ? T * T * T : (T - 4.0 / 29.0) * 108.0 / 841.0;
}

inline double Companding(double V) {
  V = V <= 0.0031308 ? 12.92 * V : 1.055 * std::pow(V, 1.0 / 2.4) - 0.055;
  return Unit(V);
}

}  // namespace

void TPDFColorManager::CMYKBytesToRGBBytes(const uint8_t* CMYK, uint8_t* RGB, size_t Count) const {
  for (size_t I = 0; I < Count; ++I, CMYK += 4, RGB += 3) {
    TPDFRGBColor C = CMYK2RGB({CMYK[0] / 255.0, CMYK[1] / 255.0, CMYK[2] / 255.0, CMYK[3] / 255.0});
    RGB[0] = UnitToByte(C.Red);
    RGB[1] = UnitToByte(C.Green);
    RGB[2] = UnitToByte(C.Blue);
  }
}

TPDFRGBColor TPDFSimpleColorManager::CMYK2RGB(const TPDFCMYKColor& C) const {
  const double c = Unit(C.Cyan), m = Unit(C.Magenta), y = Unit(C.Yellow), k = Unit(C.Black);
  TPDFRGBColor R;
  if (!FFixedGamma) {
    R.Red = 1 - std::min(1.0, k + (1 - k) * c);
    R.Green = 1 - std::min(1.0, k + (1 - k) * m);
    R.Blue = 1 - std::min(1.0, k + (1 - k) * y);
    return R;
  }
  const double cm = c * m, ck = c * k, mk = m * k, ky = k * y, my = m * y, cy = c * y;
  const double cmk = cm * k, cky = ck * y, cmy = cm * y, mky = mk * y, cmky = cmk * y;
  R.Red = 1 - c - 0.8627 * k - 0.0745 * m + 0.2549 * cm + 0.8627 * ck + 0.0784 * mk - 0.0275 * ky +
          0.0039 * my - 0.2588 * cmk + 0.0275 * cky + 0.0275 * cmy + 0.0157 * mky - 0.0471 * cmky;
  R.Green = 1 - m - 0.8784 * k - 0.051 * y - 0.3216 * c + 0.2588 * ck + 0.5138 * cm + 0.8784 * mk +
            0.0236 * cy + 0.0314 * ky + 0.1608 * my - 0.451 * cmk + 0.0117 * cky - 0.1137 * cmy -
            0.1412 * mky + 0.0784 * cmky;
  R.Blue = 1 - y - 0.8745 * k - 0.451 * m - 0.0627 * c + 0.0784 * ck + 0.0862 * cm + 0.3255 * mk +
           0.5176 * cy + 0.8745 * ky + 0.451 * my - 0.0941 * cmk - 0.5333 * cky - 0.3176 * cmy -
           0.3255 * mky + 0.3255 * cmky;
  return R;
}

uint32_t TPDFSimpleColorManager::RGB2Color(const TPDFRGBColor& C) const {
  return MakeColorValue(UnitToByte(C.Red), UnitToByte(C.Green), UnitToByte(C.Blue));
}

void TPDFSimpleColorManager::CMYKBytesToRGBBytes(const uint8_t* CMYK, uint8_t* RGB, size_t Count) const {
  // Image rows are full of runs of one colour: remember the last conversion.
  uint8_t Last[4] = {0, 0, 0, 0};
  uint8_t LastRGB[3] = {255, 255, 255};  // no ink is white in both formulas
  for (size_t I = 0; I < Count; ++I, CMYK += 4, RGB += 3) {
    if (std::memcmp(CMYK, Last, 4) != 0) {
      TPDFRGBColor C = CMYK2RGB({CMYK[0] / 255.0, CMYK[1] / 255.0, CMYK[2] / 255.0, CMYK[3] / 255.0});
      LastRGB[0] = UnitToByte(C.Red);
      LastRGB[1] = UnitToByte(C.Green);
      LastRGB[2] = UnitToByte(C.Blue);
      std::memcpy(Last, CMYK, 4);
    }
    RGB[0] = LastRGB[0];
    RGB[1] = LastRGB[1];
    RGB[2] = LastRGB[2];
  }
}

bool TPDFSimpleColorManager::SetWhitePoint(double WX, double WY, double WZ) {
  if (WX > 0 && WY == 1 && WZ > 0 && std::isfinite(WX) && std::isfinite(WZ)) {
    FWhitePoint = {WX, WY, WZ};
    // Bradford: cone responses of both whites, their ratio applied in cone
    // space.
    static constexpr double M[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    static constexpr double MInv[9] = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                       0.0492912, -0.0085287, 0.0400428, 0.9684867};
    const double Src[3] = {WX, WY, WZ};
    const double Dst[3] = {DefaultWhitePoint.X, DefaultWhitePoint.Y, DefaultWhitePoint.Z};
    double Scale[3];
    for (int I = 0; I < 3; ++I) {
      const double S = M[3 * I] * Src[0] + M[3 * I + 1] * Src[1] + M[3 * I + 2] * Src[2];
      const double D = M[3 * I] * Dst[0] + M[3 * I + 1] * Dst[1] + M[3 * I + 2] * Dst[2];
      Scale[I] = S > 1e-6 ? D / S : 1;  // a cone the source white does not excite stays as it is
    }
    for (int R = 0; R < 3; ++R)
      for (int C = 0; C < 3; ++C) {
        double V = 0;
        for (int K = 0; K < 3; ++K) V += MInv[3 * R + K] * Scale[K] * M[3 * K + C];
        FAdapt[3 * R + C] = V;
      }
    return true;
  }
  FWhitePoint = DefaultWhitePoint;
  return false;
}

void TPDFSimpleColorManager::SetLabRange(double aMin, double aMax, double bMin, double bMax) {
  FLabRange = {aMin, aMax, bMin, bMax};
}

TPDFXYZColor TPDFSimpleColorManager::Lab2XYZ(const TPDFLabColor& C) const {
  // Minimum first, then maximum: an inverted range never exceeds its maximum.
  const double L = Clamp(C.L, 0, 100);
  const double a = std::min(Clamp(C.a, FLabRange.aMin, FLabRange.aMax), FLabRange.aMax);
  const double b = std::min(Clamp(C.b, FLabRange.bMin, FLabRange.bMax), FLabRange.bMax);
  const double fy = (L + 16) / 116;
  const double fx = fy + a / 500;
  const double fz = fy - b / 200;
  return {LabInverse(fx) * FWhitePoint.X, LabInverse(fy) * FWhitePoint.Y, LabInverse(fz) * FWhitePoint.Z};
}

TPDFRGBColor TPDFSimpleColorManager::XYZ2RGB(const TPDFXYZColor& C) const {
  const double R = 2.0416 * C.X - 0.565 * C.Y - 0.3447 * C.Z;
  const double G = -0.9692 * C.X + 1.876 * C.Y + 0.0416 * C.Z;
  const double B = 0.0134 * C.X - 0.1184 * C.Y + 1.0152 * C.Z;
  return {Companding(R), Companding(G), Companding(B)};
}

TPDFXYZColor TPDFSimpleColorManager::AdaptToDefaultWhite(const TPDFXYZColor& C) const {
  if (FWhitePoint.X == DefaultWhitePoint.X && FWhitePoint.Y == DefaultWhitePoint.Y &&
      FWhitePoint.Z == DefaultWhitePoint.Z)
    return C;
  const double* A = FAdapt;
  return {A[0] * C.X + A[1] * C.Y + A[2] * C.Z, A[3] * C.X + A[4] * C.Y + A[5] * C.Z,
          A[6] * C.X + A[7] * C.Y + A[8] * C.Z};
}

TPDFRGBColor TPDFSimpleColorManager::Lab2RGB(const TPDFLabColor& C) const {
  return XYZ2RGB(AdaptToDefaultWhite(Lab2XYZ(C)));
}

}  // namespace huecheck
