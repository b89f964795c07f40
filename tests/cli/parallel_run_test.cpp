// Runs on several threads report exactly what the sequential run reports:
// the same report bytes, exit code and messages, ending at the same file.
// The progress line stays out of everything but the terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CheckRun.h"
#include "cli/FolderList.h"
#include "cli/Messages.h"
#include "cli/ParallelRun.h"
#include "cli/RunProgress.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;
using huecheck::test::MakePdf;
using huecheck::test::ReadFile;
using huecheck::test::WriteFile;

namespace {

struct TRunBytes {
  int Code = 0;
  std::string Messages, Report;
  bool operator==(const TRunBytes&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TRunBytes& R) {
  return Out << "code " << R.Code << ", messages \"" << R.Messages << "\", report \"" << R.Report.substr(0, 400)
             << (R.Report.size() > 400 ? "...\"" : "\"");
}

TRunBytes RunOn(const std::vector<std::string>& Args, int Threads, bool Progress = false) {
  fs::remove(Args[3]);
  TRunOptions Options;
  Options.Threads = Threads;
  Options.Progress = Progress;
  const test::TCheckerResult R = test::RunChecker(Args, Options);
  return {R.Code, R.Messages, fs::exists(Args[3]) ? ReadFile(Args[3]) : "(none)"};
}

// The run on one thread and on Threads threads, in both modes, must agree
// byte for byte; returns the sequential run of mode E.
TRunBytes ExpectSameOnThreads(const std::string& Source, const std::string& Csv, int Threads,
                              const std::string& N = "128") {
  TRunBytes E;
  for (const char* Mode : {"S", "E"}) {
    SCOPED_TRACE(Mode);
    const std::vector<std::string> Args = {Source, Mode, "0", Csv, N};
    const TRunBytes One = RunOn(Args, 1);
    EXPECT_EQ(RunOn(Args, Threads), One);
    E = One;
  }
  return E;
}

// Page i of a long document: colour on every third page, at a different place.
std::string LongDocument(int Pages) {
  std::vector<test::TTestPage> P;
  for (int i = 0; i < Pages; ++i) {
    const int At = 20 + (i * 37) % 500;
    P.push_back({i % 3 == 1 ? std::to_string(At) + " 300 40 40 re 0 0 1 rg f" : "0.3 g 72 72 200 200 re f"});
  }
  return MakePdf(P);
}

// The line after the framed message for a file that has a header and nothing else.
const std::string Beyond = "damaged beyond repair (no trailer and no catalog found)\r\n";

}  // namespace

TEST(ParallelRun, DamagedFileInTheMiddleEndsTheRunAsOnOneThread) {
  test::TTempDir D;
  WriteFile(D.File("a.pdf"), LongDocument(7));
  WriteFile(D.File("b.pdf"), MakePdf({{"1 0 0 rg 10 10 50 50 re f"}}));
  WriteFile(D.File("c.pdf"), "%PDF-1.4 this file is damaged beyond repair");
  WriteFile(D.File("d.pdf"), LongDocument(30));
  WriteFile(D.File("e.pdf"), MakePdf({{"0 1 0 rg 10 10 50 50 re f"}}));
  const std::string Csv = D.File("r.csv");
  for (int Threads : {2, 4}) {
    SCOPED_TRACE(Threads);
    const TRunBytes E = ExpectSameOnThreads(D.Path(), Csv, Threads);
    EXPECT_EQ(E.Code, 9010);
    EXPECT_EQ(E.Messages, FramedError(ErrorLines(9010, D.File("c.pdf"))) + D.File("c.pdf") + ": " + Beyond);
    // Nothing of the files after the damaged one reaches the report.
    EXPECT_NE(E.Report.find(D.File("b.pdf") + ";1;"), std::string::npos);
    EXPECT_EQ(E.Report.find(D.File("d.pdf")), std::string::npos);
  }
}

TEST(ParallelRun, FailedLoadAfterADocumentWithoutPagesReadsAsStructureProblems) {
  // The code of a failed load depends on the document loaded before it, which
  // another thread may never have seen.
  test::TTempDir D;
  WriteFile(D.File("a.pdf"), LongDocument(5));
  WriteFile(D.File("b.pdf"), MakePdf({}));
  WriteFile(D.File("c.pdf"), "%PDF-1.4 garbage");
  WriteFile(D.File("d.pdf"), LongDocument(5));
  const TRunBytes E = ExpectSameOnThreads(D.Path(), D.File("r.csv"), 4);
  EXPECT_EQ(E.Code, 9013);
  EXPECT_EQ(E.Report.find(D.File("b.pdf") + ";0;"), std::string::npos);  // mode E: no page lines
  // A damaged first file reads by the engine's blank document, which has a page.
  test::TTempDir F;
  WriteFile(F.File("a.pdf"), "%PDF-1.4 garbage");
  WriteFile(F.File("b.pdf"), LongDocument(3));
  EXPECT_EQ(ExpectSameOnThreads(F.Path(), F.File("r.csv"), 3).Code, 9010);
}

TEST(ParallelRun, LongDocumentSplitIntoPageRanges) {
  test::TTempDir D;
  const std::string Pdf = D.File("long.pdf");
  WriteFile(Pdf, LongDocument(61));
  const TRunBytes E = ExpectSameOnThreads(Pdf, D.File("r.csv"), 4, "64");
  EXPECT_EQ(E.Code, 0);
  EXPECT_NE(E.Report.find(Pdf + ";61;792;612;bw/gray;  \r\n"), std::string::npos);
  EXPECT_NE(E.Report.find(Pdf + ";59;792;612;color;  \r\n"), std::string::npos);
  // More threads than pages and than files.
  const std::string Short = D.File("short.pdf");
  WriteFile(Short, LongDocument(2));
  ExpectSameOnThreads(Short, D.File("r.csv"), 8);
}

// The threads open the largest files of a folder first; the report still
// follows the folder order, and a damaged file still ends the run where the
// sequential run ends, however large the files around it are.
TEST(ParallelRun, LargestFilesFirstStillReportInFolderOrder) {
  const std::string Padding = "%" + std::string(20000, 'x') + "\n";
  const std::string Small = MakePdf({{"0 0 1 rg 10 10 50 50 re f"}});
  const std::string Large = MakePdf({{Padding + "1 0 0 rg 10 10 50 50 re f"}, {"0.5 g 72 72 9 9 re f"}});
  const std::string Damaged = "%PDF-1.4 this file is damaged beyond repair\n";
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;
    size_t Reported;  // files in the report; the one after them ended the run
  };
  const std::vector<TCase> Cases = {
      {"the largest last", {Small, LongDocument(3), Small, Large}, 4},
      {"damaged before the largest", {Small, Damaged, Large, LongDocument(9)}, 1},
      {"the largest damaged", {Small, LongDocument(2), Damaged + Padding, Large}, 2},
      {"damaged last, after larger ones", {Large, LongDocument(12), Large, Damaged}, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    test::TTempDir D;
    std::vector<std::string> Paths;
    for (size_t i = 0; i < C.Files.size(); ++i) {
      Paths.push_back(D.File("f" + std::to_string(i) + ".pdf"));
      WriteFile(Paths.back(), C.Files[i]);
    }
    for (int Threads : {2, 4}) {
      SCOPED_TRACE(Threads);
      const TRunBytes E = ExpectSameOnThreads(D.Path(), D.File("r.csv"), Threads);
      if (C.Reported == Paths.size()) {
        EXPECT_EQ(E.Code, 0);
        EXPECT_EQ(E.Messages, "");
      } else {
        EXPECT_EQ(E.Code, 9010);
        EXPECT_EQ(E.Messages, FramedError(ErrorLines(9010, Paths[C.Reported])) + Paths[C.Reported] + ": " + Beyond);
      }
      size_t At = 0;
      for (size_t i = 0; i < Paths.size(); ++i) {
        const size_t Found = E.Report.find(Paths[i] + ";");
        if (i < C.Reported) {
          ASSERT_NE(Found, std::string::npos) << Paths[i];
          EXPECT_GE(Found, At) << Paths[i] << " out of folder order";
          At = Found;
        } else {
          EXPECT_EQ(Found, std::string::npos) << Paths[i];
        }
      }
    }
  }
}

TEST(ParallelRun, FailureWhileClassifyingEndsTheRunWithCodeOne) {
  // A thumbnail far too large to allocate fails the first page.
  test::TTempDir D;
  WriteFile(D.File("a.pdf"), LongDocument(4));
  WriteFile(D.File("b.pdf"), LongDocument(4));
  const TRunBytes E = ExpectSameOnThreads(D.Path(), D.File("r.csv"), 4, "2000000");
  EXPECT_EQ(E.Code, 1);
  EXPECT_EQ(E.Report, "\r\n");
  EXPECT_NE(E.Messages.find("BitmapError"), std::string::npos) << E.Messages;
}

// Every file of the shared corpus, in one folder: a run on several threads
// ends where the sequential run ends, with the same bytes. The file that
// ended a run is then left out and the rest run again.
TEST(ParallelRun, CorpusFolderAsOnOneThread) {
  const fs::path Corpus = "../shared/corpus";
  if (!fs::exists(Corpus)) GTEST_SKIP() << "no shared corpus";
  std::vector<fs::path> Files;
  for (const auto& E : fs::recursive_directory_iterator(Corpus))
    if (E.is_regular_file() && E.path().extension() == ".pdf") Files.push_back(fs::absolute(E.path()));
  std::sort(Files.begin(), Files.end());
  test::TTempDir D;
  const std::string Folder = D.File("corpus") + "/";
  fs::create_directory(Folder);
  for (size_t i = 0; i < Files.size(); ++i) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "%04zu-", i);
    fs::create_symlink(Files[i], Folder + Name + Files[i].filename().string());
  }
  const std::string Csv = D.File("r.csv");
  for (int Round = 0; Round < 8; ++Round) {
    const std::vector<std::string> Args = {Folder, "E", "0", Csv};
    const TRunBytes One = RunOn(Args, 1);
    ASSERT_EQ(RunOn(Args, 3), One);
    if (One.Code == 0) return;
    // The run ended at a file: it is the one after the last reported.
    const std::vector<std::string> Left = ListPdfFiles(Folder);
    std::string Last;
    for (const std::string& F : Left)
      if (One.Report.find(F + ";") != std::string::npos) Last = F;
    const auto Next = Last.empty() ? Left.begin() : std::upper_bound(Left.begin(), Left.end(), Last, FileNameLess);
    ASSERT_NE(Next, Left.end()) << One;
    fs::remove(*Next);
  }
}

