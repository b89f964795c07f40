// Every file of the shared corpus runs through the checker to the end: no
// crash, no unexpected failure, and a report line for every file that loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CheckRun.h"

namespace fs = std::filesystem;
using namespace huecheck;

TEST(CorpusRun, EveryFileRunsToTheEnd) {
  const fs::path Corpus = "../shared/corpus";
  if (!fs::exists(Corpus)) GTEST_SKIP() << "no shared corpus";
  std::vector<fs::path> Files;
  for (const auto& E : fs::recursive_directory_iterator(Corpus))
    if (E.is_regular_file() && E.path().extension() == ".pdf") Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  ASSERT_GT(Files.size(), 100u);

  char Tmpl[] = "/tmp/huecheck-corpus-XXXXXX";
  const std::string Dir = ::mkdtemp(Tmpl);
  const std::string Csv = Dir + "/r.csv";
  int Loaded = 0;
  for (const fs::path& F : Files) {
    SCOPED_TRACE(F.string());
    std::ostringstream Messages;
    TChecker Checker(Messages);
    const int Code = Checker.Run({F.string(), "E", "0", Csv});
    // Files that no viewer opens, or that need a password, fail to load.
    EXPECT_TRUE(Code == 0 || Code == 9010) << Code << " " << Messages.str();
    if (Code == 0) {
      ++Loaded;
      std::ifstream In(Csv, std::ios::binary);
      std::stringstream S;
      S << In.rdbuf();
      if (S.str() != "\r\n") {  // a document without pages has no page lines
        EXPECT_EQ(S.str().rfind(F.string() + ";1;", 0), 0u) << S.str().substr(0, 200);
      }
    }
  }
  fs::remove_all(Dir);
  EXPECT_GE(Loaded, int(Files.size()) - 5);
}
