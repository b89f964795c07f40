// The content-stream tokeniser of the interpreter.
//
// Tokens are views into the content, kept as raw bytes (strings and
// dictionaries with their delimiters); numbers are converted only when an
// operator pops them. Positions are 1-based byte offsets.
#pragma once

#include <cstddef>
#include <string_view>

namespace huecheck {

class TPDFContentLexer {
 public:
  explicit TPDFContentLexer(std::string_view Content) : FText(Content) {}

  // The next token, or an empty view at the end of the content. TokenPos()
  // then holds its 1-based position.
  std::string_view Next();
  size_t TokenPos() const { return FTokenPos; }
  // 0-based offset of the byte after the last token read.
  size_t Offset() const { return FPos; }
  void SetOffset(size_t Pos) { FPos = Pos < FText.size() ? Pos : FText.size(); }
  std::string_view Text() const { return FText; }

  static bool IsWhite(unsigned char C) { return C == 0 || C == 9 || C == 10 || C == 12 || C == 13 || C == 32; }

  // Where the data of an inline image that start at Start end: at the first
  // EI that stands between white space (or at the end of the content).
  // DataEnd receives the end of the data (before the white space ahead of
  // EI); the result is where the content goes on (after EI).
  static size_t InlineImageEnd(std::string_view Text, size_t Start, size_t& DataEnd);

 private:
  std::string_view FText;
  size_t FPos = 0;
  size_t FTokenPos = 0;
};

}  // namespace huecheck
