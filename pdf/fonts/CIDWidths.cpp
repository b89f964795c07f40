#include "pdf/fonts/CIDWidths.h"

#include <algorithm>
#include <cmath>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// A finite number (references followed once).
bool NumberAt(const TPDFArray* A, int32_t I, double& V) {
  auto* N = PDFCast<TPDFNumeric>(A->GetItemFollow(I));
  if (!N || !std::isfinite(N->AsDouble())) return false;
  V = N->AsDouble();
  return true;
}

// A CID: a number rounded to an integer (ties to even), at least 0 and below
// 2^32.
bool CIDAt(const TPDFArray* A, int32_t I, uint64_t& CID) {
  double V = 0;
  if (!NumberAt(A, I, V)) return false;
  V = std::nearbyint(V);
  if (V < 0 || V > 4294967295.0) return false;
  CID = uint64_t(V);
  return true;
}

// Walks a W or W2 array: Per values per CID. Add(First, Last, Values) gets
// every entry.
template <class TAdd>
void Walk(const TPDFArray* A, int Per, TAdd Add) {
  if (!A) return;
  const int32_t N = A->GetCount();
  double Values[3];
  int32_t I = 0;
  while (N - I >= 2) {
    uint64_t First = 0;
    if (!CIDAt(A, I, First)) return;
    if (auto* List = PDFCast<TPDFArray>(A->GetItemFollow(I + 1))) {
      // c [v v v ...]: each group of Per numbers for the next CID; a group
      // that is not all numbers skips its CID.
      const int32_t M = List->GetCount();
      uint64_t CID = First;
      for (int32_t J = 0; J + Per <= M && CID <= 0xFFFFFFFFu; J += Per, ++CID) {
        bool Ok = true;
        for (int K = 0; K < Per; ++K) Ok = Ok && NumberAt(List, J + K, Values[K]);
        if (Ok) Add(uint32_t(CID), uint32_t(CID), Values);
      }
      I += 2;
      continue;
    }
    // cfirst clast v...: a clast beyond 2^32 - 1 is cut there; one below
    // cfirst gives nothing.
    double Last = 0;
    if (N - I < 2 + Per || !NumberAt(A, I + 1, Last)) return;
    for (int K = 0; K < Per; ++K)
      if (!NumberAt(A, I + 2 + K, Values[K])) return;
    Last = std::nearbyint(Last);
    if (Last >= double(First)) Add(uint32_t(First), uint32_t(std::min(Last, 4294967295.0)), Values);
    I += 2 + Per;
  }
}

}  // namespace

void TCIDWidths::ReadFont(const TPDFDictionary* CIDFont) {
  if (!CIDFont) return;
  if (auto* DW = PDFCast<TPDFNumeric>(CIDFont->Get("DW")); DW && std::isfinite(DW->AsDouble()))
    FDefaultWidth = DW->AsDouble();
  ReadW(CIDFont->GetArray("W"));
  if (auto* DW2 = CIDFont->GetArray("DW2"); DW2 && DW2->GetCount() == 2) {
    double Vy = 0, W1 = 0;
    if (NumberAt(DW2, 0, Vy) && NumberAt(DW2, 1, W1)) SetDefaultVertical(Vy, W1);
  }
  ReadW2(CIDFont->GetArray("W2"));
}

void TCIDWidths::ReadW(const TPDFArray* W) {
  std::vector<TCodeRange<double>> Added = std::move(FWidths);
  Walk(W, 1, [&](uint32_t First, uint32_t Last, const double* V) { Added.push_back({First, Last, V[0]}); });
  FWidths = MakeDisjoint(std::move(Added));
}

void TCIDWidths::ReadW2(const TPDFArray* W2) {
  std::vector<TCodeRange<TVertical>> Added = std::move(FVertical);
  Walk(W2, 3, [&](uint32_t First, uint32_t Last, const double* V) {
    Added.push_back({First, Last, TVertical{V[0], V[1], V[2]}});
  });
  FVertical = MakeDisjoint(std::move(Added));
}

bool TCIDWidths::FindWidth(uint32_t CID, double& W) const {
  const auto* R = FindCodeRange(FWidths, CID);
  if (!R) return false;
  W = R->Value;
  return true;
}

double TCIDWidths::Width(uint32_t CID) const {
  double W = FDefaultWidth;
  FindWidth(CID, W);
  return W;
}

TCIDWidths::TVertical TCIDWidths::Vertical(uint32_t CID) const {
  if (const auto* R = FindCodeRange(FVertical, CID)) return R->Value;
  return TVertical{FDefaultW1, Width(CID) / 2, FDefaultVy};
}

}  // namespace huecheck
