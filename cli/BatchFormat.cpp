/*
 * Turns page verdicts, file totals and failures into one-line records, either semicolon-separated
 * CSV or JSON objects, as FFormat selects. JSON records are built by hand in stages: JsonFile
 * opens the object with the name, ResultStart or ErrorStart adds the next key, and the record
 * method appends the values and the closing brace. CSV result lines come from TReport instead, and
 * CSV error lines are put together here.
 */
#include "cli/BatchFormat.h"

#include <cstdint>

#include "cli/Report.h"

namespace huecheck {

namespace {

// The length of the valid UTF-8 sequence at Text[At], or 0 when the byte
// there does not start one (overlong forms, surrogates and code points
// above U+10FFFF are not valid).
size_t Utf8Length(const std::string& Text, size_t At) {
  // Reading past the end gives 0, which is no continuation byte, so a sequence cut off by the end
  // of Text counts as invalid.
  const auto Byte = [&](size_t i) { return i < Text.size() ? static_cast<unsigned char>(Text[i]) : 0u; };
  const unsigned c = Byte(At);
  const auto Tail = [&](size_t i) { return (Byte(i) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return Tail(At + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned c1 = Byte(At + 1);
    // The lead byte alone cannot rule these out: E0 80 80 is overlong and ED A0 80 is a surrogate,
    // though both have well-formed tails.
    if (c == 0xE0 && c1 < 0xA0) return 0;
    if (c == 0xED && c1 >= 0xA0) return 0;
    return Tail(At + 1) && Tail(At + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned c1 = Byte(At + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 >= 0x90) return 0;
    return Tail(At + 1) && Tail(At + 2) && Tail(At + 3) ? 4 : 0;
  }
  return 0;
}

// Line breaks in a reason would split its record.
std::string OneLine(std::string Text) {
  for (char& c : Text)
    if (c == '\r' || c == '\n') c = ' ';
  return Text;
}

}  // namespace

std::string JsonString(const std::string& Text, bool* Valid) {
  std::string Out = "\"";
  bool AllValid = true;
  for (size_t i = 0; i < Text.size();) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    const size_t Length = Utf8Length(Text, i);
    if (Length == 0) {
      Out += "\xEF\xBF\xBD";  // U+FFFD
      AllValid = false;
      // Steps over one byte only, so valid text after a bad byte survives: 41 FF 42 gives A,
      // U+FFFD, B.
      ++i;
      continue;
    }
    if (Length > 1) {
      Out.append(Text, i, Length);
    } else if (c == '"' || c == '\\') {
      Out += '\\';
      Out += char(c);
    } else if (c == '\n') {
      Out += "\\n";
    } else if (c == '\r') {
      Out += "\\r";
    } else if (c == '\t') {
      Out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      // The code is below 0x80 here, so two hex digits are enough: 0x1B becomes 001b after the
      // backslash and u.
      static const char Hex[] = "0123456789abcdef";
      Out += "\\u00";
      Out += Hex[c >> 4];
      Out += Hex[c & 15];
    } else {
      Out += char(c);
    }
    i += Length;
  }
  if (Valid) *Valid = AllValid;
  return Out + "\"";
}

std::string Base64(const std::string& Bytes) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  size_t i = 0;
  for (; i + 3 <= Bytes.size(); i += 3) {
    // The casts to uint8_t matter where char is signed: a byte such as 0xFF would otherwise extend
    // its sign over the higher bits and index outside Digits.
    const uint32_t v = uint32_t(uint8_t(Bytes[i])) << 16 | uint32_t(uint8_t(Bytes[i + 1])) << 8 | uint8_t(Bytes[i + 2]);
    Out += Digits[v >> 18];
    Out += Digits[(v >> 12) & 63];
    Out += Digits[(v >> 6) & 63];
    Out += Digits[v & 63];
  }
  // One or two bytes are left. A lone 0x4D gives v = 0x4D0000, digits 19 and 16, so "TQ==".
  if (i < Bytes.size()) {
    uint32_t v = uint32_t(uint8_t(Bytes[i])) << 16;
    if (i + 1 < Bytes.size()) v |= uint32_t(uint8_t(Bytes[i + 1])) << 8;
    Out += Digits[v >> 18];
    Out += Digits[(v >> 12) & 63];
    Out += i + 1 < Bytes.size() ? Digits[(v >> 6) & 63] : '=';
    Out += '=';
  }
  return Out;
}

// The object stays open, and the caller must close it.
std::string TBatchFormat::JsonFile(const std::string& Name) {
  bool Valid = true;
  std::string Out = "{\"file\":" + JsonString(Name, &Valid);
  if (!Valid) Out += ",\"file_base64\":\"" + Base64(Name) + "\"";
  return Out;
}

// The start runs past the closing quote or the semicolon, so the start for a.pdf does not match a
// record of a.pdf.bak.
std::string TBatchFormat::ResultStart(const std::string& Name) const {
  if (FFormat == TBatchOptions::bfCsv) return CsvField(Name) + ";";
  return JsonFile(Name) + (FPerPage ? ",\"page\":" : ",\"pages\":");
}

std::string TBatchFormat::ErrorStart(const std::string& Name) const {
  if (FFormat == TBatchOptions::bfCsv) return CsvField(Name) + ";";
  return JsonFile(Name) + ",\"code\":";
}

// In JSON the key before the page number comes from ResultStart, so this needs FPerPage to be
// true, and FileRecord needs it false.
std::string TBatchFormat::PageRecord(const std::string& Name, int Page, const TPageVerdict& Verdict) const {
  if (FFormat == TBatchOptions::bfCsv) return TReport::PageLine(Name, Page, Verdict.Height, Verdict.Width, Verdict.Colour);
  return ResultStart(Name) + std::to_string(Page) + ",\"height\":" + FormatPageSize(Verdict.Height) +
         ",\"width\":" + FormatPageSize(Verdict.Width) + ",\"verdict\":\"" + (Verdict.Colour ? "color" : "bw/gray") +
         "\",\"colour_samples\":" + std::to_string(Verdict.Figures.ColourSamples) +
         ",\"samples\":" + std::to_string(Verdict.Figures.Samples) +
         ",\"max_spread\":" + std::to_string(Verdict.Figures.MaxSpread) + "}\n";
}

// The two sizes go into the JSON unquoted, so they must arrive as text that reads as a number.
std::string TBatchFormat::FileRecord(const std::string& Name, int Pages, const std::string& FirstPageHeight,
                                     const std::string& FirstPageWidth, int ColourPages, int GrayPages) const {
  if (FFormat == TBatchOptions::bfCsv)
    return TReport::DocumentLine(Name, Pages, FirstPageHeight, FirstPageWidth, ColourPages, GrayPages);
  return ResultStart(Name) + std::to_string(Pages) + ",\"height\":" + FirstPageHeight + ",\"width\":" +
         FirstPageWidth + ",\"color_pages\":" + std::to_string(ColourPages) +
         ",\"gray_pages\":" + std::to_string(GrayPages) + "}\n";
}

// Only the CSV branch needs OneLine, because JsonString escapes line breaks itself.
std::string TBatchFormat::ErrorRecord(const std::string& Name, int Code, const std::string& Reason) const {
  if (FFormat == TBatchOptions::bfCsv)
    return ErrorStart(Name) + std::to_string(Code) + ";" + CsvField(OneLine(Reason)) + "\r\n";
  return ErrorStart(Name) + std::to_string(Code) + ",\"reason\":" + JsonString(Reason) + "}\n";
}

}  // namespace huecheck
