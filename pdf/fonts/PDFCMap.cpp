#include "pdf/fonts/PDFCMap.h"

#include <array>
#include <cmath>

#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The inside of a string token: without "<" ">" or "(" ")".
std::string_view TokenBody(const TPDFToken& T) {
  std::string_view B = T.Text.substr(1);
  char Close = T.Kind == tkHexString ? '>' : ')';
  if (!B.empty() && B.back() == Close) B.remove_suffix(1);
  return B;
}

bool IsStringToken(const TPDFToken& T) { return T.Kind == tkHexString || T.Kind == tkString; }

// A source code: a hex or literal string of 1 to 4 bytes.
bool ReadCodeToken(const TPDFToken& T, uint32_t& Code, int& Length) {
  uint32_t V = 0;
  if (T.Kind == tkHexString) {
    int Digits = 0;
    for (char C : TokenBody(T)) {
      int D = HexDigit(C);
      if (D < 0) {
        if (PDFIsWhite(uint8_t(C))) continue;
        return false;
      }
      if (++Digits > 8) return false;
      V = (V << 4) | uint32_t(D);
    }
    if (Digits == 0) return false;
    if (Digits & 1) {  // an odd digit count reads as if a 0 followed
      V <<= 4;
      ++Digits;
    }
    Code = V;
    Length = Digits / 2;
    return true;
  }
  if (T.Kind == tkString) {
    std::string Bytes = DecodeLiteralString(TokenBody(T), false);
    if (Bytes.empty() || Bytes.size() > 4) return false;
    for (char C : Bytes) V = (V << 8) | uint8_t(C);
    Code = V;
    Length = int(Bytes.size());
    return true;
  }
  return false;
}

// A CID: a non-negative integer below 2^32.
bool ReadCIDToken(const TPDFToken& T, uint32_t& CID) {
  if (T.Kind != tkNumber) return false;
  double V = T.Number;
  if (!std::isfinite(V) || V < 0 || V > 4294967295.0 || V != std::floor(V)) return false;
  CID = uint32_t(V);
  return true;
}

void AppendUnit(std::u16string& Units, char32_t U) {
  if (Units.size() >= TPDFCMap::MaxDestinationUnits) return;
  Units.push_back(char16_t(U));
}

// A bf destination: UTF-16BE in a hex or literal string (a trailing partial
// unit is dropped), or a number taken as one Unicode value.
bool ReadDestinationToken(const TPDFToken& T, std::u16string& Units) {
  Units.clear();
  if (T.Kind == tkHexString) {
    uint32_t V = 0;
    int Digits = 0;
    for (char C : TokenBody(T)) {
      int D = HexDigit(C);
      if (D < 0) {
        if (PDFIsWhite(uint8_t(C))) continue;
        return false;
      }
      V = (V << 4) | uint32_t(D);
      if (++Digits == 4) {
        AppendUnit(Units, V);
        V = 0;
        Digits = 0;
      }
    }
  } else if (T.Kind == tkString) {
    std::string Bytes = DecodeLiteralString(TokenBody(T), false);
    for (size_t I = 0; I + 1 < Bytes.size(); I += 2) AppendUnit(Units, (uint8_t(Bytes[I]) << 8) | uint8_t(Bytes[I + 1]));
  } else if (T.Kind == tkNumber) {
    double V = T.Number;
    if (!std::isfinite(V) || V < 0 || V > 0x10FFFF || V != std::floor(V)) return false;
    uint32_t U = uint32_t(V);
    if (U >= 0x10000) {
      U -= 0x10000;
      AppendUnit(Units, 0xD800 + (U >> 10));
      AppendUnit(Units, 0xDC00 + (U & 0x3FF));
    } else {
      AppendUnit(Units, U);
    }
  }
  return !Units.empty();
}

void AppendError(std::string& Error, const std::string& More) {
  if (More.empty()) return;
  if (!Error.empty()) Error += "; ";
  Error += More;
}

