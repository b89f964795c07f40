/*
 * Keeps four pointers to the numbers of an array, sorted so that left and bottom are the smaller
 * ends. SetArray picks them, leaving all null for an unsuitable array, and the other methods test
 * this through IsRectangle. Fix later carries the order into the array itself.
 */
#include "pdf/syntax/PDFRectangle.h"

#include <utility>

namespace huecheck {

void TPDFRectangle::SetArray(TPDFArray* Array) {
  FArray = Array;
  FLeft = FBottom = FRight = FTop = nullptr;
  if (!Array || Array->GetCount() != 4 || !Array->AllItemsNumeric()) return;
  FLeft = static_cast<TPDFNumeric*>(Array->GetItem(0));
  FBottom = static_cast<TPDFNumeric*>(Array->GetItem(1));
  FRight = static_cast<TPDFNumeric*>(Array->GetItem(2));
  FTop = static_cast<TPDFNumeric*>(Array->GetItem(3));
  // Only pointers trade places: for [100 0 20 50] FLeft becomes item 2 and FRight item 0.
  if (FLeft->AsDouble() > FRight->AsDouble()) std::swap(FLeft, FRight);
  if (FBottom->AsDouble() > FTop->AsDouble()) std::swap(FBottom, FTop);
}

void TPDFRectangle::Fix() {
  if (!IsRectangle()) return;
  // Copied before any write, since FLeft may be item 2, which is overwritten below.
  double L = FLeft->AsDouble(), B = FBottom->AsDouble(), R = FRight->AsDouble(), T = FTop->AsDouble();
  auto* I0 = static_cast<TPDFNumeric*>(FArray->GetItem(0));
  auto* I1 = static_cast<TPDFNumeric*>(FArray->GetItem(1));
  auto* I2 = static_cast<TPDFNumeric*>(FArray->GetItem(2));
  auto* I3 = static_cast<TPDFNumeric*>(FArray->GetItem(3));
  if (I0->AsDouble() != L) I0->SetTo(L);
  if (I1->AsDouble() != B) I1->SetTo(B);
  if (I2->AsDouble() != R) I2->SetTo(R);
  if (I3->AsDouble() != T) I3->SetTo(T);
  // Pointers left swapped would now see the exchanged values and give a negative width.
  FLeft = I0;
  FBottom = I1;
  FRight = I2;
  FTop = I3;
}

double TPDFRectangle::GetWidth() const { return IsRectangle() ? FRight->AsDouble() - FLeft->AsDouble() : 0; }
double TPDFRectangle::GetHeight() const { return IsRectangle() ? FTop->AsDouble() - FBottom->AsDouble() : 0; }

double TPDFRectangle::GetDimension(int Code) const {
  if (!IsRectangle()) return 0;
  switch (Code) {
    case 0: return FLeft->AsDouble();
    case 1: return FTop->AsDouble();
    case 2: return GetWidth();
    case 3: return GetHeight();
    case 4: return FRight->AsDouble();
    case 5: return FBottom->AsDouble();
    default: return 0;
  }
}

}  // namespace huecheck
