#include "pdf/document/PDFXRef.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole text read as a decimal integer: leading blanks and one sign are
// allowed, nothing may follow the digits. Fails for anything else.
bool ParseInt64(std::string_view s, int64_t& v) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  if (i >= s.size()) return false;
  auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

int64_t Int64Def(std::string_view s, int64_t Def) {
  int64_t v;
  return ParseInt64(s, v) ? v : Def;
}

std::string_view TrimWhite(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

size_t Find(std::string_view Hay, std::string_view Needle, size_t From = 0) {
  return From > Hay.size() ? std::string_view::npos : Hay.find(Needle, From);
}

const TPDFNumeric* AsNumber(TPDFObject* o) { return PDFCast<TPDFNumeric>(o); }

// A number of the file taken as a position, count or width: the fraction
// dropped and the value held within +-2^62, so that the conversion is
// defined for any number a file writes (NaN gives 0) and sums of two such
// values cannot overflow. Positions that far lie beyond every file anyway.
int64_t WholeNumber(const TPDFNumeric* N) {
  const double V = N->AsDouble();
  if (!(V == V)) return 0;
  constexpr double Limit = 4611686018427387904.0;  // 2^62
  return int64_t(std::clamp(V, -Limit, Limit));
}

}  // namespace

bool PDFCheckHeader(std::string_view Data, std::string& Version) {
  std::string_view head = Data.substr(0, 1024);
  size_t pdf = head.find("%PDF-");
  size_t ps = head.find("%!PS-Adobe-");
  std::string_view rest;
  if (pdf != std::string_view::npos) {
    rest = Data.substr(pdf + 5, 10);
  } else if (ps != std::string_view::npos) {
    std::string_view after = Data.substr(ps + 11, 20);
    size_t p = after.find("PDF-");
    if (p == std::string_view::npos) return false;
    rest = Data.substr(ps + 11 + p + 4, 10);
  } else {
    return false;
  }
  size_t n = 0;
  while (n < rest.size() && (IsDigit(rest[n]) || rest[n] == '.')) ++n;
  std::string_view v = rest.substr(0, n);
  if (std::count(v.begin(), v.end(), '.') > 1) return false;
  Version = std::string(v);
  return true;
}

std::string_view TPDFXRefReader::Read(int64_t Pos, int64_t Count) const {
  if (Pos < 0) Pos = 0;
  if (Pos >= FMaxLength || Count <= 0) return {};
  return FData.substr(size_t(Pos), size_t(std::min(Count, FMaxLength - Pos)));
}

