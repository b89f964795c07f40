// The predefined CMaps read from poppler-data: the checked-in list against
// the installed files, real Shift-JIS, UTF-32 and two-level usecmap chains,
// names that are not predefined, a missing package, a cycle among the files,
// and the process-wide store that parses each CMap once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "pdf/fonts/PredefinedCMaps.h"

using namespace huecheck;
namespace fs = std::filesystem;

namespace {

bool HavePopplerData() { return fs::is_directory(fs::path(TPredefinedCMaps::DefaultFolder) / "Adobe-Japan1"); }

#define REQUIRE_POPPLER_DATA() \
  if (!HavePopplerData()) GTEST_SKIP() << "poppler-data is not installed"

std::string Bytes(std::initializer_list<int> B) {
  std::string S;
  for (int C : B) S += char(C);
  return S;
}

// "cid" per code, "~cid" for the notdef CID, "?" before an invalid code.
std::string CIDs(const TPDFCMap& M, const std::string& Text) {
  std::vector<TPDFCMap::TCode> Codes;
  M.SplitCodes(Text, Codes);
  std::string Out;
  for (const auto& C : Codes) {
    uint32_t CID = 0;
    bool Mapped = M.LookupCID(C.Code, CID);
    if (!Out.empty()) Out += ' ';
    Out += std::string(C.Valid ? "" : "?") + (Mapped ? "" : "~") + std::to_string(CID);
  }
  return Out;
}

std::shared_ptr<const TPDFCMap> MustGet(TPredefinedCMaps& Store, std::string_view Name) {
  std::string Error;
  auto M = Store.Get(Name, Error);
  EXPECT_TRUE(M) << Name;
  EXPECT_EQ(Error, "") << Name;
  return M;
}

// A folder that is removed with its files at the end of the test.
struct TTempFolder {
  fs::path Path;
  TTempFolder() {
    Path = fs::temp_directory_path() /
           ("huecheck-cmap-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TTempFolder() { fs::remove_all(Path); }
  void Write(const std::string& Rel, const std::string& Text) const {
    fs::create_directories((Path / Rel).parent_path());
    std::ofstream(Path / Rel, std::ios::binary) << Text;
  }
};

}  // namespace

TEST(PredefinedCMaps, ListIsSortedAndFindsExactNames) {
  auto Names = PredefinedCMapNames();
  EXPECT_TRUE(std::is_sorted(Names.begin(), Names.end(),
                             [](const auto& A, const auto& B) { return A.Name < B.Name; }));
  EXPECT_EQ(std::adjacent_find(Names.begin(), Names.end(),
                               [](const auto& A, const auto& B) { return A.Name == B.Name; }),
            Names.end());
  ASSERT_TRUE(FindPredefinedCMap("90ms-RKSJ-H"));
  EXPECT_EQ(FindPredefinedCMap("90ms-RKSJ-H")->Collection, "Adobe-Japan1");
  EXPECT_EQ(FindPredefinedCMap("UniKS-UTF32-V")->Collection, "Adobe-Korea1");
  EXPECT_EQ(FindPredefinedCMap("Identity-V")->Collection, "");
  EXPECT_FALSE(FindPredefinedCMap("90MS-RKSJ-H"));
  EXPECT_FALSE(FindPredefinedCMap("Adobe-Japan1-UCS2"));  // a ToUnicode map, no encoding
  EXPECT_FALSE(FindPredefinedCMap("../Adobe-Japan1/90ms-RKSJ-H"));
  EXPECT_FALSE(FindPredefinedCMap(""));
}

TEST(PredefinedCMaps, EveryListedCMapLoadsCleanly) {
  REQUIRE_POPPLER_DATA();
  TPredefinedCMaps Store;
  for (const auto& N : PredefinedCMapNames()) {
    SCOPED_TRACE(std::string(N.Name));
    if (!N.Collection.empty()) {
      EXPECT_TRUE(fs::is_regular_file(fs::path(Store.Folder()) / std::string(N.Collection) / std::string(N.Name)));
    }
    auto M = MustGet(Store, N.Name);
    if (!M) continue;
    EXPECT_FALSE(M->Empty());
    EXPECT_EQ(M->IsVertical(), N.Name.ends_with("-V") || N.Name == "V");
  }
}

TEST(PredefinedCMaps, ShiftJISMixesOneAndTwoByteCodes) {
  REQUIRE_POPPLER_DATA();
  TPredefinedCMaps Store;
  auto M = MustGet(Store, "90ms-RKSJ-H");
  ASSERT_TRUE(M);
  // "A", hiragana a, half-width katakana, a kanji, a control byte (notdef
  // range), a byte outside the codespace, and a lead byte cut off.
  EXPECT_EQ(CIDs(*M, Bytes({0x41, 0x82, 0xA0, 0xB1, 0x88, 0x9F, 0x05, 0xFD, 0x81})),
            "264 843 343 1125 ~231 ?~0 ?~0");
  EXPECT_EQ(M->Name(), "90ms-RKSJ-H");
  EXPECT_EQ(M->Ordering(), "Japan1");

  // The vertical variant maps its vertical forms itself and the rest
  // through its parent, with the parent's codespace.
  auto V = MustGet(Store, "90ms-RKSJ-V");
  ASSERT_TRUE(V);
  EXPECT_TRUE(V->IsVertical());
  ASSERT_TRUE(V->Parent());
  EXPECT_EQ(V->Parent(), M.get());
  EXPECT_EQ(CIDs(*V, Bytes({0x81, 0x41, 0x41, 0x82, 0xA0})), "7887 264 843");
}

TEST(PredefinedCMaps, UTF32TakesFourByteCodes) {
  REQUIRE_POPPLER_DATA();
  TPredefinedCMaps Store;
  auto M = MustGet(Store, "UniJIS-UTF32-H");
  ASSERT_TRUE(M);
  EXPECT_EQ(CIDs(*M, Bytes({0, 0, 0x30, 0x42, 0, 0, 0, 0x41, 0, 2, 0x0B, 0x9F, 0x11, 0, 0, 0})),
            "843 34 13803 ?~0");
}

TEST(PredefinedCMaps, FollowsTwoLevelChain) {
  REQUIRE_POPPLER_DATA();
  // ETenms-B5-V uses ETenms-B5-H, which uses ETen-B5-H; only the last has
  // codespace ranges.
  TPredefinedCMaps Store;
  auto M = MustGet(Store, "ETenms-B5-V");
  ASSERT_TRUE(M && M->Parent() && M->Parent()->Parent());
  EXPECT_EQ(M->Parent()->Name(), "ETenms-B5-H");
  EXPECT_EQ(M->Parent()->Parent()->Name(), "ETen-B5-H");
  // "A" from the middle (proportional, overriding the grandparent's
  // half-width form), a hanzi from the grandparent, a vertical form from the
  // CMap itself.
  EXPECT_EQ(CIDs(*M, Bytes({0x41, 0xA4, 0x40, 0xA1, 0x4B})), "34 595 13646");
  EXPECT_EQ(CIDs(*M->Parent()->Parent(), Bytes({0x41})), "13681");
  EXPECT_EQ(Store.ParsedCount(), 3u);
}

TEST(PredefinedCMaps, UnknownNamesFailWithoutTouchingFiles) {
  TPredefinedCMaps Store;
  for (const char* Name : {"Foo-H", "../../../etc/passwd", "Adobe-Japan1/90ms-RKSJ-H", "90ms-RKSJ-H\n"}) {
    std::string Error;
    EXPECT_FALSE(Store.Get(Name, Error)) << Name;
    EXPECT_NE(Error.find("is not a predefined CMap"), std::string::npos) << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(Store.ParsedCount(), 0u);
  // Identity needs no file.
  TPredefinedCMaps Nowhere("/nonexistent");
  std::string Error;
  EXPECT_EQ(Nowhere.Get("Identity-V", Error), TPDFCMap::Identity(true));
}

TEST(PredefinedCMaps, MissingPackageIsAClearFailure) {
  TTempFolder Empty;
  TPredefinedCMaps Store(Empty.Path.string());
  for (int I = 0; I < 2; ++I) {
    std::string Error;
    EXPECT_FALSE(Store.Get("UniJIS-UCS2-H", Error));
    EXPECT_NE(Error.find("poppler-data"), std::string::npos) << Error;
  }
  EXPECT_EQ(Store.ParsedCount(), 0u);
}

TEST(PredefinedCMaps, CycleAmongFilesEnds) {
  TTempFolder Folder;
  const std::string Head = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
  Folder.Write("Adobe-Japan1/90ms-RKSJ-H",
               Head + "/90ms-RKSJ-V usecmap 1 begincodespacerange <00> <FF> endcodespacerange\n"
                      "1 begincidchar <41> 34 endcidchar endcmap");
  Folder.Write("Adobe-Japan1/90ms-RKSJ-V", Head + "/90ms-RKSJ-H usecmap 1 begincidchar <42> 35 endcidchar endcmap");
  TPredefinedCMaps Store(Folder.Path.string());
  std::string Error;
  auto M = Store.Get("90ms-RKSJ-H", Error);
  ASSERT_TRUE(M);
  EXPECT_NE(Error.find("cycle"), std::string::npos) << Error;
  EXPECT_EQ(CIDs(*M, "AB"), "34 35");
  EXPECT_EQ(Store.ParsedCount(), 2u);
}

TEST(PredefinedCMaps, EachCMapIsParsedOnce) {
  REQUIRE_POPPLER_DATA();
  TPredefinedCMaps Store;
  auto V = MustGet(Store, "UniJIS-UCS2-V");  // and its parent UniJIS-UCS2-H
  EXPECT_EQ(Store.ParsedCount(), 2u);
  auto H = MustGet(Store, "UniJIS-UCS2-H");
  EXPECT_EQ(H.get(), V->Parent());
  EXPECT_EQ(MustGet(Store, "UniJIS-UCS2-V"), V);
  EXPECT_EQ(Store.ParsedCount(), 2u);

  // The process-wide store hands out the same CMap to every caller.
  EXPECT_EQ(MustGet(TPredefinedCMaps::Shared(), "UniGB-UCS2-H"), MustGet(TPredefinedCMaps::Shared(), "UniGB-UCS2-H"));
}

TEST(PredefinedCMaps, ThreadsShareOneParse) {
  REQUIRE_POPPLER_DATA();
  TPredefinedCMaps Store;
  const char* Names[] = {"UniKS-UCS2-V", "KSCms-UHC-H", "UniKS-UCS2-H", "B5pc-V"};
  std::vector<std::shared_ptr<const TPDFCMap>> Got(16);
  std::vector<std::thread> Threads;
  for (size_t T = 0; T < Got.size(); ++T)
    Threads.emplace_back([&, T] {
      std::string Error;
      Got[T] = Store.Get(Names[T % 4], Error);
    });
  for (auto& T : Threads) T.join();
  for (size_t T = 4; T < Got.size(); ++T) EXPECT_EQ(Got[T], Got[T % 4]);
  EXPECT_EQ(Got[0]->Parent(), Got[2].get());
  EXPECT_EQ(Store.ParsedCount(), 5u);  // B5pc-V brings B5pc-H
}
