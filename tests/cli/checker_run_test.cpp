// Whole runs of the checker over real files: report bytes and document errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CheckRun.h"
#include "cli/Messages.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;
using huecheck::test::MakePdf;
using huecheck::test::ReadFile;
using huecheck::test::TTestPage;
using huecheck::test::WriteFile;

namespace {

using TempDir = test::TTempDir;

int RunChecker(const std::vector<std::string>& Args, std::string* Messages = nullptr) {
  const test::TCheckerResult R = test::RunChecker(Args);
  if (Messages) *Messages = R.Messages;
  return R.Code;
}

// A two-page document: page 1 gray art on A4, page 2 a blue link border on Letter.
std::string TwoPages() {
  std::map<int, std::string> Extra = {{5, "<< /Type /Annot /Subtype /Link /Rect [100 100 300 200] /C [0 0 1] >>"}};
  return MakePdf({{"0.4 g 72 72 300 300 re f", "<< >>", 595.28, 841.89, ""},
                  {"", "<< >>", 612, 792, "/Annots [5 0 R]"}},
                 Extra);
}

}  // namespace

TEST(CheckerRun, ReportLinesOfBothModes) {
  TempDir D;
  const std::string Pdf = D.Path() + "two.pdf", Csv = D.Path() + "r.csv";
  WriteFile(Pdf, TwoPages());
  ASSERT_EQ(RunChecker({Pdf, "S", "0", Csv}), 0);
  EXPECT_EQ(ReadFile(Csv), Pdf + ";2;842;595;1;1\r\n\r\n");
  ASSERT_EQ(RunChecker({Pdf, "e", "5", Csv, "64"}), 0);
  EXPECT_EQ(ReadFile(Csv), Pdf + ";1;842;595;bw/gray;  \r\n" + Pdf + ";2;792;612;color;  \r\n\r\n");
}

// Mode S counts colour pages before gray ones; uneven counts tell them apart.
TEST(CheckerRun, SummaryCountsColourPagesBeforeGrayPages) {
  TempDir D;
  const std::string Pdf = D.Path() + "three.pdf", Csv = D.Path() + "r.csv";
  WriteFile(Pdf, MakePdf({{"0.5 g 0 0 50 50 re f"}, {"1 0 0 rg 0 0 50 50 re f"}, {""}}));
  ASSERT_EQ(RunChecker({Pdf, "S", "0", Csv}), 0);
  EXPECT_EQ(ReadFile(Csv), Pdf + ";3;792;612;1;2\r\n\r\n");
}

// A catalog without a Pages entry does not load, even though the file holds
// page objects: a document error, as every reader refuses it.
TEST(CheckerRun, CatalogWithoutPagesIsNotProcessed) {
  TempDir D;
  const std::string Csv = D.Path() + "r.csv";
  const std::string Pdf = test::SourcePath("tests/document/fixtures/load/pages_entry_absent.pdf");
  EXPECT_EQ(RunChecker({Pdf, "S", "0", Csv}), 9010);
  EXPECT_EQ(ReadFile(Csv), "\r\n");
}

TEST(CheckerRun, EmptyPageTreeGivesZeros) {
  TempDir D;
  const std::string Pdf = D.Path() + "none.pdf", Csv = D.Path() + "r.csv";
  WriteFile(Pdf, MakePdf({}));
  ASSERT_EQ(RunChecker({Pdf, "S", "0", Csv}), 0);
  EXPECT_EQ(ReadFile(Csv), Pdf + ";0;0;0;0;0\r\n\r\n");
}

