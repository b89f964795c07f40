// A page's work budget.
//
// Content can multiply work without any cycle: forms that each draw the next
// one twice, glyph procedures, pattern cells and groups that repeat their
// content. Every render carries one budget, counted in work units across all
// of them: operators executed, nested content streams started, path segments
// built, glyphs shown and image samples decoded. When it runs out, Spend
// throws EPDFWorkBudget; the content interpreter turns that into the page's
// error text like any content error, so what was drawn stays and the run
// goes on. The count is deterministic: the same page always stops at the
// same place.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace huecheck {

class EPDFWorkBudget : public std::runtime_error {
 public:
  EPDFWorkBudget() : std::runtime_error("The page needs more work than a page may take") {}
};

// Thrown by Spend once the render's owner has called it off: the content
// interpreter ends every content stream at its next operator.
class EPDFRenderCancelled : public EPDFWorkBudget {};

class TPDFWorkBudget {
 public:
  // Units of the things that cost work.
  static constexpr uint64_t OperatorCost = 1;
  static constexpr uint64_t SegmentCost = 1;
  static constexpr uint64_t GlyphCost = 4;
  static constexpr uint64_t SamplesPerUnit = 64;  // decoded image samples per unit
  // Starting a content stream inside another (a form, a glyph procedure, a
  // pattern cell, a group, an appearance) sets up a state and an interpreter
  // and looks up its resources: a hundred operators' worth, whatever it holds.
  static constexpr uint64_t NestedContentCost = 128;
  // Far above what real pages need (the largest page of the test corpus
  // takes well under a hundredth of it).
  static constexpr uint64_t DefaultLimit = uint64_t(1) << 28;

  explicit TPDFWorkBudget(uint64_t Limit = DefaultLimit) : FLimit(Limit) {}

  void Spend(uint64_t Units) {
    if (FCancel && FCancel->load(std::memory_order_relaxed)) throw EPDFRenderCancelled();
    FSpent += Units;
    if (FSpent > FLimit) {
      FSpent = FLimit + 1;
      throw EPDFWorkBudget();
    }
  }
  void SpendSamples(uint64_t Samples) { Spend(Samples / SamplesPerUnit + 1); }
  bool Exhausted() const { return FSpent > FLimit; }
  uint64_t Spent() const { return FSpent; }
  uint64_t Limit() const { return FLimit; }
  // A flag another thread may set to call the render off; null for none.
  void SetCancel(const std::atomic<bool>* Cancel) { FCancel = Cancel; }
  void Reset(uint64_t Limit) {
    FLimit = Limit;
    FSpent = 0;
  }

 private:
  uint64_t FLimit;
  uint64_t FSpent = 0;
  const std::atomic<bool>* FCancel = nullptr;
};

}  // namespace huecheck
