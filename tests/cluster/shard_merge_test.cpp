// cluster/huecheck-plan, huecheck-shard, huecheck-merge and huecheck-parallel
// without Slurm: the merged report of N shards is one huecheck-batch run's,
// --stop-on-error ends the merge at the first shard that failed, a stopped run
// resumes its unfinished shards only, and a folder holding another run is
// refused.
#include <gtest/gtest.h>

#include "tests/cluster/ClusterRun.h"

namespace fs = std::filesystem;
using namespace huecheck;
using namespace huecheck::test;

namespace {

bool Ready() { return fs::exists(BuiltProgram("huecheck-batch")) && HasCommand("parallel"); }
const char* const NotReady = "needs huecheck-batch built and GNU parallel (scripts/deps.sh cluster)";

std::string Part(const std::string& Out, const char* Kind, int K, const std::string& Format) {
  return Out + "/parts/" + Kind + "-" + std::to_string(K) + "." + Format;
}

// The number of error records in an errors file of either format.
int Records(const std::string& Errors, const std::string& Format) {
  int N = 0;
  if (Format == "jsonl") {
    for (char c : Errors) N += c == '\n';
    return N;
  }
  bool Quoted = false;
  for (size_t i = 0; i < Errors.size(); ++i) {
    if (Errors[i] == '"') Quoted = !Quoted;
    if (!Quoted && Errors.compare(i, 2, "\r\n") == 0) ++N;
  }
  return N;
}

struct TFolder {
  TTempDir Dir{"huecheck-shards"};
  TFolder() { WriteListedFiles(Dir.File(""), 64, 2, 13, 17); }
  std::string Root() const { return Dir.File(""); }
};

}  // namespace

TEST(ShardMerge, ShardsMergedAreTheWholeRun) {
  if (!Ready()) GTEST_SKIP() << NotReady;
  TFolder F;
  struct TCase {
    const char* Options;
    const char* Format;
  };
  const TCase Cases[] = {{"--format csv", "csv"}, {"--format jsonl", "jsonl"}, {"-m S --format=jsonl", "jsonl"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Options);
    const TWholeRun Whole = RunWhole(F.Root(), C.Options);
    ASSERT_EQ(Whole.Status, 3);
    const int Failed = Records(Whole.Errors, C.Format);
    ASSERT_GE(Failed, 5);  // damaged and locked files among them
    for (int N : {1, 4, 16}) {
      SCOPED_TRACE(N);
      const std::string Out = "out-" + std::to_string(N) + "-" + C.Format + (C.Options[1] == 'm' ? "S" : "");
      const TProgramRun R = RunIn(F.Root(), ClusterScript("huecheck-parallel") + " --jobs 2 --shards " +
                                                std::to_string(N) + " list " + Out + " -- " + C.Options);
      EXPECT_EQ(R.Status, 3) << R.Output;
      EXPECT_NE(R.Output.find(std::to_string(Failed) + " files failed"), std::string::npos) << R.Output;
      EXPECT_TRUE(SameBytes(ReadFile(F.Dir.File(Out + "/report." + C.Format)), Whole.Report));
      EXPECT_TRUE(SameBytes(ReadFile(F.Dir.File(Out + "/errors." + C.Format)), Whole.Errors));
      int WithResults = 0;
      for (int K = 0; K < N; ++K) WithResults += !ReadFile(Part(F.Dir.File(Out), "part", K, C.Format)).empty();
      EXPECT_EQ(WithResults, N);  // every shard had work
    }
  }
}

// With --stop-on-error every shard stops at its own first failure; the merge
// takes the shards up to the first that failed, which is where one run stops.
// A finished shard whose mark was lost is not run past its failure.
TEST(ShardMerge, StopOnErrorEndsAtTheFirstShardThatFailed) {
  if (!Ready()) GTEST_SKIP() << NotReady;
  TFolder F;
  for (const char* Format : {"csv", "jsonl"}) {
    SCOPED_TRACE(Format);
    const std::string Options = std::string("--stop-on-error --format ") + Format;
    const TWholeRun Whole = RunWhole(F.Root(), Options);
    ASSERT_EQ(Whole.Status, 3);
    ASSERT_EQ(Records(Whole.Errors, Format), 1);
    for (int N : {4, 16}) {
      SCOPED_TRACE(N);
      const std::string Out = F.Dir.File("stop-" + std::to_string(N) + Format);
      const std::string Command =
          ClusterScript("huecheck-parallel") + " --jobs 2 --shards " + std::to_string(N) + " list " + Out + " -- " + Options;
      TProgramRun R = RunIn(F.Root(), Command);
      EXPECT_EQ(R.Status, 3) << R.Output;
      EXPECT_TRUE(SameBytes(ReadFile(Out + "/report." + Format), Whole.Report));
      EXPECT_TRUE(SameBytes(ReadFile(Out + "/errors." + Format), Whole.Errors));
      int Failing = -1, ShardsThatFailed = 0;
      for (int K = N - 1; K >= 0; --K)
        if (!ReadFile(Part(Out, "errors", K, Format)).empty()) Failing = K, ++ShardsThatFailed;
      ASSERT_GE(ShardsThatFailed, 2);  // the merge left out failures of later shards
      fs::remove(Out + "/parts/done-" + std::to_string(Failing));
      fs::remove(Out + "/report." + Format);
      R = RunIn(F.Root(), Command);
      EXPECT_EQ(R.Status, 3) << R.Output;
      EXPECT_TRUE(SameBytes(ReadFile(Out + "/report." + Format), Whole.Report));
      EXPECT_TRUE(SameBytes(ReadFile(Out + "/errors." + Format), Whole.Errors));
    }
  }
}

