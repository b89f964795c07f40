/*
 * Turns the bytes of a 'cmap' table into code-to-glyph lists, salvaging what it can from a damaged
 * table. The constructor walks the encoding records, ReadSubtable decodes one subtable and passes
 * its pairs through TAdder, and the constructor then sorts them and drops duplicates, which the
 * binary search in TSubtable::Find needs. A subtable that is cut short keeps the pairs read before
 * the cut.
 */
#include "pdf/fonts/TrueTypeCMap.h"

#include <algorithm>

namespace huecheck {

namespace {

// Gives 0 past the end, so a cut-off header yields a zero count and the loop over it does not run.
// The uint8_t casts stop bytes from 0x80 up being sign-extended where char is signed.
uint16_t U16(std::string_view T, size_t At) {
  if (At + 2 > T.size()) return 0;
  return uint16_t((uint8_t(T[At]) << 8) | uint8_t(T[At + 1]));
}

uint32_t U32(std::string_view T, size_t At) {
  if (At + 4 > T.size()) return 0;
  return (uint32_t(uint8_t(T[At])) << 24) | (uint32_t(uint8_t(T[At + 1])) << 16) |
         (uint32_t(uint8_t(T[At + 2])) << 8) | uint32_t(uint8_t(T[At + 3]));
}

class TAdder {
 public:
  explicit TAdder(TTrueTypeCMap::TSubtable& S) : FS(S) {}
  bool Add(uint32_t Code, uint32_t Glyph) {
    // Duplicate codes count towards the cap too. False makes ReadSubtable stop; the pairs already
    // added stay.
    if (FS.CodeCount >= TTrueTypeCMap::MaxCodesPerSubtable) return false;
    ++FS.CodeCount;
    const uint16_t G = uint16_t(Glyph);
    FS.Glyphs.emplace_back(Code, G);
    int32_t& L = FS.LowByte[Code & 0xFF];
    // The first nonzero glyph read for a low byte stays: once 0xF041 has given glyph 36, a later
    // 0x0141 leaves LowByte[0x41] at 36.
    if (L <= 0 && G != 0) L = G;
    return true;
  }

