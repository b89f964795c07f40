// huecheck-batch [OPTIONS] SOURCE...
//
// The checker's classification over lists of any length: keeps going past
// files that cannot be read, resumes a run that was cut short, splits a list
// into shards, writes CSV or JSON Lines. See huecheck-batch --help.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

extern "C" void OnStopSignal(int Signal) { huecheck::TBatchRun::RequestStop(Signal); }

}  // namespace

int main(int argc, char** argv) {
  // Output beyond the file-size limit fails its write (EFBIG), which is
  // reported, instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // As in the checker: page rasters come and go file after file.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
  const std::vector<std::string> Args(argv + 1, argv + argc);
  huecheck::TBatchOptions Options;
  try {
    Options = huecheck::TBatchOptions::Parse(Args);
  } catch (const huecheck::EBatchUsage& E) {
    std::cerr << "huecheck-batch: " << E.what() << "\n";
    return huecheck::bsUsage;
  }
  if (Options.ShowHelp) {
    std::cout << huecheck::TBatchOptions::Help() << std::flush;
    return std::cout ? 0 : huecheck::bsRunFailed;
  }
  if (Options.ShowVersion) {
    std::cout << "huecheck-batch " << HUECHECK_VERSION << "\n" << std::flush;
    return std::cout ? 0 : huecheck::bsRunFailed;
  }
  // SIGTERM and SIGINT end the run at a file boundary; the run then ends as
  // killed by that signal, as the caller expects.
  struct sigaction Stop = {};
  Stop.sa_handler = OnStopSignal;
  sigemptyset(&Stop.sa_mask);
  Stop.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &Stop, nullptr);
  sigaction(SIGINT, &Stop, nullptr);
  huecheck::TBatchRun Run(std::move(Options), std::cerr);
  const int Status = Run.Run();
  if (const int Signal = huecheck::TBatchRun::StopSignal(); Signal > 0) {
    std::cerr.flush();
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
  }
  return Status;
}
