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
    FTokenPos = n + 1;
    return {};
  }
  const size_t start = FPos;
  FTokenPos = start + 1;
  const char c = FText[FPos];
  if (c == '(') {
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

}  // namespace huecheck
