// CMap text as embedded in PDF files: codespace ranges of 1 to 4 bytes,
// cid and notdef mappings, bf mappings for ToUnicode, usecmap chains
// resolved through the caller's lookup, and damaged text.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/fonts/PDFCMap.h"

using namespace huecheck;

namespace {

std::string Bytes(std::initializer_list<int> B) {
  std::string S;
  for (int C : B) S += char(C);
  return S;
}

// The codes of Text and what each maps to, written "code/length>cid" when
// a cid mapping gives the CID, "code/length~cid" for the notdef CID, with a
// leading "?" when the bytes lie in no codespace range.
std::string Describe(const TPDFCMap& M, const std::string& Text) {
  std::vector<TPDFCMap::TCode> Codes;
  M.SplitCodes(Text, Codes);
  std::ostringstream Out;
  for (const auto& C : Codes) {
    uint32_t CID = 0;
    bool Mapped = M.LookupCID(C.Code, CID);
    if (Out.tellp() > 0) Out << ' ';
    Out << (C.Valid ? "" : "?") << std::hex << C.Code << '/' << int(C.Length) << (Mapped ? '>' : '~') << std::dec
        << CID;
  }
  return Out.str();
}

std::string Unicode(const TPDFCMap& M, uint32_t Code) {
  std::u32string U;
  if (!M.LookupUnicode(Code, U)) return "none";
  std::ostringstream Out;
  for (char32_t C : U) Out << (Out.tellp() > 0 ? " " : "") << std::hex << uint32_t(C);
  return Out.str();
}

std::string Wrap(const std::string& Body) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + Body +
         "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

struct TSplitCase {
  const char* Title;
  std::string Text;
  std::string Shown;
  const char* Expected;
};

TEST(CMapParse, SplitsAndMapsCodes) {
  const TSplitCase Cases[] = {
      {"two-byte codes",
       Wrap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "1 begincidrange <0020> <007E> 1 endcidrange\n1 begincidchar <3000> 633 endcidchar"),
       Bytes({0, 0x41, 0x30, 0, 0x12, 0x34}), "41/2>34 3000/2>633 1234/2~0"},
      {"one- and two-byte codes mixed as in Shift-JIS",
       Wrap("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
            "2 begincidrange <20> <7E> 231 <82A0> <82A2> 843 endcidrange"),
       Bytes({0x41, 0x82, 0xA1, 0x20}), "41/1>264 82a1/2>844 20/1>231"},
      {"bytes in no codespace range take the shortest code length",
       Wrap("2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
            "1 begincidrange <20> <7E> 231 endcidrange"),
       Bytes({0xFD, 0x41, 0x82}), "?fd/1~0 41/1>264 ?82/1~0"},
      {"three-byte codes beside one- and two-byte ones",
       Wrap("3 begincodespacerange <00> <80> <A1A1> <FEFE> <8EA1A1A1> <8EA1FEFE> endcodespacerange\n"
            "1 begincodespacerange <8FA1A1> <8FFEFE> endcodespacerange\n"
            "2 begincidrange <8FA1A1> <8FA1FE> 5000 <A1A1> <A1FE> 100 endcidrange"),
       Bytes({0x8F, 0xA1, 0xA2, 0xA1, 0xA3, 0x8E, 0xA1, 0xA1, 0xA1}), "8fa1a2/3>5001 a1a3/2>102 8ea1a1a1/4~0"},
      {"four-byte codes",
       Wrap("1 begincodespacerange <00000000> <0010FFFF> endcodespacerange\n"
            "1 begincidrange <00003041> <00003093> 842 endcidrange\n1 begincidchar <00020B9F> 13803 endcidchar"),
       Bytes({0, 0, 0x30, 0x42, 0, 2, 0x0B, 0x9F}), "3042/4>843 20b9f/4>13803"},
      {"a notdefrange gives the CID of unmapped codes",
       Wrap("1 begincodespacerange <00> <FF> endcodespacerange\n1 beginnotdefrange <00> <1F> 231 endnotdefrange\n"
            "1 begincidrange <20> <7E> 1 endcidrange"),
       Bytes({0x05, 0x21, 0xF0}), "5/1~231 21/1>2 f0/1~0"},
      {"a later entry wins over an earlier one",
       Wrap("1 begincodespacerange <00> <FF> endcodespacerange\n1 begincidrange <00> <FF> 1000 endcidrange\n"
            "1 begincidchar <41> 7 endcidchar"),
       Bytes({0x40, 0x41, 0x42}), "40/1>1064 41/1>7 42/1>1066"},
      {"counts that disagree with the entries, and no begincmap",
       "1 begincodespacerange <00> <FF> endcodespacerange\n"
       "1 begincidchar <41> 7 <42> 8 <43> 9 endcidchar\n0 begincidrange <50> <51> 20 endcidrange",
       Bytes({0x41, 0x43, 0x51}), "41/1>7 43/1>9 51/1>21"},
      {"an entry without its CID is skipped, the next one is read",
       Wrap("1 begincodespacerange <00> <FF> endcodespacerange\n"
            "3 begincidrange <01> <05>\n<06> <09> 10\n<0A> <0B> /x\n<0C> <0C> 40 endcidrange"),
       Bytes({0x02, 0x07, 0x0A, 0x0C}), "2/1~0 7/1>11 a/1~0 c/1>40"},
      {"codes written as literal strings",
       Wrap("1 begincodespacerange (\\000\\000) (\\377\\377) endcodespacerange\n"
            "1 begincidrange (\\000A) (\\000Z) 34 endcidrange"),
       Bytes({0, 'B'}), "42/2>35"},
      {"no codespace: codes as long as the mapping codes",
       Wrap("1 begincidrange <20> <7E> 1 endcidrange"), Bytes({0x41, 0x42}), "41/1>34 42/1>35"},
      {"no codespace, mixed lengths: one byte where a one-byte entry maps it",
       Wrap("1 begincidrange <20> <7E> 1 endcidrange\n1 begincidchar <8140> 633 endcidchar"),
       Bytes({0x41, 0x81, 0x40, 0x10, 0x00}), "41/1>34 8140/2>633 1000/2~0"},
      {"no codespace and no entries: two-byte codes", Wrap(""), Bytes({0x12, 0x34, 0x56}),
       "1234/2~0 ?56/1~0"},
      {"a range over all four-byte codes is one entry",
       Wrap("1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
            "2 begincidrange <00000000> <FFFFFFFF> 0 <FFFFFFF0> <FFFFFFFF> 4294967290 endcidrange"),
       Bytes({0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xF5, 0xFF, 0xFF, 0xFF, 0xFF}),
       "ffffffef/4>4294967279 fffffff5/4>4294967295 ffffffff/4~0"},
      {"text that ends inside a block keeps what was read",
       "begincmap\n1 begincodespacerange <00> <FF> endcodespacerange 2 begincidrange <41> <42> 5 <43>",
       Bytes({0x41, 0x43}), "41/1>5 43/1~0"},
      {"an odd last byte is a short invalid code",
       Wrap("1 begincodespacerange <0000> <FFFF> endcodespacerange"), Bytes({0x00, 0x41, 0x42}),
       "41/2~0 ?42/1~0"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title);
    std::string Error;
    auto M = TPDFCMap::ParseText(C.Text, &Error);
    EXPECT_EQ(Describe(*M, C.Shown), C.Expected);
  }
}

