/*
 * Drives one batch run from the opening of its output files to the exit status. RunFiles() opens
 * the outputs, builds the list (cut to a shard when there are several), and on resume walks the
 * earlier records and truncates the files to what the walk accepted. Its main loop then hands
 * paths to TParallelRun a window ahead and takes the results back in list order, so that a file's
 * records go out as one block. The stop request is a process-wide atomic polled between files and
 * between pages. Failures of single files are counted, while those of the run itself arrive in
 * Run() as exceptions and become a message and bsRunFailed.
 */
#include "cli/BatchRun.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cli/BatchFormat.h"
#include "cli/BatchOutput.h"
#include "cli/BatchResume.h"
#include "cli/BatchSources.h"
#include "cli/ParallelRun.h"
#include "cli/RunProgress.h"
#include "cli/ShardSelection.h"
#include "pdf/engine/PDFEngine.h"

namespace huecheck {

namespace {

// 0 means no request; otherwise it holds the signal number, or -1 for a request that named none.
std::atomic<int> StopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop request is set in a signal handler");

// A failure of the run itself, already described.
struct ERunStop {
  std::string Text;
};

// The pages of Path as the run would see them; -1 when it does not load.
int PageCountOf(const std::string& Path) {
  // -1 can never equal the page count of a block, which is at least 1 when TBatchResume asks, so a
  // file that no longer loads is started again.
  TPDFEngine Engine;
  const TDocumentOpening Open = OpenDocument(Engine, Path);
  return Open.Kind == TDocumentOpening::okLoaded ? Open.PageCount : -1;
}

}  // namespace

// Signal 0 is stored as -1, because a stored 0 would read as no request.
void TBatchRun::RequestStop(int Signal) { StopRequested.store(Signal ? Signal : -1); }

int TBatchRun::StopSignal() { return StopRequested.load(); }

TBatchRun::TBatchRun(TBatchOptions Options, std::ostream& Messages)
    : FOptions(std::move(Options)), FMessages(Messages) {}

// ERunStop has no base class, so the std::exception handler would not catch it; bad_alloc has to
// come before its base to get its own text.
int TBatchRun::Run() {
  try {
    return RunFiles();
  } catch (const ERunStop& Stop) {
    FMessages << "huecheck-batch: " << Stop.Text << "\n" << std::flush;
  } catch (const std::bad_alloc&) {
    FMessages << "huecheck-batch: out of memory\n" << std::flush;
  } catch (const std::exception& E) {
    FMessages << "huecheck-batch: " << E.what() << "\n" << std::flush;
  }
  return bsRunFailed;
}

int TBatchRun::RunFiles() {
  const TBatchOptions& O = FOptions;
  const TBatchFormat Format(O.Format, O.PerPage);

  // The files written are opened before anything is read: a run that could
  // not write its results fails at once.
  std::unique_ptr<TBatchOutput> Output =
      O.Output.empty() ? std::make_unique<TBatchOutput>() : std::make_unique<TBatchOutput>(O.Output, !O.Resume);
  std::unique_ptr<TBatchOutput> Errors;
  if (!O.Errors.empty()) Errors = std::make_unique<TBatchOutput>(O.Errors, !O.Resume);

  // Only a sharded run asks for a rewindable list, which for standard input costs a temporary
  // copy.
  TBatchSources Sources(O.Sources, O.FilesFrom, O.Recursive, O.ShardCount > 1);
  std::optional<TShardSelection> Shard;
  if (O.ShardCount > 1) Shard.emplace(Sources, O.ShardIndex, O.ShardCount);
  // The resume walk and the main loop draw from this same function, so the loop carries on in the
  // list where the walk left off.
  const std::function<bool(std::string&)> NextInList = [&](std::string& Path) {
    return Shard ? Shard->Next(Path) : Sources.Next(Path);
  };

  int64_t Failed = 0;
  std::optional<std::string> Pending;  // the file to start with, taken from the list already
  if (O.Resume) {
    TBatchResume Resume(Format, O.Output, O.Errors, PageCountOf);
    TBatchResume::TResult Where;
    try {
      Where = Resume.Walk(NextInList);
    } catch (const EBatchResumeMismatch& E) {
      throw ERunStop{"cannot resume " + O.Output + ": " + E.what()};
    }
    // The cut comes before the Finished return, since a torn record may trail even a finished
    // list. It also has to precede new writes, or they would land behind the torn bytes.
    Output->Truncate(Where.OutputLength);
    if (Errors) Errors->Truncate(Where.ErrorsLength);
    // Failures kept from the earlier run count too, so the status speaks for the whole list.
    Failed = Where.FilesFailed;
    if (Where.Finished) return Failed ? bsSomeFailed : bsAllRead;
    Pending = Where.StartAt;
  }

  std::unique_ptr<TRunProgress> Progress;
  if (O.Progress == TBatchOptions::bpOn || (O.Progress == TBatchOptions::bpAuto && ProgressWanted())) {
    Progress = std::make_unique<TRunProgress>(FMessages);
    // The total is not known for a streamed list; it starts at 0 and grows with AddFiles().
    Progress->Start(0);
  }
  auto Say = [&](const std::string& Text) {
    if (Progress)
      Progress->Print(Text);
    else
      FMessages << Text << std::flush;
  };

  const int Threads = O.Jobs > 0 ? O.Jobs : RunThreadCount();
  TParallelRun Par(Threads, O.RasterSize, O.Tolerance, Progress.get(), true);
  // The names of the files handed to the run and not yet taken: at most its
  // window, whatever the length of the list.
  std::deque<std::string> Waiting;
  size_t Added = 0;
  bool ListEnded = false;
  bool Stopped = false;
  for (size_t Index = 0;; ++Index) {
    if (StopRequested.load()) {
      Stopped = true;
      break;
    }
    // With a window of 4, the first pass adds files 0 to 4 and later passes add one each until the
    // list ends.
    while (!ListEnded && Added <= Index + Par.Window()) {
      std::string Path;
      if (Pending) {
        Path = std::move(*Pending);
        Pending.reset();
      } else if (!NextInList(Path)) {
        ListEnded = true;
        break;
      }
      Par.Add(Path);
      Waiting.push_back(std::move(Path));
      ++Added;
      if (Progress) Progress->AddFiles(1);
    }
    // After the filling loop this holds only when the list has ended and all its files are taken.
    if (Index >= Added) break;
    // One name is taken for each Index, so the front of the queue is the name of file Index.
    const std::string Name = std::move(Waiting.front());
    Waiting.pop_front();

    const TDocumentOpening& Open = Par.Opening(Index);
    std::string Block;
    int Code = 0;
    std::string Reason;
    switch (Open.Kind) {
      case TDocumentOpening::okLoadFailed:
        Code = beNotProcessed;
        Reason = Open.Reason;
        break;
      case TDocumentOpening::okUserPassword:
        Code = beUserPassword;
        Reason = Open.Reason;
        break;
      case TDocumentOpening::okFailure:
        Code = beFailure;
        Reason = Open.Failure;
        break;
      case TDocumentOpening::okLoaded: {
        int Colour = 0, Gray = 0;
        for (int Page = 1; Page <= Open.PageCount && !StopRequested.load(); ++Page) {
          const TPageOutcome Outcome = Par.Page(Index, Page);
          // A failed page drops the whole file: if page 3 fails, the lines of pages 1 and 2 stay
          // in Block, which is written only when Code is 0.
          if (Outcome.Failed) {
            Code = beFailure;
            Reason = "page " + std::to_string(Page) + ": " + Outcome.Failure;
            break;
          }
          ++(Outcome.Verdict.Colour ? Colour : Gray);
          if (O.PerPage) Block += Format.PageRecord(Name, Page, Outcome.Verdict);
        }
        if (!Code && !O.PerPage)
          Block = Format.FileRecord(Name, Open.PageCount, Open.FirstPageHeight, Open.FirstPageWidth, Colour, Gray);
        break;
      }
    }
    // Asked to stop while the file was read: it is left for --resume.
    if (StopRequested.load()) {
      Stopped = true;
      break;
    }
    if (Code) {
      ++Failed;
      Say("huecheck-batch: " + Name + ": " + Reason + "\n");
      if (Errors) Errors->Write(Format.ErrorRecord(Name, Code, Reason));
      // Stopped stays false here, so the run ends with bsSomeFailed and not as a failed run.
      if (O.StopOnError) {
        Par.Stop();
        break;
      }
    } else if (!Block.empty()) {
      Output->Write(Block);
    }
    if (Progress) Progress->FileDone();
  }
  if (Progress) Progress->Finish();
  if (Stopped) {
    Par.Stop();
    throw ERunStop{"stopped by a signal; what is written is complete, --resume goes on from there"};
  }
  return Failed ? bsSomeFailed : bsAllRead;
}

}  // namespace huecheck
