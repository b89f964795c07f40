// The bounds every filter keeps to: the most bytes one decode may produce,
// and the rule that the public decoders never let an exception out (a failed
// allocation gives an empty result, like data that cannot be decoded at all).
#pragma once

#include <cstddef>
#include <string>

namespace huecheck {

// The largest output of one decode, in bytes (256 MiB unless set).
size_t MaxDecodedSize();
// Sets it; values below 1024 count as 1024. Meant for tests and fuzz targets.
void SetMaxDecodedSize(size_t Bytes);

// Decode(), or an empty string when it throws.
template <class F>
std::string DecodeNoThrow(F&& Decode) {
  try {
    return Decode();
  } catch (...) {
    return {};
  }
}

}  // namespace huecheck
