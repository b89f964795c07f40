// Builds small TrueType programs for tests: every glyph after glyph 0 is a
// rectangle of its own size, so a test can tell from an outline which glyph
// was chosen, and the character maps and post names are what the test asks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace huecheck::test {

class TTinyTrueType {
 public:
  // Glyphs 1 .. Count-1: glyph g is the rectangle (0, 0) - (100 g, 700),
  // advance 100 g + 50, in 1000 units per em.
  explicit TTinyTrueType(int Count) : FCount(Count) {}

  // A format 4 subtable for (Platform, Encoding) mapping codes to glyphs.
  TTinyTrueType& Map4(uint16_t Platform, uint16_t Encoding, std::map<uint16_t, uint16_t> Codes) {
    FMaps.push_back({Platform, Encoding, 4, std::move(Codes)});
    return *this;
  }
  // A format 0 subtable (256 codes).
  TTinyTrueType& Map0(uint16_t Platform, uint16_t Encoding, std::map<uint16_t, uint16_t> Codes) {
    FMaps.push_back({Platform, Encoding, 0, std::move(Codes)});
    return *this;
  }
  // Makes glyph Glyph a composite of Component (placed at 50, 0).
  TTinyTrueType& Composite(int Glyph, int Component) {
    FComposites[Glyph] = Component;
    return *this;
  }
  // post format 2 names, one per glyph from glyph 0; without them post 3.
  TTinyTrueType& Names(std::vector<std::string> N) {
    FNames = std::move(N);
    return *this;
  }

  std::string Build() const {
    std::map<std::string, std::string> T;
    T["head"] = Head();
    T["hhea"] = Hhea();
    T["maxp"] = Maxp();
    std::string Loca, Glyf, Hmtx;
    for (int g = 0; g < FCount; ++g) {
      U32(Loca, uint32_t(Glyf.size()));
      U16(Hmtx, uint16_t(100 * g + 50));
      U16(Hmtx, 0);
      if (g == 0) continue;
      if (auto C = FComposites.find(g); C != FComposites.end()) {
        U16(Glyf, uint16_t(-1));
        U16(Glyf, 0); U16(Glyf, 0); U16(Glyf, 1000); U16(Glyf, 700);
        U16(Glyf, 0x0003);  // ARG_1_AND_2_ARE_WORDS | ARGS_ARE_XY_VALUES
        U16(Glyf, uint16_t(C->second));
        U16(Glyf, 50); U16(Glyf, 0);
        continue;
      }
      const int16_t W = int16_t(100 * g);
      U16(Glyf, 1);  // one contour
      U16(Glyf, 0); U16(Glyf, 0); U16(Glyf, uint16_t(W)); U16(Glyf, 700);
      U16(Glyf, 3);  // end point
      U16(Glyf, 0);  // no instructions
      for (int i = 0; i < 4; ++i) Glyf += char(0x01);
      const int16_t Xs[4] = {0, W, 0, int16_t(-W)}, Ys[4] = {0, 0, 700, 0};
      for (int16_t X : Xs) U16(Glyf, uint16_t(X));
      for (int16_t Y : Ys) U16(Glyf, uint16_t(Y));
      while (Glyf.size() % 4) Glyf += char(0);
    }
    U32(Loca, uint32_t(Glyf.size()));
    T["loca"] = Loca;
    T["glyf"] = Glyf;
    T["hmtx"] = Hmtx;
    T["cmap"] = CMap();
    T["post"] = Post();

    std::string Out;
    U32(Out, 0x00010000);
    U16(Out, uint16_t(T.size()));
    U16(Out, 128); U16(Out, 3); U16(Out, uint16_t(T.size() * 16 - 128));
    size_t Offset = 12 + T.size() * 16;
    std::string Body;
    for (const auto& [Tag, Data] : T) {
      Out += Tag;
      U32(Out, 0);
      U32(Out, uint32_t(Offset + Body.size()));
      U32(Out, uint32_t(Data.size()));
      Body += Data;
      while (Body.size() % 4) Body += char(0);
    }
    return Out + Body;
  }

 private:
  struct TMap {
    uint16_t Platform, Encoding, Format;
    std::map<uint16_t, uint16_t> Codes;
  };

