// huecheck-batch run as a program over generated folders: the checker's
// lines, keep-going and stop-on-error, exit statuses, errors files, JSON
// Lines read by a real parser, shards, resume after SIGKILL, --files-from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "cli/BatchFormat.h"
#include "cli/BatchOptions.h"
#include "cli/BatchSources.h"
#include "cli/FolderList.h"
#include "cli/Report.h"
#include "cli/ShardSelection.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace huecheck;
using test::MakePdf;
using test::ReadFile;
using test::WriteFile;

namespace {

std::string Batch() { return test::BuiltProgram("huecheck-batch"); }

// A word for the shell, quoted.
std::string Quote(const std::string& S) {
  std::string Q = "'";
  for (char c : S) Q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return Q + "'";
}

struct TBatchResult {
  int Status = -1;
  std::string Out, Err;
};

// Runs huecheck-batch with Args (already quoted where needed); Input, when
// given, is its standard input.
TBatchResult RunBatch(const std::string& Args, const std::string& Input = "") {
  test::TTempDir T("huecheck-batch-io");
  WriteFile(T.File("in"), Input);
  const test::TProgramRun R =
      test::RunProgram(Batch() + " --no-progress " + Args + " <" + T.File("in") + " 2>" + T.File("err"));
  return {R.Status, R.Output, ReadFile(T.File("err"))};
}

// One file of the generated tree.
struct TEntry {
  std::string Relative;  // path inside the tree
  std::string Bytes;
  const char* Reason;    // nullptr for a good file; else the reason a batch run gives
};

const char* const NotPdf = "not a PDF file";

std::vector<TEntry> TreeFiles() {
  const std::string Grey = MakePdf({{"0.4 g 72 72 300 300 re f"}});
  const std::string Two = MakePdf({{"0.4 g 72 72 300 300 re f", "<< >>", 595.28, 841.89, ""}, {"1 0 0 rg 9 9 50 50 re f"}});
  const std::string Three = MakePdf({{"0 0 1 rg 9 9 50 50 re f"}, {""}, {"0 0.5 0 rg 300 300 9 9 re f"}});
  std::string Locked = test::Fixture("rc4_128_user.pdf");
  return {
      {"A.pdf", Two, nullptr},
      {"b;semi.pdf", Grey, nullptr},
      {"bad.pdf", "plain words, no PDF", NotPdf},
      {"caf\xC3\xA9 \"quoted\".pdf", Three, nullptr},
      {"empty.pdf", "", NotPdf},
      {"line\nbreak.pdf", Two, nullptr},
      {"locked.pdf", Locked, "needs a user password"},
      {"none.pdf", MakePdf({}), nullptr},
      {"odd\xFF name.pdf", Grey, nullptr},
      {"sp ace.PDF", Three, nullptr},
      {"sub/c.pdf", Three, nullptr},
      {"sub/deeper/d.pdf", Two, nullptr},
      {"sub/x.pdf", "%PDF-1.4 nothing else", "damaged beyond repair (no trailer and no catalog found)"},
      {"sub2/e.pdf", Grey, nullptr},
      {"z.pdf", Two, nullptr},
  };
}

// The tree in a temporary folder, with a few things a run must pass over.
struct TTree {
  test::TTempDir Dir{"huecheck-batch"};
  std::vector<TEntry> Files = TreeFiles();

  TTree() {
    for (const TEntry& E : Files) {
      fs::create_directories(fs::path(Dir.File(E.Relative)).parent_path());
      WriteFile(Dir.File(E.Relative), E.Bytes);
    }
    WriteFile(Dir.File("notes.txt"), "not listed");
    fs::create_directories(Dir.File("folder.pdf"));      // a folder named like a PDF: walked only with -r
    fs::create_symlink(Dir.File("sub"), Dir.File("link"));  // a link to a folder: not followed
  }
  std::string Root() const { return Dir.Path(); }
  std::string Path(const TEntry& E) const { return Dir.Path() + E.Relative; }
};

// The checker's report of one file, without its final CR LF.
std::string CheckerLines(const std::string& Path, const char* Mode) {
  test::TTempDir T("huecheck-batch-check");
  const test::TCheckerResult R = test::RunChecker({Path, Mode, "0", T.File("r.csv")});
  EXPECT_EQ(R.Code, 0) << Path;
  const std::string Report = ReadFile(T.File("r.csv"));
  return Report.substr(0, Report.size() - 2);
}

bool Built() { return fs::exists(Batch()); }

}  // namespace

