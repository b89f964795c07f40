// Real files: every indirect object of the shared corpus parses, and stream
// data decoded by the filter chain match what qpdf decodes for the same
// object. Skips when ../shared/corpus is missing; without qpdf only the
// parsing is checked.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/syntax/LZWFilter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/SimpleFilters.h"
#include "tests/support/RawStream.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

using TObjectId = std::pair<int32_t, int32_t>;

bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// Runs a command and returns its standard output; Ok tells whether it exited
// with status 0.
std::string RunCommand(const std::string& Cmd, bool& Ok) {
  std::string Out;
  FILE* P = popen(Cmd.c_str(), "r");
  if (!P) {
    Ok = false;
    return Out;
  }
  std::array<char, 65536> Buf;
  size_t N;
  while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) Out.append(Buf.data(), N);
  Ok = pclose(P) == 0;
  return Out;
}

std::string Base64Decode(std::string_view Text) {
  std::string Out;
  uint32_t Acc = 0;
  int Bits = 0;
  for (char Ch : Text) {
    int V = Ch >= 'A' && Ch <= 'Z'   ? Ch - 'A'
            : Ch >= 'a' && Ch <= 'z' ? Ch - 'a' + 26
            : Ch >= '0' && Ch <= '9' ? Ch - '0' + 52
            : Ch == '+'              ? 62
            : Ch == '/'              ? 63
                                     : -1;
    if (V < 0) continue;
    Acc = (Acc << 6) | uint32_t(V);
    Bits += 6;
    if (Bits >= 8) {
      Bits -= 8;
      Out.push_back(char((Acc >> Bits) & 0xFF));
    }
  }
  return Out;
}

struct TQpdfStream {
  std::string Data;
  bool Decoded = false;  // false when qpdf left a filter on the data
};

// The streams of qpdf's JSON output (--json=2 --json-stream-data=inline) by
// object: "obj:N G R": { "stream": { "data": "<base64>", "dict": {...} } }.
// A dictionary that still names a filter means qpdf did not decode the data.
std::map<TObjectId, TQpdfStream> ReadQpdfStreams(const std::string& Json) {
  std::map<TObjectId, TQpdfStream> Out;
  const std::string Key = "\"obj:";
  auto FindKey = [&](size_t From) {
    size_t K = Json.find(Key, From);
    while (K != std::string::npos && K > 0 && Json[K - 1] == '\\') K = Json.find(Key, K + 1);
    return K;
  };
  for (size_t At = FindKey(0); At != std::string::npos;) {
    const size_t Next = FindKey(At + Key.size());
    const std::string_view Entry(Json.data() + At, (Next == std::string::npos ? Json.size() : Next) - At);
    At = Next;
    int Num = 0, Gen = 0;
    if (std::sscanf(Entry.data() + Key.size(), "%d %d", &Num, &Gen) != 2) continue;
    const size_t Open = Entry.find('{');
    const size_t First = Entry.find('"', Open);
    if (Open == std::string_view::npos || Entry.compare(First, 9, "\"stream\":") != 0) continue;
    size_t Data = Entry.find("\"data\": \"", First);
    if (Data == std::string_view::npos) continue;
    Data += 9;
    const size_t End = Entry.find('"', Data);
    if (End == std::string_view::npos) continue;
    Out[{Num, Gen}] = {Base64Decode(Entry.substr(Data, End - Data)),
                       Entry.find("\"/Filter\"", End) == std::string_view::npos};
  }
  return Out;
}

bool SupportedFilters(const TPDFDictionary* D) {
  TPDFObject* F = D->FindValueByKeyName("Filter");
  auto Known = [](const TPDFObject* O) {
    auto* N = PDFCast<TPDFName>(O);
    if (!N) return false;
    const std::string& V = N->Value();
    return V == "FlateDecode" || V == "LZWDecode" || V == "ASCII85Decode" || V == "ASCIIHexDecode" ||
           V == "RunLengthDecode";
  };
  if (!F) return false;
  if (auto* A = PDFCast<TPDFArray>(F)) {
    for (TPDFObject* I : A->Items())
      if (!Known(I)) return false;
    return A->GetCount() > 0;
  }
  return Known(F);
}

struct TStreamAt {
  TObjectId Id;
  TPDFDictionary* Dict;
  size_t DictEnd;
};

}  // namespace

