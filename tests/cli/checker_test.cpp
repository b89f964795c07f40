// The checker's argument handling, messages, exit codes and report file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cli/CheckRun.h"
#include "cli/FolderList.h"
#include "cli/Messages.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;
using test::ReadFile;
using test::RunChecker;

namespace {

using TempDir = test::TTempDir;
using TRunResult = test::TCheckerResult;

const std::string Frame1 =
    " \r\n Huecheck - Determines the coloured (gray, bw, coloured) pdf-pages from the commandline! \r\n \r\n";
const std::string FrameEnd = " \r\n Call Huecheck without parameters to get the help screen ... \r\n \r\n";

}  // namespace

TEST(CheckerArguments, ExitCodesAndMessages) {
  TempDir dir;
  dir.Write("doc.pdf", "not a pdf");
  const std::string pdf = dir.Path() + "doc.pdf";
  const std::string csv = dir.Path() + "out.csv";
  struct Case {
    std::vector<std::string> Args;
    int Code;
    std::string ErrorLine;  // empty: help screen expected
  };
  const Case cases[] = {
      {{}, 9006, ""},
      {{pdf, "S", "0"}, 9006, ""},
      {{"   ", "S", "0", csv}, 9006, ""},
      {{pdf, "S", "0", csv, "128", "x"}, 9002, " Error: There are too much parameters! \r\n"},
      {{pdf, "S", "+5", csv}, 9052,
       " Error: The third parameter (for gray value tolerance) should be numeric! \r\n"
       " If you do not want it then use a 0. Max. value is 99. \r\n"},
      {{pdf, "S", "-1", csv}, 9052, ""},
      {{pdf, "S", "1.5", csv}, 9052, ""},
      {{pdf, "S", "1 5", csv}, 9052, ""},
      {{pdf, "S", "0", dir.Path() + "out.txt"}, 9003, " Error: The target file is no csv-file! \r\n"},
      {{pdf, "S", "0", "  "}, 9003, ""},
      {{pdf, "S", "0", "report.csv"}, 9004, " Error: The target path is wrong! \r\n"},
      {{pdf, "S", "0", dir.Path() + "missing/out.csv"}, 9004, ""},
      {{pdf, "S", "0", csv, "12a"}, 9005,
       " Error: The opt. fifth parameter (for pixel scaling) should be numeric! \r\n"},
      {{pdf, "S", "0", csv, "-4"}, 9005, ""},
      {{dir.Path() + "missing", "S", "0", csv}, 9007, " Error: The path contains no pdf-documents! \r\n"},
      // The interim engine refuses every file while its blank page document
      // stays selected, so the load fails with 9010.
      {{pdf, "S", "0", csv}, 9010, " Error: The pdf-document " + pdf + " was not able to be processed! \r\n"},
      // Tolerance checks come before the target checks; blanks are trimmed.
      {{pdf, "E", " 7 ", "report.txt"}, 9003, ""},
      {{pdf, "S", "x", "report.txt"}, 9052, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.Args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    fs::remove(csv);
    const TRunResult r = RunChecker(c.Args);
    EXPECT_EQ(r.Code, c.Code);
    if (c.Code == 9006) {
      EXPECT_EQ(r.Messages, HelpScreen());
    } else if (!c.ErrorLine.empty()) {
      // A document error is followed by the line that says why.
      const std::string reason = c.Code == 9010 ? pdf + ": not a PDF file\r\n" : "";
      EXPECT_EQ(r.Messages, Frame1 + c.ErrorLine + FrameEnd + reason);
    }
    // Argument errors leave the target untouched; document errors write it.
    EXPECT_EQ(fs::exists(csv), c.Code == 9010);
  }
}

TEST(CheckerArguments, HelpScreenShape) {
  const std::string help = HelpScreen();
  EXPECT_EQ(help.rfind(Frame1, 0), 0u);
  EXPECT_NE(help.find(" so called \"gray value tolerance\" or \"gray balance\" it could be an option in \r\n"),
            std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 7), " \r\n \r\n ");  // no CR LF after the last line
}