TEST(BatchOptions, ParsesEveryForm) {
  const TBatchOptions O = TBatchOptions::Parse({"-r", "-mS", "--tolerance=7", "-n", "64", "-o", "out", "--format",
                                                "jsonl", "--errors=err", "--stop-on-error", "--resume", "--shard",
                                                "2/5", "-j3", "--progress", "a", "--", "-b"});
  EXPECT_TRUE(O.Recursive);
  EXPECT_FALSE(O.PerPage);
  EXPECT_EQ(O.Tolerance, 7);
  EXPECT_EQ(O.RasterSize, 64);
  EXPECT_EQ(O.Output, "out");
  EXPECT_EQ(O.Format, TBatchOptions::bfJsonLines);
  EXPECT_EQ(O.Errors, "err");
  EXPECT_TRUE(O.StopOnError && O.Resume);
  EXPECT_EQ(O.ShardIndex, 2);
  EXPECT_EQ(O.ShardCount, 5);
  EXPECT_EQ(O.Jobs, 3);
  EXPECT_EQ(O.Progress, TBatchOptions::bpOn);
  EXPECT_EQ(O.Sources, (std::vector<std::string>{"a", "-b"}));

  const std::vector<std::vector<std::string>> Wrong = {
      {},
      {"--bogus", "a"},
      {"-m", "X", "a"},
      {"-t", "100", "a"},
      {"-t", "-1", "a"},
      {"-n", "12x", "a"},
      {"--format", "xml", "a"},
      {"--shard", "3/3", "a"},
      {"--shard", "1", "a"},
      {"-j", "0", "a"},
      {"--resume", "a"},
      {"-o", "same", "--errors", "same", "a"},
      {"a", "-o"},
      {"--recursive=yes", "a"},
  };
  for (const auto& Args : Wrong) {
    std::string Joined;
    for (const auto& A : Args) Joined += "[" + A + "]";
    SCOPED_TRACE(Joined);
    try {
      TBatchOptions::Parse(Args);
      ADD_FAILURE() << "accepted";
    } catch (const EBatchUsage& E) {
      const std::string Text = E.what();
      EXPECT_EQ(Text.find('\n'), std::string::npos);
      EXPECT_NE(Text.find("--help"), std::string::npos);
    }
  }
}

