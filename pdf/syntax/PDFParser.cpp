/*
 * Turns PDF syntax text into objects held by a pool, or into flat tokens for callers that don't
 * need an object tree. The recursive parser keeps one cursor, FPos: ReadToken picks a reader from
 * the first character, and the container readers call it again one level deeper. The readers cut
 * out raw text and leave its meaning to free functions that decode numbers, names and strings,
 * some of which the lexer and the pool also use. Damaged input is not reported as an error: a
 * reader returns nullptr, the container around it ends there, and the pool's entry points replace
 * a missing result with a null object.
 */
#include "pdf/syntax/PDFParser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "pdf/syntax/HexText.h"

namespace huecheck {

namespace {

enum : uint8_t { cWhite = 1, cDelim = 2, cDigit = 4, cHex = 8 };

// Built at compile time and indexed by unsigned byte. White space also carries the delimiter bit,
// so one IsDelim test finds the end of a name or keyword.
struct TCharTable {
  uint8_t C[256] = {};
  constexpr TCharTable() {
    for (int ch : {0, 9, 10, 12, 13, 32}) C[ch] |= cWhite | cDelim;
    for (int ch : {'(', ')', '<', '>', '[', ']', '/', '%', '{'}) C[ch] |= cDelim;
    for (int ch = '0'; ch <= '9'; ++ch) C[ch] |= cDigit | cHex;
    for (int ch = 'A'; ch <= 'F'; ++ch) C[ch] |= cHex;
    for (int ch = 'a'; ch <= 'f'; ++ch) C[ch] |= cHex;
  }
};
constexpr TCharTable kChars;

inline bool IsWhite(char C) { return kChars.C[uint8_t(C)] & cWhite; }
inline bool IsDelim(char C) { return kChars.C[uint8_t(C)] & cDelim; }
inline bool IsDigit(char C) { return kChars.C[uint8_t(C)] & cDigit; }
inline bool IsHex(char C) { return kChars.C[uint8_t(C)] & cHex; }
// Needs a character that IsHex accepts. The mask 0x5F folds lower case to upper: 'f' is 0x66,
// becomes 0x46 ('F'), and gives 15.
inline int HexValue(char C) {
  if (C <= '9') return C - '0';
  return (C & 0x5F) - 'A' + 10;
}

// A 32-bit integer text: optional sign, then only digits. false when it is
// anything else or does not fit.
bool ParseInt32(std::string_view T, int32_t& V) {
  size_t i = 0;
  bool Neg = false;
  if (i < T.size() && (T[i] == '-' || T[i] == '+')) Neg = T[i++] == '-';
  if (i >= T.size()) return false;
  int64_t R = 0;
  for (; i < T.size(); ++i) {
    if (!IsDigit(T[i])) return false;
    R = R * 10 + (T[i] - '0');
    // Checking inside the loop keeps a very long run of digits from overflowing R. 2^31 itself
    // must pass here because it is valid after a minus sign; the range test below rejects it when
    // positive.
    if (R > int64_t(1) << 31) return false;
  }
  if (Neg) R = -R;
  if (R < std::numeric_limits<int32_t>::min() || R > std::numeric_limits<int32_t>::max()) return false;
  V = int32_t(R);
  return true;
}

// Same grammar as ParseInt32 over the full 64-bit range. V is left untouched on failure.
bool ParseInt64(std::string_view T, int64_t& V) {
  size_t i = 0;
  bool Neg = false;
  if (i < T.size() && (T[i] == '-' || T[i] == '+')) Neg = T[i++] == '-';
  if (i >= T.size()) return false;
  uint64_t R = 0;
  for (; i < T.size(); ++i) {
    if (!IsDigit(T[i])) return false;
    uint64_t D = uint64_t(T[i] - '0');
    // Tested before multiplying: R is at most 922337203685477580 here, so R * 10 + 9 still fits in
    // uint64_t. The test after the sum then applies the exact limit of 2^63.
    if (R > (uint64_t(1) << 63) / 10) return false;
    R = R * 10 + D;
    if (R > (uint64_t(1) << 63)) return false;
  }
  if (!Neg && R > uint64_t(std::numeric_limits<int64_t>::max())) return false;
  // Negating as unsigned avoids signed overflow for a magnitude of 2^63, which becomes the
  // smallest int64_t.
  V = Neg ? int64_t(0 - R) : int64_t(R);
  return true;
}

// A number as an object or generation number: truncated toward zero, 0 when
// it does not fit 32 bits.
int32_t TruncToInt32(double V) {
  // A very long digit run can reach infinity, and converting that or any out-of-range double to an
  // integer is undefined, so both are ruled out before the cast.
  if (!std::isfinite(V)) return 0;
  double T = std::trunc(V);
  if (T < -2147483648.0 || T > 2147483647.0) return 0;
  return int32_t(T);
}

}  // namespace

bool PDFIsWhite(uint8_t C) { return kChars.C[C] & cWhite; }
bool PDFIsDelimiter(uint8_t C) { return kChars.C[C] & cDelim; }

namespace {

// 10^K in extended precision: exact for K up to 27, where a table entry is
// what std::pow gives too; beyond that std::pow as before.
long double PowerOfTen(int K) {
  static constexpr long double Table[28] = {
      1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
      1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  // K must not be negative, since it indexes the table directly. PDFDecimalRule passes 1 to 36.
  return K < 28 ? Table[K] : std::pow(10.0L, K);
}

// The run of digits at T[i], i moved past it: its first Max digits
// accumulated in extended precision (Count of them), the rest skipped. Up to
// 19 digits every step of that sum is a whole number below 2^64, exact, so
// they are summed as an integer first: the same value, fewer slow steps.
long double ReadDigits(std::string_view T, size_t& i, int Max, int& Count) {
  const size_t N = T.size();
  uint64_t Head = 0;
  Count = 0;
  while (i < N && IsDigit(T[i]) && Count < std::min(Max, 19)) {
    Head = Head * 10 + uint64_t(T[i++] - '0');
    ++Count;
  }
  long double V = static_cast<long double>(Head);
  for (; i < N && IsDigit(T[i]); ++i)
    if (Count < Max) {
      V = V * 10 + (T[i] - '0');
      ++Count;
    }
  return V;
}

}  // namespace

// Lenient decimal reading: leading spaces, any number of minus signs, digits, then an optional
// fraction. It stops at the first character that doesn't fit and keeps what it has, so "1.2-3"
// gives 1.2, "--5" gives -5 and empty text gives 0.
double PDFDecimalRule(std::string_view T) {
  size_t i = 0, N = T.size();
  while (i < N && T[i] == ' ') ++i;
  bool Neg = false;
  while (i < N && T[i] == '-') {
    Neg = true;
    ++i;
  }
  int Count = 0;
  long double V = ReadDigits(T, i, INT_MAX, Count);
  if (i < N && T[i] == '.') {
    ++i;
    // Digits beyond what extended precision can hold change nothing; they
    // are read but not accumulated, so very long fractions stay finite.
    const long double F = ReadDigits(T, i, 36, Count);
    // The fraction is read as a whole number and scaled once by its digit count: for "12.50", F is
    // 50 and Count is 2, so 50 / 100 is added to 12. Count is 0 when no digit follows the point.
    if (Count > 0) V += F / PowerOfTen(Count);
  }
  if (Neg) V = -V;
  return double(V);
}

// Picks one of three rules from the text. With an 'E' (upper case), the part before it is scaled
// by a power of ten, so "1E3" gives 1000. Short text without a point must be a clean integer.
// Everything else goes through PDFDecimalRule.
double PDFStrToNumber(std::string_view T) {
  size_t E = T.find('E');
  if (E != std::string_view::npos) {
    std::string_view M = T.substr(0, E);
    double Mant = PDFDecimalRule(M);
    int64_t Exp = 0;
    // An unreadable exponent counts as 0, so "5E2E3" gives 5.
    if (!ParseInt64(T.substr(E + 1), Exp)) Exp = 0;
    if (Exp == 0 || Mant == 0) return Mant;
    // Far beyond the range of a double either way; keep pow finite.
    if (Exp > 10000) Exp = 10000;
    if (Exp < -10000) Exp = -10000;
    return double(static_cast<long double>(Mant) * std::pow(10.0L, static_cast<long double>(Exp)));
  }
  // Up to eight characters cannot overflow 32 bits. This path is stricter than PDFDecimalRule:
  // "12-3" gives 0 here, while the longer "123456-78" gives 123456.
  if (T.find('.') == std::string_view::npos && T.size() < 9) {
    int32_t V = 0;
    if (!ParseInt32(T, V)) return 0;
    return V;
  }
  return PDFDecimalRule(T);
}

// Decodes the text between the outer parentheses, which the caller has already removed. ReadCRAsLF
// turns an unescaped CR or CR LF into a single LF; without it those bytes are kept as they are.
std::string DecodeLiteralString(std::string_view B, bool ReadCRAsLF) {
  std::string R;
  size_t N = B.size();
  R.reserve(N);
  for (size_t i = 0; i < N; ++i) {
    char C = B[i];
    if (C == '\r' && ReadCRAsLF) {
      R.push_back('\n');
      if (i + 1 < N && B[i + 1] == '\n') ++i;
      continue;
    }
    if (C != '\\') {
      R.push_back(C);
      continue;
    }
    // A lone backslash at the very end is dropped.
    if (++i >= N) break;
    char Esc = B[i];
    switch (Esc) {
      case 'b': R.push_back('\b'); break;
      case 'f': R.push_back('\f'); break;
      case 'n': R.push_back('\n'); break;
      case 'r': R.push_back('\r'); break;
      case 't': R.push_back('\t'); break;
      case '(':
      case ')':
      case '\\': R.push_back(Esc); break;
      // A backslash before a line end joins the two lines and adds nothing to the result; CR LF
      // counts as one line end.
      case '\n': break;
      case '\r':
        if (i + 1 < N && B[i + 1] == '\n') ++i;
        break;
      default:
        if (Esc >= '0' && Esc <= '7') {
          unsigned V = unsigned(Esc - '0');
          // Takes up to two more octal digits, so a code has one to three: \101 gives 65, 'A'.
          // Three digits can reach 511, hence the mask to one byte below.
          for (int k = 0; k < 2 && i + 1 < N && B[i + 1] >= '0' && B[i + 1] <= '7'; ++k) V = V * 8 + unsigned(B[++i] - '0');
          R.push_back(char(V & 0xFF));
        } else {
          // For an unknown escape the backslash is dropped and the character kept.
          R.push_back(Esc);
        }
    }
  }
  return R;
}

std::string DecodeNameEscapes(std::string_view Raw) {
  if (Raw.find('#') == std::string_view::npos) return std::string(Raw);
  std::string R;
  R.reserve(Raw.size());
  for (size_t i = 0; i < Raw.size(); ++i) {
    // A '#' without two hex digits after it stays as a literal character. "A#20B" becomes "A B",
    // while "A#2" is unchanged.
    if (Raw[i] == '#' && i + 2 < Raw.size() && IsHex(Raw[i + 1]) && IsHex(Raw[i + 2])) {
      R.push_back(char(HexValue(Raw[i + 1]) * 16 + HexValue(Raw[i + 2])));
      i += 2;
    } else {
      R.push_back(Raw[i]);
    }
  }
  return R;
}

// Characters that are not hex digits are skipped, white space included. Hi holds the first digit
// of a pair, or -1 when none is waiting.
std::string DecodeHexStringBody(std::string_view Body) {
  std::string R;
  R.reserve(Body.size() / 2 + 1);
  int Hi = -1;
  for (char C : Body) {
    if (!IsHex(C)) continue;
    int V = HexValue(C);
    if (Hi < 0) {
      Hi = V;
    } else {
      R.push_back(char(Hi * 16 + V));
      Hi = -1;
    }
  }
  // An odd last digit is completed with 0: "414" gives the bytes 0x41 and 0x40.
  if (Hi >= 0) R.push_back(char(Hi * 16));
  return R;
}

// A comment ends before its CR or LF, which the next round takes as white space. Returns the
// text's length when nothing else follows.
size_t PDFSkipWhiteAndComments(std::string_view Text, size_t Pos) {
  const size_t N = Text.size();
  const char* T = Text.data();
  while (Pos < N) {
    char C = T[Pos];
    if (IsWhite(C)) {
      ++Pos;
    } else if (C == '%') {
      while (Pos < N && T[Pos] != '\n' && T[Pos] != '\r') ++Pos;
    } else {
      break;
    }
  }
  return Pos;
}

// ---------------------------------------------------------------------------
// TPDFParser

void TPDFParser::SkipWhiteAndComments() { FPos = PDFSkipWhiteAndComments(FText, FPos); }

// Reads one object from the current position. nullptr means the text ended or no object starts
// here; Position() then tells how far the scan got.
TPDFObject* TPDFParser::ReadObject() {
  SkipWhiteAndComments();
  return ReadToken(0);
}

// FPos must not lie past the end, or the unsigned subtraction would wrap. The word has to be
// followed by a delimiter or the end of the text, so "trueX" does not match.
bool TPDFParser::KeywordAt(std::string_view Word) const {
  if (FText.size() - FPos < Word.size()) return false;
  if (FText.compare(FPos, Word.size(), Word) != 0) return false;
  size_t After = FPos + Word.size();
  return After == FText.size() || IsDelim(FText[After]);
}

// Lets nullptr through, so a reader's failure reaches ReadToken's caller unchanged.
TPDFObject* TPDFParser::Adopt(TPDFObject* O) {
  if (O) FPool->AddObject(O);
  return O;
}

// Every object the scanner returns already belongs to the pool.
TPDFObject* TPDFParser::ReadToken(int Depth) {
  if (FPos >= FText.size()) return nullptr;
  char C = FText[FPos];
  size_t Remaining = FText.size() - FPos;
  // "<<>>" is the shortest dictionary, so with fewer than four characters left the '<' is read as
  // a hex string instead. At the depth limit the token is refused without moving FPos: the
  // container asking for it ends there, which bounds the recursion.
  if (C == '<' && Remaining >= 4 && FText[FPos + 1] == '<') return Depth < PDFMaxNestingDepth ? ReadDictionary(Depth) : nullptr;
  if (C == '[') return Depth < PDFMaxNestingDepth ? ReadArray(Depth) : nullptr;
  if (C == 't' && KeywordAt("true")) {
    FPos += 4;
    return Adopt(new TPDFBoolean(FPool, true));
  }
  if (C == 'f' && KeywordAt("false")) {
    FPos += 5;
    return Adopt(new TPDFBoolean(FPool, false));
  }
  if (C == 'n' && KeywordAt("null")) {
    FPos += 4;
    return Adopt(new TPDFNull(FPool));
  }
  if (C == '-' || C == '.' || IsDigit(C)) return Adopt(ReadNumberOrRef());
  if (C == '(') return Adopt(ReadLiteral());
  if (C == '<') return Adopt(ReadHex());
  if (C == '/') return Adopt(ReadName());
  // The closing "]" and ">>" arrive here too. This nullptr is how the container readers learn that
  // they have reached their end.
  return nullptr;
}

TPDFObject* TPDFParser::ReadDictionary(int Depth) {
  FPos += 2;
  auto* D = new TPDFDictionary(FPool);
  // Adopted before its entries are read, so the pool already holds the dictionary if an allocation
  // fails further on.
  Adopt(D);
  // Large dictionaries get a key index so that repeated keys are found in
  // constant time; small ones are searched linearly.
  std::unordered_map<std::string_view, size_t> Index;
  constexpr size_t IndexFrom = 16;
  for (;;) {
    SkipWhiteAndComments();
    TPDFObject* Key = ReadToken(Depth + 1);
    if (!Key) break;
    SkipWhiteAndComments();
    if (!Key->IsName()) {
      // A key that is not a name is skipped with its value, as readers
      // repair it; when a name follows, the stray token had no value and
      // that name is the next key.
      if (FPos < FText.size() && FText[FPos] != '/' && !ReadToken(Depth + 1)) break;
      continue;
    }
    TPDFObject* Value = ReadToken(Depth + 1);
    // A key without a value is dropped, as in "<</A>>", which gives an empty dictionary.
    if (!Value) break;
    auto* K = static_cast<TPDFName*>(Key);
    std::vector<TPDFEntry>& E = D->FEntries;
    size_t Found = SIZE_MAX;
    if (E.size() < IndexFrom) {
      for (size_t i = 0; i < E.size(); ++i)
        if (E[i].Key->Value() == K->Value()) {
          Found = i;
          break;
        }
    } else {
      // Empty at this point means not built yet, since there are at least 16 entries to put in.
      // The index holds views of the key names, so those name objects must stay alive and
      // unchanged while it is in use.
      if (Index.empty())
        for (size_t i = 0; i < E.size(); ++i) Index.emplace(E[i].Key->Value(), i);
      auto It = Index.find(K->Value());
      if (It != Index.end()) Found = It->second;
    }
    if (Found != SIZE_MAX) {
      // For a repeated key the last value wins, but the entry keeps its first position and key
      // object.
      E[Found].Value = Value;
    } else {
      E.push_back({K, Value});
      if (!Index.empty()) Index.emplace(K->Value(), E.size() - 1);
    }
  }
  // A missing ">>" is tolerated: the entries read so far are still returned.
  if (FPos + 1 < FText.size() && FText[FPos] == '>' && FText[FPos + 1] == '>') FPos += 2;
  // Filling the object from text does not count as a change to it.
  D->FChanged = false;
  return D;
}

// Reads items until ReadToken finds none, which may be at "]", at the end of the text or at
// something that is no object. "[1 foo 2]" gives an array holding just 1, with FPos left at "foo".
TPDFObject* TPDFParser::ReadArray(int Depth) {
  ++FPos;
  auto* A = new TPDFArray(FPool);
  Adopt(A);
  bool First = true;
  for (;;) {
    SkipWhiteAndComments();
    TPDFObject* Item = ReadToken(Depth + 1);
    if (!Item) break;
    A->FItems.push_back(Item);
    if (First && Item->IsIndRef()) {
      // An array of references (a Kids array): count the R up to "]" and
      // reserve room for them. The look-ahead is bounded so that a file full
      // of unclosed arrays is not scanned to its end again and again.
      size_t End = std::min(FText.size(), FPos + (size_t(1) << 16));
      size_t Count = 0;
      // In "[3 0 R 4 0 R 5 0 R]" the scan starts after the first R and counts 2, so room is
      // reserved for 3. A wrong count costs memory or a reallocation, not correctness.
      for (size_t i = FPos; i < End && FText[i] != ']'; ++i) Count += FText[i] == 'R';
      A->FItems.reserve(A->FItems.size() + Count);
    }
    First = false;
  }
  if (FPos < FText.size() && FText[FPos] == ']') ++FPos;
  A->FChanged = false;
  return A;
}

// Reads a number, then looks ahead for a generation number and an R that would make it a
// reference. ReadToken has checked that the first character is a digit, '-' or '.'.
TPDFObject* TPDFParser::ReadNumberOrRef() {
  const size_t N = FText.size();
  const char* T = FText.data();
  size_t Start = FPos;
  bool Dot = T[Start] == '.', Exp = false;
  size_t i = Start + 1;
  while (i < N) {
    char C = T[i];
    if (IsDigit(C)) {
      ++i;
    } else if (C == '.' && !Dot) {
      Dot = true;
      ++i;
    } else if (C == 'E') {
      Exp = true;
      ++i;
    } else {
      break;
    }
  }
  if (Exp) {
    // With an exponent the token is measured again by a looser rule, because the first scan stops
    // at the minus in "1E-5".
    i = Start + 1;
    while (i < N && (IsDigit(T[i]) || T[i] == '.' || T[i] == '-' || T[i] == 'E')) ++i;
  }
  std::string_view Text(T + Start, i - Start);
  double Value = PDFStrToNumber(Text);
  FPos = i;

  if (Text.find('.') == std::string_view::npos) {
    // From here FPos moves ahead on trial. In "[1 2 3]" the reader at 1 finds 2 but no R after it,
    // so FPos goes back to just behind the 1 and the 2 is read as its own item.
    size_t Saved = FPos;
    SkipWhiteAndComments();
    if (FPos < N && IsDigit(T[FPos])) {
      size_t G = FPos;
      while (G < N && (IsDigit(T[G]) || T[G] == '.')) ++G;
      std::string_view GenText(T + FPos, G - FPos);
      double Gen;
      if (GenText.find('.') == std::string_view::npos) {
        int32_t V = 0;
        Gen = ParseInt32(GenText, V) ? V : 0;
      } else {
        // A generation written with a point, such as "0.0", is accepted and truncated when the
        // reference is made.
        Gen = PDFDecimalRule(GenText);
      }
      FPos = G;
      SkipWhiteAndComments();
      if (FPos < N && T[FPos] == 'R') {
        ++FPos;
        const int32_t ObjNum = TruncToInt32(Value);
        FPool->NoteReferencedNumber(ObjNum);
        return new TPDFIndRef(FPool, ObjNum, TruncToInt32(Gen));
      }
    }
    FPos = Saved;
  }
  return new TPDFNumeric(FPool, Value);
}

// Finds the matching parenthesis by counting nested ones: "(a(b)c)" has the body "a(b)c". Decoding
// comes afterwards, on the body alone.
TPDFObject* TPDFParser::ReadLiteral() {
  const size_t N = FText.size();
  const char* T = FText.data();
  size_t i = FPos + 1;
  int64_t Depth = 1;
  while (i < N) {
    char C = T[i];
    // Escaped pairs are stepped over whole. An escaped parenthesis must not change the depth, and
    // an escaped backslash must not escape what follows it.
    if (C == '\\' && i + 1 < N && (T[i + 1] == '(' || T[i + 1] == ')' || T[i + 1] == '\\')) {
      i += 2;
      continue;
    }
    if (C == '(') {
      ++Depth;
    } else if (C == ')') {
      if (--Depth == 0) break;
    }
    ++i;
  }
  // An unclosed string gives nullptr and leaves FPos at its opening parenthesis.
  if (Depth != 0) return nullptr;
  std::string_view Body(T + FPos + 1, i - FPos - 1);
  FPos = i + 1;
  return new TPDFString(FPool, DecodeLiteralString(Body), smLiteral);
}

// Without a closing '>' the string takes the rest of the text.
TPDFObject* TPDFParser::ReadHex() {
  const size_t N = FText.size();
  size_t Close = FText.find('>', FPos + 1);
  size_t End = Close == std::string_view::npos ? N : Close;
  std::string_view Body = FText.substr(FPos + 1, End - FPos - 1);
  FPos = Close == std::string_view::npos ? N : Close + 1;
  return new TPDFString(FPool, DecodeHexStringBody(Body), smHex);
}

// A slash followed directly by a delimiter gives an empty name. The end is found on the raw text,
// so an escaped delimiter such as #20 stays part of the name.
TPDFObject* TPDFParser::ReadName() {
  const size_t N = FText.size();
  size_t i = FPos + 1;
  while (i < N && !IsDelim(FText[i])) ++i;
  std::string_view Raw = FText.substr(FPos + 1, i - FPos - 1);
  FPos = i;
  return new TPDFName(FPool, DecodeNameEscapes(Raw));
}

// ---------------------------------------------------------------------------
// TPDFLexer

bool TPDFLexer::Next(TPDFToken& Tok) {
  const size_t N = FText.size();
  const char* T = FText.data();
  FPos = PDFSkipWhiteAndComments(FText, FPos);
  Tok.Position = FPos;
  Tok.Number = 0;
  if (FPos >= N) {
    Tok.Kind = tkEnd;
    Tok.Text = {};
    return false;
  }
  size_t Start = FPos;
  char C = T[FPos];
  auto RunToDelim = [&](size_t From) {
    size_t i = From;
    while (i < N && !IsDelim(T[i])) ++i;
    return i;
  };
  switch (C) {
    case '/': {
      size_t E = RunToDelim(Start + 1);
      Tok.Kind = tkName;
      Tok.Text = FText.substr(Start + 1, E - Start - 1);
      FPos = E;
      return true;
    }
    case '(': {
      size_t i = Start + 1;
      int64_t Depth = 1;
      while (i < N) {
        char D = T[i];
        if (D == '\\') {
          // Skips whatever follows the backslash. This can carry i past N when the backslash is
          // the last character; the computation of E below allows for that and ends the token at
          // N.
          i += 2;
          continue;
        }
        if (D == '(') ++Depth;
        if (D == ')' && --Depth == 0) break;
        ++i;
      }
      size_t E = i < N ? i + 1 : N;
      Tok.Kind = tkString;
      Tok.Text = FText.substr(Start, E - Start);
      FPos = E;
      return true;
    }
    case '<': {
      if (Start + 1 < N && T[Start + 1] == '<') {
        Tok.Kind = tkDictOpen;
        Tok.Text = FText.substr(Start, 2);
        FPos = Start + 2;
        return true;
      }
      size_t Close = FText.find('>', Start + 1);
      size_t E = Close == std::string_view::npos ? N : Close + 1;
      Tok.Kind = tkHexString;
      Tok.Text = FText.substr(Start, E - Start);
      FPos = E;
      return true;
    }
    case '>':
      if (Start + 1 < N && T[Start + 1] == '>') {
        Tok.Kind = tkDictClose;
        Tok.Text = FText.substr(Start, 2);
        FPos = Start + 2;
        return true;
      }
      break;
    case '[':
      Tok.Kind = tkArrayOpen;
      Tok.Text = FText.substr(Start, 1);
      FPos = Start + 1;
      return true;
    case ']':
      Tok.Kind = tkArrayClose;
      Tok.Text = FText.substr(Start, 1);
      FPos = Start + 1;
      return true;
    default:
      break;
  }
  // Stray closers and braces become one-character keywords, so the caller sees them and the scan
  // moves on.
  if (C == '>' || C == ')' || C == '{' || C == '}') {
    Tok.Kind = tkKeyword;
    Tok.Text = FText.substr(Start, 1);
    FPos = Start + 1;
    return true;
  }
  size_t E = RunToDelim(Start + 1);
  Tok.Text = FText.substr(Start, E - Start);
  FPos = E;
  // The first character alone decides that this is a number; text that doesn't parse, such as
  // "-abc", still gives tkNumber, with the value 0.
  if (C == '-' || C == '+' || C == '.' || IsDigit(C)) {
    Tok.Kind = tkNumber;
    std::string_view V = Tok.Text;
    // PDFDecimalRule does not accept a plus sign and would read "+1.5" as 0. A lone "+" leaves
    // empty text, which gives 0.
    if (V[0] == '+') V.remove_prefix(1);
    Tok.Number = PDFStrToNumber(V);
  } else {
    Tok.Kind = tkKeyword;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The object pool's parsing

TPDFObject* TPDFObjectPool::Decode(std::string_view Text) {
  int64_t L = 0;
  return DecodeWithLength(Text, L, 1);
}

// StartPos counts from 1. ObjectLength is the distance the scan moved from there, leading white
// space and comments included: "  12 0 R x" from position 1 gives 8. A start outside the text
// gives a null object and length 0.
TPDFObject* TPDFObjectPool::DecodeWithLength(std::string_view Text, int64_t& ObjectLength, int64_t StartPos) {
  ObjectLength = 0;
  TPDFObject* Result = nullptr;
  if (!Text.empty() && StartPos >= 1 && uint64_t(StartPos) <= Text.size()) {
    try {
      TPDFParser P(this, Text, size_t(StartPos - 1));
      Result = P.ReadObject();
      ObjectLength = int64_t(P.Position()) - (StartPos - 1);
    } catch (...) {
      // The scan never reports an error to its caller: whatever went wrong
      // (in practice only a failed allocation) gives a null object.
      Result = nullptr;
    }
  }
  if (!Result) {
    Result = NewNull();
    Result->FChanged = false;
  }
  return Result;
}

// Takes the literal with its parentheses and strips the first and last character without looking
// at them. Unescaped CR bytes are kept.
std::string TPDFObjectPool::DecodeString(std::string_view Literal) {
  if (Literal.size() < 2) return {};
  return DecodeLiteralString(Literal.substr(1, Literal.size() - 2), false);
}

// Unlike DecodeString this checks both brackets and returns an empty string when either is
// missing. The body goes to DecodeHexText, whereas ReadHex uses DecodeHexStringBody.
std::string TPDFObjectPool::DecodeHex(std::string_view Text) {
  if (Text.size() < 2 || Text.front() != '<' || Text.back() != '>') return {};
  return DecodeHexText(Text.substr(1, Text.size() - 2));
}

}  // namespace huecheck
