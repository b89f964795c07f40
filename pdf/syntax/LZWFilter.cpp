#include "pdf/syntax/LZWFilter.h"

#include "pdf/syntax/BlockOutput.h"
#include "pdf/syntax/FilterLimits.h"

namespace huecheck {

void TPDFLZWDecompressor::ResetTable() {
  FCodeSize = FInitialCodeSize;
  FChangeCode = FEarlyChange ? 510 : 511;
}

void TPDFLZWDecompressor::AddEntry(uint32_t Prefix, uint8_t Byte) {
  // A full table takes no more entries; a well-formed stream clears it first.
  if (FNextCode < 4096) {
    uint32_t Len = uint32_t(FLength[Prefix]) + 1;
    if (Len > 4096) Len = 4096;
    FPrefix[FNextCode] = uint16_t(Prefix);
    FSuffix[FNextCode] = Byte;
    FFirst[FNextCode] = FFirst[Prefix];
    FLength[FNextCode] = uint16_t(Len);
    if (FNextCode == FChangeCode && FCodeSize < 12) {
      ++FCodeSize;
      FChangeCode = (1u << FCodeSize) - (FEarlyChange ? 2 : 1);
    }
    ++FNextCode;
  }
}

uint32_t TPDFLZWDecompressor::ReadCode() {
  // A code that would need bits beyond the data is the end of the data, so
  // input without an end code still ends cleanly.
  uint64_t TotalBits = uint64_t(FInput.size()) * 8;
  if (FBitPos + FCodeSize > TotalBits) return FEOICode;
  size_t Byte = size_t(FBitPos >> 3);
  uint32_t Window = 0;
  for (int k = 0; k < 3; ++k) {
    Window <<= 8;
    if (Byte + size_t(k) < FInput.size()) Window |= uint8_t(FInput[Byte + size_t(k)]);
  }
  unsigned Shift = unsigned(24 - (FBitPos & 7) - FCodeSize);
  FBitPos += FCodeSize;
  return (Window >> Shift) & ((1u << FCodeSize) - 1);
}

bool TPDFLZWDecompressor::Emit(uint32_t Code) {
  size_t Len = FLength[Code];
  if (Len == 0) return true;
  // Walk the prefix links exactly Len steps: bounded even for a table that a
  // damaged stream has tangled.
  char Entry[4096];
  char* P = Entry + Len - 1;
  uint32_t K = Code;
  for (size_t i = 0; i < Len; ++i) {
    *P-- = char(FSuffix[K]);
    K = FPrefix[K];
  }
  return FOut->Append(Entry, Len);
}

std::string TPDFLZWDecompressor::Decompress(std::string_view Input) {
  FInput = Input;
  FBitPos = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    FPrefix[i] = 0;
    FSuffix[i] = uint8_t(i);
    FFirst[i] = uint8_t(i);
    FLength[i] = 1;
  }
  FLength[256] = FLength[257] = 0;
  ResetTable();
  FNextCode = 258;

  TBlockOutput Out(MaxDecodedSize(), FirstGuess(Input.size()));
  FOut = &Out;
  uint32_t Code = ReadCode();
  while (Code == FClearCode) {
    ResetTable();
    FNextCode = 258;
    Code = ReadCode();
  }
  if (Code == FEOICode || Code >= FNextCode || !Emit(Code)) {
    FOut = nullptr;
    return Out.Take();
  }
  uint32_t Prev = Code;
  for (;;) {
    Code = ReadCode();
    if (Code == FEOICode) break;
    if (Code == FClearCode) {
      ResetTable();
      FNextCode = 257;  // the entry made right after a clear lands on the unused 257
      continue;
    }
    if (Code < FNextCode) {
      if (!Emit(Code)) break;
      AddEntry(Prev, FFirst[Code]);
    } else {
      // A code not defined yet: the previous entry followed by its own
      // first byte (the entry being defined right now).
      const char First = char(FFirst[Prev]);
      if (!Emit(Prev) || !Out.Append(&First, 1)) break;
      AddEntry(Prev, FFirst[Prev]);
    }
    Prev = Code;
  }
  FOut = nullptr;
  return Out.Take();
}

static std::string LZWDecodeImpl(std::string_view Data, const TPredictorParms& Parms, bool EarlyChange) {
  TPDFLZWDecompressor D(EarlyChange);
  std::string Out = D.Decompress(Data);
  if (Parms.Predictor >= 2) Out = ApplyPredictor(std::move(Out), Parms);
  return Out;
}

std::string LZWDecode(std::string_view Data, const TPredictorParms& Parms, bool EarlyChange) {
  return DecodeNoThrow([&] { return LZWDecodeImpl(Data, Parms, EarlyChange); });
}

}  // namespace huecheck
