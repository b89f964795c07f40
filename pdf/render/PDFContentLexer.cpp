/*
 * Splits content into tokens that are views of the original bytes. Next skips white space and
 * comments, notes the token's position and picks the end rule from the first byte. The private
 * offset carries on between calls, so a caller can jump over binary data: InlineImageEnd finds
 * where it stops and SetOffset moves there.
 */
#include "pdf/render/PDFContentLexer.h"

namespace huecheck {

namespace {

// A comment ends a token like any delimiter: "re% note" is the operator re.
bool EndsRun(unsigned char C) {
  return TPDFContentLexer::IsWhite(C) || C == '(' || C == '/' || C == '<' || C == '[' || C == ']' || C == '%';
}

}  // namespace

std::string_view TPDFContentLexer::Next() {
  const size_t n = FText.size();
  for (;;) {
    while (FPos < n && IsWhite(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    if (FPos < n && FText[FPos] == '%') {
      while (FPos < n && FText[FPos] != '\r' && FText[FPos] != '\n') ++FPos;
      continue;
    }
    break;
  }
  if (FPos >= n) {
    // One past the last byte in the 1-based count.
    FTokenPos = n + 1;
    return {};
  }
  const size_t start = FPos;
  FTokenPos = start + 1;
  const char c = FText[FPos];
  if (c == '(') {
    // Counts nested parentheses; a backslash skips the byte after it, so (a\)b) is one token.
    int depth = 0;
    while (FPos < n) {
      const char b = FText[FPos++];
      if (b == '\\') {
        if (FPos < n) ++FPos;
      } else if (b == '(') {
        ++depth;
      } else if (b == ')') {
        if (--depth == 0) break;
      }
    }
  } else if (c == '<' && FPos + 1 < n && FText[FPos + 1] == '<') {
    const size_t end = FText.find(">>", FPos + 2);
    FPos = end == std::string_view::npos ? n : end + 2;
  } else if (c == '<') {
    const size_t end = FText.find('>', FPos + 1);
    FPos = end == std::string_view::npos ? n : end + 1;
  } else if (c == '\'' || c == '[' || c == ']') {
    ++FPos;
  } else {
    ++FPos;  // the first byte always belongs to the token (a name's slash)
    while (FPos < n && !EndsRun(static_cast<unsigned char>(FText[FPos]))) ++FPos;
  }
  return FText.substr(start, FPos - start);
}

size_t TPDFContentLexer::InlineImageEnd(std::string_view Text, size_t Start, size_t& DataEnd) {
  DataEnd = Text.size();
  for (size_t At = Start; At + 1 < Text.size(); ++At) {
    At = Text.find("EI", At);
    if (At == std::string_view::npos) break;
    const bool Before = At == Start || IsWhite(static_cast<unsigned char>(Text[At - 1]));
    const bool After = At + 2 >= Text.size() || IsWhite(static_cast<unsigned char>(Text[At + 2]));
    if (Before && After) {
      // In "xx EI Q" with Start 0, EI is found at 3: the data end at 2, and 5 is returned.
      DataEnd = At > Start ? At - 1 : At;
      return At + 2;
    }
  }
  return Text.size();
}

}  // namespace huecheck