  static void U16(std::string& S, uint16_t V) {
    S += char(V >> 8);
    S += char(V & 0xFF);
  }
  static void U32(std::string& S, uint32_t V) {
    U16(S, uint16_t(V >> 16));
    U16(S, uint16_t(V & 0xFFFF));
  }

  std::string Head() const {
    std::string S;
    U32(S, 0x00010000); U32(S, 0x00010000); U32(S, 0); U32(S, 0x5F0F3CF5);
    U16(S, 0); U16(S, 1000);
    for (int i = 0; i < 4; ++i) U32(S, 0);  // created, modified
    U16(S, 0); U16(S, 0); U16(S, uint16_t(100 * FCount)); U16(S, 700);
    U16(S, 0); U16(S, 8); U16(S, 2);
    U16(S, 1);  // long loca offsets
    U16(S, 0);
    return S;
  }
  std::string Hhea() const {
    std::string S;
    U32(S, 0x00010000);
    U16(S, 800); U16(S, uint16_t(-200)); U16(S, 0); U16(S, uint16_t(100 * FCount));
    U16(S, 0); U16(S, 0); U16(S, uint16_t(100 * FCount)); U16(S, 1); U16(S, 0); U16(S, 0);
    for (int i = 0; i < 4; ++i) U16(S, 0);
    U16(S, 0);
    U16(S, uint16_t(FCount));
    return S;
  }
  std::string Maxp() const {
    std::string S;
    U32(S, 0x00010000);
    U16(S, uint16_t(FCount));
    U16(S, 64); U16(S, 4); U16(S, 64); U16(S, 4); U16(S, 2);
    for (int i = 0; i < 8; ++i) U16(S, 0);
    return S;
  }
  std::string Post() const {
    std::string S;
    U32(S, FNames.empty() ? 0x00030000 : 0x00020000);
    for (int i = 0; i < 7; ++i) U32(S, 0);
    if (FNames.empty()) return S;
    U16(S, uint16_t(FNames.size()));
    for (size_t i = 0; i < FNames.size(); ++i) U16(S, uint16_t(258 + i));
    for (const std::string& N : FNames) {
      S += char(N.size());
      S += N;
    }
    return S;
  }
  std::string CMap() const {
    std::string S, Subs;
    U16(S, 0);
    U16(S, uint16_t(FMaps.size()));
    const size_t Base = 4 + FMaps.size() * 8;
    for (const TMap& M : FMaps) {
      U16(S, M.Platform);
      U16(S, M.Encoding);
      U32(S, uint32_t(Base + Subs.size()));
      Subs += M.Format == 0 ? Format0(M.Codes) : Format4(M.Codes);
    }
    return S + Subs;
  }
  static std::string Format0(const std::map<uint16_t, uint16_t>& Codes) {
    std::string S;
    U16(S, 0); U16(S, 262); U16(S, 0);
    for (int c = 0; c < 256; ++c) {
      auto It = Codes.find(uint16_t(c));
      S += char(It == Codes.end() ? 0 : It->second);
    }
    return S;
  }
  // One segment per code (idDelta form) and the closing 0xFFFF segment.
  static std::string Format4(const std::map<uint16_t, uint16_t>& Codes) {
    std::vector<std::pair<uint16_t, uint16_t>> Segs(Codes.begin(), Codes.end());
    Segs.push_back({0xFFFF, 1});
    const uint16_t N = uint16_t(Segs.size());
    std::string S;
    U16(S, 4); U16(S, uint16_t(16 + 8 * N)); U16(S, 0);
    U16(S, uint16_t(2 * N)); U16(S, 2); U16(S, 0); U16(S, 0);
    for (auto& [C, G] : Segs) U16(S, C);
    U16(S, 0);
    for (auto& [C, G] : Segs) U16(S, C);
    for (auto& [C, G] : Segs) U16(S, uint16_t(G - C));
    for (size_t i = 0; i < Segs.size(); ++i) U16(S, 0);
    return S;
  }

  int FCount;
  std::map<int, int> FComposites;
  std::vector<TMap> FMaps;
  std::vector<std::string> FNames;
};

}  // namespace huecheck::test
