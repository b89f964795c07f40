// A seekable byte source over a byte string, a memory block, a byte array or
// a std::istream (not owned). Used by the CMap reader.
//
// Set one source with a Set...Source call (each resets the buffer), then
// read from the current position; reads past the end are short, ReadByte
// gives 0 there. The Distance... searches look ahead without moving.
#pragma once

#include <bitset>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace huecheck {

enum TByteSourceKind : uint8_t { bsAnsiString = 0, bsPointer = 1, bsByteArray = 2, bsStream = 3 };

using TByteSet = std::bitset<256>;
// A byte set from the bytes of a text, e.g. MakeByteSet(" \t\r\n").
TByteSet MakeByteSet(std::string_view Bytes);

class TByteSource {
 public:
  void SetAnsiStringSource(std::string Bytes);
  void SetPointerSource(const uint8_t* Data, int64_t Length);
  void SetByteArraySource(std::vector<uint8_t> Bytes);
  void SetStreamSource(std::istream* Stream);

  TByteSourceKind SourceType() const { return FSourceType; }
  int64_t GetPosition() const { return FPosition; }
  int64_t GetLength() const { return FBufferLength; }
  // Ignored when P is negative or beyond the length.
  void SetPosition(int64_t P);
  bool AtEnd() const { return FPosition >= FBufferLength; }

  // min(N, remaining) bytes from the position; the position advances.
  std::vector<uint8_t> ReadByteArray(int64_t N);
  uint8_t ReadByte();  // 0 at the end
  std::string ReadAnsiString(int64_t N);

  // Distance from the position to the first byte equal to B / in Set / not
  // in Set, or -1; the position does not move.
  int64_t DistanceToByte(uint8_t B);
  int64_t DistanceToAnyByte(const TByteSet& Set);
  int64_t DistanceToOtherBytes(const TByteSet& Set);

 private:
  void Reset();
  // Copies up to N bytes at P into Dest; returns the count.
  int64_t CopyAt(int64_t P, uint8_t* Dest, int64_t N);
  template <class Pred>
  int64_t DistanceTo(Pred Match);

  int64_t FPosition = 0;
  int64_t FBufferLength = 0;
  TByteSourceKind FSourceType = bsAnsiString;
  std::string FAnsiStringSource;
  const uint8_t* FPointerSource = nullptr;
  std::vector<uint8_t> FByteArraySource;
  std::istream* FStreamSource = nullptr;
};

}  // namespace huecheck