uint32_t FullRange(int Bytes) { return Bytes >= 4 ? 0xFFFFFFFFu : (uint32_t(1) << (8 * Bytes)) - 1; }

}  // namespace

// ---------------------------------------------------------------------------

std::string CMapNameForMessage(std::string_view Name) {
  std::string Out;
  for (char C : Name.substr(0, 64)) Out += (C > ' ' && C < 127) ? C : '?';
  if (Name.size() > 64) Out += "...";
  return Out;
}

bool TPDFCMapChain::Enter(const std::string& Key, std::string& Error) {
  for (const std::string& K : FKeys)
    if (K == Key) {
      Error = "usecmap cycle through " + CMapNameForMessage(K);
      return false;
    }
  if (FKeys.size() >= MaxDepth) {
    Error = "usecmap chain deeper than " + std::to_string(MaxDepth);
    return false;
  }
  FKeys.push_back(Key);
  return true;
}

// ---------------------------------------------------------------------------

// Reads CMap text token by token. Mapping blocks ("n begincidrange ...
// endcidrange") are read wherever they stand, every entry up to the block's
// end keyword; a malformed entry is skipped and reading picks up at the next
// token that can start an entry.
class TPDFCMap::TParser {
 public:
  TParser(TPDFCMap& Map, std::string_view Text) : FMap(Map), FLexer(Text) {}
  void Run();
  std::string Error;

 private:
  enum TBlock { bkCodespace, bkCIDRange, bkCIDChar, bkNotdefRange, bkNotdefChar, bkBFRange, bkBFChar };

  void ReadBlock(TBlock Kind, std::string_view End);
  void ReadBFArray(const TPDFToken& LowTok, const TPDFToken& HighTok);
  void SkipArray();
  void AddEntry(TBlock Kind, const TPDFToken* Ops);
  bool Count();
  void NoteCodes(uint32_t Low, uint32_t High, int Length);
  void AddBF(uint32_t Low, uint32_t High, const std::u16string& Units);
  void ReadValueAfterName(std::string_view Key);

  TPDFCMap& FMap;
  TPDFLexer FLexer;
  std::vector<TMapRange> FCID;
  std::vector<TMapRange> FBF;
  std::vector<TCodeRange<uint32_t>> FNotdef;
  std::vector<TCodespace> FSpace[4];
  size_t FEntries = 0;
  size_t FSpaces = 0;
  size_t FMalformed = 0;
  bool FStop = false;
  bool FTooMany = false;
  std::u16string FUnits;  // scratch
};

void TPDFCMap::TParser::Run() {
  static const struct {
    std::string_view Begin;
    std::string_view End;
    TBlock Kind;
  } Blocks[] = {
      {"begincodespacerange", "endcodespacerange", bkCodespace},
      {"begincidrange", "endcidrange", bkCIDRange},
      {"begincidchar", "endcidchar", bkCIDChar},
      {"beginnotdefrange", "endnotdefrange", bkNotdefRange},
      {"beginnotdefchar", "endnotdefchar", bkNotdefChar},
      {"beginbfrange", "endbfrange", bkBFRange},
      {"beginbfchar", "endbfchar", bkBFChar},
  };
  TPDFToken T;
  TPDFToken Prev[3];  // the tokens before T, the latest first
  while (!FStop && FLexer.Next(T)) {
    if (T.Kind == tkKeyword) {
      if (T.Text == "endcmap") break;
      if (T.Text == "usecmap") {
        // "/Name usecmap" or "/Name /CMap findresource usecmap".
        const TPDFToken* N = &Prev[0];
        if (Prev[0].Kind == tkKeyword && Prev[0].Text == "findresource") N = &Prev[2];
        if (N->Kind == tkName) FMap.FUseCMapName = DecodeNameEscapes(N->Text);
      }
      for (const auto& B : Blocks)
        if (T.Text == B.Begin) {
          ReadBlock(B.Kind, B.End);
          T.Kind = tkEnd;  // a block is no operand of what follows
          break;
        }
    } else if (T.Kind == tkName) {
      ReadValueAfterName(T.Text);
    }
    Prev[2] = Prev[1];
    Prev[1] = Prev[0];
    Prev[0] = T;
  }

  FMap.FCIDRanges = MakeDisjoint(std::move(FCID));
  FMap.FBFRanges = MakeDisjoint(std::move(FBF));
  FMap.FNotdefRanges = MakeDisjoint(std::move(FNotdef));
  for (int N = 0; N < 4; ++N) FMap.FOwnCodespace[N] = MakeDisjoint(std::move(FSpace[N]));

  if (FMalformed) AppendError(Error, "CMap: " + std::to_string(FMalformed) + " unreadable entries skipped");
  if (FTooMany) AppendError(Error, "CMap: more entries than " + std::to_string(MaxEntries) + "; the rest is ignored");
}

