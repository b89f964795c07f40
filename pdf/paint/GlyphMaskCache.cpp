#include "pdf/paint/GlyphMaskCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "pdf/paint/GlyphOutline.h"

namespace huecheck {

namespace {

// Entries beyond this (a glyph unit wider than a quarter pixel, an em of
// 250 pixels) never give a glyph small enough for a mask.
constexpr double MaxEntry = 0.25;
// Glyph origins this far outside the raster cannot reach it with a mask.
constexpr double Reach = 4.0 * TGlyphMaskCache::MaxGlyphPixels;
// Masks lie at most this far from their glyph's origin.
constexpr double MaxOffset = 30000;
// Mask pixels live in blocks of this size.
constexpr size_t BlockBytes = 64 * 1024;
// The largest mask, with a pixel of room on every side.
constexpr int ScratchSide = TGlyphMaskCache::MaxGlyphPixels + 4;
// The scratch raster: masks are stacked in it, each on rows of its own.
constexpr int ScratchRows = 32 * ScratchSide;

// Segments straight onto a cairo context, shifted to the scratch raster.
struct TCairoSink {
  cairo_t* Cr;
  double DX, DY;
  void MoveTo(double X, double Y) { cairo_move_to(Cr, X + DX, Y + DY); }
  void AddLineToPath(double X, double Y) { cairo_line_to(Cr, X + DX, Y + DY); }
  void AddBezierToPath(double AX, double AY, double BX, double BY, double X, double Y) {
    cairo_curve_to(Cr, AX + DX, AY + DY, BX + DX, BY + DY, X + DX, Y + DY);
  }
  void ClosePath() { cairo_close_path(Cr); }
};

// The whole pixel of a position counted in phase steps: floor(V / steps).
int64_t WholeOf(int64_t V) {
  constexpr int64_t S = TGlyphMaskCache::PhaseSteps;
  return V >= 0 ? V / S : -((-V + S - 1) / S);
}

}  // namespace

size_t TGlyphMaskCache::TKeyHash::operator()(const TKey& K) const noexcept {
  uint64_t H = uint64_t(reinterpret_cast<uintptr_t>(K.Shape)) * 0x9E3779B97F4A7C15ull;
  auto Mix = [&H](uint64_t V) {
    H ^= V + 0x9E3779B97F4A7C15ull + (H << 6) + (H >> 2);
  };
  for (const double V : {K.A, K.B, K.C, K.D}) {
    uint64_t Bits;
    std::memcpy(&Bits, &V, sizeof Bits);
    Mix(Bits);
  }
  Mix(uint64_t(K.PhaseX) | uint64_t(K.PhaseY) << 8 | uint64_t(K.Antialias) << 16);
  return size_t(H ^ (H >> 29));
}

size_t TGlyphMaskCache::TMaskTable::Home(const TKey& Key) const {
  return size_t((uint64_t(TKeyHash()(Key)) * 0x9E3779B97F4A7C15ull) >> FShift);
}

TGlyphMaskCache::TMask* TGlyphMaskCache::TMaskTable::Find(const TKey& Key) {
  if (FCount == 0) return nullptr;
  const size_t Mask = FSlots.size() - 1;
  for (size_t I = Home(Key);; I = (I + 1) & Mask) {
    TSlot& S = FSlots[I];
    if (!S.Used) return nullptr;
    if (S.Key == Key) return &S.Mask;
  }
}

TGlyphMaskCache::TMask* TGlyphMaskCache::TMaskTable::Insert(const TKey& Key, const TMask& Value) {
  if (2 * (FCount + 1) > FSlots.size()) Grow();
  const size_t Mask = FSlots.size() - 1;
  size_t I = Home(Key);
  while (FSlots[I].Used) I = (I + 1) & Mask;
  FSlots[I] = TSlot{Key, Value, true};
  ++FCount;
  return &FSlots[I].Mask;
}

void TGlyphMaskCache::TMaskTable::Erase(const TKey& Key) {
  if (FCount == 0) return;
  const size_t Mask = FSlots.size() - 1;
  size_t I = Home(Key);
  while (FSlots[I].Used && !(FSlots[I].Key == Key)) I = (I + 1) & Mask;
  if (!FSlots[I].Used) return;
  FSlots[I].Used = false;
  --FCount;
  // Later keys of the run move back into the hole unless their home lies
  // cyclically after it, so that every key stays reachable from its home.
  for (size_t J = (I + 1) & Mask; FSlots[J].Used; J = (J + 1) & Mask) {
    const size_t H = Home(FSlots[J].Key);
    const bool Stays = I <= J ? (I < H && H <= J) : (I < H || H <= J);
    if (Stays) continue;
    FSlots[I] = FSlots[J];
    FSlots[J].Used = false;
    I = J;
  }
}

void TGlyphMaskCache::TMaskTable::Clear() {
  for (TSlot& S : FSlots) S.Used = false;
  FCount = 0;
}

void TGlyphMaskCache::TMaskTable::Release() {
  FSlots = {};
  FShift = 64;
  FCount = 0;
}

void TGlyphMaskCache::TMaskTable::Grow() {
  std::vector<TSlot> Old = std::move(FSlots);
  const size_t Size = Old.empty() ? 64 : 2 * Old.size();
  FSlots.assign(Size, TSlot{});
  FShift = 64 - std::countr_zero(Size);
  FCount = 0;
  for (const TSlot& S : Old)
    if (S.Used) Insert(S.Key, S.Mask);
}

TGlyphMaskCache::~TGlyphMaskCache() {
  Clear();
  SetShare(nullptr);
}

void TGlyphMaskCache::SetShare(TShare* Share) {
  if (FShare == Share) return;
  if (FShare) {
    FShare->Bytes -= std::min(FShare->Bytes, FBytes);
    std::erase(FShare->Caches, this);
  }
  FShare = Share;
  if (FShare) {
    FShare->Bytes += FBytes;
    FShare->Caches.push_back(this);
  }
}

bool TGlyphMaskCache::FreeShareRoom(uint64_t Token) {
  std::vector<TGlyphMaskCache*> Idle;
  for (TGlyphMaskCache* C : FShare->Caches)
    if (C != this && C->FToken != Token && C->FBytes > 0) Idle.push_back(C);
  // Tokens grow with every batch: the smallest was used longest ago.
  std::sort(Idle.begin(), Idle.end(), [](const TGlyphMaskCache* A, const TGlyphMaskCache* B) {
    return A->FToken < B->FToken;
  });
  for (TGlyphMaskCache* C : Idle) {
    if (FShare->Bytes <= FShare->MaxBytes / 2) break;
    C->DropQueued();
    C->Clear();
    C->FMasks.Release();  // its table too: the font may not be used again
  }
  return FShare->Bytes + BlockBytes <= FShare->MaxBytes;
}

void TGlyphMaskCache::Clear() {
  if (FShare) FShare->Bytes -= std::min(FShare->Bytes, FBytes);
  FMasks.Clear();
  FBlocks.clear();
  FBlockUsed = 0;
  FBytes = 0;
}

uint8_t* TGlyphMaskCache::Allocate(size_t Bytes) {
  if (FBlocks.empty() || FBlockUsed + Bytes > BlockBytes) {
    FBlocks.push_back(std::make_unique<uint8_t[]>(BlockBytes));
    FBlockUsed = 0;
    FBytes += BlockBytes;
    if (FShare) FShare->Bytes += BlockBytes;
  }
  uint8_t* P = FBlocks.back().get() + FBlockUsed;
  FBlockUsed += Bytes;
  return P;
}

bool TGlyphMaskCache::Measure(const TKey& Key, TMask& Mask) {
  const double PX = double(Key.PhaseX) / PhaseSteps, PY = double(Key.PhaseY) / PhaseSteps;
  const TAffineMatrix M{Key.A, Key.B, Key.C, Key.D, PX, PY};
  // The device bounds of the control points hold the outline.
  double X0 = std::numeric_limits<double>::infinity(), Y0 = X0, X1 = -X0, Y1 = -X0;
  for (const TRecordedPath::TCommand& Cmd : Key.Shape->Commands()) {
    const int N = Cmd.Command == TRecordedPath::scMoveTo || Cmd.Command == TRecordedPath::scLineTo ? 1
                  : Cmd.Command == TRecordedPath::scQBezierTo                                          ? 2
                  : Cmd.Command == TRecordedPath::scBezierTo                                           ? 3
                                                                                                          : 0;
    for (int I = 0; I < N; ++I) {
      double X, Y;
      M.Apply(Cmd.V[2 * I], Cmd.V[2 * I + 1], X, Y);
      if (!std::isfinite(X) || !std::isfinite(Y)) return false;
      X0 = std::min(X0, X);
      X1 = std::max(X1, X);
      Y0 = std::min(Y0, Y);
      Y1 = std::max(Y1, Y);
    }
  }
  if (!(X0 <= X1 && Y0 <= Y1)) return false;  // no point
  if (X1 - X0 > MaxGlyphPixels || Y1 - Y0 > MaxGlyphPixels) return false;
  // An outline drawn far from its origin: the offset must fit the mask record.
  if (std::fabs(X0) > MaxOffset || std::fabs(Y0) > MaxOffset) return false;
  // A pixel of room on every side.
  const int IX0 = int(std::floor(X0)) - 1, IY0 = int(std::floor(Y0)) - 1;
  const int W = int(std::ceil(X1)) + 1 - IX0, H = int(std::ceil(Y1)) + 1 - IY0;
  if (W > ScratchSide || H > ScratchSide) return false;
  Mask.X = int16_t(IX0);
  Mask.Y = int16_t(IY0);
  Mask.Width = uint16_t(W);
  Mask.Height = uint16_t(H);
  Mask.Drawn = true;
  return true;
}

void TGlyphMaskCache::DropQueued() {
  for (const TQueued& Q : FQueue)
    if (Q.Pixels) FMasks.Erase(Q.Key);
  FQueue.clear();
}

bool TGlyphMaskCache::DrawQueued(std::vector<uint8_t>& Spill) {
  if (FQueue.empty()) return true;
  TScratch& S = Scratch();
  if (!S.Context) {
    S.Surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, ScratchSide, ScratchRows));
    if (cairo_surface_status(S.Surface.get()) == CAIRO_STATUS_SUCCESS) {
      S.Context.reset(cairo_create(S.Surface.get()));
      if (cairo_status(S.Context.get()) != CAIRO_STATUS_SUCCESS) S.Context.reset();
    }
    if (!S.Context) {
      S.Surface.reset();
      DropQueued();
      Clear();
      return false;
    }
  }
  cairo_t* Cr = S.Context.get();
  cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
  uint8_t* Data = cairo_image_surface_get_data(S.Surface.get());
  const size_t Stride = size_t(cairo_image_surface_get_stride(S.Surface.get()));
  // In rounds of as many masks as the scratch rows hold.
  for (size_t First = 0; First < FQueue.size();) {
    size_t Last = First;
    int Rows = 0;
    while (Last < FQueue.size() && Rows + FQueue[Last].Mask.Height <= ScratchRows) Rows += FQueue[Last++].Mask.Height;
    cairo_surface_flush(S.Surface.get());
    std::memset(Data, 0, Stride * size_t(Rows));
    cairo_surface_mark_dirty(S.Surface.get());
    // One anti-alias mode per batch: the painter's.
    cairo_set_antialias(Cr, cairo_antialias_t(FQueue[First].Key.Antialias));
    cairo_new_path(Cr);
    int Row = 0;
    for (size_t I = First; I < Last; ++I) {
      const TQueued& Q = FQueue[I];
      const TAffineMatrix M{Q.Key.A, Q.Key.B, Q.Key.C, Q.Key.D, double(Q.Key.PhaseX) / PhaseSteps,
                        double(Q.Key.PhaseY) / PhaseSteps};
      TCairoSink Sink{Cr, -double(Q.Mask.X), double(Row) - Q.Mask.Y};
      AppendGlyphOutline(Sink, *Q.Key.Shape, M);
      // Each glyph's own subpaths: nothing joins the next glyph's.
      cairo_new_sub_path(Cr);
      Row += Q.Mask.Height;
    }
    cairo_fill(Cr);
    cairo_surface_flush(S.Surface.get());
    if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS) {
      // A context in an error state draws nothing ever after.
      S.Context.reset();
      S.Surface.reset();
      DropQueued();
      Clear();
      return false;
    }
    Row = 0;
    for (size_t I = First; I < Last; ++I) {
      const TQueued& Q = FQueue[I];
      uint8_t* Dst = Q.Pixels ? Q.Pixels : Spill.data() + Q.SpillOffset;
      for (int Y = 0; Y < Q.Mask.Height; ++Y)
        std::memcpy(Dst + size_t(Y) * Q.Mask.Width, Data + size_t(Row + Y) * Stride, Q.Mask.Width);
      Row += Q.Mask.Height;
    }
    First = Last;
  }
  FQueue.clear();
  return true;
}

