// Hand-built JBIG2 segment streams for the tests: segment headers, page
// information, region headers, and MMR-coded regions whose data libtiff's
// Group 4 encoder makes (T.6 coding is JBIG2's MMR coding).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/FaxTestUtil.h"

namespace huecheck::jbig2test {

inline std::string Be32(uint32_t V) {
  return std::string{char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
}
inline std::string Be16(uint16_t V) { return std::string{char(V >> 8), char(V)}; }

// A segment with a one-byte page association and the numbers it refers to
// (each below 256).
inline std::string Segment(uint32_t Number, int Type, const std::string& Data, std::vector<uint8_t> Refers = {},
                           uint32_t Page = 1, bool UnknownLength = false) {
  std::string S = Be32(Number);
  S += char(Type);
  S += char(Refers.size() << 5);
  for (uint8_t R : Refers) S += char(R);
  S += char(Page);
  S += Be32(UnknownLength ? 0xFFFFFFFF : uint32_t(Data.size()));
  return S + Data;
}

inline std::string PageInfo(uint32_t W, uint32_t H, bool DefaultPixel = false, uint16_t Striping = 0) {
  return Be32(W) + Be32(H) + Be32(0) + Be32(0) + char(DefaultPixel ? 4 : 0) + Be16(Striping);
}

inline std::string RegionInfo(uint32_t W, uint32_t H, int32_t X, int32_t Y, int CombOp = 0) {
  return Be32(W) + Be32(H) + Be32(uint32_t(X)) + Be32(uint32_t(Y)) + char(CombOp);
}

// An immediate generic region (type 38) coded with MMR from bitmap B.
inline std::string MMRRegion(uint32_t Number, const faxtest::TBilevel& B, int32_t X, int32_t Y, int CombOp = 0) {
  const std::string G4 = faxtest::TiffEncode(B, COMPRESSION_CCITTFAX4);
  return Segment(Number, 38, RegionInfo(uint32_t(B.W), uint32_t(B.H), X, Y, CombOp) + char(1) + G4);
}

}  // namespace huecheck::jbig2test
