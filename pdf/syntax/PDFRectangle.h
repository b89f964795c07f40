// A normalised view of a four-number array, used for page boxes.
//
// The rectangle does not own the array (the pool does). It is valid only
// when the array holds exactly four numbers; the four pointers are then
// ordered so that left <= right and bottom <= top, without touching the
// array. Fix() swaps the values inside the array instead.
#pragma once

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

class TPDFRectangle {
 public:
  explicit TPDFRectangle(TPDFArray* Array = nullptr) { SetArray(Array); }
  void SetArray(TPDFArray* Array);

  bool IsRectangle() const { return FLeft != nullptr; }
  TPDFArray* GetArray() const { return FArray; }
  TPDFNumeric* Left() const { return FLeft; }
  TPDFNumeric* Bottom() const { return FBottom; }
  TPDFNumeric* Right() const { return FRight; }
  TPDFNumeric* Top() const { return FTop; }

  // Writes the ordered values back into the array (items 0..3).
  void Fix();
  double GetWidth() const;
  double GetHeight() const;
  // 0 left, 1 top, 2 width, 3 height, 4 right, 5 bottom; 0 otherwise (and
  // for an invalid rectangle).
  double GetDimension(int Code) const;

 private:
  TPDFArray* FArray = nullptr;
  TPDFNumeric* FLeft = nullptr;
  TPDFNumeric* FBottom = nullptr;
  TPDFNumeric* FRight = nullptr;
  TPDFNumeric* FTop = nullptr;
};

}  // namespace huecheck