TEST(CMapParse, ReadsNameModeAndSystemInfo) {
  auto M = TPDFCMap::ParseText(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def\n"
      "/CMapName /Test#2DV def /CMapType 1 def /WMode 1 def\n"
      "/90ms-RKSJ-H usecmap\n"
      "endcmap");
  EXPECT_EQ(M->Name(), "Test-V");
  EXPECT_EQ(M->Registry(), "Adobe");
  EXPECT_EQ(M->Ordering(), "Japan1");
  EXPECT_EQ(M->Supplement(), 6);
  EXPECT_EQ(M->CMapType(), 1);
  EXPECT_EQ(M->WMode(), 1);
  EXPECT_TRUE(M->IsVertical());
  EXPECT_EQ(M->UseCMapName(), "90ms-RKSJ-H");

  auto F = TPDFCMap::ParseText("begincmap /Base-H /CMap findresource usecmap endcmap");
  EXPECT_EQ(F->UseCMapName(), "Base-H");
  EXPECT_EQ(F->WMode(), 0);
  EXPECT_EQ(F->CMapType(), -1);
  EXPECT_TRUE(F->Empty());
}

TEST(CMapParse, IdentityMapsEveryTwoByteCode) {
  auto H = TPDFCMap::Identity(false);
  auto V = TPDFCMap::Identity(true);
  EXPECT_EQ(H, TPDFCMap::Identity(false));
  EXPECT_EQ(H->Name(), "Identity-H");
  EXPECT_FALSE(H->IsVertical());
  EXPECT_TRUE(V->IsVertical());
  EXPECT_EQ(Describe(*H, Bytes({0x12, 0x34, 0xFF, 0xFF, 0x00})), "1234/2>4660 ffff/2>65535 ?0/1>0");
  EXPECT_EQ(Unicode(*H, 0x4E00), "4e00");
}

