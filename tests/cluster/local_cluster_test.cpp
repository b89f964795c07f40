// cluster/slurm/huecheck-slurm on a real one-node Slurm cluster started by
// cluster/slurm/local-cluster: a job array over a generated folder, one task
// cancelled while it runs, the run submitted again, and the merged report and
// errors compared with one huecheck-batch run. Every wait is bounded; the
// cluster goes down however the test ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/cluster/ClusterRun.h"

namespace fs = std::filesystem;
using namespace huecheck;
using namespace huecheck::test;

namespace {

// Why the cluster cannot be started here; empty when it can.
std::string WhyNoCluster() {
#ifdef HUECHECK_SANITIZED
  return "runs in the optimised build only (the scripts and Slurm gain nothing from sanitizers)";
#endif
  if (::geteuid() != 0) return "needs root to start slurmd";
  for (const char* Tool : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "sinfo", "qpdf"})
    if (!HasCommand(Tool)) return std::string(Tool) + " is not installed (scripts/deps.sh cluster)";
  if (!fs::exists(BuiltProgram("huecheck-batch"))) return "huecheck-batch is not built";
  return "";
}

// The cluster, up for the test's lifetime; its pointer and folder under the
// test's own temporary folder, so that runs beside it do not meet.
class TLocalCluster {
 public:
  explicit TLocalCluster(const std::string& TempFolder) : FEnv("TMPDIR=" + Quoted(TempFolder) + " ") {
    const TProgramRun R =
        RunProgram(FEnv + "timeout 120 " + ClusterScript("slurm/local-cluster") + " up 2>&1 </dev/null");
    FUpOutput = R.Output;
    std::smatch M;
    if (R.Status == 0 && std::regex_search(FUpOutput, M, std::regex("export SLURM_CONF=(\\S+)"))) {
      FConf = M[1];
      FFolder = fs::path(FConf).parent_path().parent_path().string();
    }
  }
  ~TLocalCluster() { Down(); }
  TLocalCluster(const TLocalCluster&) = delete;
  TLocalCluster& operator=(const TLocalCluster&) = delete;

  bool Up() const { return !FConf.empty(); }
  const std::string& UpOutput() const { return FUpOutput; }
  const std::string& Folder() const { return FFolder; }
  // What a command line needs in front to reach this cluster.
  std::string Env() const { return FEnv + "SLURM_CONF=" + Quoted(FConf) + " "; }
  TProgramRun Down() {
    if (FDown) return {};
    FDown = true;
    return RunProgram(FEnv + "timeout 60 " + ClusterScript("slurm/local-cluster") + " down 2>&1 </dev/null");
  }

 private:
  std::string FEnv, FUpOutput, FConf, FFolder;
  bool FDown = false;
};

using std::chrono::seconds;
using std::chrono::steady_clock;

// Waits up to Limit for Done; false when it did not come.
template <class TDone>
bool WaitFor(seconds Limit, std::chrono::milliseconds Step, TDone Done) {
  const auto End = steady_clock::now() + Limit;
  while (!Done()) {
    if (steady_clock::now() > End) return false;
    std::this_thread::sleep_for(Step);
  }
  return true;
}

}  // namespace

TEST(LocalCluster, CancelledTaskResumedGivesTheWholeRun) {
  const std::string Why = WhyNoCluster();
  if (!Why.empty()) GTEST_SKIP() << "the Slurm cluster test " << Why;
  TTempDir Work("huecheck-slurm");
  const std::string Root = Work.File("");
  // A few hundred files of about a hundred pages, so that a shard runs long
  // enough to be cancelled halfway.
  WriteListedFiles(Root, 300, 96, 41, 53);
  const TWholeRun Whole = RunWhole(Root, "-j 2");
  ASSERT_EQ(Whole.Status, 3);
  ASSERT_NE(Whole.Errors.find("needs a user password"), std::string::npos);  // password-protected
  ASSERT_NE(Whole.Errors.find("not a PDF file"), std::string::npos);  // damaged

  TLocalCluster Cluster(Work.File(""));
  ASSERT_TRUE(Cluster.Up()) << Cluster.UpOutput();
  // Two processors a task: on this node one task runs at a time.
  const std::string Submit = Cluster.Env() + "timeout 60 " + ClusterScript("slurm/huecheck-slurm") +
                             " --shards 4 --cpus-per-task 2 list out";
  TProgramRun R = RunIn(Root, Submit);
  ASSERT_EQ(R.Status, 0) << R.Output;
  std::smatch M;
  ASSERT_TRUE(std::regex_search(R.Output, M, std::regex("shards 0,1,2,3 of 4: job array ([0-9]+)"))) << R.Output;
  const std::string ArrayId = M[1];

  // Shard 2 is cancelled once it has written results, before it finishes.
  const std::string Out = Work.File("out"), Part2 = Out + "/parts/part-2.csv";
  const bool Halfway = WaitFor(seconds(120), std::chrono::milliseconds(5), [&] {
    std::error_code E;
    return fs::file_size(Part2, E) > 0 && !E;
  });
  ASSERT_TRUE(Halfway) << "shard 2 wrote nothing within two minutes";
  R = RunProgram(Cluster.Env() + "timeout 20 scancel " + ArrayId + "_2 2>&1");
  ASSERT_EQ(R.Status, 0) << R.Output;
  ASSERT_TRUE(WaitFor(seconds(120), std::chrono::milliseconds(500), [&] {
    return RunProgram(Cluster.Env() + "timeout 20 squeue -h 2>&1").Output.empty();
  })) << "jobs still queued after two minutes";
  ASSERT_FALSE(Exists(Out + "/parts/done-2")) << "shard 2 finished before it was cancelled";
  for (int K : {0, 1, 3}) EXPECT_TRUE(Exists(Out + "/parts/done-" + std::to_string(K))) << K;
  EXPECT_FALSE(Exists(Out + "/report.csv"));  // the merge waited for a shard that failed
  const std::string Cut = ReadFile(Part2);
  EXPECT_FALSE(Cut.empty());

  int64_t Before[4];
  for (int K = 0; K < 4; ++K) Before[K] = ModifiedNanoseconds(Out + "/parts/part-" + std::to_string(K) + ".csv");
  R = RunIn(Root, Cluster.Env() + "timeout 180 " + ClusterScript("slurm/huecheck-slurm") +
                      " --cpus-per-task 2 --wait list out");
  EXPECT_EQ(R.Status, 3) << R.Output;
  EXPECT_NE(R.Output.find("shards 2 of 4: job array"), std::string::npos) << R.Output;
  EXPECT_TRUE(SameBytes(ReadFile(Out + "/report.csv"), Whole.Report));
  EXPECT_TRUE(SameBytes(ReadFile(Out + "/errors.csv"), Whole.Errors));
  // Shard 2 went on from where it was cancelled; the others were not run again.
  EXPECT_EQ(ReadFile(Part2).compare(0, Cut.size(), Cut), 0);
  for (int K : {0, 1, 3})
    EXPECT_EQ(ModifiedNanoseconds(Out + "/parts/part-" + std::to_string(K) + ".csv"), Before[K]) << K;

  const std::string Folder = Cluster.Folder();
  R = Cluster.Down();
  EXPECT_EQ(R.Status, 0) << R.Output;
  EXPECT_FALSE(Exists(Folder));
  EXPECT_FALSE(Running(Folder)) << "left running after down";
}