// "/WMode 1", "/CMapName /X", "/Registry (Adobe)" and the like: the value is
// taken when the next token has the right kind, otherwise left to be read
// again.
void TPDFCMap::TParser::ReadValueAfterName(std::string_view Key) {
  enum { kNone, kWMode, kType, kSupplement, kName, kRegistry, kOrdering } What = kNone;
  if (Key == "WMode") What = kWMode;
  else if (Key == "CMapType") What = kType;
  else if (Key == "Supplement") What = kSupplement;
  else if (Key == "CMapName") What = kName;
  else if (Key == "Registry") What = kRegistry;
  else if (Key == "Ordering") What = kOrdering;
  if (What == kNone) return;
  size_t Save = FLexer.Position();
  TPDFToken V;
  if (!FLexer.Next(V)) return;
  bool Taken = true;
  bool Small = V.Kind == tkNumber && V.Number >= 0 && V.Number <= 1000000 && V.Number == std::floor(V.Number);
  switch (What) {
    case kWMode:
      if (Small && V.Number <= 1) FMap.FOwnWMode = int(V.Number);
      else Taken = false;
      break;
    case kType:
      if (Small) FMap.FCMapType = int(V.Number);
      else Taken = false;
      break;
    case kSupplement:
      if (Small) FMap.FSupplement = int(V.Number);
      else Taken = false;
      break;
    case kName:
      if (V.Kind == tkName) FMap.FName = DecodeNameEscapes(V.Text);
      else Taken = false;
      break;
    case kRegistry:
    case kOrdering:
      if (V.Kind == tkString || V.Kind == tkHexString) {
        std::string S = V.Kind == tkString ? DecodeLiteralString(TokenBody(V), false)
                                           : TPDFObjectPool::DecodeHex(V.Text);
        (What == kRegistry ? FMap.FRegistry : FMap.FOrdering) = S.substr(0, 256);
      } else {
        Taken = false;
      }
      break;
    default:
      Taken = false;
  }
  if (!Taken) FLexer.SetPosition(Save);
}

