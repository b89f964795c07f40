// Finding a stream's stored bytes straight in a file's text, for tests and
// benchmarks that scan files without loading them.
#pragma once

#include <cstddef>
#include <string>

namespace huecheck::test {

// The Length bytes after the "stream" keyword that follows a dictionary
// ending at DictEnd (within four bytes of it), skipping the CR LF or LF after
// the keyword; false when there is no such keyword or not enough data.
inline bool RawStreamAfter(const std::string& Src, size_t DictEnd, size_t Length, std::string& Out) {
  size_t S = Src.find("stream", DictEnd);
  if (S == std::string::npos || S > DictEnd + 4) return false;
  S += 6;
  if (S < Src.size() && Src[S] == '\r') ++S;
  if (S < Src.size() && Src[S] == '\n') ++S;
  if (Length > Src.size() || S > Src.size() - Length) return false;
  Out.assign(Src, S, Length);
  return true;
}

}  // namespace huecheck::test
