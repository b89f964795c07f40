#include "cli/BatchResume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/BatchOutput.h"

namespace huecheck {

namespace {

// No record is longer: a name is at most a few kilobytes.
constexpr size_t MaxRecordBytes = 1 << 20;

// Reads a file of records front to back, looking ahead as far as a record
// needs.
class TRecordReader {
 public:
  explicit TRecordReader(const std::string& Path) : FName(Path) {
    if (Path.empty()) return;
    FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0 && errno != ENOENT) throw EBatchOutputError("cannot read " + Path + ": " + std::strerror(errno));
  }
  ~TRecordReader() {
    if (FFd >= 0) ::close(FFd);
  }
  TRecordReader(const TRecordReader&) = delete;
  TRecordReader& operator=(const TRecordReader&) = delete;

  // Where the next record starts, in the file.
  off_t Offset() const { return FStart + off_t(FPos); }
  bool AtEnd() { return !Ensure(1); }
  // Whether the bytes ahead start with Text: 1 they do, 0 they do not, -1
  // the file ends in a part of it (a torn record).
  int Starts(const std::string& Text) {
    const bool Whole = Ensure(Text.size());
    const size_t Have = std::min(Text.size(), FBuffer.size() - FPos);
    if ((Have == 0 && !Text.empty()) || FBuffer.compare(FPos, Have, Text, 0, Have) != 0) return 0;
    return Whole ? 1 : -1;
  }
  // The length of the record ahead up to and including End, searched from
  // Skip bytes on; 0 when the file ends first (torn), npos when no record
  // is that long.
  size_t RecordLength(size_t Skip, const std::string& End) {
    size_t From = FPos + Skip;
    for (;;) {
      const size_t At = FBuffer.find(End, From);
      if (At != std::string::npos) return At + End.size() - FPos;
      if (FBuffer.size() - FPos > MaxRecordBytes) return std::string::npos;
      From = FBuffer.size() >= End.size() ? std::max(From, FBuffer.size() - End.size() + 1) : From;
      if (!ReadMore()) return 0;
    }
  }
  // The decimal number at Skip bytes ahead, ended by Stop; -1 when there is
  // none.
  long long NumberAt(size_t Skip, char Stop) {
    long long Value = 0;
    size_t Digits = 0;
    for (;; ++Digits) {
      if (!Ensure(Skip + Digits + 1)) return -1;
      const char c = FBuffer[FPos + Skip + Digits];
      if (c == Stop) return Digits ? Value : -1;
      if (c < '0' || c > '9' || Digits > 9) return -1;
      Value = Value * 10 + (c - '0');
    }
  }
  void Advance(size_t N) {
    FPos += N;
    if (FPos > (1u << 20)) {
      FBuffer.erase(0, FPos);
      FStart += off_t(FPos);
      FPos = 0;
    }
  }

 private:
  bool Ensure(size_t N) {
    while (FBuffer.size() - FPos < N)
      if (!ReadMore()) return false;
    return true;
  }
  bool ReadMore() {
    if (FFd < 0 || FEnded) return false;
    char Chunk[1 << 16];
    for (;;) {
      const ssize_t N = ::read(FFd, Chunk, sizeof Chunk);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) throw EBatchOutputError("cannot read " + FName + ": " + std::strerror(errno));
      if (N == 0) {
        FEnded = true;
        return false;
      }
      FBuffer.append(Chunk, size_t(N));
      return true;
    }
  }

  std::string FName;
  int FFd = -1;
  bool FEnded = false;
  std::string FBuffer;
  size_t FPos = 0;
  off_t FStart = 0;
};

}  // namespace

TBatchResume::TBatchResume(const TBatchFormat& Format, std::string Output, std::string Errors,
                           std::function<int(const std::string&)> PageCount)
    : FFormat(Format), FOutput(std::move(Output)), FErrors(std::move(Errors)), FPageCount(std::move(PageCount)) {}

TBatchResume::TResult TBatchResume::Walk(const std::function<bool(std::string&)>& Next) {
  TRecordReader Out(FOutput), Err(FErrors);
  const std::string End = FFormat.RecordEnd();
  TResult R;
  auto Stop = [&](std::string Path) {
    R.StartAt = std::move(Path);
    R.OutputLength = Out.Offset();
    R.ErrorsLength = Err.Offset();
    // The files keep the records of the files before Path: everything from
    // Path on is written again.
    return R;
  };
  // Nothing but a torn record, or nothing at all, is left.
  auto Exhausted = [&](TRecordReader& Reader) { return Reader.AtEnd() || Reader.RecordLength(0, End) == 0; };
  std::string Path;
  for (;;) {
    if (!Next(Path)) {
      if (!Exhausted(Out) || !Exhausted(Err))
        throw EBatchResumeMismatch("it holds records of files that are not in the list, or not in this order");
      R.Finished = true;
      R.OutputLength = Out.Offset();
      R.ErrorsLength = Err.Offset();
      return R;
    }
    if (Exhausted(Out) && Exhausted(Err)) return Stop(Path);

    // Its error record.
    const std::string ErrorStart = FFormat.ErrorStart(Path);
    const int ErrorMatch = Err.Starts(ErrorStart);
    if (ErrorMatch < 0) return Stop(Path);
    if (ErrorMatch > 0) {
      const size_t Length = Err.RecordLength(ErrorStart.size(), End);
      if (Length == 0) return Stop(Path);
      if (Length == std::string::npos) throw EBatchResumeMismatch("the errors file holds a line too long to be ours");
      Err.Advance(Length);
      ++R.FilesFailed;
      continue;
    }

    // Its results.
    const std::string Start = FFormat.ResultStart(Path);
    const int Match = Out.Starts(Start);
    if (Match < 0) return Stop(Path);
    if (Match == 0) continue;  // no record: nothing to write, or not reached
    if (!FFormat.PerPage()) {
      const size_t Length = Out.RecordLength(Start.size(), End);
      if (Length == 0) return Stop(Path);
      if (Length == std::string::npos) throw EBatchResumeMismatch("the output holds a line too long to be ours");
      Out.Advance(Length);
      continue;
    }
    // Mode E: pages 1, 2, ... of this file, the block written at once.
    const off_t BlockStart = Out.Offset();
    long long Page = 0;
    bool Torn = false;
    while (Out.Starts(Start) > 0 && Out.NumberAt(Start.size(), FFormat.PageEnd()) == Page + 1) {
      const size_t Length = Out.RecordLength(Start.size(), End);
      if (Length == std::string::npos) throw EBatchResumeMismatch("the output holds a line too long to be ours");
      if (Length == 0) {
        Torn = true;
        break;
      }
      Out.Advance(Length);
      ++Page;
    }
    if (Page == 0) {
      // The name fits but no first page follows: a torn line, or not ours.
      if (Out.Starts(Start) < 0 || Out.RecordLength(Start.size(), End) == 0) return Stop(Path);
      continue;
    }
    // Only the last block can be short of pages; the file says how many it has.
    if (Torn || (Exhausted(Out) && FPageCount(Path) != Page)) {
      R.StartAt = Path;
      R.OutputLength = BlockStart;
      R.ErrorsLength = Err.Offset();
      return R;
    }
  }
}

}  // namespace huecheck
