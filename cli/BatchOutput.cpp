/*
 * Sends blocks of text to a file descriptor with plain system calls and no buffer of its own,
 * turning failures to open, cut or write into EBatchOutputError.
 */
#include "cli/BatchOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace huecheck {

TBatchOutput::TBatchOutput() : FFd(STDOUT_FILENO), FOwned(false), FName("standard output") {}

TBatchOutput::TBatchOutput(const std::string& Path, bool Fresh) : FFd(-1), FOwned(true), FName(Path) {
  // O_APPEND puts each write at the current end, so writing after Truncate continues from the new
  // length without a seek.
  const int Flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (Fresh ? O_TRUNC : 0);
  FFd = ::open(Path.c_str(), Flags, 0666);
  if (FFd < 0) throw EBatchOutputError("cannot write " + Path + ": " + std::strerror(errno));
}

TBatchOutput::~TBatchOutput() {
  // Standard output is not owned and stays open.
  if (FOwned && FFd >= 0) ::close(FFd);
}

void TBatchOutput::Truncate(off_t Length) {
  if (::ftruncate(FFd, Length) != 0) throw EBatchOutputError("cannot cut " + FName + ": " + std::strerror(errno));
}

void TBatchOutput::Write(const std::string& Block) {
  size_t Done = 0;
  while (Done < Block.size()) {
    const ssize_t N = ::write(FFd, Block.data() + Done, Block.size() - Done);
    if (N < 0) {
      // An interrupted call wrote nothing and is repeated; a short write continues from Done.
      if (errno == EINTR) continue;
      throw EBatchOutputError("cannot write " + FName + ": " + std::strerror(errno));
    }
    Done += size_t(N);
  }
}

}  // namespace huecheck