void TPDFCMap::TParser::ReadBlock(TBlock Kind, std::string_view End) {
  const int CodeSlots = (Kind == bkCIDChar || Kind == bkNotdefChar || Kind == bkBFChar) ? 1 : 2;
  const int Total = Kind == bkCodespace ? 2 : CodeSlots + 1;
  TPDFToken Ops[3];
  int N = 0;
  TPDFToken T;
  while (!FStop) {
    if (!FLexer.Next(T)) {
      if (N) ++FMalformed;
      return;
    }
    if (T.Kind == tkKeyword) {
      if (N) ++FMalformed;
      // Another keyword than the block's end (a missing end keyword) is read
      // again outside the block.
      if (T.Text != End) FLexer.SetPosition(T.Position);
      return;
    }
    if (N < CodeSlots) {
      if (IsStringToken(T)) {
        Ops[N++] = T;
        if (N == Total) {
          AddEntry(Kind, Ops);
          N = 0;
        }
      } else {
        // Not a code: drop what was gathered and resume at the next string.
        ++FMalformed;
        N = 0;
        if (T.Kind == tkArrayOpen) SkipArray();
      }
      continue;
    }
    if (Kind == bkBFRange && T.Kind == tkArrayOpen) {
      ReadBFArray(Ops[0], Ops[1]);
      N = 0;
      continue;
    }
    if (T.Kind == tkArrayOpen) {
      ++FMalformed;
      SkipArray();
      N = 0;
      continue;
    }
    if (IsStringToken(T) && Kind != bkBFRange && Kind != bkBFChar) {
      // A CID is a number: the entry lacks its CID, and this string starts
      // the next entry.
      ++FMalformed;
      Ops[0] = T;
      N = 1;
      continue;
    }
    Ops[N] = T;
    AddEntry(Kind, Ops);
    N = 0;
  }
}

void TPDFCMap::TParser::SkipArray() {
  TPDFToken T;
  while (FLexer.Next(T)) {
    if (T.Kind == tkArrayClose) return;
    if (T.Kind == tkKeyword) {
      FLexer.SetPosition(T.Position);
      return;
    }
  }
}

// "lo hi [d0 d1 ...]": code lo + i gets element i, for as many elements as
// the array holds and no code past hi.
void TPDFCMap::TParser::ReadBFArray(const TPDFToken& LowTok, const TPDFToken& HighTok) {
  uint32_t Low = 0, High = 0;
  int LowLen = 0, HighLen = 0;
  bool Ok = ReadCodeToken(LowTok, Low, LowLen) && ReadCodeToken(HighTok, High, HighLen) && LowLen == HighLen &&
            Low <= High;
  if (!Ok) ++FMalformed;
  uint64_t I = 0;
  TPDFToken T;
  while (!FStop && FLexer.Next(T)) {
    if (T.Kind == tkArrayClose) return;
    if (T.Kind == tkKeyword) {
      FLexer.SetPosition(T.Position);
      return;
    }
    if (!IsStringToken(T) && T.Kind != tkNumber && T.Kind != tkName) continue;
    if (Ok && Low + I <= High) {
      uint32_t Code = uint32_t(Low + I);
      if (ReadDestinationToken(T, FUnits)) {
        NoteCodes(Code, Code, LowLen);
        AddBF(Code, Code, FUnits);
      } else {
        ++FMalformed;
      }
    }
    ++I;
  }
}

bool TPDFCMap::TParser::Count() {
  if (++FEntries <= MaxEntries) return true;
  FTooMany = true;
  FStop = true;
  return false;
}

void TPDFCMap::TParser::NoteCodes(uint32_t Low, uint32_t High, int Length) {
  FMap.FCodeLengths |= uint8_t(1u << (Length - 1));
  if (Length == 1)
    for (uint32_t C = Low; C <= High && C < 256; ++C) FMap.FOneByteCodes.set(C);
}

void TPDFCMap::TParser::AddBF(uint32_t Low, uint32_t High, const std::u16string& Units) {
  if (!Count()) return;
  TDestination D{uint32_t(FMap.FUnits.size()), uint32_t(Units.size())};
  FMap.FUnits.insert(FMap.FUnits.end(), Units.begin(), Units.end());
  FMap.FDestinations.push_back(D);
  FBF.push_back({Low, High, {Low, uint32_t(FMap.FDestinations.size() - 1)}});
}

