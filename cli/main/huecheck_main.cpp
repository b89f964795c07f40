// huecheck SOURCE MODE TOLERANCE TARGET.csv [N]
// huecheck --version
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CheckRun.h"
#include "cli/RunProgress.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A folder run allocates and frees page rasters, decoded streams and image
// samples of a few megabytes, file after file. glibc's defaults hand blocks
// above its mmap threshold back to the kernel on free and trim the heap top
// at 128 KB, so every page faults its memory in afresh (about a tenth of the
// run). Serve blocks up to 32 MB from the heap and let each heap keep up to
// 32 MB free at its top instead: the peak is the same, the faults are not.
void TuneAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocator();
  // A report that outgrows the file-size limit fails its write (EFBIG) and
  // is reported like any other write failure, instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("huecheck %s\n", HUECHECK_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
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