TEST(RunProgress, LineShowsFilesPagesSpeedAndTimeLeft) {
  // 50 of 100 known pages in 10 s, 5 of 10 files opened: the 5 others count
  // as 20 pages each, so 150 pages are left at 5 a second.
  EXPECT_EQ(TRunProgress::Line(3, 10, 5, 50, 100, 10.0), "huecheck: 3/10 files, 50 pages, 5.0 pages/s, 0:30 left");
  EXPECT_EQ(TRunProgress::Line(0, 2, 0, 0, 0, 0.0), "huecheck: 0/2 files, 0 pages, 0.0 pages/s, --:-- left");
  EXPECT_EQ(TRunProgress::Line(1, 1, 1, 10, 40000, 1.0), "huecheck: 1/1 files, 10 pages, 10.0 pages/s, 1:06:39 left");
}

TEST(RunProgress, ClearedBeforeMessagesAndAtTheEnd) {
  test::TTempDir D;
  WriteFile(D.File("a.pdf"), LongDocument(3));
  WriteFile(D.File("b.pdf"), "no pdf");
  const std::string Csv = D.File("r.csv");
  for (int Threads : {1, 2}) {
    SCOPED_TRACE(Threads);
    const TRunBytes Plain = RunOn({D.Path(), "S", "0", Csv}, Threads);
    const TRunBytes Shown = RunOn({D.Path(), "S", "0", Csv}, Threads, true);
    EXPECT_EQ(Shown.Code, Plain.Code);
    EXPECT_EQ(Shown.Report, Plain.Report);
    // A line was drawn, then cleared, then the message came as without it.
    const std::string Clear = "\r\033[K";
    ASSERT_EQ(Shown.Messages.rfind("\rhuecheck: 0/2 files", 0), 0u) << Shown.Messages;
    const size_t At = Shown.Messages.rfind(Clear);
    ASSERT_NE(At, std::string::npos);
    EXPECT_EQ(Shown.Messages.substr(At + Clear.size()), Plain.Messages);
    // A run that completes ends on a cleared line.
    const TRunBytes Good = RunOn({D.File("a.pdf"), "S", "0", Csv}, Threads, true);
    EXPECT_EQ(Good.Code, 0);
    ASSERT_GE(Good.Messages.size(), Clear.size());
    EXPECT_EQ(Good.Messages.substr(Good.Messages.size() - Clear.size()), Clear);
  }
}