void TPDFCMap::TParser::AddEntry(TBlock Kind, const TPDFToken* Ops) {
  uint32_t Low = 0, High = 0;
  int LowLen = 0, HighLen = 0;
  const bool IsChar = Kind == bkCIDChar || Kind == bkNotdefChar || Kind == bkBFChar;
  if (!ReadCodeToken(Ops[0], Low, LowLen)) {
    ++FMalformed;
    return;
  }
  if (IsChar) {
    High = Low;
  } else if (!ReadCodeToken(Ops[1], High, HighLen) || HighLen != LowLen || High < Low) {
    ++FMalformed;
    return;
  }
  const TPDFToken& Value = Ops[IsChar ? 1 : 2];
  uint32_t CID = 0;
  switch (Kind) {
    case bkCodespace:
      if (++FSpaces > MaxCodespaceRanges) {
        ++FMalformed;
        return;
      }
      FSpace[LowLen - 1].push_back({Low, High, 0});
      return;
    case bkCIDRange:
    case bkCIDChar:
    case bkNotdefRange:
    case bkNotdefChar:
      if (!ReadCIDToken(Value, CID)) {
        ++FMalformed;
        return;
      }
      if (!Count()) return;
      NoteCodes(Low, High, LowLen);
      if (Kind == bkCIDRange || Kind == bkCIDChar)
        FCID.push_back({Low, High, {Low, CID}});
      else
        FNotdef.push_back({Low, High, CID});
      return;
    case bkBFRange:
    case bkBFChar:
      if (!ReadDestinationToken(Value, FUnits)) {
        ++FMalformed;
        return;
      }
      NoteCodes(Low, High, LowLen);
      AddBF(Low, High, FUnits);
      return;
  }
}

// ---------------------------------------------------------------------------

std::shared_ptr<const TPDFCMap> TPDFCMap::Identity(bool Vertical) {
  static const std::array<std::shared_ptr<const TPDFCMap>, 2> Maps = [] {
    auto Make = [](bool V) {
      std::shared_ptr<TPDFCMap> M(new TPDFCMap());
      M->FName = V ? "Identity-V" : "Identity-H";
      M->FRegistry = "Adobe";
      M->FOrdering = "Identity";
      M->FSupplement = 0;
      M->FCMapType = 1;
      M->FOwnWMode = V ? 1 : 0;
      M->FIdentity = true;
      M->FOwnCodespace[1].push_back({0, 0xFFFF, 0});
      M->FCodeLengths = 2;
      M->Finish();
      return std::shared_ptr<const TPDFCMap>(std::move(M));
    };
    return std::array<std::shared_ptr<const TPDFCMap>, 2>{Make(false), Make(true)};
  }();
  return Maps[Vertical ? 1 : 0];
}

std::unique_ptr<TPDFCMap> TPDFCMap::ParseText(std::string_view Text, std::string* Error) {
  std::unique_ptr<TPDFCMap> M(new TPDFCMap());
  TParser P(*M, Text);
  P.Run();
  M->Finish();
  if (Error) *Error = std::move(P.Error);
  return M;
}

std::shared_ptr<const TPDFCMap> TPDFCMap::Load(std::string_view Text, const TPDFCMapLookup& Lookup,
                                               TPDFCMapChain& Chain, std::string& Error) {
  std::string ParseError;
  std::unique_ptr<TPDFCMap> M = ParseText(Text, &ParseError);
  AppendError(Error, ParseError);
  if (!M->FUseCMapName.empty()) {
    std::string LookupError;
    std::shared_ptr<const TPDFCMap> Parent = Lookup ? Lookup(M->FUseCMapName, Chain, LookupError) : nullptr;
    if (!Parent) {
      AppendError(Error, LookupError.empty() ? "CMap named by usecmap not found" : LookupError);
    } else {
      AppendError(Error, LookupError);  // the parent's own problems
      if (!M->SetParent(std::move(Parent)))
        AppendError(Error, "usecmap chain deeper than " + std::to_string(TPDFCMapChain::MaxDepth));
    }
  }
  return std::shared_ptr<const TPDFCMap>(std::move(M));
}