TEST(CMapParse, BFMappingsGiveUnicode) {
  auto M = TPDFCMap::ParseText(Wrap(
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "5 beginbfchar\n<01> <0041>\n<02> <006600660069>\n<03> <D835DC00>\n<04> 946\n<05> /space\nendbfchar\n"
      "2 beginbfrange\n<41> <43> <0061>\n<50> <52> [<0031> (\\000\\062) <D83DDE00>]\nendbfrange\n"
      "1 beginbfrange <60> <61> <D83DDE00> endbfrange"));
  EXPECT_EQ(Unicode(*M, 0x01), "41");
  EXPECT_EQ(Unicode(*M, 0x02), "66 66 69");
  EXPECT_EQ(Unicode(*M, 0x03), "1d400");
  EXPECT_EQ(Unicode(*M, 0x04), "3b2");
  EXPECT_EQ(Unicode(*M, 0x05), "none");  // a glyph name is no Unicode value
  EXPECT_EQ(Unicode(*M, 0x42), "62");
  EXPECT_EQ(Unicode(*M, 0x43), "63");
  EXPECT_EQ(Unicode(*M, 0x44), "none");
  EXPECT_EQ(Unicode(*M, 0x50), "31");
  EXPECT_EQ(Unicode(*M, 0x51), "32");
  EXPECT_EQ(Unicode(*M, 0x52), "1f600");
  EXPECT_EQ(Unicode(*M, 0x61), "1f601");  // the last unit counts up

  // A Type 0 encoding written with bf entries: the destination is the CID.
  uint32_t CID = 0;
  EXPECT_TRUE(M->LookupCID(0x42, CID));
  EXPECT_EQ(CID, 0x62u);
  // ... and a ToUnicode written with cid entries gives the value as Unicode.
  auto C = TPDFCMap::ParseText(Wrap("1 begincidrange <20> <7E> 32 endcidrange"));
  EXPECT_EQ(Unicode(*C, 0x41), "41");
}

TEST(CMapParse, BFRangeArrayStopsAtItsData) {
  // An array shorter than its range maps as many codes as it has elements;
  // one longer maps no code past the range; the entries after it are read.
  auto M = TPDFCMap::ParseText(Wrap(
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "3 beginbfrange\n<0000> <FFFF> [<0041> <0042>]\n<0100> <0101> [<0061> <0062> <0063> <0064>]\n"
      "<0200> <0200> <0078>\nendbfrange"));
  EXPECT_EQ(Unicode(*M, 0x0000), "41");
  EXPECT_EQ(Unicode(*M, 0x0001), "42");
  EXPECT_EQ(Unicode(*M, 0x0002), "none");
  EXPECT_EQ(Unicode(*M, 0xFFFF), "none");
  EXPECT_EQ(Unicode(*M, 0x0101), "62");
  EXPECT_EQ(Unicode(*M, 0x0102), "none");
  EXPECT_EQ(Unicode(*M, 0x0200), "78");
  EXPECT_EQ(M->BFRangeCount(), 5u);

  // An array over every four-byte code whose text ends inside the array.
  auto T = TPDFCMap::ParseText(
      "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
      "1 beginbfrange <00000000> <FFFFFFFF> [<0041> <0042>");
  EXPECT_EQ(Unicode(*T, 1), "42");
  EXPECT_EQ(Unicode(*T, 2), "none");
  EXPECT_EQ(T->BFRangeCount(), 2u);
}

TEST(CMapParse, ReportsUnreadableEntries) {
  std::string Error;
  auto M = TPDFCMap::ParseText(Wrap("2 begincidrange <00> <0100> 5 <10> <05> 3 endcidrange"), &Error);
  EXPECT_NE(Error.find("2 unreadable entries"), std::string::npos) << Error;
  EXPECT_EQ(M->CIDRangeCount(), 0u);
  Error.clear();
  TPDFCMap::ParseText(Wrap("1 begincidrange <00> <10> 5 endcidrange"), &Error);
  EXPECT_EQ(Error, "");
}

TEST(CMapParse, EntriesBeyondTheLimitAreDropped) {
  std::string Text = "1 begincodespacerange <000000> <FFFFFF> endcodespacerange\n";
  const size_t N = TPDFCMap::MaxEntries + 10;
  Text.reserve(N * 16);
  char Line[32];
  Text += "begincidchar\n";
  for (size_t I = 0; I < N; ++I) {
    snprintf(Line, sizeof Line, "<%06zx> %zu\n", I, I & 0xFFFF);
    Text += Line;
  }
  Text += "endcidchar\n";
  std::string Error;
  auto M = TPDFCMap::ParseText(Text, &Error);
  EXPECT_NE(Error.find("more entries than"), std::string::npos) << Error;
  uint32_t CID = 0;
  EXPECT_TRUE(M->LookupCID(uint32_t(TPDFCMap::MaxEntries - 1), CID));
  EXPECT_FALSE(M->LookupCID(uint32_t(TPDFCMap::MaxEntries), CID));
}

