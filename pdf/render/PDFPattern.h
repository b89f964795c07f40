// Patterns of one render: the renderer's pattern record and its cache.
//
// A TPDFPattern is the paint the painter reads (TPatternPaint) plus what
// the PDF object was. Patterns are built on first use and kept for the
// render: shading paint once per pattern or shading dictionary, a tiling
// cell once per dictionary, device scale and (uncoloured cells) colour. The
// graphics states hold plain pointers to them, so nothing is evicted; the
// cache stops taking new patterns at MaxPatterns or MaxTileBytes of cell
// rasters, and a pattern that is being built is not used inside itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/PatternPaint.h"

namespace huecheck {

class TPDFObject;
class TPDFStream;
class TPDFIndRef;

enum TPDFPatternType { ptNone, ptTiling, ptShading };

class TPDFPattern : public TPatternPaint {
 public:
  TPDFPatternType FPDFPatternType = ptNone;
  int FTilingType = 0, FPaintType = 0;
  size_t FBytes = 0;  // memory of the cell raster

  // Tiling: the cell and where it goes. A direct pattern is drawn in place
  // at the lattice offsets FCopies (pattern space) when a plain fill uses
  // it; its raster is made only when other paint needs it.
  TPDFStream* FCell = nullptr;
  TPDFIndRef* FCellRef = nullptr;
  bool FUncoloured = false;
  uint32_t FCellColor = 0;
  TAffineMatrix FToDevice = TAffineMatrix::Identity();
  bool FDirect = false;
  bool FRasterDone = false;
  std::vector<std::pair<double, double>> FCopies;
};

class TPDFPatternCache {
 public:
  static constexpr size_t MaxPatterns = 4096;
  static constexpr size_t MaxTileBytes = size_t(256) << 20;

  // Source: the pattern or shading dictionary; Kind tells sh from pattern
  // use; Scale the device's linear part (tiles only); Color the colour of an
  // uncoloured cell.
  struct TKey {
    const TPDFObject* Source = nullptr;
    int Kind = 0;
    double Scale[4] = {0, 0, 0, 0};
    uint32_t Color = 0;
    bool operator<(const TKey& O) const {
      return std::tie(Source, Kind, Scale[0], Scale[1], Scale[2], Scale[3], Color) <
             std::tie(O.Source, O.Kind, O.Scale[0], O.Scale[1], O.Scale[2], O.Scale[3], O.Color);
    }
  };

  // The cached pattern, or nullptr; Found tells a cached failure (nullptr
  // stored) from a miss.
  TPDFPattern* Find(const TKey& Key, bool& Found) const {
    auto It = FPatterns.find(Key);
    Found = It != FPatterns.end();
    return Found ? It->second.get() : nullptr;
  }
  bool Full() const { return FPatterns.size() >= MaxPatterns || FTileBytes >= MaxTileBytes; }
  // Keeps P (possibly nullptr for a pattern that cannot be built).
  TPDFPattern* Add(const TKey& Key, std::unique_ptr<TPDFPattern> P) {
    if (P) FTileBytes += P->FBytes;
    auto& Slot = FPatterns[Key];
    Slot = std::move(P);
    return Slot.get();
  }
  bool Building(const TPDFObject* Source) const { return FBuilding.count(Source) != 0; }
  void BeginBuild(const TPDFObject* Source) { FBuilding.insert(Source); }
  void EndBuild(const TPDFObject* Source) { FBuilding.erase(Source); }
  size_t Count() const { return FPatterns.size(); }

 private:
  std::map<TKey, std::unique_ptr<TPDFPattern>> FPatterns;
  std::set<const TPDFObject*> FBuilding;
  size_t FTileBytes = 0;
};

}  // namespace huecheck
