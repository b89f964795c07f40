// What the core fuzz targets run on one input. Shared by the libFuzzer
// targets and by the test that replays the seed corpus, so that the normal
// suite exercises the same paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/syntax/FilterLimits.h"
#include "pdf/syntax/FlateFilter.h"
#include "pdf/syntax/LZWFilter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"
#include "pdf/syntax/PDFRectangle.h"
#include "pdf/syntax/Predictors.h"
#include "pdf/syntax/SimpleFilters.h"

namespace huecheck::fuzz {

// Keeps decoded sizes small while fuzzing so that every run stays fast; the
// limit logic itself is what gets exercised.
class TSmallLimit {
 public:
  TSmallLimit() : FSaved(MaxDecodedSize()) { SetMaxDecodedSize(size_t(4) << 20); }
  ~TSmallLimit() { SetMaxDecodedSize(FSaved); }

 private:
  size_t FSaved;
};

// Walks an object tree the way readers do: every accessor on every kind.
inline void Touch(TPDFObject* O, int Depth) {
  if (!O || Depth > 64) return;
  switch (O->Kind()) {
    case stNumeric:
      (void)static_cast<TPDFNumeric*>(O)->AsInteger();
      break;
    case stString:
      (void)static_cast<TPDFString*>(O)->AsTextString();
      break;
    case stArray: {
      auto* A = static_cast<TPDFArray*>(O);
      TPDFRectangle R(A);
      (void)R.GetWidth();
      for (TPDFObject* I : A->Items()) Touch(I, Depth + 1);
      break;
    }
    case stDictionary: {
      auto* D = static_cast<TPDFDictionary*>(O);
      (void)D->DictType();
      (void)D->IntValue("Length", 0);
      (void)D->StringValue("Filter");
      for (const TPDFEntry& E : D->Entries()) Touch(E.Value, Depth + 1);
      break;
    }
    case stIndRef:
      (void)static_cast<TPDFIndRef*>(O)->Obj();
      break;
    default:
      break;
  }
}

// The object parser, the writer and the lexer over arbitrary text.
inline void RunParser(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TPDFObjectPool Pool;
  // References resolve to the first object parsed, so walks meet real values.
  TPDFObject* First = nullptr;
  Pool.SetOnIndObjLookup([&](TPDFIndRef*, int32_t, int32_t) { return First; });

  int64_t Length = 0;
  First = Pool.DecodeWithLength(Text, Length, 1);
  if (Length < 0 || uint64_t(Length) > Size) __builtin_trap();
  Touch(First, 0);
  std::string Out = First->Output();
  TPDFObject* Again = Pool.Decode(Out);
  (void)Again->Output();

  // Several objects in a row, as the loader reads them from a file.
  TPDFParser Reader(&Pool, Text);
  for (int i = 0; i < 64 && !Reader.AtEnd(); ++i) {
    size_t Before = Reader.Position();
    TPDFObject* O = Reader.ReadObject();
    if (!O) Reader.SetPosition(Reader.Position() + 1);
    if (Reader.Position() <= Before) __builtin_trap();
    Touch(O, 0);
  }

  TPDFLexer Lexer(Text);
  TPDFToken Tok;
  size_t Last = 0;
  int Count = 0;
  while (Lexer.Next(Tok)) {
    if (Lexer.Position() <= Last && Count > 0) __builtin_trap();
    Last = Lexer.Position();
    ++Count;
    if (Tok.Kind == tkString) (void)TPDFObjectPool::DecodeString(Tok.Text);
    if (Tok.Kind == tkHexString) (void)TPDFObjectPool::DecodeHex(Tok.Text);
    if (Tok.Kind == tkName) (void)DecodeNameEscapes(Tok.Text);
  }
}

// The filter chain and each primitive decoder. The first byte picks what
// runs; the next four give parameters.
inline void RunFilters(const uint8_t* Data, size_t Size) {
  TSmallLimit Limit;
  if (Size < 5) return;
  uint8_t Sel = Data[0];
  static const int32_t Bpcs[] = {1, 2, 4, 8, 16, 3, 0, -1};
  TPredictorParms P;
  P.Predictor = (Data[1] & 0x80) ? 10 + (Data[1] & 7) : (Data[1] & 7);
  P.Colors = int32_t(int8_t(Data[2])) * ((Data[3] & 0x20) ? (1 << 20) : 1);
  P.BitsPerComponent = Bpcs[Data[3] & 7];
  P.Columns = int32_t(Data[4]) * ((Data[3] & 0x80) ? 4099 : 1) - ((Data[3] & 0x40) ? 3 : 0);
  std::string_view In(reinterpret_cast<const char*>(Data + 5), Size - 5);

  switch (Sel % 8) {
    case 0:
      (void)FlateDecode(In);
      break;
    case 1: {
      // The rows a reduced image inflates must read as the whole output's.
      const std::string All = FlateDecodePredictor(In, P);
      const size_t Stride = 1 + Data[4] % 64;
      const uint64_t Step = 2 + (Sel >> 4);
      std::vector<uint64_t> Rows;
      for (uint64_t Row = Step / 2; Rows.size() < 512; Row += Step) Rows.push_back(Row);
      std::string Expected;
      for (const uint64_t Row : Rows) {
        if (Row * Stride >= All.size()) break;
        Expected.append(All, Row * Stride, Stride);
        if (All.size() < (Row + 1) * Stride) break;
      }
      if (FlateDecodeRows(In, P, Stride, Rows) != Expected) std::abort();
      break;
    }
    case 2: {
      (void)LZWDecode(In, P, Sel & 0x10);
      break;
    }
    case 3:
      (void)ASCII85Decode(In);
      break;
    case 4:
      (void)ASCIIHexDecode(In);
      break;
    case 5:
      (void)RunLengthDecode(In);
      break;
    case 6:
      (void)ApplyPredictor(std::string(In), P);
      break;
    default: {
      // A stream: its dictionary text, then "stream", then the data.
      size_t Split = In.find("stream");
      std::string_view DictText = In.substr(0, Split);
      std::string_view Raw = Split == std::string_view::npos ? std::string_view() : In.substr(Split + 6);
      TPDFObjectPool Pool;
      auto* D = PDFCast<TPDFDictionary>(Pool.Decode(DictText));
      if (!D) return;
      TPDFObject* Target = D;
      Pool.SetOnIndObjLookup([&](TPDFIndRef*, int32_t, int32_t) { return Target; });
      TPDFStream* S = Pool.NewStreamWithDict(std::string(Raw), D);
      (void)S->GetDecodedStream();
      (void)S->GetDecodedStreamWithLookup([&](TPDFIndRef* R) -> TPDFObject* { return R->Obj(); });
      break;
    }
  }
}

}  // namespace huecheck::fuzz
