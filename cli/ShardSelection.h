// One of N contiguous slices of a batch run's file list, cut so that the
// slices hold about equal bytes: a first pass over the list adds up the
// files' sizes, a second one hands out the files of slice K. A file weighs
// its size plus one byte (so that empty and missing files count too) and
// belongs to the slice its middle falls in; the slices of all K, taken in
// order, are the whole list once.
#pragma once

#include <cstdint>
#include <string>

namespace huecheck {

class TBatchSources;

class TShardSelection {
 public:
  // Reads the whole list once (Sources must be rewindable).
  TShardSelection(TBatchSources& Sources, int Index, int Count);

  // The next file of slice Index; false at its end.
  bool Next(std::string& Path);

  // The slice a file belongs to: Before is the weight of the files before
  // it, Weight its own, Total the whole list's.
  static int SliceOf(uint64_t Before, uint64_t Weight, uint64_t Total, int Count);
  // A file's weight: its size plus one (one for a file that cannot be measured).
  static uint64_t WeightOf(const std::string& Path);

 private:
  TBatchSources& FSources;
  int FIndex, FCount;
  uint64_t FTotal = 0;
  uint64_t FBefore = 0;
  bool FDone = false;
};

}  // namespace huecheck