 private:
  TTrueTypeCMap::TSubtable& FS;
};

}  // namespace

long TTrueTypeCMap::TSubtable::Find(uint32_t Code) const {
  auto It = std::lower_bound(Glyphs.begin(), Glyphs.end(), Code,
                             [](const std::pair<uint32_t, uint16_t>& E, uint32_t C) { return E.first < C; });
  return (It == Glyphs.end() || It->first != Code || It->second == 0) ? -1 : long(It->second);
}

TTrueTypeCMap::TTrueTypeCMap(std::string_view T) {
  if (T.size() < 4) return;
  const int Count = std::min<int>(U16(T, 2), MaxSubtables);
  for (int i = 0; i < Count; ++i) {
    const size_t Rec = 4 + size_t(i) * 8;
    if (Rec + 8 > T.size()) break;
    TSubtable S;
    std::fill(std::begin(S.LowByte), std::end(S.LowByte), -1);
    S.Platform = U16(T, Rec);
    S.Encoding = U16(T, Rec + 2);
    const uint32_t Offset = U32(T, Rec + 4);
    if (Offset >= T.size()) continue;
    ReadSubtable(T, Offset, S);
    // Sorted by code; of a code mapped twice, the first mapping read wins.
    std::stable_sort(S.Glyphs.begin(), S.Glyphs.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    S.Glyphs.erase(
        std::unique(S.Glyphs.begin(), S.Glyphs.end(), [](const auto& A, const auto& B) { return A.first == B.first; }),
        S.Glyphs.end());
    S.Glyphs.shrink_to_fit();
    FSubtables.push_back(std::move(S));
  }
}

void TTrueTypeCMap::ReadSubtable(std::string_view T, uint32_t Offset, TSubtable& S) {
  TAdder Add(S);
  const size_t O = Offset;
  S.Format = U16(T, O);
  switch (S.Format) {
    case 0: {
      // Zero glyphs are added too, so a complete table has a CodeCount of 256, which
      // TTrueTypeGlyphProvider::ChooseGlyph tests for.
      for (uint32_t c = 0; c < 256 && O + 6 + c < T.size(); ++c) Add.Add(c, uint8_t(T[O + 6 + c]));
      break;
    }
    case 4: {
      // The length field is often wrong in embedded subsets: read up to the
      // end of the table instead.
      const size_t SegCount = U16(T, O + 6) / 2;
      const size_t Ends = O + 14, Starts = Ends + SegCount * 2 + 2, Deltas = Starts + SegCount * 2,
                   RangeOffsets = Deltas + SegCount * 2;
      for (size_t Seg = 0; Seg < SegCount; ++Seg) {
        // The range offsets are the last of the four arrays, so once this entry fits, the
        // segment's other three do too.
        if (RangeOffsets + Seg * 2 + 2 > T.size()) break;
        const uint32_t End = U16(T, Ends + Seg * 2), Start = U16(T, Starts + Seg * 2);
        const uint16_t Delta = U16(T, Deltas + Seg * 2);
        const uint16_t RangeOffset = U16(T, RangeOffsets + Seg * 2);
        if (Start > End) continue;
        // Code 0xFFFF is left out, so a closing segment that holds just 0xFFFF adds nothing.
        const uint32_t Last = std::min<uint32_t>(End, 0xFFFE);
        for (uint32_t Code = Start; Code <= Last; ++Code) {
          uint32_t G;
          if (RangeOffset == 0) {
            // Wraps modulo 65536: code 65 with delta 65476 gives glyph 5.
            G = uint16_t(Code + Delta);
          } else {
            // The offset counts from its own word. With O = 0 and two segments, RangeOffsets is
            // 28, so offset 4 in segment 0 puts the glyph of Start at 32, just after the array,
            // and that of Start + 3 at 38.
            const size_t At = RangeOffsets + Seg * 2 + RangeOffset + (Code - Start) * 2;
            G = At + 2 <= T.size() ? U16(T, At) : 0;
            if (G != 0) G = uint16_t(G + Delta);
          }
          if (!Add.Add(Code, G)) return;
        }
      }
      break;
    }
    case 6: {
      const uint32_t First = U16(T, O + 6), N = U16(T, O + 8);
      for (uint32_t j = 0; j < N; ++j) {
        const size_t At = O + 10 + j * 2;
        if (At + 2 > T.size()) break;
        if (!Add.Add(First + j, U16(T, At))) return;
      }
      break;
    }
    case 12: {
      const uint32_t Groups = U32(T, O + 12);
      for (uint32_t g = 0; g < Groups; ++g) {
        const size_t At = O + 16 + size_t(g) * 12;
        if (At + 12 > T.size()) break;
        const uint32_t Start = U32(T, At), End = U32(T, At + 4), Glyph = U32(T, At + 8);
        if (Start > End || End > 0x10FFFF) continue;
        for (uint32_t Code = Start; Code <= End; ++Code)
          if (!Add.Add(Code, Glyph + (Code - Start))) return;
      }
      break;
    }
    // An unknown format leaves the subtable empty, yet the constructor still stores it, so Find
    // and FindUnicode can return it.
    default: break;
  }
}

const TTrueTypeCMap::TSubtable* TTrueTypeCMap::Find(uint16_t Platform, uint16_t Encoding) const {
  const TSubtable* Found = nullptr;
  for (const TSubtable& S : FSubtables)
    if (S.Platform == Platform && S.Encoding == Encoding) Found = &S;
  return Found;
}

const TTrueTypeCMap::TSubtable* TTrueTypeCMap::FindUnicode() const {
  const TSubtable* Found = nullptr;
  for (const TSubtable& S : FSubtables)
    if (S.Platform == 0) Found = &S;
  return Found;
}

}  // namespace huecheck