TEST(BatchFormat, JsonStringsKeepEveryByte) {
  bool Valid = false;
  EXPECT_EQ(JsonString("a\"b\\c\n\r\t\x01\x7F", &Valid), "\"a\\\"b\\\\c\\n\\r\\t\\u0001\\u007f\"");
  EXPECT_TRUE(Valid);
  EXPECT_EQ(JsonString("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", &Valid), "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"");
  EXPECT_TRUE(Valid);
  // Bytes that are not UTF-8: a lone tail, a cut sequence, an overlong form, a surrogate.
  for (const std::string Bad : {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    const std::string S = JsonString("x" + Bad, &Valid);
    EXPECT_FALSE(Valid);
    EXPECT_EQ(S.substr(0, 2), "\"x");
    EXPECT_NE(S.find("\xEF\xBF\xBD"), std::string::npos);
  }
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64("odd\xFF"), "b2Rk/w==");
  const TBatchFormat Json(TBatchOptions::bfJsonLines, false);
  EXPECT_EQ(Json.ErrorRecord("a\xFF.pdf", 9010, "not a PDF file"),
            "{\"file\":\"a\xEF\xBF\xBD.pdf\",\"file_base64\":\"Yf8ucGRm\",\"code\":9010,\"reason\":\"not a PDF file\"}\n");
  const TBatchFormat Csv(TBatchOptions::bfCsv, false);
  EXPECT_EQ(Csv.ErrorRecord("a;b.pdf", 1, "page 2: x; \"y\"\nz"), "\"a;b.pdf\";1;\"page 2: x; \"\"y\"\" z\"\r\n");
}

// The order of a folder's files: the checker's for one folder, and with -r
// each sub-folder's files where their paths sort.
TEST(BatchSources, FolderOrderAndRecursion) {
  TTree Tree;
  auto List = [&](std::vector<std::string> Sources, bool Recursive) {
    TBatchSources S(std::move(Sources), "", Recursive);
    std::vector<std::string> Out;
    for (std::string P; S.Next(P);) Out.push_back(P.substr(P.rfind(Tree.Root(), 0) == 0 ? Tree.Root().size() : 0));
    return Out;
  };
  std::vector<std::string> Flat, Deep;
  for (const TEntry& E : Tree.Files) {
    Deep.push_back(E.Relative);
    if (E.Relative.find('/') == std::string::npos) Flat.push_back(E.Relative);
  }
  EXPECT_EQ(List({Tree.Root()}, false), Flat);
  EXPECT_EQ(List({Tree.Root()}, true), Deep);
  // The checker's listing of one folder is the same.
  std::vector<std::string> Checker;
  for (const std::string& P : ListPdfFiles(Tree.Root())) Checker.push_back(P.substr(Tree.Root().size()));
  EXPECT_EQ(Checker, Flat);
  // Sources in the order given; a folder without its '/'; a missing name is a file.
  std::string NoSlash = Tree.Root();
  NoSlash.pop_back();
  const std::vector<std::string> Mixed = List({Tree.Root() + "z.pdf", NoSlash + "/sub2", "missing.pdf"}, false);
  EXPECT_EQ(Mixed, (std::vector<std::string>{"z.pdf", "sub2/e.pdf", "missing.pdf"}));
}

TEST(ShardSelection, SlicesAreContiguousAndCoverTheList) {
  // Weights 1..20; every file in exactly one slice, slices in order, and no
  // slice much heavier than the total / N plus one file.
  const uint64_t Total = 210;
  for (int N : {1, 2, 3, 7, 25}) {
    SCOPED_TRACE(N);
    uint64_t Before = 0;
    int Last = 0;
    std::vector<uint64_t> Bytes(size_t(N), 0);
    for (uint64_t W = 1; W <= 20; ++W) {
      const int S = TShardSelection::SliceOf(Before, W, Total, N);
      EXPECT_GE(S, Last);
      EXPECT_LT(S, N);
      Last = S;
      Bytes[size_t(S)] += W;
      Before += W;
    }
    for (uint64_t B : Bytes) EXPECT_LE(B, Total / uint64_t(N) + 20);
  }
}

// One run over the tree: the results of the good files are the checker's
// lines for them, in list order; the others go to the errors file and to
// standard error, and the run ends with 3.
TEST(BatchRun, KeepsGoingWithTheCheckersLines) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  TTree Tree;
  for (const char* Mode : {"E", "S"}) {
    SCOPED_TRACE(Mode);
    std::string Want, WantErrors, WantMessages;
    for (const TEntry& E : Tree.Files) {
      if (E.Reason) {
        WantErrors += CsvField(Tree.Path(E)) + ";9010;" + CsvField(E.Reason) + "\r\n";
        WantMessages += "huecheck-batch: " + Tree.Path(E) + ": " + E.Reason + "\n";
      } else {
        Want += CheckerLines(Tree.Path(E), Mode);
      }
    }
    for (const char* Jobs : {"1", "3"}) {
      const std::string Errors = Tree.Dir.File("errors.csv");
      const TBatchResult R =
          RunBatch(std::string("-r -m ") + Mode + " -j " + Jobs + " --errors " + Errors + " " + Tree.Root());
      EXPECT_EQ(R.Status, 3);
      EXPECT_EQ(R.Out, Want);
      EXPECT_EQ(ReadFile(Errors), WantErrors);
      EXPECT_EQ(R.Err, WantMessages);
    }
  }
}