bool TPDFCMap::SetParent(std::shared_ptr<const TPDFCMap> Parent) {
  if (Parent && Parent->FDepth + 1 >= TPDFCMapChain::MaxDepth) return false;
  FParent = std::move(Parent);
  Finish();
  return true;
}

void TPDFCMap::Finish() {
  const TPDFCMap* P = FParent.get();
  FDepth = P ? P->FDepth + 1 : 0;
  FWMode = FOwnWMode >= 0 ? FOwnWMode : (P ? P->FWMode : 0);
  FChainHasCID = FIdentity || !FCIDRanges.empty() || (P && P->FChainHasCID);
  FChainHasBF = !FBFRanges.empty() || (P && P->FChainHasBF);

  bool Own = false;
  for (const auto& S : FOwnCodespace) Own = Own || !S.empty();
  FChainHasCodespace = Own || (P && P->FChainHasCodespace);
  FChainCodeLengths = FCodeLengths | (P ? P->FChainCodeLengths : 0);
  FChainOneByteCodes = FOneByteCodes;
  if (P) FChainOneByteCodes |= P->FChainOneByteCodes;
  const uint8_t Lengths = FChainCodeLengths;
  FChainEmpty = !Own && !FIdentity && FCIDRanges.empty() && FBFRanges.empty() && FNotdefRanges.empty() &&
                (!P || P->FChainEmpty);

  for (int N = 0; N < 4; ++N) {
    FCodespace[N] = FOwnCodespace[N];
    if (P && P->FChainHasCodespace) {
      FCodespace[N].insert(FCodespace[N].end(), P->FCodespace[N].begin(), P->FCodespace[N].end());
      FCodespace[N] = MakeDisjoint(std::move(FCodespace[N]));
    }
  }
  if (!FChainHasCodespace) {
    // No codespace anywhere: codes as long as the longest mapping codes (two
    // bytes when there are none), and one byte where a one-byte entry maps it.
    int Longest = 2;
    if (Lengths) {
      Longest = 1;
      for (int N = 1; N <= 4; ++N)
        if (Lengths & (1u << (N - 1))) Longest = N;
    }
    FCodespace[Longest - 1].push_back({0, FullRange(Longest), 0});
    if (Longest > 1 && (Lengths & 1)) {
      std::vector<TCodespace> Ones;
      for (uint32_t C = 0; C < 256; ++C)
        if (FChainOneByteCodes.test(C)) Ones.push_back({C, C, 0});
      FCodespace[0] = MakeDisjoint(std::move(Ones));
    }
  }
  FShortestCode = 2;
  for (int N = 4; N >= 1; --N)
    if (!FCodespace[N - 1].empty()) FShortestCode = uint8_t(N);
}

// ---------------------------------------------------------------------------

TPDFCMap::TCode TPDFCMap::ReadCode(std::string_view Bytes, size_t Pos) const {
  TCode R;
  if (Pos >= Bytes.size()) return R;
  const size_t Left = Bytes.size() - Pos;
  const uint8_t* B = reinterpret_cast<const uint8_t*>(Bytes.data()) + Pos;
  uint32_t C = 0;
  for (size_t N = 1; N <= 4 && N <= Left; ++N) {
    C = (C << 8) | B[N - 1];
    const auto& Space = FCodespace[N - 1];
    if (!Space.empty() && FindCodeRange(Space, C)) {
      R.Code = C;
      R.Length = uint8_t(N);
      R.Valid = true;
      return R;
    }
  }
  size_t Len = FShortestCode < Left ? FShortestCode : Left;
  C = 0;
  for (size_t N = 0; N < Len; ++N) C = (C << 8) | B[N];
  R.Code = C;
  R.Length = uint8_t(Len);
  return R;
}

void TPDFCMap::SplitCodes(std::string_view Bytes, std::vector<TCode>& Codes) const {
  size_t Pos = 0;
  while (Pos < Bytes.size()) {
    TCode C = ReadCode(Bytes, Pos);
    Codes.push_back(C);
    Pos += C.Length;
  }
}

