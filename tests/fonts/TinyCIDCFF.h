// A minimal CID-keyed CFF program for tests: Registry-Ordering
// "Adobe-Identity", one FD, and a few glyphs given by CID, each drawn as a
// closed polygon (glyph space 1000 units per em).
//
//   std::string Bare = TTinyCIDCFF().Glyph(100, {{100, 0}, {400, 0}, {400, 700}, {100, 700}}).Build();
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace huecheck::test {

class TTinyCIDCFF {
 public:
  using TPolygon = std::vector<std::pair<int, int>>;

  TTinyCIDCFF& Glyph(uint16_t CID, TPolygon Points) {
    FGlyphs.push_back({CID, std::move(Points)});
    return *this;
  }

  std::string Build() const {
    // Charstrings: .notdef, then the glyphs in order.
    std::vector<std::string> CharStrings{std::string(1, char(14))};
    for (const auto& [CID, Points] : FGlyphs) {
      std::string C;
      int X = 0, Y = 0;
      for (size_t I = 0; I < Points.size(); ++I) {
        Num(C, Points[I].first - X);
        Num(C, Points[I].second - Y);
        C += char(I == 0 ? 21 : 5);  // rmoveto, rlineto
        X = Points[I].first;
        Y = Points[I].second;
      }
      C += char(14);  // endchar
      CharStrings.push_back(C);
    }
    const std::string Private = std::string(1, char(139)) + char(20);  // defaultWidthX 0

    // Every offset is written as a five-byte integer, so the dictionaries
    // keep their size whatever the offsets are.
    auto TopDict = [&](uint32_t Charset, uint32_t CharStringsAt, uint32_t FDArray, uint32_t FDSelect) {
      std::string D;
      Int5(D, 391);  // "Adobe"
      Int5(D, 392);  // "Identity"
      Int5(D, 0);
      D += "\x0c\x1e";  // ROS
      Int5(D, 65535);
      D += "\x0c\x22";  // CIDCount
      Int5(D, Charset);
      D += char(15);
      Int5(D, CharStringsAt);
      D += char(17);
      Int5(D, FDArray);
      D += "\x0c\x24";
      Int5(D, FDSelect);
      D += "\x0c\x25";
      return D;
    };
    auto FontDict = [&](uint32_t PrivateAt) {
      std::string D;
      Int5(D, uint32_t(Private.size()));
      Int5(D, PrivateAt);
      D += char(18);
      return D;
    };

    const std::string Header("\x01\x00\x04\x04", 4);
    const std::string Names = Index({"Tiny"});
    const std::string Strings = Index({"Adobe", "Identity"});
    const std::string GlobalSubrs = Index({});
    std::string Charset(1, '\0');
    for (const auto& G : FGlyphs) {
      Charset += char(G.first >> 8);
      Charset += char(G.first & 0xFF);
    }
    const std::string FDSelect = std::string(1, '\0') + std::string(CharStrings.size(), '\0');
    const std::string CharStringIndex = Index(CharStrings);

    const uint32_t TopAt = uint32_t(Header.size() + Names.size());
    const uint32_t TopSize = uint32_t(Index({TopDict(0, 0, 0, 0)}).size());
    const uint32_t CharsetAt = TopAt + TopSize + uint32_t(Strings.size() + GlobalSubrs.size());
    const uint32_t FDSelectAt = CharsetAt + uint32_t(Charset.size());
    const uint32_t CharStringsAt = FDSelectAt + uint32_t(FDSelect.size());
    const uint32_t FDArrayAt = CharStringsAt + uint32_t(CharStringIndex.size());
    const uint32_t FDArraySize = uint32_t(Index({FontDict(0)}).size());
    const uint32_t PrivateAt = FDArrayAt + FDArraySize;

    return Header + Names + Index({TopDict(CharsetAt, CharStringsAt, FDArrayAt, FDSelectAt)}) + Strings +
           GlobalSubrs + Charset + FDSelect + CharStringIndex + Index({FontDict(PrivateAt)}) + Private;
  }

 private:
  static void Num(std::string& C, int V) {
    C += char(28);
    C += char((V >> 8) & 0xFF);
    C += char(V & 0xFF);
  }
  static void Int5(std::string& D, uint32_t V) {
    D += char(29);
    for (int S = 24; S >= 0; S -= 8) D += char((V >> S) & 0xFF);
  }
  // An INDEX with four-byte offsets.
  static std::string Index(const std::vector<std::string>& Items) {
    std::string Out;
    Out += char(Items.size() >> 8);
    Out += char(Items.size() & 0xFF);
    if (Items.empty()) return Out;
    Out += char(4);
    uint32_t Offset = 1;
    auto Put = [&](uint32_t V) {
      for (int S = 24; S >= 0; S -= 8) Out += char((V >> S) & 0xFF);
    };
    Put(Offset);
    for (const std::string& I : Items) Put(Offset += uint32_t(I.size()));
    for (const std::string& I : Items) Out += I;
    return Out;
  }

  std::vector<std::pair<uint16_t, TPolygon>> FGlyphs;
};

}  // namespace huecheck::test
