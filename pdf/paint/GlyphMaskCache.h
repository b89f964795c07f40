// Coverage masks of one font's glyphs, rasterised once and reused: filled
// text is drawn by adding the masks of its glyphs into one coverage layer
// and painting the fill colour through it, rather than by filling the
// glyph outlines as one path.
//
// A mask is the 8-bit coverage of a glyph outline (nonzero winding) under
// one 2x2 glyph-to-device matrix, with the glyph origin at one sub-pixel
// phase, drawn with one cairo anti-alias mode. The origin is quantised to a
// quarter pixel in x and y; the mask is drawn from the quantised origin, so
// it does not depend on which occurrence of the glyph came first. The 2x2
// part is kept exactly: it is the same for every glyph of a text state, and
// rounding it would move edges that lie on the rasteriser's sample grid.
// The outline becomes segments exactly as for a path fill
// (GlyphOutline.h), so a mask differs from the filled path only by the
// phase quantisation (at most 1/8 pixel).
//
//   TGlyphMaskCache::TPlacement At;
//   if (Cache.Place(*Shape, M, Shift, Antialias, Token, W, H, At, Spill)) ...
//   ... more glyphs ...
//   Cache.DrawQueued(Spill);   // before the pixels of any placement are read
//
// Masks new to the cache are queued by Place and drawn together by
// DrawQueued, one cairo fill for many glyphs: each glyph gets rows of the
// scratch raster to itself, so that its coverage is what a fill of the
// glyph alone gives.
//
// Glyphs larger than MaxGlyphPixels on a side, and degenerate or huge
// matrices, have no mask: Place says false and the caller fills the outline.
//
// Bounds: a font keeps at most MaxMasks masks and MaxBytes of pixels, and all
// fonts of a document together at most TShare::MaxBytes. A full cache is
// emptied the next time a new batch asks it for a glyph. When the share is
// full, the caches of the fonts used longest ago (none the asking batch
// uses) are emptied until half of it is free, so that the fonts of later
// pages of a long document keep their masks too. Masks that still find no
// room are drawn into the caller's spill buffer and not kept. Masks a batch was handed stay valid until the cache is next
// used with another token.
//
// Not thread-safe: one document (and so its fonts) is drawn by one thread
// at a time.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/CairoBinding.h"
#include "pdf/paint/RecordedPath.h"

namespace huecheck {

class TGlyphMaskCache {
 public:
  // Glyphs whose device bounds exceed this on a side are filled as paths.
  static constexpr int MaxGlyphPixels = 64;
  // Origin phases per pixel, in x and in y.
  static constexpr int PhaseSteps = 4;
  static constexpr size_t DefaultMaxMasks = 4096;
  static constexpr size_t DefaultMaxBytes = size_t(2) << 20;

  // The raster masks are drawn on.
  struct TScratch {
    TCairoSurfacePtr Surface;
    TCairoContextPtr Context;
  };
  // What the fonts of one document share: the pixel bytes all their masks
  // hold, and the scratch raster.
  struct TShare {
    // Masks at the checker's resolution are a few hundred bytes; this holds
    // about ten thousand, the fonts in use on any stretch of pages, while
    // the fonts used longest ago give their room up (FreeShareRoom).
    static constexpr size_t DefaultMaxBytes = size_t(4) << 20;
    size_t Bytes = 0;
    size_t MaxBytes = DefaultMaxBytes;
    TScratch Scratch;
    // The caches drawing on this share (they add and remove themselves).
    std::vector<TGlyphMaskCache*> Caches;
  };

  // A mask placed on the device: its pixel (0, 0) lies on device pixel
  // (X, Y). Pixels points into the cache, or is null with the mask at
  // SpillOffset in the spill buffer. Rows are Width bytes.
  struct TPlacement {
    int X = 0, Y = 0;
    int Width = 0, Height = 0;
    const uint8_t* Pixels = nullptr;
    size_t SpillOffset = 0;
  };

  TGlyphMaskCache() = default;
  TGlyphMaskCache(const TGlyphMaskCache&) = delete;
  TGlyphMaskCache& operator=(const TGlyphMaskCache&) = delete;
  ~TGlyphMaskCache();