// A shard stopped in its first file: the merge refuses and writes nothing; the
// same command again runs that shard only, from where it stopped.
TEST(ShardMerge, AStoppedShardResumesAndTheOthersAreKept) {
  if (!Ready()) GTEST_SKIP() << NotReady;
  TFolder F;
  const TWholeRun Whole = RunWhole(F.Root(), "");
  const std::string Out = F.Dir.File("out"), Command = ClusterScript("huecheck-parallel") + " --shards 4 list out";
  ASSERT_EQ(RunIn(F.Root(), Command).Status, 3);
  const std::string Torn = ReadFile(Part(Out, "part", 2, "csv")).substr(0, 10);
  WriteFile(Part(Out, "part", 2, "csv"), Torn);
  WriteFile(Part(Out, "errors", 2, "csv"), "");
  fs::remove(Out + "/parts/done-2");
  fs::remove(Out + "/report.csv");
  fs::remove(Out + "/errors.csv");
  TProgramRun R = RunIn(F.Root(), ClusterScript("huecheck-merge") + " out");
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Output.find("shards not finished: 2 of 4"), std::string::npos) << R.Output;
  EXPECT_FALSE(Exists(Out + "/report.csv"));
  EXPECT_FALSE(Exists(Out + "/errors.csv"));

  int64_t Before[4];
  for (int K = 0; K < 4; ++K) Before[K] = ModifiedNanoseconds(Part(Out, "part", K, "csv"));
  R = RunIn(F.Root(), Command);
  EXPECT_EQ(R.Status, 3) << R.Output;
  EXPECT_TRUE(SameBytes(ReadFile(Out + "/report.csv"), Whole.Report));
  EXPECT_TRUE(SameBytes(ReadFile(Out + "/errors.csv"), Whole.Errors));
  for (int K : {0, 1, 3}) {
    EXPECT_EQ(ModifiedNanoseconds(Part(Out, "part", K, "csv")), Before[K]) << K;
    const std::string Log = ReadFile(Out + "/logs/shard-" + std::to_string(K) + ".log");
    EXPECT_EQ(Log.find("finished"), Log.rfind("finished")) << Log;  // run once
  }
  EXPECT_NE(ModifiedNanoseconds(Part(Out, "part", 2, "csv")), Before[2]);
}

// What the shards cannot follow is refused before anything runs.
TEST(ShardMerge, RefusesWhatTheShardsCannotFollow) {
  if (!Ready()) GTEST_SKIP() << NotReady;
  TFolder F;
  ASSERT_EQ(RunIn(F.Root(), ClusterScript("huecheck-parallel") + " --shards 2 list out").Status, 3);
  struct TCase {
    std::string Command;
    int Status;
    const char* Says;
  };
  const std::string Plan = ClusterScript("huecheck-plan");
  const TCase Cases[] = {
      {ClusterScript("huecheck-parallel") + " --shards 2 list out -- -m S", 1, "holds another run"},
      {ClusterScript("huecheck-parallel") + " --shards 3 list out", 1, "holds another run"},
      {Plan + " list other -- -o x.csv", 2, "set by the shards themselves"},
      {Plan + " list other -- --resume", 2, "set by the shards themselves"},
      {Plan + " list other -- files/x.pdf", 2, "the files come from LIST"},
      {Plan + " list other -- --tolerance 200", 2, "refuses the options"},
      {Plan + " --shards 0 list other", 2, "--shards is a number"},
      {Plan + " missing other", 2, "cannot read the list"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Command);
    const TProgramRun R = RunIn(F.Root(), C.Command);
    EXPECT_EQ(R.Status, C.Status) << R.Output;
    EXPECT_NE(R.Output.find(C.Says), std::string::npos) << R.Output;
  }
  EXPECT_FALSE(Exists(F.Dir.File("other/parts/plan")));
  // Without --shards the count of the plan is kept.
  EXPECT_EQ(RunIn(F.Root(), ClusterScript("huecheck-parallel") + " list out").Status, 3);
}
