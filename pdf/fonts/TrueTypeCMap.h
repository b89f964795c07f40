// A lenient reader of a TrueType 'cmap' table.
//
// FreeType drops character-map subtables that it finds invalid; embedded
// subsets often carry exactly such subtables, and the glyph choice for them
// still has to work. This reader takes what it can from every subtable
// (formats 0, 4, 6 and 12), checking every offset and count against the
// table, and keeps the codes in table order.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace huecheck {

class TTrueTypeCMap {
 public:
  // Codes kept per subtable at most (a format 4 table names at most 65536,
  // overlapping segments could name more).
  static constexpr size_t MaxCodesPerSubtable = 131072;
  static constexpr int MaxSubtables = 64;

  struct TSubtable {
    uint16_t Platform = 0, Encoding = 0, Format = 0;
    // First glyph of each code, and of the first code whose low byte is n.
    // (code, glyph) sorted by code, each code once.
    std::vector<std::pair<uint32_t, uint16_t>> Glyphs;
    int32_t LowByte[256];
    size_t CodeCount = 0;

    // The glyph of the first code equal to Code, or -1 (a code mapped to
    // glyph 0 counts as unmapped).
    long Find(uint32_t Code) const;
    long FindLowByte(uint8_t Low) const { return LowByte[Low] > 0 ? LowByte[Low] : -1; }
  };

  // Reads the table bytes; an unreadable table gives no subtables.
  explicit TTrueTypeCMap(std::string_view Table);

  // The last subtable of that platform and encoding, or nullptr.
  const TSubtable* Find(uint16_t Platform, uint16_t Encoding) const;
  // The last subtable of platform 0, or nullptr.
  const TSubtable* FindUnicode() const;
  const std::vector<TSubtable>& Subtables() const { return FSubtables; }

 private:
  void ReadSubtable(std::string_view T, uint32_t Offset, TSubtable& S);

  std::vector<TSubtable> FSubtables;
};

}  // namespace huecheck
