/*
 * Gives four kinds of storage one read position and one length. Each setter resets the object,
 * then records the kind, the storage and the length. Reads and searches all fetch their bytes
 * through CopyAt, which is the one place that depends on the kind and does not move the position
 * itself.
 */
#include "pdf/syntax/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace huecheck {

TByteSet MakeByteSet(std::string_view Bytes) {
  TByteSet S;
  // Where char is signed, a byte such as 0xE9 would be negative without the cast and become an
  // index far outside the set.
  for (char C : Bytes) S.set(uint8_t(C));
  return S;
}

void TByteSource::Reset() {
  FPosition = 0;
  FBufferLength = 0;
  FAnsiStringSource.clear();
  FPointerSource = nullptr;
  FByteArraySource.clear();
  FStreamSource = nullptr;
}

void TByteSource::SetAnsiStringSource(std::string Bytes) {
  Reset();
  FSourceType = bsAnsiString;
  FAnsiStringSource = std::move(Bytes);
  FBufferLength = int64_t(FAnsiStringSource.size());
}

void TByteSource::SetPointerSource(const uint8_t* Data, int64_t Length) {
  Reset();
  FSourceType = bsPointer;
  // The block is not copied, so it must outlive its use here. A null pointer or a negative length
  // gives an empty source.
  FPointerSource = Data;
  FBufferLength = (Data && Length > 0) ? Length : 0;
}

void TByteSource::SetByteArraySource(std::vector<uint8_t> Bytes) {
  Reset();
  FSourceType = bsByteArray;
  FByteArraySource = std::move(Bytes);
  FBufferLength = int64_t(FByteArraySource.size());
}

void TByteSource::SetStreamSource(std::istream* Stream) {
  Reset();
  FSourceType = bsStream;
  FStreamSource = Stream;
  if (Stream) {
    // Seeking fails on a stream whose fail bit is set, so the state is cleared first. The length
    // is measured once, here; a failed tellg gives -1 and so a length of 0.
    Stream->clear();
    Stream->seekg(0, std::ios::end);
    std::streamoff End = Stream->tellg();
    FBufferLength = End > 0 ? int64_t(End) : 0;
    Stream->clear();
    Stream->seekg(0, std::ios::beg);
  }
}

void TByteSource::SetPosition(int64_t P) {
  // P equal to the length is accepted and means the end.
  if (P < 0 || P > FBufferLength) return;
  FPosition = P;
}

int64_t TByteSource::CopyAt(int64_t P, uint8_t* Dest, int64_t N) {
  if (P < 0 || P >= FBufferLength || N <= 0) return 0;
  N = std::min(N, FBufferLength - P);
  switch (FSourceType) {
    case bsAnsiString:
      std::memcpy(Dest, FAnsiStringSource.data() + P, size_t(N));
      return N;
    case bsPointer:
      std::memcpy(Dest, FPointerSource + P, size_t(N));
      return N;
    case bsByteArray:
      std::memcpy(Dest, FByteArraySource.data() + P, size_t(N));
      return N;
    case bsStream: {
      if (!FStreamSource) return 0;
      // An earlier short read leaves end and fail bits that would block the seek. Seeking every
      // time also makes the copy independent of where the stream was left.
      FStreamSource->clear();
      FStreamSource->seekg(P, std::ios::beg);
      FStreamSource->read(reinterpret_cast<char*>(Dest), std::streamsize(N));
      return int64_t(FStreamSource->gcount());
    }
  }
  return 0;
}

std::vector<uint8_t> TByteSource::ReadByteArray(int64_t N) {
  std::vector<uint8_t> R;
  if (N <= 0 || FPosition >= FBufferLength) return R;
  N = std::min(N, FBufferLength - FPosition);
  R.resize(size_t(N));
  int64_t Got = CopyAt(FPosition, R.data(), N);
  // A stream may deliver less than asked, so both the result and the position follow the count
  // received.
  R.resize(size_t(Got));
  FPosition += Got;
  return R;
}

uint8_t TByteSource::ReadByte() {
  uint8_t B = 0;
  // At the end the position stays put, and the 0 returned looks like a real zero byte; AtEnd tells
  // them apart.
  if (CopyAt(FPosition, &B, 1) == 1) ++FPosition;
  return B;
}

std::string TByteSource::ReadAnsiString(int64_t N) {
  std::vector<uint8_t> B = ReadByteArray(N < 0 ? 0 : N);
  return std::string(B.begin(), B.end());
}

template <class Pred>
int64_t TByteSource::DistanceTo(Pred Match) {
  uint8_t Chunk[1024];
  int64_t P = FPosition;
  while (P < FBufferLength) {
    int64_t Got = CopyAt(P, Chunk, sizeof(Chunk));
    if (Got <= 0) break;
    for (int64_t i = 0; i < Got; ++i)
      if (Match(Chunk[i])) return P + i - FPosition;
    P += Got;
  }
  return -1;
}

int64_t TByteSource::DistanceToByte(uint8_t B) {
  return DistanceTo([B](uint8_t C) { return C == B; });
}

int64_t TByteSource::DistanceToAnyByte(const TByteSet& Set) {
  return DistanceTo([&Set](uint8_t C) { return Set.test(C); });
}

int64_t TByteSource::DistanceToOtherBytes(const TByteSet& Set) {
  return DistanceTo([&Set](uint8_t C) { return !Set.test(C); });
}

}  // namespace huecheck
