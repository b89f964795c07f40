#include "pdf/document/XRefRebuildScanner.h"

#include <charconv>

namespace huecheck {

namespace {

bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int32_t ReadInt(std::string_view digits) {
  int32_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return (ec == std::errc() && p == digits.data() + digits.size()) ? v : -1;
}

}  // namespace

void TXRefRebuildScanner::LoadFromStream(std::string_view Data) {
  FObjectCount = 0;
  FObjNumList.clear();
  FGenNumList.clear();
  FLocationList.clear();
  FTrailer.clear();
  FTrailerPos = -1;

  const int64_t size = int64_t(Data.size());
  for (int64_t x = 0; x + 2 < size; ++x) {
    // Candidate: "obj" at x. The window is the 50 bytes ending at x + 2.
    if (Data[size_t(x)] != 'o' || Data[size_t(x + 1)] != 'b' || Data[size_t(x + 2)] != 'j') continue;
    const int64_t winStart = x < 47 ? 0 : x - 47;
    int64_t i = x - 1;
    if (i < winStart || !IsWhite(Data[size_t(i)])) continue;
    while (i >= winStart && IsWhite(Data[size_t(i)])) --i;
    const int64_t genEnd = i;
    while (i > winStart && IsDigit(Data[size_t(i)])) --i;
    // i now stands on the byte before the generation digits (never a digit
    // at the window's first byte).
    if (i == genEnd || i < winStart || !IsWhite(Data[size_t(i)])) continue;
    const int64_t genStart = i + 1;
    while (i >= winStart && IsWhite(Data[size_t(i)])) --i;
    const int64_t numEnd = i;
    while (i > winStart && IsDigit(Data[size_t(i)])) --i;
    if (i == numEnd || i < winStart || !IsWhite(Data[size_t(i)])) continue;
    const int64_t numStart = i + 1;
    FObjNumList.push_back(ReadInt(Data.substr(size_t(numStart), size_t(numEnd - numStart + 1))));
    FGenNumList.push_back(ReadInt(Data.substr(size_t(genStart), size_t(genEnd - genStart + 1))));
    FLocationList.push_back(numStart);
  }
  FObjectCount = int(FObjNumList.size());

  // The last "trailer" keyword, then the text of the dictionary after it.
  // The parser reads the dictionary with what it holds, nested dictionaries
  // included; one that lacks its ">>" ends where the keywords start.
  size_t t = Data.rfind("trailer");
  if (t == std::string_view::npos) return;
  size_t open = Data.find("<<", t + 1);
  if (open == std::string_view::npos) return;
  FTrailer = std::string(Data.substr(open, 4096));
  FTrailerPos = int64_t(t);
}

int32_t TXRefRebuildScanner::GetObjNum(int Index) const {
  return Index >= 0 && Index < FObjectCount ? FObjNumList[size_t(Index)] : 0;
}
int32_t TXRefRebuildScanner::GetGenNum(int Index) const {
  return Index >= 0 && Index < FObjectCount ? FGenNumList[size_t(Index)] : 0;
}
int64_t TXRefRebuildScanner::GetLocation(int Index) const {
  return Index >= 0 && Index < FObjectCount ? FLocationList[size_t(Index)] : 0;
}

}  // namespace huecheck
