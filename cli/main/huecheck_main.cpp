// huecheck SOURCE MODE TOLERANCE TARGET.csv [N]
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CheckRun.h"
#include "cli/RunProgress.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  huecheck::TRunOptions options;
  options.Progress = huecheck::ProgressWanted();
  huecheck::TChecker checker(std::cerr, options);
  const int code = checker.Run(args);
  std::cerr.flush();
  if (code != huecheck::ecSuccess && code != huecheck::ecFailure)
    std::printf("Runtime error%d at 0040A1C8\r\n", code);
  std::fflush(stdout);
  return code & 0xFF;
}