TEST(BatchRun, StopOnErrorAndExitStatuses) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  TTree Tree;
  const std::string A = Tree.Dir.File("A.pdf"), Bad = Tree.Dir.File("bad.pdf"), Z = Tree.Dir.File("z.pdf");
  fs::create_directories(Tree.Dir.File("out.csv.d"));
  struct TCase {
    std::string Args;
    int Status;
    std::string Out;  // expected standard output; "*" for anything
    std::string Err;  // the start of standard error
  };
  const std::vector<TCase> Cases = {
      {Quote(A) + " " + Quote(Z), 0, CheckerLines(A, "E") + CheckerLines(Z, "E"), ""},
      {"-m s " + Quote(A) + " " + Quote(Bad) + " " + Quote(Z), 3, CheckerLines(A, "S") + CheckerLines(Z, "S"),
       "huecheck-batch: " + Bad + ": not a PDF file\n"},
      {"--stop-on-error -m S " + Quote(A) + " " + Quote(Bad) + " " + Quote(Z), 3, CheckerLines(A, "S"),
       "huecheck-batch: " + Bad + ": not a PDF file\n"},
      {"-o " + Quote(Tree.Dir.File("out.csv.d")) + " " + Quote(A), 1, "",
       "huecheck-batch: cannot write " + Tree.Dir.File("out.csv.d") + ": Is a directory\n"},
      {"-o " + Quote(Tree.Dir.File("no/such/out.csv")) + " " + Quote(A), 1, "",
       "huecheck-batch: cannot write " + Tree.Dir.File("no/such/out.csv") + ": No such file or directory\n"},
      {"--files-from " + Quote(Tree.Dir.File("no-list")), 1, "", "huecheck-batch: cannot read "},
      {"--mode Q " + Quote(A), 2, "", "huecheck-batch: --mode is E"},
      {"", 2, "", "huecheck-batch: no SOURCE given"},
      {"--help", 0, "*", ""},
      {"--version", 0, std::string("huecheck-batch ") + HUECHECK_VERSION + "\n", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Args);
    const TBatchResult R = RunBatch(C.Args);
    EXPECT_EQ(R.Status, C.Status);
    if (C.Out != "*") {
      EXPECT_EQ(R.Out, C.Out);
    }
    EXPECT_EQ(R.Err.substr(0, C.Err.size()), C.Err);
    if (C.Status == 1 || C.Status == 2) {
      EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    }
  }
}

// JSON Lines, read back by Python's parser: every line one object with the
// fields of its mode, names (also those that are not UTF-8) back to their
// bytes, the same verdicts as the CSV lines.
TEST(BatchRun, JsonLinesReadByARealParser) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TTree Tree;
  const std::string Script = Tree.Dir.File("read.py");
  WriteFile(Script, R"PY(
import base64, json, sys
mode = sys.argv[1]
keys = {"E": ["file", "page", "height", "width", "verdict", "colour_samples", "samples", "max_spread"],
        "S": ["file", "pages", "height", "width", "color_pages", "gray_pages"],
        "X": ["file", "code", "reason"]}[mode]
out = sys.stdout.buffer
for line in sys.stdin.buffer.read().split(b"\n")[:-1]:
    o = json.loads(line.decode("utf-8"))
    name = base64.b64decode(o.pop("file_base64")) if "file_base64" in o else o["file"].encode("utf-8")
    assert list(o.keys()) == keys, list(o.keys())
    if mode == "E":
        assert o["verdict"] in ("color", "bw/gray")
        assert (o["colour_samples"] > 0) == (o["verdict"] == "color")
        assert 0 <= o["colour_samples"] <= o["samples"] == 128 * 128
        assert 0 <= o["max_spread"] <= 255
        rest = [o["page"], o["height"], o["width"], o["verdict"]]
    elif mode == "S":
        rest = [o["pages"], o["height"], o["width"], o["color_pages"], o["gray_pages"]]
    else:
        rest = [o["code"], o["reason"]]
    out.write(base64.b16encode(name) + b" " + " ".join(str(x) for x in rest).encode() + b"\n")
)PY");
  auto Hex = [](const std::string& S) {
    static const char D[] = "0123456789ABCDEF";
    std::string H;
    for (unsigned char c : S) H += std::string{D[c >> 4], D[c & 15]};
    return H;
  };
  for (const char* Mode : {"E", "S"}) {
    SCOPED_TRACE(Mode);
    const std::string Errors = Tree.Dir.File("errors.jsonl");
    const TBatchResult R = RunBatch(std::string("-r --format jsonl -m ") + Mode + " --errors " + Errors + " " +
                                    Tree.Root());
    EXPECT_EQ(R.Status, 3);
    // What the CSV lines say, field for field.
    std::string Want, WantErrors;
    for (const TEntry& E : Tree.Files) {
      if (E.Reason) {
        WantErrors += Hex(Tree.Path(E)) + " 9010 " + E.Reason + "\n";
        continue;
      }
      const std::string Lines = CheckerLines(Tree.Path(E), Mode);
      const std::string Field = CsvField(Tree.Path(E)) + ";";
      for (size_t At = 0; At < Lines.size();) {
        const size_t End = Lines.find("\r\n", At + Field.size());
        std::string Rest = Lines.substr(At + Field.size(), End - At - Field.size());
        if (Mode[0] == 'E') Rest.resize(Rest.size() - 3);  // ";  "
        std::replace(Rest.begin(), Rest.end(), ';', ' ');
        Want += Hex(Tree.Path(E)) + " " + Rest + "\n";
        At = End + 2;
      }
    }
    WriteFile(Tree.Dir.File("out.jsonl"), R.Out);
    const test::TProgramRun Out = test::RunProgram("python3 " + Script + " " + Mode + " <" + Tree.Dir.File("out.jsonl"));
    EXPECT_EQ(Out.Status, 0);
    EXPECT_EQ(Out.Output, Want);
    const test::TProgramRun Err = test::RunProgram("python3 " + Script + " X <" + Errors);
    EXPECT_EQ(Err.Status, 0);
    EXPECT_EQ(Err.Output, WantErrors);
  }
}

