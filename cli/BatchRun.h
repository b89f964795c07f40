// The run of huecheck-batch: the file list streamed through the checker's
// run driver, every file's records written as one block as soon as the
// files before it are written, failures reported and passed over.
#pragma once

#include <ostream>

#include "cli/BatchOptions.h"

namespace huecheck {

// Exit statuses of huecheck-batch.
enum TBatchStatus : int {
  bsAllRead = 0,
  bsRunFailed = 1,
  bsUsage = 2,
  bsSomeFailed = 3,
};

class TBatchRun {
 public:
  // Messages: failures of files, and the line of a failed run.
  TBatchRun(TBatchOptions Options, std::ostream& Messages);

  // Runs and returns the exit status.
  int Run();
  // Asks a run to stop at the next file boundary (safe in a signal
  // handler): the files whose records are written stay written, the file
  // being read is dropped, and --resume goes on from there. Signal is the
  // signal that asked, for the message; StopSignal() tells it afterwards
  // (0: none).
  static void RequestStop(int Signal);
  static int StopSignal();

 private:
  int RunFiles();

  TBatchOptions FOptions;
  std::ostream& FMessages;
};

}  // namespace huecheck
