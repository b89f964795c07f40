// Sorted, disjoint ranges of 32-bit codes (or CIDs) with a value each: the
// storage behind CMaps and CID widths. A range costs the same whether it
// covers one code or four billion, and a lookup is a binary search.
//
//   std::vector<TCodeRange<double>> Added;          // in the order read
//   Added.push_back({0, 4294967295u, 500.0});
//   Added.push_back({10, 12, 700.0});
//   auto Table = MakeDisjoint(std::move(Added));    // 3 ranges, sorted
//   const TCodeRange<double>* R = FindCodeRange(Table, 11);  // 700
//
// Where ranges overlap, the one added later wins, as when a CMap or a W
// array redefines codes it has already given a value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

namespace huecheck {

template <class TValue>
struct TCodeRange {
  uint32_t Low = 0;
  uint32_t High = 0;  // inclusive
  TValue Value{};
};

// The range holding Code in a table made by MakeDisjoint, or nullptr.
template <class TValue>
const TCodeRange<TValue>* FindCodeRange(const std::vector<TCodeRange<TValue>>& Table, uint32_t Code) {
  auto It = std::upper_bound(Table.begin(), Table.end(), Code,
                             [](uint32_t C, const TCodeRange<TValue>& R) { return C < R.Low; });
  if (It == Table.begin()) return nullptr;
  --It;
  return Code <= It->High ? &*It : nullptr;
}

// Sorts ranges given in the order they were defined and cuts overlaps so
// that every code keeps the value of the last range that covers it.
// Neighbouring pieces with equal values are joined. Ranges with High < Low
// are dropped. O(n log n) time; at most 2n ranges come out.
template <class TValue>
std::vector<TCodeRange<TValue>> MakeDisjoint(std::vector<TCodeRange<TValue>> InOrder) {
  std::erase_if(InOrder, [](const TCodeRange<TValue>& R) { return R.High < R.Low; });
  std::vector<TCodeRange<TValue>> Out;
  if (InOrder.empty()) return Out;

  // Order of definition, by start.
  std::vector<uint32_t> ByLow(InOrder.size());
  for (size_t I = 0; I < ByLow.size(); ++I) ByLow[I] = uint32_t(I);
  std::stable_sort(ByLow.begin(), ByLow.end(),
                   [&](uint32_t A, uint32_t B) { return InOrder[A].Low < InOrder[B].Low; });

  auto Emit = [&](uint32_t Low, uint32_t High, const TValue& Value) {
    if (!Out.empty() && Out.back().Value == Value && uint64_t(Out.back().High) + 1 == Low) {
      Out.back().High = High;
      return;
    }
    Out.push_back({Low, High, Value});
  };

  // The common case: nothing overlaps.
  bool Overlap = false;
  for (size_t I = 1; I < ByLow.size() && !Overlap; ++I)
    Overlap = InOrder[ByLow[I]].Low <= InOrder[ByLow[I - 1]].High;
  if (!Overlap) {
    Out.reserve(ByLow.size());
    for (uint32_t I : ByLow) Emit(InOrder[I].Low, InOrder[I].High, InOrder[I].Value);
    return Out;
  }

  // Sweep over the points where the set of covering ranges changes; among
  // the ranges covering a stretch, the one defined last wins.
  std::vector<uint64_t> Cuts;
  Cuts.reserve(InOrder.size() * 2);
  for (const auto& R : InOrder) {
    Cuts.push_back(R.Low);
    Cuts.push_back(uint64_t(R.High) + 1);
  }
  std::sort(Cuts.begin(), Cuts.end());
  Cuts.erase(std::unique(Cuts.begin(), Cuts.end()), Cuts.end());

  std::priority_queue<uint32_t> Active;  // definition index; the latest on top
  size_t Next = 0;
  for (size_t C = 0; C + 1 < Cuts.size(); ++C) {
    uint64_t From = Cuts[C];
    while (Next < ByLow.size() && InOrder[ByLow[Next]].Low <= From) Active.push(ByLow[Next++]);
    while (!Active.empty() && InOrder[Active.top()].High < From) Active.pop();
    if (Active.empty()) continue;
    const auto& Win = InOrder[Active.top()];
    Emit(uint32_t(From), uint32_t(Cuts[C + 1] - 1), Win.Value);
  }
  return Out;
}

}  // namespace huecheck