int64_t TPDFXRefReader::FindXRefPos() const {
  size_t eof = FData.rfind("%%EOF");
  if (eof == std::string_view::npos) return 0;
  size_t sx = FData.substr(0, eof).rfind("startxref");
  if (sx == std::string_view::npos) return 0;
  std::string_view between = FData.substr(sx + 9, eof - (sx + 9));
  // Lines end at CR, LF or CR LF; a break at the very end opens no new line.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < between.size(); ++i) {
    if (between[i] == '\r' || between[i] == '\n') {
      lines.push_back(between.substr(start, i - start));
      if (between[i] == '\r' && i + 1 < between.size() && between[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < between.size()) lines.push_back(between.substr(start));
  if (lines.empty()) return 0;
  std::string_view last = TrimWhite(lines.back());
  last = TrimWhite(last.substr(0, last.find('%')));
  return Int64Def(last, 0);
}

bool TPDFXRefReader::ReadXRef(int64_t Position) {
  FVisited.clear();
  return ReadSection(Position, 0);
}

bool TPDFXRefReader::ReadSection(int64_t P, int Depth) {
  // Sections along the Prev chain are read in a loop, not by recursion, so
  // that a long chain cannot exhaust the stack.
  for (;;) {
    // A section already read means the chain loops: the read fails.
    if (FVisited.count(P) || FVisited.size() >= MaxSections) return false;
    FVisited.insert(P);
    if (FOnXRefRead && P > 0) FOnXRefRead(P);

    auto search = [](std::string_view w, size_t& tx, size_t& x, size_t& ob) {
      tx = w.find("txref");
      x = w.find("xref");
      ob = w.find(" obj");
      return tx != std::string_view::npos || x != std::string_view::npos || ob != std::string_view::npos;
    };
    size_t tx, x, ob;
    int64_t winStart = P < 10 ? 0 : P - 10;
    bool found = search(Read(winStart, 40), tx, x, ob);
    for (int k = 1; k <= 10 && !found; ++k) {
      std::string_view block = Read(P, int64_t(k) * 2048);
      size_t skip = 0;
      while (skip < block.size() && (block[skip] == 0 || block[skip] == '\n')) ++skip;
      if (skip >= block.size()) continue;
      int64_t first = std::max<int64_t>(P, 0) + int64_t(skip);
      winStart = first < 10 ? 0 : first - 10;
      found = search(Read(winStart, 40), tx, x, ob);
    }
    const size_t npos = std::string_view::npos;
    if (found && tx != npos && x == tx + 1) x = npos;  // the end of "startxref"
    int64_t next = 0;
    TStep step;
    if (x != npos && (ob == npos || x < ob)) {
      step = ReadTable(winStart + int64_t(x) + 4, Depth, next);
    } else if (x == npos && ob != npos) {
      step = ReadStream(winStart + int64_t(ob) + 4, next);
    } else {
      if (FOnXRefRead && P > 0) FOnXRefRead(-P);
      return false;
    }
    if (step != stNext) return step == stDone;
    P = next;
  }
}

TPDFXRefReader::TStep TPDFXRefReader::ReadTable(int64_t Q, int Depth, int64_t& Next) {
  // White space, and comment lines that stand before more entries or a
  // subsection header (a comment before anything else ends the table).
  auto skipWhiteAndComments = [](std::string_view Text, size_t& Pos) {
    for (;;) {
      while (Pos < Text.size() && uint8_t(Text[Pos]) <= ' ') ++Pos;
      if (Pos >= Text.size() || Text[Pos] != '%') return;
      size_t After = Pos;
      while (After < Text.size() && Text[After] != '\r' && Text[After] != '\n') ++After;
      while (After < Text.size() && uint8_t(Text[After]) <= ' ') ++After;
      if (After >= Text.size() || !IsDigit(Text[After])) return;
      Pos = After;
    }
  };
  for (;;) {
    {
      // Only over a comment: the checks below look at the text as it stands.
      const std::string_view ahead = Read(Q, FMaxLength);
      size_t skip = 0;
      skipWhiteAndComments(ahead, skip);
      if (ahead.substr(0, skip).find('%') != std::string_view::npos) Q += int64_t(skip);
    }
    std::string_view head = Read(Q, 30);
    if (head.substr(0, 3).find('%') != std::string_view::npos || head.find("trailer") != std::string_view::npos)
      break;
    // Subsection header: first object number and count.
    std::string_view rest = Read(Q, FMaxLength);
    size_t i = 0;
    auto skipNonDigits = [&] {
      while (i < rest.size() && !IsDigit(rest[i])) ++i;
    };
    auto digits = [&](int64_t def) {
      size_t s = i;
      while (i < rest.size() && IsDigit(rest[i])) ++i;
      int64_t v;
      if (i == s || !ParseInt64(rest.substr(s, i - s), v) || v > INT32_MAX) return def;
      return v;
    };
    skipNonDigits();
    int64_t first = digits(-1);
    skipNonDigits();
    int64_t count = digits(0);
    skipNonDigits();
    Q += int64_t(i);
    if (first < 0 || count <= 0) break;

    // Entries by their syntax: offset, generation and n or f, separated by
    // blanks, each followed by white space; comment lines may stand between
    // them. A table that cannot be read so fails, and the file is scanned.
    const std::string_view text = Read(Q, FMaxLength);
    struct TEntry {
      int64_t Offset, Gen;
      char Kind;
    };
    std::vector<TEntry> entries;
    size_t pos = 0;
    auto number = [&](int64_t& Value) {
      const size_t s = pos;
      while (pos < text.size() && IsDigit(text[pos]) && pos - s < 18) ++pos;
      return pos > s && ParseInt64(text.substr(s, pos - s), Value);
    };
    auto blanks = [&] {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    };
    for (int64_t k = 0; k < count; ++k) {
      skipWhiteAndComments(text, pos);
      if (text.compare(pos, 7, "trailer") == 0 || pos >= text.size()) break;
      TEntry e{};
      if (!number(e.Offset)) return stFail;
      blanks();
      if (!number(e.Gen)) return stFail;
      blanks();
      if (pos >= text.size() || (text[pos] != 'n' && text[pos] != 'f')) return stFail;
      e.Kind = text[pos++];
      entries.push_back(e);
    }
    // A table numbered from 1 whose first entry is the free head of the list.
    if (first == 1 && !entries.empty() && entries[0].Offset == 0 && entries[0].Gen == 65535) first = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
      const int64_t num = first + int64_t(k);
      if (num > INT32_MAX) break;
      if (FOnXRefItem) FOnXRefItem(int32_t(num), int32_t(entries[k].Gen), entries[k].Kind, entries[k].Offset);
    }
    while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n' || text[pos] == ' ')) ++pos;
    Q += int64_t(pos);
  }
  while (Q < FMaxLength && Read(Q, 7) != "trailer") ++Q;

  for (int attempt = 1; attempt <= 5; ++attempt) {
    std::string_view w = Read(Q, int64_t(attempt) * 2048);
    const bool last = attempt == 5 || Q + int64_t(attempt) * 2048 >= FMaxLength;
    size_t t = w.find("trailer");
    if (t != std::string_view::npos) w.remove_prefix(t + 7);
    if (w.find("<<") == std::string_view::npos) continue;
    // A dictionary without its ">>" is read as far as it goes (it ends at
    // "startxref"), once a wider window shows no ">>" either.
    if (w.find(">>") == std::string_view::npos && !last) continue;
    TPDFObjectPool pool;
    TPDFDictionary* dict = PDFCast<TPDFDictionary>(pool.Decode(w));
    if (!dict) continue;
    if (FOnXRefTrailer) FOnXRefTrailer(dict->Output());
    if (const TPDFNumeric* xs = AsNumber(dict->FindValueByKeyName("XRefStm", false))) {
      FHybrid = true;
      if (Depth + 1 < MaxNesting) ReadSection(WholeNumber(xs), Depth + 1);
    }
    const TPDFNumeric* prev = AsNumber(dict->FindValueByKeyName("Prev", false));
    if (!prev) return stDone;
    int64_t p = WholeNumber(prev);
    if (p == FLastStartPos) continue;
    FLastStartPos = p;
    if (p <= 0) return stDone;
    Next = p;
    return stNext;
  }
  return stFail;
}

TPDFXRefReader::TStep TPDFXRefReader::ReadStream(int64_t S, int64_t& Next) {
  FHasXRefStream = true;
  std::string_view w;
  // Windows of 20480 bytes and up; they double so that a dictionary
  // without "stream" costs a few passes over the file, not one per step.
  for (int64_t size = 20480;; size *= 2) {
    w = Read(S, size);
    size_t a = w.find("<<"), st = w.find("stream");
    bool ok = a != std::string_view::npos && st != std::string_view::npos;
    size_t ix = w.find("/Index");
    if (ok && ix != std::string_view::npos) {
      size_t o = Find(w, "[", ix), c = o == std::string_view::npos ? o : Find(w, "]", o);
      size_t st2 = c == std::string_view::npos ? c : Find(w, "stream", c);
      ok = a < ix && st2 != std::string_view::npos;
    }
    if (ok || S + size >= FMaxLength) break;
  }
  TPDFObjectPool pool;
  std::string text(w);
  int64_t consumed = 0;
  TPDFDictionary* dict = PDFCast<TPDFDictionary>(pool.DecodeWithLength(text, consumed, 1));
  if (!dict || dict->DictType() != "XRef") return stFail;
  const TPDFNumeric* size = AsNumber(dict->FindValueByKeyName("Size", false));
  if (!size) return stFail;

  std::vector<std::pair<int64_t, int64_t>> sections;
  if (TPDFArray* index = PDFCast<TPDFArray>(dict->FindValueByKeyName("Index", false))) {
    for (int i = 0; i + 1 < index->GetCount(); i += 2) {
      const TPDFNumeric* f = AsNumber(index->GetItem(i));
      const TPDFNumeric* c = AsNumber(index->GetItem(i + 1));
      sections.emplace_back(f ? WholeNumber(f) : 0, c ? WholeNumber(c) : 0);
    }
  } else {
    sections.emplace_back(0, WholeNumber(size));
  }
  const TPDFNumeric* prevNum = AsNumber(dict->FindValueByKeyName("Prev", false));
  const int64_t prev = prevNum ? WholeNumber(prevNum) : 0;
  int64_t widths[3] = {0, 0, 0};
  bool haveW = false;
  if (TPDFArray* wa = PDFCast<TPDFArray>(dict->FindValueByKeyName("W", false)); wa && wa->GetCount() >= 3) {
    haveW = true;
    for (int i = 0; i < 3; ++i) {
      const TPDFNumeric* n = AsNumber(wa->GetItem(i));
      widths[i] = n ? WholeNumber(n) : 0;
      if (widths[i] < 0 || widths[i] > 8) haveW = false;  // fields wider than 8 bytes are not read
    }
  }

  // The stream data follow the first "stream" after the dictionary's text.
  std::string data;
  bool haveData = false;
  size_t st = Find(text, "stream", size_t(std::max<int64_t>(consumed, 0)));
  const TPDFNumeric* len = AsNumber(dict->FindValueByKeyName("Length", false));
  if (st != std::string::npos && len) {
    int64_t d = S + int64_t(st) + 6;
    while (d < FMaxLength && (FData[size_t(d)] == 0 || FData[size_t(d)] == 9 || FData[size_t(d)] == 12 ||
                              FData[size_t(d)] == ' '))
      ++d;
    bool eol = false;
    if (d < FMaxLength && FData[size_t(d)] == '\r') {
      ++d;
      if (d < FMaxLength && FData[size_t(d)] == '\n') ++d;
      eol = true;
    } else if (d < FMaxLength && FData[size_t(d)] == '\n') {
      ++d;
      eol = true;
    }
    if (eol) {
      haveData = true;
      data = std::string(Read(d, WholeNumber(len)));
    }
  }
  if (haveData && haveW) {
    TPDFStream* stream = pool.NewStreamWithDict(std::move(data), dict);
    std::string decoded = stream->GetDecodedStream();
    const int64_t entrySize = widths[0] + widths[1] + widths[2];
    size_t at = 0;
    auto field = [&](int64_t width, uint64_t def) {
      if (width == 0) return def;
      uint64_t v = 0;
      for (int64_t b = 0; b < width; ++b) v = (v << 8) | uint8_t(decoded[at++]);
      return v;
    };
    for (const auto& [first, count] : sections) {
      if (entrySize == 0) break;
      for (int64_t k = 0; k < count; ++k) {
        if (at + size_t(entrySize) > decoded.size()) break;
        const int64_t j = first + k;
        uint64_t type = field(widths[0], 1);
        uint64_t f2 = field(widths[1], 0);
        uint64_t f3 = field(widths[2], 0);
        if (j < 0 || j > INT32_MAX) continue;
        char kind = type == 0 ? 'f' : type == 1 ? 'n' : type == 2 ? 'c' : ' ';
        if (FOnXRefItem) FOnXRefItem(int32_t(j), int32_t(f3), kind, int64_t(f2));
      }
    }
  }
  if (FOnXRefTrailer) FOnXRefTrailer(dict->Output());
  if (prev < 1) return stDone;
  Next = prev;
  return stNext;
}

}  // namespace huecheck
