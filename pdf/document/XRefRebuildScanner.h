// The rebuild scanner: finds every "N G obj" header in a file's bytes and
// the last trailer dictionary, for files whose cross-reference data cannot
// be read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace huecheck {

class TXRefRebuildScanner {
 public:
  void LoadFromStream(std::string_view Data);

  int32_t GetObjNum(int Index) const;
  int32_t GetGenNum(int Index) const;
  int64_t GetLocation(int Index) const;  // first digit of the object number

  int FObjectCount = 0;
  std::vector<int32_t> FObjNumList;
  std::vector<int32_t> FGenNumList;
  std::vector<int64_t> FLocationList;
  std::string FTrailer;      // the text from the last trailer dictionary on, or ""
  int64_t FTrailerPos = -1;  // where its "trailer" keyword stands
};

}  // namespace huecheck