bool TGlyphMaskCache::Place(const TRecordedPath& Shape, const TAffineMatrix& M, double Shift,
                            cairo_antialias_t Antialias, uint64_t Token, int DeviceWidth, int DeviceHeight,
                            TPlacement& Out, std::vector<uint8_t>& Spill) {
  // (+ 0.0 makes a negative zero positive: one key for both.)
  TKey Key{&Shape, M.eM11 + 0.0, M.eM12 + 0.0, M.eM21 + 0.0, M.eM22 + 0.0, 0, 0, uint8_t(Antialias)};
  for (const double E : {Key.A, Key.B, Key.C, Key.D})
    if (!(std::fabs(E) <= MaxEntry)) return false;  // also not finite
  // A matrix that squeezes glyphs flat is left to the path fill.
  if (!(Key.A * Key.D - Key.B * Key.C != 0)) return false;
  const double OX = M.eDx + Shift, OY = M.eDy + Shift;
  if (!(OX > -Reach && OX < DeviceWidth + Reach && OY > -Reach && OY < DeviceHeight + Reach)) {
    // Far off the raster (or not a number): nothing to draw.
    if (!std::isfinite(OX) || !std::isfinite(OY)) return false;
    Out = TPlacement{};
    return true;
  }
  const int64_t QX = std::llround(OX * PhaseSteps), QY = std::llround(OY * PhaseSteps);
  const int64_t WX = WholeOf(QX), WY = WholeOf(QY);
  Key.PhaseX = uint8_t(QX - WX * PhaseSteps);
  Key.PhaseY = uint8_t(QY - WY * PhaseSteps);

  if (Token != FToken) {
    // A new batch: nothing handed out before is in use any more, so a full
    // cache may start afresh. (Masks queued but never drawn are dropped.)
    FToken = Token;
    DropQueued();
    const bool BlocksFull = FBytes + BlockBytes > FMaxBytes && FBlockUsed + ScratchSide * ScratchSide > BlockBytes;
    if (FMasks.Size() >= FMaxMasks || BlocksFull) Clear();
  }
  const TMask* Found = FMasks.Find(Key);
  if (!Found) {
    TMask Mask;
    if (!Measure(Key, Mask)) {
      // Remembered: the glyph has no mask.
      if (FMasks.Size() >= FMaxMasks) return false;
      FMasks.Insert(Key, TMask{});
      return false;
    }
    const size_t Bytes = size_t(Mask.Width) * Mask.Height;
    bool Room = FMasks.Size() < FMaxMasks;
    if (Room && (FBlocks.empty() || FBlockUsed + Bytes > BlockBytes)) {
      Room = FBytes + BlockBytes <= FMaxBytes;
      if (Room && FShare && FShare->Bytes + BlockBytes > FShare->MaxBytes) Room = FreeShareRoom(Token);
    }
    Out.X = int(WX) + Mask.X;
    Out.Y = int(WY) + Mask.Y;
    Out.Width = Mask.Width;
    Out.Height = Mask.Height;
    if (!Room) {
      // No room: this batch draws it from the spill buffer.
      Out.Pixels = nullptr;
      Out.SpillOffset = Spill.size();
      Spill.resize(Spill.size() + Bytes);
      FQueue.push_back({Key, Mask, nullptr, Out.SpillOffset});
      return true;
    }
    uint8_t* Pixels = Allocate(Bytes);
    Mask.Pixels = Pixels;
    FQueue.push_back({Key, Mask, Pixels, 0});
    Found = FMasks.Insert(Key, Mask);
  }
  const TMask& Mask = *Found;
  if (!Mask.Drawn) return false;
  Out.X = int(WX) + Mask.X;
  Out.Y = int(WY) + Mask.Y;
  Out.Width = Mask.Width;
  Out.Height = Mask.Height;
  Out.Pixels = Mask.Pixels;
  Out.SpillOffset = 0;
  return true;
}

}  // namespace huecheck