  // The document's share; without one, only the font's own bounds apply.
  // Must outlive the cache.
  void SetShare(TShare* Share);
  void SetLimits(size_t MaxMasks, size_t MaxBytes) {
    FMaxMasks = MaxMasks;
    FMaxBytes = MaxBytes;
  }
  size_t MaskCount() const { return FMasks.Size(); }
  size_t Bytes() const { return FBytes; }

  // The mask of Shape (glyph units) under M (glyph units -> device pixels,
  // Shift added to both device coordinates, as the painter adds its pixel
  // offset) drawn with Antialias. Token names the batch asking: masks handed
  // to one token stay valid while the cache sees only that token. False
  // when the glyph is not drawn from a mask. A mask lying wholly outside
  // Width x Height device pixels may come back empty (Width 0).
  bool Place(const TRecordedPath& Shape, const TAffineMatrix& M, double Shift, cairo_antialias_t Antialias,
             uint64_t Token, int DeviceWidth, int DeviceHeight, TPlacement& Out, std::vector<uint8_t>& Spill);

  // Draws the masks Place queued into the places it handed out (the cache,
  // or Spill at the offsets given). False when drawing failed: the cache is
  // then emptied, and the placements of this batch must not be used.
  bool DrawQueued(std::vector<uint8_t>& Spill);
  bool HasQueued() const { return !FQueue.empty(); }

  // Empties the cache.
  void Clear();

 private:
  struct TKey {
    const TRecordedPath* Shape;
    double A, B, C, D;  // the 2x2 part
    uint8_t PhaseX, PhaseY, Antialias;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& K) const noexcept;
  };
  struct TMask {
    int16_t X = 0, Y = 0;  // pixel (0, 0) from the origin's whole pixel
    uint16_t Width = 0, Height = 0;
    bool Drawn = false;    // false: the glyph has no mask
    const uint8_t* Pixels = nullptr;
  };

  // A mask waiting to be drawn, to Pixels or to Spill at SpillOffset.
  struct TQueued {
    TKey Key;
    TMask Mask;
    uint8_t* Pixels;
    size_t SpillOffset;
  };

  // Sets the offset and size of Key's mask; false when the glyph is too
  // large for one.
  static bool Measure(const TKey& Key, TMask& Mask);
  uint8_t* Allocate(size_t Bytes);
  TScratch& Scratch() { return FShare ? FShare->Scratch : FScratch; }
  // Forgets the queued masks (their keys leave the cache).
  void DropQueued();

  // Masks by key: open addressing with linear probing in a power-of-two
  // number of slots, at most half of them used. Keys lie beside their
  // masks, so a lookup (every glyph of every page) reads a slot or two
  // instead of following a chain of nodes.
  class TMaskTable {
   public:
    TMask* Find(const TKey& Key);
    // Key must not be in the table yet.
    TMask* Insert(const TKey& Key, const TMask& Mask);
    void Erase(const TKey& Key);
    void Clear();
    // Clear, and the slots freed as well.
    void Release();
    size_t Size() const { return FCount; }

   private:
    struct TSlot {
      TKey Key;
      TMask Mask;
      bool Used = false;
    };
    size_t Home(const TKey& Key) const;
    void Grow();
    std::vector<TSlot> FSlots;
    int FShift = 64;  // 64 - log2(slots)
    size_t FCount = 0;
  };

  // Empties the caches of the share used longest ago, other than those the
  // batch Token uses, until half the share is free; true when one more
  // block of this cache fits.
  bool FreeShareRoom(uint64_t Token);

  TMaskTable FMasks;
  // Mask pixels live in blocks that never move.
  std::vector<std::unique_ptr<uint8_t[]>> FBlocks;
  size_t FBlockUsed = 0;
  size_t FBytes = 0;
  size_t FMaxMasks = DefaultMaxMasks;
  size_t FMaxBytes = DefaultMaxBytes;
  TShare* FShare = nullptr;
  uint64_t FToken = 0;
  std::vector<TQueued> FQueue;
  // The scratch raster, when no document shares one.
  TScratch FScratch;
};

}  // namespace huecheck
