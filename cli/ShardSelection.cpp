#include "cli/ShardSelection.h"

#include <sys/stat.h>

#include "cli/BatchSources.h"

namespace huecheck {

uint64_t TShardSelection::WeightOf(const std::string& Path) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) != 0 || Info.st_size < 0) return 1;
  return uint64_t(Info.st_size) + 1;
}

int TShardSelection::SliceOf(uint64_t Before, uint64_t Weight, uint64_t Total, int Count) {
  if (Total == 0 || Count <= 1) return 0;
  // floor((Before + Weight / 2) * Count / Total), in exact integers.
  const unsigned __int128 Middle2 = (unsigned __int128)(Before) * 2 + Weight;
  const unsigned __int128 Slice = Middle2 * unsigned(Count) / ((unsigned __int128)(Total) * 2);
  return Slice >= unsigned(Count) ? Count - 1 : int(Slice);
}

TShardSelection::TShardSelection(TBatchSources& Sources, int Index, int Count)
    : FSources(Sources), FIndex(Index), FCount(Count) {
  std::string Path;
  while (FSources.Next(Path)) FTotal += WeightOf(Path);
  FSources.Rewind();
}

bool TShardSelection::Next(std::string& Path) {
  while (!FDone && FSources.Next(Path)) {
    const uint64_t Weight = WeightOf(Path);
    const int Slice = SliceOf(FBefore, Weight, FTotal, FCount);
    FBefore += Weight;
    if (Slice == FIndex) return true;
    if (Slice > FIndex) break;  // the slices after this one are not read
  }
  FDone = true;
  return false;
}

}  // namespace huecheck