// Slices of a list, run one by one and put together in order, are the run
// over the whole list: results and errors, in both formats, from a folder
// and from a list on standard input.
TEST(BatchRun, ShardsConcatenatedAreTheWholeRun) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  TTree Tree;
  std::string List;
  for (const TEntry& E : Tree.Files)
    if (E.Relative.find('\n') == std::string::npos) List += Tree.Path(E) + "\n";
  struct TSource {
    const char* Name;
    std::string Args, Input;
  };
  const TSource Sources[] = {{"folder", "-r " + Quote(Tree.Root()), ""}, {"stdin", "--files-from -", List}};
  for (const TSource& S : Sources) {
    for (const char* Format : {"csv", "jsonl"}) {
      SCOPED_TRACE(std::string(S.Name) + " " + Format);
      const std::string Common = std::string("-m E --format ") + Format + " " + S.Args;
      const TBatchResult Whole = RunBatch(Common + " --errors " + Tree.Dir.File("e-whole"), S.Input);
      EXPECT_EQ(Whole.Status, 3);
      ASSERT_FALSE(Whole.Out.empty());
      for (int N : {2, 3, 7}) {
        SCOPED_TRACE(N);
        std::string Out, Errors;
        int NonEmpty = 0;
        for (int K = 0; K < N; ++K) {
          const std::string E = Tree.Dir.File("e-" + std::to_string(K));
          const TBatchResult R =
              RunBatch(Common + " --shard " + std::to_string(K) + "/" + std::to_string(N) + " --errors " + E, S.Input);
          EXPECT_TRUE(R.Status == 0 || R.Status == 3);
          NonEmpty += !R.Out.empty();
          Out += R.Out;
          Errors += ReadFile(E);
        }
        EXPECT_EQ(Out, Whole.Out);
        EXPECT_EQ(Errors, ReadFile(Tree.Dir.File("e-whole")));
        EXPECT_GE(NonEmpty, 2);  // the work is split, not all in one slice
      }
    }
  }
}

// --files-from -: the paths of standard input, one a line, run in that order.
TEST(BatchRun, FilesFromStandardInput) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  TTree Tree;
  const std::string A = Tree.Dir.File("A.pdf"), Z = Tree.Dir.File("z.pdf"), C = Tree.Dir.File("sub/c.pdf");
  const TBatchResult R = RunBatch("-m S --files-from -", Z + "\n\n" + A + "\r\n" + Tree.Dir.File("sub2") + "\n" + C);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, CheckerLines(Z, "S") + CheckerLines(A, "S") + CheckerLines(Tree.Dir.File("sub2/e.pdf"), "S") +
                       CheckerLines(C, "S"));
  // Arguments first, then the list.
  const TBatchResult Both = RunBatch("-m S --files-from - " + Quote(C), A + "\n");
  EXPECT_EQ(Both.Out, CheckerLines(C, "S") + CheckerLines(A, "S"));
}

namespace {

// Starts huecheck-batch with Args; returns its process id.
pid_t StartBatch(const std::vector<std::string>& Args) {
  std::vector<std::string> All = {Batch(), "--no-progress"};
  All.insert(All.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& A : All) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid = -1;
  if (posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ) != 0) Pid = -1;
  posix_spawn_file_actions_destroy(&Actions);
  return Pid;
}

