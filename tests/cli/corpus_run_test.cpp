// Every file of the shared corpus runs through the checker to the end: no
// crash, no unexpected failure, and a report line for every file that loads.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CheckRun.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/TestFiles.h"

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

  const test::TTempDir Dir("huecheck-corpus");
  const std::string Csv = Dir.File("r.csv");
  int Loaded = 0;
  for (const fs::path& F : Files) {
    SCOPED_TRACE(F.string());
    const test::TCheckerResult Run = test::RunChecker({F.string(), "E", "0", Csv});
    // Files that no viewer opens, or that need a password, fail to load.
    EXPECT_TRUE(Run.Code == 0 || Run.Code == 9010) << Run.Code << " " << Run.Messages;
    if (Run.Code == 0) {
      ++Loaded;
      const std::string Report = test::ReadFile(Csv);
      if (Report != "\r\n") {  // a document without pages has no page lines
        EXPECT_EQ(Report.rfind(F.string() + ";1;", 0), 0u) << Report.substr(0, 200);
      }
    }
  }
  EXPECT_GE(Loaded, int(Files.size()) - 5);
}