TEST(CheckerArguments, NumbersTooLargeForIntegersFailWithCodeOne) {
  TempDir dir;
  const TRunResult r = RunChecker({dir.Path() + "a.pdf", "S", "99999999999", dir.Path() + "o.csv"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Messages.find("not a valid integer value"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.Path() + "o.csv"));
}

TEST(CheckerRun, SourceAndModeNormalisation) {
  TempDir dir;
  dir.Write("a.pdf");
  const std::string csv = dir.Path() + "list.CSV.txt";  // ".CSV" anywhere passes
  std::ostringstream messages;
  TChecker checker(messages);
  std::string folder = dir.Path();
  folder.pop_back();  // a folder source without its trailing '/'
  EXPECT_EQ(checker.Run({folder, "e", "100", csv, " "}), 9010);
  const TCheckRun& run = checker.Record();
  EXPECT_EQ(run.SourcePath, dir.Path());
  EXPECT_EQ(run.ModeLetter, "e");
  EXPECT_TRUE(run.PerPageMode());
  EXPECT_EQ(run.GrayTolerance, 0);  // above 99 becomes 0
  EXPECT_EQ(run.RasterSize, 128);
  EXPECT_EQ(run.CurrentFile, dir.Path() + "a.pdf");
  EXPECT_EQ(ReadFile(csv), "\r\n");

  TChecker other(messages);
  other.Run({dir.Path() + "x.PDF.d/y", "X", "", csv, "0"});
  EXPECT_EQ(other.Record().SourcePath, dir.Path() + "x.PDF.d/y");  // ".PDF" inside: a file
  EXPECT_EQ(other.Record().ModeLetter, "S");
  EXPECT_EQ(other.Record().RasterSize, 0);
}

TEST(FolderListing, SortedCaseInsensitivePdfFilesOnly) {
  TempDir dir;
  for (const char* n : {"b.PDF", "A.pdf", "c.Pdf", "a.pdf", "notes.txt", "x.pdf.bak", ".pdf"}) dir.Write(n);
  fs::create_directory(dir.Path() + "sub.pdf");
  const auto files = ListPdfFiles(dir.Path());
  const std::vector<std::string> want = {dir.Path() + ".pdf", dir.Path() + "A.pdf", dir.Path() + "a.pdf",
                                         dir.Path() + "b.PDF", dir.Path() + "c.Pdf"};
  EXPECT_EQ(files, want);
  EXPECT_TRUE(ListPdfFiles(dir.Path() + "nope/").empty());
}

TEST(ReportFormat, PageSizesRoundHalfToEven) {
  EXPECT_EQ(FormatPageSize(841.89), "842");
  EXPECT_EQ(FormatPageSize(612.5), "612");
  EXPECT_EQ(FormatPageSize(613.5), "614");
  EXPECT_EQ(FormatPageSize(-2.5), "-2");
  EXPECT_EQ(FormatPageSize(0), "0");
}

TEST(CheckerBinary, ExitStatusAndRuntimeErrorLine) {
  const std::string bin = test::BuiltProgram("huecheck");
  if (!fs::exists(bin)) GTEST_SKIP() << "checker binary not built";
  const test::TProgramRun run = test::RunProgram(bin + " a b c 2>/dev/null");
  ASSERT_NE(run.Status, -1);
  EXPECT_EQ(run.Status, 9006 % 256);
  const std::string& out = run.Output;
  ASSERT_EQ(out.size(), 31u);
  EXPECT_EQ(out.substr(0, 21), "Runtime error9006 at ");
  EXPECT_EQ(out.find_first_not_of("0123456789ABCDEF", 21), 29u);
  EXPECT_EQ(out.substr(29), "\r\n");
}

// The report target is checked before any document is read: a folder, or a
// file the run could not write, ends the run with exit code 1 and one line
// naming the path and the system's reason, and nothing is created or
// truncated by the check.
TEST(CheckerTarget, UnwritableTargetFailsBeforeAnyPage) {
  TempDir dir;
  // A source that would fail with 9010 if it were read first.
  dir.Write("doc.pdf", "not a pdf");
  const std::string pdf = dir.Path() + "doc.pdf";
  fs::create_directory(dir.Path() + "folder.csv");
  struct Case {
    std::string Target;
    std::string Reason;
  };
  const Case cases[] = {
      {dir.Path() + "folder.csv", "Is a directory"},
      {dir.Path() + "folder.csv/", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target);
    const TRunResult r = RunChecker({pdf, "S", "0", c.Target});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Messages, "EReportFileError: Cannot create file \"" + c.Target + "\": " + c.Reason + "\r\n");
  }
  // A writable target passes the check untouched; the run then writes it.
  const std::string csv = dir.Path() + "ok.csv";
  test::WriteFile(csv, "old report\r\n");
  EXPECT_EQ(RunChecker({pdf, "S", "0", csv}).Code, 9010);
  EXPECT_EQ(ReadFile(csv), "\r\n");
}