int WaitFor(pid_t Pid) {
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid) return -2;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// A folder of Count documents of a few pages each, one of them damaged.
void WriteManyFiles(const test::TTempDir& Dir, int Count) {
  for (int i = 0; i < Count; ++i) {
    std::vector<test::TTestPage> Pages;
    for (int p = 0; p <= i % 4; ++p)
      Pages.push_back({(i + p) % 3 ? "0.5 g 10 10 90 90 re f" : "1 0 0 rg 10 10 90 90 re f"});
    char Name[32];
    std::snprintf(Name, sizeof Name, "f%03d.pdf", i);
    WriteFile(Dir.File(Name), i == Count / 2 ? "garbage" : MakePdf(Pages));
  }
}

}  // namespace

// A run killed with SIGKILL at random moments and resumed, as often as it
// takes, ends with the bytes of a run that was never stopped: results and
// errors, in both formats and modes.
TEST(BatchRun, KilledAndResumedEqualsTheWholeRun) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  test::TTempDir Dir("huecheck-batch-kill");
  fs::create_directories(Dir.File("in"));
  test::TTempDir In("huecheck-batch-in");
  WriteManyFiles(In, 60);
  std::mt19937 Random(29);
  int Kills = 0;
  for (const char* Format : {"csv", "jsonl"}) {
    for (const char* Mode : {"E", "S"}) {
      SCOPED_TRACE(std::string(Format) + " " + Mode);
      const std::vector<std::string> Common = {"-m", Mode, "--format", Format, "-j", "2", In.Path()};
      std::vector<std::string> Whole = Common;
      Whole.insert(Whole.end(), {"-o", Dir.File("whole"), "--errors", Dir.File("whole-errors")});
      ASSERT_EQ(WaitFor(StartBatch(Whole)), 3);
      const std::string WantOut = ReadFile(Dir.File("whole")), WantErrors = ReadFile(Dir.File("whole-errors"));
      for (int Round = 0; Round < 3; ++Round) {
        fs::remove(Dir.File("out"));
        fs::remove(Dir.File("errors"));
        std::vector<std::string> Args = Common;
        Args.insert(Args.end(), {"-o", Dir.File("out"), "--errors", Dir.File("errors"), "--resume"});
        int Status = -1;
        for (int Attempt = 0; Attempt < 40 && Status != 3; ++Attempt) {
          const pid_t Pid = StartBatch(Args);
          ASSERT_GT(Pid, 0);
          if (Attempt < 30) {
            // The kill comes once the output has grown to a random size short
            // of the whole (or at once), wherever the run is then.
            const size_t Target = std::uniform_int_distribution<size_t>(0, WantOut.size() - 1)(Random);
            std::error_code Error;
            // Until the process ends (it is left to be waited for).
            siginfo_t Info{};
            while (::waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == 0) {
              const auto Size = fs::file_size(Dir.File("out"), Error);
              if (Target == 0 || (!Error && Size >= Target)) break;
              std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            ::kill(Pid, SIGKILL);
          }
          Status = WaitFor(Pid);
          Kills += Status == -1;
        }
        EXPECT_EQ(Status, 3);
        EXPECT_EQ(ReadFile(Dir.File("out")), WantOut);
        EXPECT_EQ(ReadFile(Dir.File("errors")), WantErrors);
      }
    }
  }
  // Most attempts were killed halfway, whatever the machine's speed.
  EXPECT_GE(Kills, 12);
}