// --- usecmap chains through the caller's lookup ----------------------------

namespace {

// Resolves usecmap names among a set of CMap texts.
struct TTextSet {
  std::map<std::string, std::string> Texts;
  int Loads = 0;

  std::shared_ptr<const TPDFCMap> Get(const std::string& Name, TPDFCMapChain& Chain, std::string& Error) {
    auto It = Texts.find(Name);
    if (It == Texts.end()) {
      Error = "no CMap " + Name;
      return nullptr;
    }
    if (!Chain.Enter(Name, Error)) return nullptr;
    ++Loads;
    auto M = TPDFCMap::Load(It->second, Lookup(), Chain, Error);
    Chain.Leave();
    return M;
  }
  TPDFCMapLookup Lookup() {
    return [this](const std::string& N, TPDFCMapChain& C, std::string& E) { return Get(N, C, E); };
  }
};

}  // namespace

TEST(CMapChain, FollowsParentsToAnyDepth) {
  TTextSet Set;
  Set.Texts["Base-H"] = Wrap(
      "/WMode 0 def 2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange\n"
      "2 begincidrange <20> <7E> 231 <A440> <A47E> 595 endcidrange");
  Set.Texts["Mid-H"] = Wrap("/Base-H usecmap 1 begincidrange <20> <7E> 1 endcidrange");
  Set.Texts["Top-V"] = Wrap("/Mid-H usecmap /WMode 1 def 1 begincidchar <A14B> 13646 endcidchar");
  TPDFCMapChain Chain;
  std::string Error;
  auto M = Set.Get("Top-V", Chain, Error);
  ASSERT_TRUE(M);
  EXPECT_EQ(Error, "");
  EXPECT_EQ(Chain.Depth(), 0u);
  // Codespace from the grandparent, the nearest mapping wins.
  EXPECT_EQ(Describe(*M, Bytes({0x41, 0xA4, 0x40, 0xA1, 0x4B})), "41/1>34 a440/2>595 a14b/2>13646");
  EXPECT_TRUE(M->IsVertical());
  ASSERT_TRUE(M->Parent() && M->Parent()->Parent());
  EXPECT_EQ(M->Parent()->Parent()->Name(), "");
  EXPECT_FALSE(M->Parent()->IsVertical());
}

TEST(CMapChain, RefusesCyclesAndDeepChains) {
  TTextSet Set;
  Set.Texts["A"] = Wrap("/B usecmap 1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <41> 1 endcidchar");
  Set.Texts["B"] = Wrap("/A usecmap 1 begincidchar <42> 2 endcidchar");
  Set.Texts["Self"] = Wrap("/Self usecmap 1 begincidchar <43> 3 endcidchar");
  for (int I = 0; I < 40; ++I)
    Set.Texts["D" + std::to_string(I)] =
        Wrap("/D" + std::to_string(I + 1) + " usecmap 1 begincidchar <01> " + std::to_string(I) + " endcidchar");

  TPDFCMapChain Chain;
  std::string Error;
  auto A = Set.Get("A", Chain, Error);
  ASSERT_TRUE(A);
  EXPECT_NE(Error.find("cycle"), std::string::npos) << Error;
  EXPECT_EQ(Set.Loads, 2);
  EXPECT_EQ(Describe(*A, Bytes({0x41, 0x42})), "41/1>1 42/1>2");

  Error.clear();
  auto S = Set.Get("Self", Chain, Error);
  EXPECT_NE(Error.find("cycle"), std::string::npos) << Error;
  EXPECT_EQ(S->Parent(), nullptr);

  Error.clear();
  auto D = Set.Get("D0", Chain, Error);
  EXPECT_NE(Error.find("deeper"), std::string::npos) << Error;
  int Depth = 0;
  for (const TPDFCMap* M = D.get(); M; M = M->Parent()) ++Depth;
  EXPECT_LE(Depth, int(TPDFCMapChain::MaxDepth));
  EXPECT_EQ(Chain.Depth(), 0u);
}

TEST(CMapChain, MissingParentKeepsOwnMappings) {
  TPDFCMapChain Chain;
  std::string Error;
  auto M = TPDFCMap::Load(Wrap("/Nowhere-H usecmap 1 begincidchar <0041> 7 endcidchar"), nullptr, Chain, Error);
  EXPECT_FALSE(Error.empty());
  EXPECT_EQ(Describe(*M, Bytes({0, 0x41})), "41/2>7");
}