namespace {

// The built checker run as an ordinary user: root may write anywhere, so
// permission checks need another user. Empty when that cannot be arranged.
std::string AsOrdinaryUser() {
  if (::geteuid() != 0) return " ";
  if (!fs::exists("/usr/bin/setpriv")) return "";
  return "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

}  // namespace

TEST(CheckerTarget, ReadOnlyFolderAndFileKeepTheirBytes) {
  const std::string bin = test::BuiltProgram("huecheck");
  if (!fs::exists(bin)) GTEST_SKIP() << "checker binary not built";
  const std::string prefix = AsOrdinaryUser();
  if (prefix.empty()) GTEST_SKIP() << "no way to run as an ordinary user";
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string pdf = dir.Write("doc.pdf", test::MakePdf({{"1 0 0 rg 0 0 9 9 re f"}}));
  fs::create_directory(dir.Path() + "ro");
  const std::string kept = dir.Write("ro/kept.csv", "earlier report\r\n");
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.Path() + "ro", readOnly);
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const std::string& target : {dir.Path() + "ro/new.csv", kept}) {
    SCOPED_TRACE(target);
    const test::TProgramRun run = test::RunProgram(prefix + bin + " " + pdf + " S 0 " + target + " 2>&1");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Output, "EReportFileError: Cannot create file \"" + target + "\": Permission denied\r\n");
  }
  EXPECT_FALSE(fs::exists(dir.Path() + "ro/new.csv"));
  EXPECT_EQ(ReadFile(kept), "earlier report\r\n");
  fs::permissions(dir.Path() + "ro", fs::perms::owner_all);
}

// Each document error is followed by a line that says why the file could not
// be read, in the words the other tools use too.
TEST(CheckerRun, DocumentErrorReasons) {
  TempDir dir;
  const std::string csv = dir.Path() + "r.csv";
  struct Case {
    std::string Path;
    std::string Reason;
  };
  const Case cases[] = {
      {dir.Path() + "missing.pdf", "no such file"},
      {dir.Write("text.pdf", "plain words"), "not a PDF file"},
      {dir.Write("cut.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Cat"), "damaged beyond repair (no trailer and no catalog found)"},
      {test::SourcePath("tests/document/fixtures/rc4_128_user.pdf"), "needs a user password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    for (int threads : {1, 2}) {
      TRunOptions options;
      options.Threads = threads;
      const TRunResult r = RunChecker({c.Path, "S", "0", csv}, options);
      EXPECT_EQ(r.Code, 9010);
      EXPECT_EQ(r.Messages, FramedError(ErrorLines(9010, c.Path)) + c.Path + ": " + c.Reason + "\r\n");
    }
  }
}

// Names with ';', '"', CR or LF are quoted as one CSV field; others stay
// byte for byte as they were.
TEST(ReportFormat, NamesThatWouldSplitARowAreQuoted) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/plain name.pdf", "a/plain name.pdf"},
      {"caf\xC3\xA9.pdf", "caf\xC3\xA9.pdf"},
      {"a;b.pdf", "\"a;b.pdf\""},
      {"say \"hi\".pdf", "\"say \"\"hi\"\".pdf\""},
      {"line\nbreak.pdf", "\"line\nbreak.pdf\""},
      {"cr\r.pdf", "\"cr\r.pdf\""},
      {"'single'.pdf", "'single'.pdf"},
  };
  for (const auto& [name, field] : cases) {
    EXPECT_EQ(CsvField(name), field);
    EXPECT_EQ(TReport::PageLine(name, 3, 841.9, 595.3, true), field + ";3;842;595;color;  \r\n");
    EXPECT_EQ(TReport::DocumentLine(name, 2, "842", "595", 1, 1), field + ";2;842;595;1;1\r\n");
  }
}