TEST(Corpus, ObjectsParseAndStreamsDecodeLikeQpdf) {
  fs::path Corpus = "../shared/corpus";
  if (!fs::is_directory(Corpus)) GTEST_SKIP() << "no ../shared/corpus";
  bool Qpdf = HaveQpdf();
  int Files = 0, Objects = 0, Compared = 0;
  for (const auto& E : fs::recursive_directory_iterator(Corpus)) {
    if (!E.is_regular_file() || E.path().extension() != ".pdf") continue;
    std::ifstream In(E.path(), std::ios::binary);
    std::string Src((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    ++Files;
    bool Encrypted = Src.find("/Encrypt") != std::string::npos;
    std::vector<TStreamAt> Candidates;
    std::map<TObjectId, int> Defined;       // how often each object appears
    std::map<TObjectId, int64_t> Integers;  // objects that are a bare integer (indirect lengths)
    TPDFObjectPool Pool;
    size_t At = 0;
    while ((At = Src.find(" obj", At)) != std::string::npos) {
      // "N G obj": read the two numbers before the keyword.
      size_t G = At;
      while (G > 0 && Src[G - 1] >= '0' && Src[G - 1] <= '9') --G;
      size_t Sp = G > 0 ? G - 1 : 0;
      size_t N = Sp;
      while (N > 0 && Src[N - 1] >= '0' && Src[N - 1] <= '9') --N;
      At += 4;
      if (G == At - 4 || N == Sp || Src[Sp] != ' ') continue;
      const TObjectId Id{std::atoi(Src.c_str() + N), std::atoi(Src.c_str() + G)};
      ++Defined[Id];
      int64_t Len = 0;
      TPDFObject* O = Pool.DecodeWithLength(Src, Len, int64_t(At) + 1);
      ASSERT_LE(size_t(Len), Src.size() - At);
      ++Objects;
      if (auto* Num = PDFCast<TPDFNumeric>(O)) Integers[Id] = Num->AsInteger();
      auto* D = PDFCast<TPDFDictionary>(O);
      if (D && !Encrypted && SupportedFilters(D)) Candidates.push_back({Id, D, At + size_t(Len)});
    }
    // Every stream with filters we decode, its length direct or an integer
    // object of the file; an object defined twice (incremental updates) is
    // left out: which copy counts is the cross-reference's business, not the
    // filters'.
    std::map<TObjectId, std::string> Ours;
    for (const TStreamAt& C : Candidates) {
      if (Defined[C.Id] != 1) continue;
      TPDFObject* L = C.Dict->FindValueByKeyName("Length");
      int64_t Length = -1;
      if (auto* Num = PDFCast<TPDFNumeric>(L)) Length = Num->AsInteger();
      if (auto* Ref = PDFCast<TPDFIndRef>(L)) {
        auto It = Integers.find({Ref->ObjNum, Ref->GenNum});
        if (It != Integers.end() && Defined[It->first] == 1) Length = It->second;
      }
      std::string Raw;
      if (Length < 0 || !test::RawStreamAfter(Src, C.DictEnd, size_t(Length), Raw)) continue;
      Ours[C.Id] = Pool.NewStreamWithDict(std::move(Raw), C.Dict)->GetDecodedStream();
    }
    if (!Qpdf || Ours.empty()) continue;
    // One qpdf run for all of them; a stream that differs is asked for again
    // on its own, where qpdf's exit status tells whether it decoded the data
    // cleanly (a damaged stream gives partial data and a warning).
    const std::string Path = "'" + E.path().string() + "'";
    std::string Cmd = "qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=generalized";
    for (const auto& [Id, Decoded] : Ours)
      Cmd += " --json-object=" + std::to_string(Id.first) + "," + std::to_string(Id.second);
    bool Ok = false;
    const std::map<TObjectId, TQpdfStream> Theirs = ReadQpdfStreams(RunCommand(Cmd + " " + Path + " 2>/dev/null", Ok));
    for (const auto& [Id, Decoded] : Ours) {
      auto It = Theirs.find(Id);
      // Objects outside the cross-reference table, or not streams to qpdf.
      if (It == Theirs.end() || !It->second.Decoded) continue;
      ++Compared;
      if (Decoded == It->second.Data) continue;
      const std::string Alone =
          RunCommand("qpdf --show-object=" + std::to_string(Id.first) + "," + std::to_string(Id.second) +
                         " --filtered-stream-data " + Path + " 2>/dev/null",
                     Ok);
      if (!Ok) {  // qpdf could not decode it cleanly either
        --Compared;
        continue;
      }
      EXPECT_EQ(Decoded.size(), Alone.size()) << E.path() << " object " << Id.first;
      EXPECT_TRUE(Decoded == Alone) << E.path() << " object " << Id.first;
    }
  }
  EXPECT_GT(Files, 100);
  EXPECT_GT(Objects, 5000);
  if (Qpdf) {
    EXPECT_GT(Compared, 1000);
  }
  std::printf("%d files, %d objects parsed, %d streams compared with qpdf\n", Files, Objects, Compared);
}
