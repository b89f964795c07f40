// Every corpus file that poppler or MuPDF opens loads here too, with the page count
// and first-page size that pdfinfo or mutool reports (table in corpus_expect.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pdf/engine/PDFEngine.h"

namespace huecheck {
namespace {

// Relative to the working directory, unlike the table, which is found through HUECHECK_SOURCE_DIR.
// Where the tests are run therefore decides whether they skip.
const char* kCorpus = "../shared/corpus/";

struct Expected {
  std::string Path;
  int Pages = 0;
  // A negative Width means that no size is compared for this file.
  double Width = 0, Height = 0;
};

// Rows read as path;pages;width;height. A field that is not a number makes stoi or stod throw, so
// a bad row fails the test instead of being dropped.
std::vector<Expected> ReadTable() {
  std::vector<Expected> rows;
  std::ifstream in(std::string(HUECHECK_SOURCE_DIR) + "/tests/document/corpus_expect.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream ss(line);
    Expected e;
    std::string field;
    std::getline(ss, e.Path, ';');
    std::getline(ss, field, ';');
    e.Pages = std::stoi(field);
    std::getline(ss, field, ';');
    e.Width = std::stod(field);
    std::getline(ss, field, ';');
    e.Height = std::stod(field);
    rows.push_back(e);
  }
  return rows;
}

TEST(CorpusLoad, PageCountAndFirstPageSizeMatchPoppler) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  const std::vector<Expected> rows = ReadTable();
  // A table that cannot be opened comes back empty, and the loop below would then pass without
  // checking a file.
  ASSERT_GT(rows.size(), 100u);
  for (const Expected& e : rows) {
    SCOPED_TRACE(e.Path);
    TPDFEngine engine;
    const int loaded = engine.LoadFromFile(kCorpus + e.Path, "");
    EXPECT_EQ(loaded, 1) << "error " << engine.LastErrorCode();
    // Moves on to the next file, so one failed load does not hide the others.
    if (loaded != 1) continue;
    if (engine.EncryptionStatus() > 0) engine.Decrypt();
    EXPECT_EQ(engine.PageCount(), e.Pages);
    if (e.Width >= 0) {
      EXPECT_NEAR(engine.PageWidth(), e.Width, 0.01);
      EXPECT_NEAR(engine.PageHeight(), e.Height, 0.01);
    }
  }
}

TEST(CorpusLoad, UserPasswordProtectedFileFailsWith404) {
  const std::string path = std::string(kCorpus) +
                           "py-pdf-samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus at " << kCorpus;
  TPDFEngine engine;
  EXPECT_EQ(engine.LoadFromFile(path, ""), 0);
  EXPECT_EQ(engine.LastErrorCode(), 404);
  // The same engine is used again, so a refused password must not prevent a later load.
  EXPECT_EQ(engine.LoadFromFile(path, "openpassword"), 1);
}

}  // namespace
}  // namespace huecheck
