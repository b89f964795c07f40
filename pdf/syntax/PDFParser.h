// The tolerant reader of PDF object syntax, and a light lexer.
//
// How to use it
// -------------
// * To parse objects into a pool, call TPDFObjectPool::Decode(Text) or
//   DecodeWithLength(Text, Length, StartPos) (pdf/syntax/PDFObject.h). They
//   never throw: an array or dictionary ends at the first token that cannot
//   be read, and nothing readable at all gives a TPDFNull. Positions are
//   1-based; Length is the number of bytes consumed from StartPos. Nesting
//   deeper than PDFMaxNestingDepth ends the container in the same way.
// * TPDFParser is the scanner behind them; use it directly to read several
//   objects in a row from one text (ReadObject returns nullptr where
//   DecodeWithLength would give a TPDFNull).
// * TPDFLexer splits a text (e.g. a decoded content stream) into tokens
//   without creating any pool objects: numbers come with their value, names,
//   strings and keywords as views into the text. Decode a literal string's
//   token text with DecodeLiteralString or TPDFObjectPool::DecodeString, a
//   name's with DecodeNameEscapes.
// * PDFStrToNumber converts a number token with the engine's own
//   locale-independent rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

// Character classes of PDF syntax.
bool PDFIsWhite(uint8_t C);      // NUL TAB LF FF CR SPACE
bool PDFIsDelimiter(uint8_t C);  // white space and ( ) < > [ ] / % {

// A number token's text (digits, one ".", "E" exponent, leading "-") ->
// value, by the integer rule for short texts and the decimal rule otherwise.
double PDFStrToNumber(std::string_view Text);
// The locale-free decimal rule: spaces, "-" signs, digits, "." and digits.
double PDFDecimalRule(std::string_view Text);
// The body of a literal string (without its parentheses) unescaped. The
// object parser reads an unescaped CR or CR LF as LF; content-stream strings
// keep a bare CR (ReadCRAsLF false).
std::string DecodeLiteralString(std::string_view Body, bool ReadCRAsLF = true);
// The position after any white space and comments from Pos.
size_t PDFSkipWhiteAndComments(std::string_view Text, size_t Pos);
// A name's text after the slash with #xx escapes decoded.
std::string DecodeNameEscapes(std::string_view Raw);
// Hex digits of a hex string body: non-hex characters dropped, odd count
// padded with "0".
std::string DecodeHexStringBody(std::string_view Body);

class TPDFParser {
 public:
  // Text must outlive the parser. Pos is 0-based.
  TPDFParser(TPDFObjectPool* Pool, std::string_view Text, size_t Pos = 0)
      : FPool(Pool), FText(Text), FPos(Pos) {}

  // Skips white space and comments, then reads one object; nullptr when the
  // token there gives none (nothing is consumed then, apart from the skip).
  TPDFObject* ReadObject();
  void SkipWhiteAndComments();
  size_t Position() const { return FPos; }
  void SetPosition(size_t Pos) { FPos = Pos; }
  bool AtEnd() const { return FPos >= FText.size(); }

 private:
  TPDFObject* Adopt(TPDFObject* O);
  TPDFObject* ReadToken(int Depth);
  TPDFObject* ReadDictionary(int Depth);
  TPDFObject* ReadArray(int Depth);
  TPDFObject* ReadNumberOrRef();
  TPDFObject* ReadLiteral();
  TPDFObject* ReadHex();
  TPDFObject* ReadName();
  bool KeywordAt(std::string_view Word) const;

  TPDFObjectPool* FPool;
  std::string_view FText;
  size_t FPos;
};

enum TPDFTokenKind : uint8_t {
  tkEnd,         // no more tokens
  tkNumber,      // Number holds the value
  tkName,        // Text: after the slash, escapes not decoded
  tkString,      // Text: with its parentheses, escapes not decoded
  tkHexString,   // Text: with its angle brackets
  tkArrayOpen,   // [
  tkArrayClose,  // ]
  tkDictOpen,    // <<
  tkDictClose,   // >>
  tkKeyword,     // operators, true/false/null, R, obj, ...
};

struct TPDFToken {
  TPDFTokenKind Kind = tkEnd;
  std::string_view Text;
  double Number = 0;
  size_t Position = 0;  // 0-based offset of the token
};

// A zero-allocation tokenizer over object and content syntax. Keywords run
// up to white space or a delimiter; "{", "}" and a lone ")" or ">" are
// one-byte keywords so that every call makes progress.
class TPDFLexer {
 public:
  explicit TPDFLexer(std::string_view Text, size_t Pos = 0) : FText(Text), FPos(Pos) {}
  // Reads the next token; false (and Kind tkEnd) at the end of the text.
  bool Next(TPDFToken& Token);
  size_t Position() const { return FPos; }
  void SetPosition(size_t Pos) { FPos = Pos; }
  std::string_view Text() const { return FText; }

 private:
  std::string_view FText;
  size_t FPos;
};

}  // namespace huecheck
