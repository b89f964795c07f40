// The command line of huecheck-batch:
//
//   huecheck-batch [OPTIONS] SOURCE...
//
// Options take their value as the next argument or after '=' (long form)
// or attached (short form: -mE, -j4); "--" ends the options.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace huecheck {

// Thrown for a command line that cannot be used; the message is the one-line
// hint the program prints before it exits with status 2.
class EBatchUsage : public std::exception {
 public:
  explicit EBatchUsage(std::string Text) : FText(std::move(Text)) {}
  const char* what() const noexcept override { return FText.c_str(); }

 private:
  std::string FText;
};

struct TBatchOptions {
  enum TFormat { bfCsv, bfJsonLines };
  enum TProgressChoice { bpAuto, bpOn, bpOff };

  std::vector<std::string> Sources;  // files and folders, in the order given
  std::string FilesFrom;             // a file of paths, one a line; "-" for standard input
  bool Recursive = false;
  bool PerPage = true;               // mode E; false for mode S
  int Tolerance = 0;
  int RasterSize = 128;
  std::string Output;                // empty: standard output
  TFormat Format = bfCsv;
  std::string Errors;                // empty: failures go to standard error only
  bool StopOnError = false;
  bool Resume = false;
  int ShardIndex = 0, ShardCount = 1;
  int Jobs = 0;                      // 0: the checker's rule (HUECHECK_JOBS, else the processors)
  TProgressChoice Progress = bpAuto;
  bool ShowHelp = false, ShowVersion = false;

  // Reads the arguments (without the program name); throws EBatchUsage.
  static TBatchOptions Parse(const std::vector<std::string>& Args);
  // The help text, each line ending in LF.
  static std::string Help();
};

}  // namespace huecheck
