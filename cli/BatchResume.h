// Where a resumed batch run starts: the files of the list whose records the
// earlier run's output (and errors file) hold complete are skipped.
//
// The walk goes down the list and the files side by side. A file is done
// when its records follow those of the files before it: its error record,
// its summary line (mode S), or its page lines 1, 2, ... (mode E). A file
// with no record either had nothing to write (no pages in mode E, or a
// failure without an errors file) or was not reached; the walk passes it
// and runs it again when nothing comes after it. Blocks are written whole,
// so only the last one can be torn: a record without its end, or, in mode
// E, page lines at the end of the output that fall short of the file's
// page count. The walk stops there, and the files are cut to what it took.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "cli/BatchFormat.h"

namespace huecheck {

// The output holds records that do not belong to this list of files.
class EBatchResumeMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBatchResume {
 public:
  struct TResult {
    bool Finished = false;     // every file of the list is done
    std::string StartAt;       // otherwise the file to start with
    off_t OutputLength = 0;    // what to keep of the output
    off_t ErrorsLength = 0;    // and of the errors file
    int64_t FilesFailed = 0;   // error records kept
  };

  // Output and Errors name the files of the earlier run (Errors may be
  // empty; missing files count as empty). PageCount gives the pages of a
  // file, -1 when it does not load.
  TBatchResume(const TBatchFormat& Format, std::string Output, std::string Errors,
               std::function<int(const std::string&)> PageCount);

  // Walks the list that Next hands out (as TBatchSources::Next); the file
  // it stops at is in the result, not handed out again. Throws
  // EBatchResumeMismatch, or EBatchOutputError when a file cannot be read.
  TResult Walk(const std::function<bool(std::string&)>& Next);

 private:
  const TBatchFormat& FFormat;
  std::string FOutput, FErrors;
  std::function<int(const std::string&)> FPageCount;
};

}  // namespace huecheck