// SIGTERM and SIGINT stop the run at a file boundary: it ends as killed by
// that signal, every line written is whole, and --resume ends with the
// bytes of the run that was never stopped.
TEST(BatchRun, TerminatedAtAFileBoundaryAndResumed) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  test::TTempDir Dir("huecheck-batch-term");
  test::TTempDir In("huecheck-batch-term-in");
  WriteManyFiles(In, 60);
  const std::vector<std::string> Common = {"-m", "E", "-j", "2", In.Path()};
  std::vector<std::string> Whole = Common;
  Whole.insert(Whole.end(), {"-o", Dir.File("whole"), "--errors", Dir.File("whole-errors")});
  ASSERT_EQ(WaitFor(StartBatch(Whole)), 3);
  const std::string Want = ReadFile(Dir.File("whole")), WantErrors = ReadFile(Dir.File("whole-errors"));
  for (const int Signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(Signal);
    fs::remove(Dir.File("out"));
    fs::remove(Dir.File("errors"));
    std::vector<std::string> Args = Common;
    // With the errors file the resumed run knows the damaged file failed
    // before the signal, whichever side of it the signal came.
    Args.insert(Args.end(), {"-o", Dir.File("out"), "--errors", Dir.File("errors"), "--resume"});
    const pid_t Pid = StartBatch(Args);
    ASSERT_GT(Pid, 0);
    std::error_code Error;
    siginfo_t Info{};
    while (::waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == 0) {
      const auto Size = fs::file_size(Dir.File("out"), Error);
      if (!Error && Size >= Want.size() / 3) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(Pid, Signal);
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    const std::string Part = ReadFile(Dir.File("out"));
    if (WIFSIGNALED(Status)) {
      // Everything may be written already when the signal comes before the
      // run has ended.
      EXPECT_EQ(WTERMSIG(Status), Signal);
      EXPECT_LE(Part.size(), Want.size());
    } else {
      EXPECT_EQ(WEXITSTATUS(Status), 3);  // it had finished before the signal came
    }
    // Whole lines of whole files only: a prefix of the run's output that ends
    // where a file's lines end.
    ASSERT_EQ(Want.compare(0, Part.size(), Part), 0);
    if (!Part.empty() && Part.size() < Want.size()) {
      const size_t LastLine = Part.rfind('\n', Part.size() - 2);
      const std::string Last = Part.substr(LastLine == std::string::npos ? 0 : LastLine + 1);
      const std::string Next = Want.substr(Part.size(), Want.find('\n', Part.size()) - Part.size());
      EXPECT_NE(Last.substr(0, Last.find(';')), Next.substr(0, Next.find(';'))) << "a file cut in the middle";
    }
    EXPECT_EQ(WaitFor(StartBatch(Args)), 3);
    EXPECT_EQ(ReadFile(Dir.File("out")), Want);
    EXPECT_EQ(ReadFile(Dir.File("errors")), WantErrors);
  }
}

// Inputs that change while the run goes on: a file removed, emptied or cut
// short after the run started (its path comes later on standard input) fails
// with its reason, and the files around it are read as ever.
TEST(BatchRun, InputsThatChangeDuringTheRunFailAlone) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  test::TTempDir Dir("huecheck-batch-change");
  const std::string Good = MakePdf({{"1 0 0 rg 10 10 90 90 re f"}, {"0.5 g 10 10 90 90 re f"}});
  struct {
    const char* Name;
    void (*Change)(const std::string& Path);
    const char* Reason;  // nullptr: read as ever
  } Files[] = {
      {"a.pdf", nullptr, nullptr},
      {"removed.pdf", [](const std::string& P) { fs::remove(P); }, "no such file"},
      {"b.pdf", nullptr, nullptr},
      {"emptied.pdf", [](const std::string& P) { WriteFile(P, ""); }, "not a PDF file"},
      {"cut.pdf", [](const std::string& P) { WriteFile(P, ReadFile(P).substr(0, 20)); }, "damaged beyond repair"},
      {"c.pdf", nullptr, nullptr},
  };
  for (const auto& F : Files) WriteFile(Dir.File(F.Name), Good);

  // The run reads its list from a pipe that this test feeds a path at a time.
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  std::vector<std::string> All = {Batch(), "--no-progress", "-j", "1", "--files-from", "-", "-o", Dir.File("out"),
                                  "--errors", Dir.File("errors")};
  std::vector<char*> Argv;
  for (std::string& A : All) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid = -1;
  ASSERT_EQ(posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[0]);
  for (const auto& F : Files) {
    const std::string Path = Dir.File(F.Name);
    if (F.Change) {
      // The run has started and read the files before; now this one changes.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      F.Change(Path);
    }
    const std::string Line = Path + "\n";
    ASSERT_EQ(::write(Pipe[1], Line.data(), Line.size()), ssize_t(Line.size()));
  }
  ::close(Pipe[1]);
  EXPECT_EQ(WaitFor(Pid), 3);
  const std::string Out = ReadFile(Dir.File("out")), Errors = ReadFile(Dir.File("errors"));
  for (const auto& F : Files) {
    SCOPED_TRACE(F.Name);
    const std::string Path = Dir.File(F.Name);
    if (!F.Reason) {
      EXPECT_NE(Out.find(Path + ";1;"), std::string::npos);
      EXPECT_NE(Out.find(Path + ";2;"), std::string::npos);
    } else {
      EXPECT_EQ(Out.find(Path + ";"), std::string::npos);
      const size_t At = Errors.find(Path + ";");
      ASSERT_NE(At, std::string::npos) << Errors;
      EXPECT_NE(Errors.find(F.Reason, At), std::string::npos) << Errors;
    }
  }
}

