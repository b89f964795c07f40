/*
 * Turns a stream's raw bytes into decoded data by running the filters its dictionary names, in
 * order, each stage reading the output of the one before. DecodeStreamDataImpl collects filter
 * names and parameters, then loops over the stages; DecodeStreamData runs it inside DecodeNoThrow.
 * The TPDFStream getters lead there, while SetTo goes the other way and keeps the dictionary in
 * step with the bytes it stores.
 */
#include "pdf/syntax/FilterChain.h"

#include <algorithm>
#include <vector>

#include "pdf/syntax/FilterLimits.h"
#include "pdf/syntax/FlateFilter.h"
#include "pdf/syntax/LZWFilter.h"
#include "pdf/syntax/SimpleFilters.h"

namespace huecheck {

static std::string DecodeStreamDataImpl(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare) {
  // Reserves Spare extra bytes so that the caller can append that many without a reallocation.
  auto Copy = [Spare](std::string_view Bytes) {
    std::string Out;
    Out.reserve(Bytes.size() + Spare);
    Out.append(Bytes);
    return Out;
  };
  const TPDFDictionary* Dict = Stream.GetDict();
  if (!Dict) return Copy(Stream.RawData());
  TPDFObject* F = FollowRef(Dict->FindValueByKeyName("Filter", false), Lookup);
  std::vector<const TPDFName*> Filters;
  if (auto* N = PDFCast<TPDFName>(F)) {
    Filters.push_back(N);
  } else if (auto* A = PDFCast<TPDFArray>(F)) {
    for (TPDFObject* Item : A->Items())
      if (auto* IN = PDFCast<TPDFName>(FollowRef(Item, Lookup))) Filters.push_back(IN);
  }
  if (Filters.empty()) return Copy(Stream.RawData());

  // DP is consulted only when the dictionary has no DecodeParms key.
  TPDFObject* P = Dict->FindIndexByKeyName("DecodeParms") >= 0 ? Dict->FindValueByKeyName("DecodeParms", false)
                                                                : Dict->FindValueByKeyName("DP", false);
  P = FollowRef(P, Lookup);
  std::vector<const TPDFDictionary*> Parms(Filters.size(), nullptr);
  if (auto* PD = PDFCast<TPDFDictionary>(P)) {
    // A lone dictionary belongs to the first filter; the others keep null and so run with default
    // parameters.
    Parms[0] = PD;
  } else if (auto* PA = PDFCast<TPDFArray>(P)) {
    // The parameter array may be shorter or longer than the filter list; the smaller count keeps
    // both indexes in range.
    size_t M = std::min(Filters.size(), size_t(PA->GetCount()));
    for (size_t i = 0; i < M; ++i) Parms[i] = PDFCast<TPDFDictionary>(FollowRef(PA->GetItem(int32_t(i)), Lookup));
  }

  std::string Data;
  std::string_view Cur = Stream.RawData();
  // Tells "no filter ran" from "a filter produced nothing". An empty result must be returned as
  // empty, not replaced by the raw bytes.
  bool Owned = false;
  // Every stage is bounded by the output limit, and the chain as a whole by
  // twice that: a Filter array that repeats an expanding filter many times
  // would otherwise multiply the work by its length.
  const size_t Budget = 2 * MaxDecodedSize();
  size_t Produced = 0;
  // The budget is tested before a stage starts, so the last one may overshoot it. If two stages
  // each produce the full limit, Produced equals Budget and a third does not start; the data is
  // then returned as the second left it.
  for (size_t i = 0; i < Filters.size() && Produced < Budget; ++i) {
    const std::string& Name = Filters[i]->Value();
    const TPDFDictionary* D = Parms[i];
    std::string Next;
    if (Name == "FlateDecode" || Name == "Fl") {
      TPredictorParms FP;
      if (D) {
        FP.Colors = IntParam(D, "Colors", 1, Lookup);
        FP.BitsPerComponent = IntParam(D, "BitsPerComponent", 8, Lookup);
        FP.Columns = IntParam(D, "Columns", 1, Lookup);
        FP.Predictor = IntParam(D, "Predictor", 1, Lookup);
      }
      // Only the last stage's output reaches the caller, so reserving Spare earlier would be
      // wasted.
      if (FP.Predictor < 2 && i + 1 == Filters.size() && Spare > 0)
        Next = FlateDecode(Cur, 0, Spare);
      else
        Next = FP.Predictor < 2 ? FlateDecode(Cur) : FlateDecodePredictor(Cur, FP);
    } else if (Name == "RunLengthDecode" || Name == "RL") {
      Next = RunLengthDecode(Cur);
    } else if (Name == "ASCII85Decode" || Name == "A85") {
      Next = ASCII85Decode(Cur);
    } else if (Name == "ASCIIHexDecode") {
      Next = ASCIIHexDecode(Cur);
    } else if (Name == "LZWDecode") {
      TPredictorParms LP;
      bool Early = true;
      if (D) {
        LP.Colors = IntParam(D, "Colors", 1, Lookup);
        LP.BitsPerComponent = IntParam(D, "BitsPerComponent", 8, Lookup);
        LP.Columns = IntParam(D, "Columns", 1, Lookup);
        LP.Predictor = IntParam(D, "Predictor", 1, Lookup);
        // Any EarlyChange value other than 1 turns early change off; a missing one leaves it on.
        Early = IntParam(D, "EarlyChange", 1, Lookup) == 1;
      }
      Next = LZWDecode(Cur, LP, Early);
    } else {
      continue;  // image codecs, Crypt and unknown names: data unchanged
    }
    Produced += Next.size();
    // Cur may still view the old Data, so Next is completed before Data is replaced, and Cur is
    // pointed at the new bytes straight after.
    Data = std::move(Next);
    Cur = Data;
    Owned = true;
  }
  if (Owned) return Data;  // moved out: a conditional expression would copy it
  return Copy(Cur);
}

std::string DecodeStreamData(const TPDFStream& Stream, const TPDFRefLookup& Lookup, size_t Spare) {
  return DecodeNoThrow([&] { return DecodeStreamDataImpl(Stream, Lookup, Spare); });
}

// ---------------------------------------------------------------------------
// A stream's data through its filters

void TPDFStream::SetTo(std::string_view Data, bool Compress) {
  if (Compress) {
    SetStream(FlateEncode(Data));
    FDictionary->Add("Filter", FOwner->NewCommonName("FlateDecode"));
    // Parameters left from earlier content could name a predictor, which would then be undone on
    // data that was never predicted.
    FDictionary->PurgeKey("DecodeParms");
  } else {
    SetStream(std::string(Data));
    // The bytes are now plain, and a remaining Filter entry would have them decoded on the next
    // read.
    FDictionary->PurgeKey("Filter");
    FDictionary->PurgeKey("DecodeParms");
  }
}

std::string TPDFStream::GetDecodedStream() const { return DecodeStreamData(*this, TPDFRefLookup()); }
std::string TPDFStream::GetDecodedStream(size_t Spare) const {
  return DecodeStreamData(*this, TPDFRefLookup(), Spare);
}

// Without a filter the view points into the stream itself and nothing is copied; otherwise it
// points into Store. It therefore holds only while the stream's data and Store stay unchanged.
std::string_view TPDFStream::DecodedView(std::string& Store) const {
  const TPDFObject* F = FDictionary ? FDictionary->FindValueByKeyName("Filter", false) : nullptr;
  if (!F || F->IsNull()) return FStream;
  Store = GetDecodedStream();
  return Store;
}

std::string TPDFStream::GetDecodedStreamWithLookup(const TPDFRefLookup& Lookup) const {
  return DecodeStreamData(*this, Lookup);
}

std::u16string TPDFStream::GetDecodedTextStream() const { return PDFTextToUnicode(GetDecodedStream()); }

}  // namespace huecheck
