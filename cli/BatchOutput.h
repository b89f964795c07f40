// A file huecheck-batch writes its records to, a whole file's records at a
// time: each block goes out in one write(2) at the end of the file, so that
// a run killed at any moment leaves at most one torn block at the end, which
// a resumed run cuts off.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

namespace huecheck {

// An output that cannot be opened or written; the message names it and the
// system's reason.
class EBatchOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBatchOutput {
 public:
  // Standard output.
  TBatchOutput();
  // Path, created when missing; Fresh empties it, otherwise blocks are
  // added at its end. Throws EBatchOutputError.
  TBatchOutput(const std::string& Path, bool Fresh);
  ~TBatchOutput();
  TBatchOutput(const TBatchOutput&) = delete;
  TBatchOutput& operator=(const TBatchOutput&) = delete;

  // Cuts the file to Length bytes.
  void Truncate(off_t Length);
  // Appends Block; throws EBatchOutputError when it cannot be written whole.
  void Write(const std::string& Block);

 private:
  int FFd;
  bool FOwned;
  std::string FName;
};

}  // namespace huecheck
