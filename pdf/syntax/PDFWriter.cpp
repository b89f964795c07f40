/*
 * Turns numbers, names and strings into PDF text. A number is scaled to a whole number, rounded,
 * spelled as digits and given its point by position, so no locale's decimal sign can enter. Names
 * and strings are appended to the caller's buffer byte by byte, with escapes for bytes that would
 * end or alter the token.
 */
#include "pdf/syntax/PDFWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace huecheck {

std::string PDFFormatNumber(double Value, int Precision) {
  if (!std::isfinite(Value)) return "0";
  if (Precision > 30) Precision = 30;
  long double X = Value;
  if (Precision >= 1) X *= std::pow(10.0L, Precision);
  long double R = std::nearbyint(X);  // ties to even under the default mode
  // Tested before the sign is taken, so a tiny negative value gives "0" and not "-0".
  if (R == 0) return "0";
  bool Neg = R < 0;
  if (Neg) R = -R;

  char Buf[512];
  size_t Len;
  // Below this bound R fits an unsigned 64-bit integer; larger values go through snprintf.
  if (R < 9.2e18L) {
    auto Res = std::to_chars(Buf, Buf + sizeof(Buf), static_cast<unsigned long long>(R));
    Len = size_t(Res.ptr - Buf);
  } else {
    int N = std::snprintf(Buf, sizeof(Buf), "%.0Lf", R);
    Len = (N > 0 && size_t(N) < sizeof(Buf)) ? size_t(N) : 0;
    if (Len == 0) return "0";
  }
  std::string Digits(Buf, Len);
  std::string Out;
  if (Neg) Out += '-';
  if (Precision < 1) return Out + Digits;

  size_t P = size_t(Precision);
  // Zeros in front leave at least one digit before the point: 0.05 with Precision 2 gives "5",
  // then "005", then "0.05".
  if (Digits.size() < P + 1) Digits.insert(0, P + 1 - Digits.size(), '0');
  std::string IntPart = Digits.substr(0, Digits.size() - P);
  std::string Frac = Digits.substr(Digits.size() - P);
  while (!Frac.empty() && Frac.back() == '0') Frac.pop_back();
  Out += IntPart;
  if (!Frac.empty()) {
    Out += '.';
    Out += Frac;
  }
  return Out;
}

void PDFWriteName(std::string& Out, std::string_view Name) {
  static const char* Hex = "0123456789ABCDEF";
  Out += '/';
  for (char Ch : Name) {
    // Unsigned, because a negative char would fail the range test and index Hex out of bounds.
    unsigned char C = static_cast<unsigned char>(Ch);
    bool Escape = C <= 32 || C >= 127;
    switch (C) {
      case '#': case '%': case '(': case ')': case '/': case '<':
      case '>': case '[': case ']': case '{': case '}':
        Escape = true;
        break;
      default:
        break;
    }
    if (Escape) {
      Out += '#';
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    } else {
      Out += Ch;
    }
  }
}

void PDFWriteString(std::string& Out, std::string_view Value, TPDFStringMode Mode) {
  if (Mode == smHex) {
    static const char* Hex = "0123456789ABCDEF";
    Out += '<';
    for (char Ch : Value) {
      unsigned char C = static_cast<unsigned char>(Ch);
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    }
    Out += '>';
    return;
  }
  Out += '(';
  for (char C : Value) {
    switch (C) {
      case '\b': Out += "\\b"; break;
      case '\t': Out += "\\t"; break;
      case '\n': Out += "\\n"; break;
      case '\f': Out += "\\f"; break;
      // Left bare, a CR would be read back as LF by the object parser.
      case '\r': Out += "\\r"; break;
      case '(': Out += "\\("; break;
      case ')': Out += "\\)"; break;
      case '\\': Out += "\\\\"; break;
      default: Out += C;
    }
  }
  Out += ')';
}

}  // namespace huecheck