TEST(RunProgress, OnlyOnATerminalUnlessAsked) {
  const std::string Bin = test::BuiltProgram("huecheck");
  if (!fs::exists(Bin)) GTEST_SKIP() << "checker binary not built";
  test::TTempDir D;
  WriteFile(D.File("a.pdf"), LongDocument(3));
  WriteFile(D.File("b.pdf"), "no pdf");
  const std::string Call = " " + Bin + " " + D.Path() + " S 0 " + D.File("r.csv") + " 2>" + D.File("err") + " >/dev/null";
  const std::string Message = FramedError(ErrorLines(9010, D.File("b.pdf"))) + D.File("b.pdf") + ": not a PDF file\r\n";
  // Standard error is a file here: the messages of old and nothing else.
  for (const char* Env : {"env -u HUECHECK_PROGRESS", "env HUECHECK_PROGRESS=0", "env HUECHECK_JOBS=1 HUECHECK_PROGRESS="}) {
    SCOPED_TRACE(Env);
    test::RunProgram(Env + Call);
    EXPECT_EQ(ReadFile(D.File("err")), Message);
  }
  test::RunProgram("env HUECHECK_PROGRESS=1" + Call);
  const std::string Forced = ReadFile(D.File("err"));
  EXPECT_EQ(Forced.rfind("\rhuecheck: ", 0), 0u);
  EXPECT_EQ(Forced.substr(Forced.size() - Message.size()), Message);
}