bool TPDFCMap::LookupOwnCID(uint32_t Code, uint32_t& CID) const {
  if (FIdentity) {
    CID = Code;
    return true;
  }
  const TMapRange* R = FindCodeRange(FCIDRanges, Code);
  if (!R) return false;
  uint64_t V = uint64_t(R->Value.Value) + (Code - R->Value.Origin);
  if (V > 0xFFFFFFFFu) return false;
  CID = uint32_t(V);
  return true;
}

bool TPDFCMap::LookupOwnUnicode(uint32_t Code, std::u32string& Out) const {
  Out.clear();
  if (FIdentity) {
    Out.push_back(char32_t(Code));
    return true;
  }
  const TMapRange* R = FindCodeRange(FBFRanges, Code);
  if (!R) return false;
  const TDestination& D = FDestinations[R->Value.Value];
  const char16_t* U = FUnits.data() + D.Start;
  const uint32_t Step = Code - R->Value.Origin;
  for (uint32_t I = 0; I < D.Count; ++I) {
    uint32_t V = U[I];
    if (I + 1 == D.Count) V = (V + Step) & 0xFFFF;
    if (V >= 0xD800 && V < 0xDC00 && I + 1 < D.Count) {
      uint32_t W = U[I + 1];
      if (I + 2 == D.Count) W = (W + Step) & 0xFFFF;
      if (W >= 0xDC00 && W < 0xE000) {
        Out.push_back(char32_t(0x10000 + ((V - 0xD800) << 10) + (W - 0xDC00)));
        ++I;
        continue;
      }
    }
    Out.push_back(char32_t(V));
  }
  return true;
}

bool TPDFCMap::LookupCID(uint32_t Code, uint32_t& CID) const {
  for (const TPDFCMap* M = this; M; M = M->FParent.get())
    if (M->LookupOwnCID(Code, CID)) return true;
  if (!FChainHasCID && FChainHasBF) {
    std::u32string U;
    for (const TPDFCMap* M = this; M; M = M->FParent.get()) {
      const TMapRange* R = FindCodeRange(M->FBFRanges, Code);
      if (!R) continue;
      const TDestination& D = M->FDestinations[R->Value.Value];
      uint32_t First = M->FUnits[D.Start];
      if (D.Count == 1) First = (First + (Code - R->Value.Origin)) & 0xFFFF;
      CID = First;
      return true;
    }
  }
  for (const TPDFCMap* M = this; M; M = M->FParent.get())
    if (const auto* R = FindCodeRange(M->FNotdefRanges, Code)) {
      CID = R->Value;
      return false;
    }
  CID = 0;
  return false;
}

bool TPDFCMap::LookupUnicode(uint32_t Code, std::u32string& Out) const {
  for (const TPDFCMap* M = this; M; M = M->FParent.get())
    if (M->LookupOwnUnicode(Code, Out)) return true;
  Out.clear();
  if (!FChainHasBF && FChainHasCID) {
    uint32_t CID = 0;
    for (const TPDFCMap* M = this; M; M = M->FParent.get())
      if (M->LookupOwnCID(Code, CID)) {
        Out.push_back(char32_t(CID));
        return true;
      }
  }
  return false;
}

void TPDFCMap::ForEachCIDRange(const std::function<void(uint32_t, uint32_t, uint32_t)>& F) const {
  for (const TPDFCMap* M = this; M; M = M->FParent.get()) {
    if (M->FIdentity) F(0, 0xFFFF, 0);
    for (const TMapRange& R : M->FCIDRanges) {
      uint64_t First = uint64_t(R.Value.Value) + (R.Low - R.Value.Origin);
      if (First > 0xFFFFFFFFu) continue;
      F(R.Low, R.High, uint32_t(First));
    }
  }
}

}  // namespace huecheck