TEST(CheckerRun, DocumentErrorsInFolderRuns) {
  {
    // A damaged second file after a good first one: 9010, the first file's line kept.
    TempDir D;
    WriteFile(D.Path() + "a.pdf", TwoPages());
    WriteFile(D.Path() + "b.pdf", "this is no pdf at all");
    std::string Messages;
    EXPECT_EQ(RunChecker({D.Path(), "S", "0", D.Path() + "r.csv"}, &Messages), 9010);
    EXPECT_EQ(ReadFile(D.Path() + "r.csv"), D.Path() + "a.pdf;2;842;595;1;1\r\n\r\n");
    EXPECT_EQ(Messages, FramedError(ErrorLines(9010, D.Path() + "b.pdf")) + D.Path() + "b.pdf: not a PDF file\r\n");
  }
  {
    // After a document without pages the same failure reads as structure problems.
    TempDir D;
    WriteFile(D.Path() + "a.pdf", MakePdf({}));
    WriteFile(D.Path() + "b.pdf", "%PDF-1.4 garbage");
    EXPECT_EQ(RunChecker({D.Path(), "S", "0", D.Path() + "r.csv"}), 9013);
    EXPECT_EQ(ReadFile(D.Path() + "r.csv"), D.Path() + "a.pdf;0;0;0;0;0\r\n\r\n");
  }
}

TEST(CheckerRun, UserPasswordDocumentIsNotProcessed) {
  const std::string Fixture = test::SourcePath("tests/document/fixtures/rc4_128_user.pdf");
  if (!fs::exists(Fixture)) GTEST_SKIP() << "fixture missing";
  TempDir D;
  EXPECT_EQ(RunChecker({Fixture, "S", "0", D.Path() + "r.csv"}), 9010);
  EXPECT_EQ(ReadFile(D.Path() + "r.csv"), "\r\n");
  // Encrypted files that open with the empty password are checked like others.
  const std::string Open = test::SourcePath("tests/document/fixtures/aes256.pdf");
  if (fs::exists(Open)) {
    EXPECT_EQ(RunChecker({Open, "S", "0", D.Path() + "r.csv"}), 0);
  }
}

TEST(CheckerRun, FlateCompressedContentReadsLikePlainContent) {
  TempDir D;
  const std::string Pdf = D.Path() + "flate.pdf", Csv = D.Path() + "r.csv";
  WriteFile(Pdf, MakePdf({{"1 0 0 rg 72 72 300 300 re f"}, {"0.5 g 72 72 300 300 re f"}}, {}, true));
  ASSERT_EQ(RunChecker({Pdf, "E", "0", Csv}), 0);
  EXPECT_EQ(ReadFile(Csv), Pdf + ";1;792;612;color;  \r\n" + Pdf + ";2;792;612;bw/gray;  \r\n\r\n");
}

TEST(CheckerRun, FolderOfRecoverableFilesRunsToTheEnd) {
  // Every class of damaged or unusually encrypted file that readers open:
  // one such file used to end the run, and cost every file after it.
  const fs::path Fixtures = fs::path(HUECHECK_SOURCE_DIR) / "tests/document/fixtures/load";
  if (!fs::is_directory(Fixtures)) GTEST_SKIP() << "fixtures missing";
  TempDir D;
  int Files = 0;
  for (const auto& E : fs::directory_iterator(Fixtures)) {
    const std::string Name = E.path().filename().string();
    // Nothing to open.
    if (Name == "enc_user_password.pdf" || Name == "garbage.pdf" || Name == "pages_entry_absent.pdf") continue;
    fs::copy_file(E.path(), D.Path() + Name);
    ++Files;
  }
  ASSERT_GT(Files, 30);
  ASSERT_EQ(RunChecker({D.Path(), "S", "0", D.Path() + "r.csv"}), 0);
  const std::string Report = ReadFile(D.Path() + "r.csv");
  // One line per file: two pages, the first one 400 x 300 and colour.
  size_t Lines = 0;
  for (size_t At = Report.find(";2;400;300;1;1\r\n"); At != std::string::npos;
       At = Report.find(";2;400;300;1;1\r\n", At + 1))
    ++Lines;
  EXPECT_EQ(Lines, size_t(Files)) << Report;
}
