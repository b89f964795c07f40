// The checker's run: argument handling, the run over one file or a folder,
// and the CSV report. One TChecker runs once.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Report.h"

namespace huecheck {

class TPDFEngine;
class TRunProgress;

// The run record; every field starts empty or zero.
struct TCheckRun {
  std::string SourcePath;
  std::string ModeLetter;
  int32_t GrayTolerance = 0;
  std::string TargetPath;
  std::string TargetDir;
  int32_t RasterSize = 0;
  std::vector<std::string> FileList;
  int32_t FileIndex = 0;
  std::string CurrentFile;
  std::string FirstPageHeight, FirstPageWidth;
  int32_t ColorPages = 0, GrayPages = 0;
  TReport Report;
  TPDFEngine* Engine = nullptr;

  // CurrentFile when set, else SourcePath.
  const std::string& DocumentName() const { return CurrentFile.empty() ? SourcePath : CurrentFile; }
  bool PerPageMode() const { return ModeLetter == "E" || ModeLetter == "e"; }
};

// Exit codes of the checker.
enum TExitCode : int {
  ecSuccess = 0,
  ecFailure = 1,
  ecTooManyArgs = 9002,
  ecNotCsv = 9003,
  ecBadTargetDir = 9004,
  ecRasterNotNumeric = 9005,
  ecHelp = 9006,
  ecNoPdfFiles = 9007,
  ecNotProcessed = 9010,
  ecUserPassword = 9011,
  ecStructureProblems = 9013,
  ecToleranceNotNumeric = 9052,
};

// How a run works; it changes nothing in what it reports.
struct TRunOptions {
  // Threads that render; 0 for RunThreadCount() (HUECHECK_JOBS or the
  // processors available). With 1 the documents are processed one after the
  // other on the calling thread.
  int Threads = 0;
  // A progress line on Messages while the run works (see TRunProgress).
  bool Progress = false;
};

class TChecker {
 public:
  // Messages (help screen, framed errors, the line of an unexpected failure)
  // go to Messages.
  explicit TChecker(std::ostream& Messages, TRunOptions Options = {});
  ~TChecker();

  // Runs over the positional arguments (without the program name) and
  // returns the exit code.
  int Run(const std::vector<std::string>& Args);

  const TCheckRun& Record() const { return FRun; }

 private:
  int CheckArguments(const std::vector<std::string>& Args);
  void ProcessDocument(const std::string& Path);
  // The documents classified by Threads threads, taken in the sequential order.
  void ProcessInParallel(int Threads);
  // Ends the run with Code after its framed message and, when Reason is not
  // empty, a line that says why.
  [[noreturn]] void StopWith(int Code, const std::string& Reason = {});
  void AppendSummaryLine(int PageCount);
  // Writes a message, clearing the progress line first (for good).
  void Say(const std::string& Text);

  std::ostream& FMessages;
  TRunOptions FOptions;
  std::unique_ptr<TRunProgress> FProgress;
  TCheckRun FRun;
};

// Trims characters at or below U+0020 from both ends.
std::string TrimBlanks(const std::string& S);

}  // namespace huecheck
