// An affine matrix in PDF's row-vector convention.
//
// A point (x, y) maps to (eM11*x + eM21*y + eDx, eM12*x + eM22*y + eDy); the
// six values are PDF's [a b c d e f] in that order. Matrices combine with the
// newer one applied first: after "a b c d e f cm" the current matrix becomes
// Multiply({a, b, c, d, e, f}, Current).
#pragma once

#include <cmath>

namespace huecheck {

struct TAffineMatrix {
  double eM11 = 0, eM12 = 0, eM21 = 0, eM22 = 0, eDx = 0, eDy = 0;

  static constexpr TAffineMatrix Identity() { return {1, 0, 0, 1, 0, 0}; }

  // The matrix that applies First, then Then.
  static constexpr TAffineMatrix Multiply(const TAffineMatrix& First, const TAffineMatrix& Then) {
    return {First.eM11 * Then.eM11 + First.eM12 * Then.eM21,
            First.eM11 * Then.eM12 + First.eM12 * Then.eM22,
            First.eM21 * Then.eM11 + First.eM22 * Then.eM21,
            First.eM21 * Then.eM12 + First.eM22 * Then.eM22,
            First.eDx * Then.eM11 + First.eDy * Then.eM21 + Then.eDx,
            First.eDx * Then.eM12 + First.eDy * Then.eM22 + Then.eDy};
  }

  constexpr void Apply(double X, double Y, double& OutX, double& OutY) const {
    OutX = eM11 * X + eM21 * Y + eDx;
    OutY = eM12 * X + eM22 * Y + eDy;
  }

  // Length of the image of the unit x vector: how far one user unit along x
  // reaches in device space.
  double XScale() const { return std::sqrt(eM11 * eM11 + eM12 * eM12); }

  constexpr bool operator==(const TAffineMatrix&) const = default;
};

}  // namespace huecheck
