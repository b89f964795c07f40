// The growing output of an expanding filter (Flate, LZW), bounded by a limit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace huecheck {

// The output of an expanding decoder. It grows in blocks, so that growing
// never copies what is already there; Take joins the blocks into one string
// and frees each block as soon as it is copied. A stream that inflates to
// the output limit so peaks near the limit, not at two or three times it.
class TBlockOutput {
 public:
  // Each block keeps room for Spare more bytes, so that Take(Spare) of a
  // single block hands it over without a copy. A first block whose size is
  // Known is made that size even beyond the usual largest block.
  TBlockOutput(size_t Limit, size_t FirstGuess, size_t Spare = 0, bool Known = false)
      : FLimit(Limit),
        FNext(Known ? std::max<size_t>(FirstGuess, 4096) : std::clamp<size_t>(FirstGuess, 4096, MaxBlock)),
        FFirst(FNext),
        FSpare(Spare) {}

  // Back to no bytes, as made (blocks are freed).
  void Reset() {
    FBlocks.clear();
    FTotal = FUsed = 0;
    FNext = FFirst;
  }

  // An output whose size is known: one block of exactly that size, with
  // room reserved for Spare more bytes.
  static TBlockOutput Exact(size_t Size, size_t Spare) {
    TBlockOutput Out(Size, Size);
    Out.FNext = Out.FFirst = std::max<size_t>(Size, 1);
    Out.FSpare = Spare;
    return Out;
  }

  // Room for at least one more byte, or an empty span at the limit.
  std::pair<char*, size_t> Room() {
    if (FBlocks.empty() || FUsed == FBlocks.back().size()) {
      const size_t Left = FLimit - FTotal;
      if (Left == 0) return {nullptr, 0};
      FBlocks.emplace_back();
      if (FSpare) FBlocks.back().reserve(std::min(FNext, Left) + FSpare);
      FBlocks.back().resize(std::min(FNext, Left));
      FUsed = 0;
      FNext = std::min(MaxBlock, std::max(FNext, FTotal));  // total doubles per block
    }
    std::string& B = FBlocks.back();
    return {B.data() + FUsed, B.size() - FUsed};
  }
  void Commit(size_t N) {
    FUsed += N;
    FTotal += N;
  }
  // Appends as much of Data as the limit allows; false when it was cut.
  bool Append(const char* Data, size_t N) {
    while (N > 0) {
      auto [P, Room_] = Room();
      if (!P) return false;
      const size_t K = std::min(N, Room_);
      std::memcpy(P, Data, K);
      Commit(K);
      Data += K;
      N -= K;
    }
    return true;
  }
  size_t Size() const { return FTotal; }
  bool Full() const { return FTotal >= FLimit; }

  // The bytes as one string with room reserved for Spare more bytes.
  std::string Take(size_t Spare = 0) {
    if (FBlocks.size() == 1 && FBlocks.front().capacity() - FUsed >= Spare) {
      std::string Out = std::move(FBlocks.front());
      Out.resize(FUsed);
      if (!Spare && !FSpare && Out.capacity() - FUsed > FUsed / 4 + 65536) Out.shrink_to_fit();
      FBlocks.clear();
      return Out;
    }
    std::string Out;
    Out.reserve(FTotal + Spare);
    for (size_t I = 0; I < FBlocks.size(); ++I) {
      const size_t N = I + 1 == FBlocks.size() ? FUsed : FBlocks[I].size();
      Out.append(FBlocks[I], 0, N);
      std::string().swap(FBlocks[I]);
    }
    FBlocks.clear();
    return Out;
  }

 private:
  // Blocks this large are mapped on their own by the allocator (the checker
  // serves smaller requests from its heaps, which keep what is freed), so each
  // block Take frees goes back to the system at once and a stream at the
  // output limit is not held twice.
  static constexpr size_t MaxBlock = size_t(32) << 20;
  size_t FLimit;
  size_t FNext;
  size_t FFirst;  // the first block's size
  size_t FTotal = 0;
  size_t FUsed = 0;  // bytes used of the last block
  size_t FSpare = 0;
  std::vector<std::string> FBlocks;
};

// The first block follows the input size: most streams fit it. A caller
// that knows the decoded size (an image's rows of samples) names it in
// SizeHint; the block is then that size and a little more, so that the end
// of the stream fits it and nothing has to be joined. The hint is believed
// only as far as zlib can expand the input (about 1032 to 1).
inline size_t FirstGuess(size_t InputSize, size_t SizeHint = 0) {
  const size_t FromInput = ((InputSize + 255) & ~size_t(255)) * 4;
  if (SizeHint == 0) return FromInput;
  const size_t MaxExpansion = InputSize > (SIZE_MAX - 65536) / 1032 ? SIZE_MAX : InputSize * 1032 + 65536;
  return std::max(FromInput, std::min(SizeHint, MaxExpansion) + 64);
}

}  // namespace huecheck