TEST(ReportFormat, QuotedNamesInAFolderRun) {
  TempDir dir;
  const std::string pdf = test::MakePdf({{"0 0 1 rg 0 0 9 9 re f"}});
  dir.Write("x;y.pdf", pdf);
  dir.Write("q\"uote.pdf", pdf);
  const std::string out = dir.File("out.csv");
  ASSERT_EQ(RunChecker({dir.Path(), "S", "0", out}).Code, 0);
  EXPECT_EQ(ReadFile(out), "\"" + dir.Path() + "q\"\"uote.pdf\";1;792;612;1;0\r\n\"" + dir.Path() +
                               "x;y.pdf\";1;792;612;1;0\r\n\r\n");
}

TEST(CheckerBinary, VersionAlone) {
  const std::string bin = test::BuiltProgram("huecheck");
  if (!fs::exists(bin)) GTEST_SKIP() << "checker binary not built";
  const test::TProgramRun run = test::RunProgram(bin + " --version 2>&1");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, std::string("huecheck ") + HUECHECK_VERSION + "\n");
  // Anywhere else it is an argument like any other: the help screen.
  const test::TProgramRun other = test::RunProgram(bin + " --version x 2>&1 >/dev/null");
  EXPECT_EQ(other.Status, 9006 % 256);
}

// A report or output that cannot be written to the end (here: beyond a
// file-size limit of 0 blocks) ends the run with exit 1 and the path and the
// system's reason, for the checker and for huecheck-batch alike.
TEST(CheckerBinary, FileSizeLimitIsAReportedWriteFailure) {
  const std::string Checker = test::BuiltProgram("huecheck"), Batch = test::BuiltProgram("huecheck-batch");
  if (!fs::exists(Checker) || !fs::exists(Batch)) GTEST_SKIP() << "programs not built";
  TempDir dir;
  const std::string Pdf = dir.File("a.pdf"), Report = dir.File("r.csv");
  test::WriteFile(Pdf, test::MakePdf({{"1 0 0 rg 0 0 9 9 re f"}}));
  struct {
    std::string Command;
    std::string Message;
  } Cases[] = {{Checker + " " + Pdf + " E 0 " + Report, "Cannot write file \"" + Report + "\": File too large"},
               {Batch + " --no-progress -o " + Report + " " + Pdf, "cannot write " + Report + ": File too large"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Command);
    const test::TProgramRun Run = test::RunProgram("sh -c 'ulimit -f 0; exec " + C.Command + "' 2>&1");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Output.find(C.Message), std::string::npos) << Run.Output;
  }
}

// The tools print the one version the build defines, alone on a line; next
// to other arguments the word is no option of theirs and gives the usage.
TEST(ToolVersions, RenderAndExplainPrintTheBuildVersion) {
  for (const std::string Name : {"huecheck-render", "huecheck-explain"}) {
    SCOPED_TRACE(Name);
    const std::string Bin = test::BuiltProgram(Name);
    if (!fs::exists(Bin)) GTEST_SKIP() << Name << " not built";
    const test::TProgramRun Run = test::RunProgram(Bin + " --version 2>&1");
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Output, Name + " " + HUECHECK_VERSION + "\n");
    const test::TProgramRun Other = test::RunProgram(Bin + " --version x.pdf 2>/dev/null");
    EXPECT_EQ(Other.Status, 2);
    EXPECT_EQ(Other.Output, "");
  }
}

// huecheck-render and huecheck-explain say why a file does not load, in the
// checker's words.
TEST(ToolMessages, LoadFailuresInWords) {
  TempDir dir;
  const std::string text = dir.Write("text.pdf", "plain words");
  const std::string missing = dir.Path() + "missing.pdf";
  const std::string png = dir.Path() + "out.png";
  for (const char* tool : {"huecheck-render", "huecheck-explain"}) {
    const std::string bin = test::BuiltProgram(tool);
    if (!fs::exists(bin)) continue;
    SCOPED_TRACE(tool);
    for (const auto& [path, reason] : {std::pair{missing, "no such file"}, std::pair{text, "not a PDF file"}}) {
      const test::TProgramRun run = test::RunProgram(bin + " " + path + " 1 36 " + png + " 2>&1");
      EXPECT_EQ(run.Status, 1);
      EXPECT_EQ(run.Output, std::string(tool) + ": cannot load " + path + ": " + reason + "\n");
    }
  }
}