// What a kill can leave, placed exactly: the writes of the first files
// whole, and a part of the next one's (a line end, or inside a line).
// Resuming gives the whole run.
TEST(BatchRun, ResumeAfterEveryCut) {
  if (!Built()) GTEST_SKIP() << "huecheck-batch not built";
  TTree Tree;
  for (const char* Format : {"csv", "jsonl"}) {
    for (const char* Mode : {"E", "S"}) {
      SCOPED_TRACE(std::string(Format) + " " + Mode);
      const TBatchFormat Records(Format[0] == 'c' ? TBatchOptions::bfCsv : TBatchOptions::bfJsonLines, Mode[0] == 'E');
      const std::string Common = std::string("-r -j 2 -m ") + Mode + " --format " + Format + " " + Quote(Tree.Root());
      const std::string Out = Tree.Dir.File("out"), Errors = Tree.Dir.File("errors");
      const std::string Files = " -o " + Quote(Out) + " --errors " + Quote(Errors);
      ASSERT_EQ(RunBatch(Common + Files).Status, 3);
      const std::string WantOut = ReadFile(Out), WantErrors = ReadFile(Errors);
      // The run's writes in order: each file's block, to one of the two files.
      struct TWrite {
        bool ToErrors;
        std::string Bytes;
      };
      std::vector<TWrite> Writes;
      size_t AtOut = 0, AtErrors = 0;
      for (const TEntry& E : Tree.Files) {
        const std::string& From = E.Reason ? WantErrors : WantOut;
        size_t& At = E.Reason ? AtErrors : AtOut;
        const std::string Start = E.Reason ? Records.ErrorStart(Tree.Path(E)) : Records.ResultStart(Tree.Path(E));
        const size_t Begin = At;
        while (From.compare(At, Start.size(), Start) == 0)
          At = From.find(Records.RecordEnd(), At + Start.size()) + Records.RecordEnd().size();
        if (At > Begin) Writes.push_back({E.Reason != nullptr, From.substr(Begin, At - Begin)});
      }
      ASSERT_EQ(AtOut, WantOut.size());
      ASSERT_EQ(AtErrors, WantErrors.size());
      for (size_t Whole = 0; Whole <= Writes.size(); ++Whole) {
        std::string KeptOut, KeptErrors;
        for (size_t i = 0; i < Whole; ++i) (Writes[i].ToErrors ? KeptErrors : KeptOut) += Writes[i].Bytes;
        // Parts of the next write: nothing, a line or two, and into a line.
        std::vector<size_t> Parts = {0};
        if (Whole < Writes.size()) {
          const std::string& Next = Writes[Whole].Bytes;
          const size_t Line = Next.find('\n') + 1;
          for (size_t P : {size_t(3), Line, Line + 5}) if (P < Next.size()) Parts.push_back(P);
        }
        for (size_t Part : Parts) {
          SCOPED_TRACE(std::to_string(Whole) + " writes and " + std::to_string(Part) + " bytes");
          std::string CutOut = KeptOut, CutErrors = KeptErrors;
          if (Part) (Writes[Whole].ToErrors ? CutErrors : CutOut) += Writes[Whole].Bytes.substr(0, Part);
          WriteFile(Out, CutOut);
          WriteFile(Errors, CutErrors);
          const TBatchResult R = RunBatch(Common + Files + " --resume");
          EXPECT_EQ(R.Status, 3);
          EXPECT_EQ(ReadFile(Out), WantOut);
          EXPECT_EQ(ReadFile(Errors), WantErrors);
        }
      }
      // An output that belongs to other files is not resumed, nor touched.
      WriteFile(Out, "elsewhere.pdf;1;842;595;color;  \r\n");
      WriteFile(Errors, "");
      const TBatchResult Other = RunBatch(Common + Files + " --resume");
      EXPECT_EQ(Other.Status, 1);
      EXPECT_EQ(ReadFile(Out), "elsewhere.pdf;1;842;595;color;  \r\n");
    }
  }
}
