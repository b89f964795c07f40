#include "cli/ParallelRun.h"

#include <cxxabi.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include "cli/Report.h"
#include "cli/RunProgress.h"
#include "pdf/engine/PDFEngine.h"

namespace huecheck {

namespace {

constexpr size_t NoDocument = size_t(-1);
// More threads than this are not used, whatever the machine or HUECHECK_JOBS says.
constexpr int MaxThreads = 256;
// Documents the workers may open ahead of the oldest one the run still
// takes, and pages of theirs, per thread. A worker holds one document at a
// time, so these bound the results waiting for the report, not the documents
// in memory. While one thread draws a long page or document that the report
// waits for, the others go on with the documents after it: a window of 16
// documents a thread still left one idle behind a 0.5 s page.
constexpr size_t DocumentsAheadPerThread = 64;
constexpr size_t PagesAheadPerThread = 16384;

}  // namespace

std::string DescribeFailure(const std::exception& E) {
  const char* mangled = typeid(E).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                               std::free);
  std::string kind = status == 0 && name ? name.get() : mangled;
  if (kind.rfind("huecheck::", 0) == 0) kind.erase(0, 10);
  const size_t anon = kind.find("(anonymous namespace)::");
  if (anon != std::string::npos) kind.erase(anon, 23);
  return kind + ": " + E.what();
}

int RunThreadCount() {
  if (const char* Jobs = std::getenv("HUECHECK_JOBS")) {
    char* End = nullptr;
    const long N = std::strtol(Jobs, &End, 10);
    if (End != Jobs && *End == '\0' && N > 0) return int(std::min<long>(N, MaxThreads));
  }
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) return std::clamp(CPU_COUNT(&Set), 1, MaxThreads);
  return 1;
}

TDocumentOpening OpenDocument(TPDFEngine& Engine, const std::string& Path) {
  TDocumentOpening Open;
  if (Engine.LoadFromFile(Path, "") != 1) {
    Open.Kind = TDocumentOpening::okLoadFailed;
    Open.Reason = Engine.LastLoadFailureText();
    return Open;
  }
  // Only the document just loaded decides what a failed load of the next file
  // reports, so the earlier ones can go.
  Engine.ReleaseUnselectedDocuments();
  if (Engine.EncryptionStatus() > 0) Engine.Decrypt();
  if (Engine.SecurityInfo(1) == 3) {
    Open.Kind = TDocumentOpening::okUserPassword;
    Open.Reason = "needs a user password";
    return Open;
  }
  Open.FirstPageHeight = FormatPageSize(Engine.PageHeight());
  Open.FirstPageWidth = FormatPageSize(Engine.PageWidth());
  Open.PageCount = Engine.PageCount();
  return Open;
}

TParallelRun::TParallelRun(std::vector<std::string> Files, int Threads, int RasterSize, int Tolerance,
                           TRunProgress* Progress)
    : TParallelRun(Threads, RasterSize, Tolerance, Progress, false) {
  for (std::string& F : Files) Add(std::move(F));
}

TParallelRun::TParallelRun(int Threads, int RasterSize, int Tolerance, TRunProgress* Progress, bool KeepGoing)
    : FRasterSize(RasterSize),
      FTolerance(Tolerance),
      FProgress(Progress),
      FKeepGoing(KeepGoing),
      FWindow(DocumentsAheadPerThread * size_t(std::max(Threads, 1))),
      FPageWindow(PagesAheadPerThread * size_t(std::max(Threads, 1))) {
  const int Count = std::max(Threads, 1);
  for (int i = 0; i < Count; ++i) FWorkers.push_back(std::make_unique<TWorker>());
  for (int i = 0; i < Count; ++i) FWorkers[size_t(i)]->Thread = std::thread(&TParallelRun::WorkerLoop, this, i);
}

void TParallelRun::Add(std::string Path) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FEnded) return;
    FDocs.emplace_back();
    FDocs.back().Path = std::move(Path);
  }
  FWorkChanged.notify_all();
}

TParallelRun::~TParallelRun() {
  Stop();
  for (auto& W : FWorkers)
    if (W->Thread.joinable()) W->Thread.join();
}

void TParallelRun::Stop() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopped = true;
  }
  for (auto& W : FWorkers) W->Cancel.store(true, std::memory_order_relaxed);
  FWorkChanged.notify_all();
}

const TDocumentOpening& TParallelRun::Opening(size_t Index) {
  std::unique_lock<std::mutex> Lock(FLock);
  if (Index > FOldest) {
    // The run is done with the documents before Index.
    while (FOldest < Index && !FDocs.empty()) {
      FDocs.pop_front();
      ++FOldest;
    }
    FOldest = Index;
    FNextOpen = std::max(FNextOpen, FOldest);
    FWorkChanged.notify_all();
  }
  FAwaitedDoc = Index;
  FAwaitedPage = 0;
  TDocument& D = Doc(Index);
  FResultReady.wait(Lock, [&] { return D.Opened; });
  FAwaitedDoc = NoDocument;
  return D.Open;
}

TPageOutcome TParallelRun::Page(size_t Index, int PageNumber) {
  std::unique_lock<std::mutex> Lock(FLock);
  TDocument& D = Doc(Index);
  const size_t At = size_t(PageNumber - 1);
  FAwaitedDoc = Index;
  FAwaitedPage = PageNumber;
  FResultReady.wait(Lock, [&] { return D.PageDone[At] != 0; });
  FAwaitedDoc = NoDocument;
  TPageOutcome Outcome;
  const TStoredVerdict& V = D.Verdicts[At];
  Outcome.Verdict.Height = V.Height;
  Outcome.Verdict.Width = V.Width;
  Outcome.Verdict.Colour = V.Colour;
  Outcome.Verdict.Figures.ColourSamples = V.ColourSamples;
  Outcome.Verdict.Figures.MaxSpread = V.MaxSpread;
  Outcome.Verdict.Figures.Samples = FRasterSize > 0 ? int64_t(FRasterSize) * FRasterSize : 0;
  for (const auto& [Page, Failure] : D.Failures)
    if (Page == PageNumber) {
      Outcome.Failed = true;
      Outcome.Failure = Failure;
    }
  return Outcome;
}

bool TParallelRun::TakeFromRanges(int Id, size_t Index, bool Join, TTask& Task) {
  TDocument& D = Doc(Index);
  if (!Join) {
    // The worker's own range first, in page order.
    for (TRange& R : D.Ranges)
      if (R.Owner == Id && R.Next < R.End) {
        Task = {TTask::tkPage, Index, R.Next++};
        return true;
      }
  }
  // Then the upper half of the largest range left. A worker that has to load
  // the document first only joins for two pages or more.
  TRange* Largest = nullptr;
  for (TRange& R : D.Ranges)
    if (!Largest || R.End - R.Next > Largest->End - Largest->Next) Largest = &R;
  const int Left = Largest ? Largest->End - Largest->Next : 0;
  if (Left < (Join ? 2 : 1)) return false;
  const int Mid = Largest->Next + Left / 2;
  TRange Mine{Mid, Largest->End, Id};
  Largest->End = Mid;
  Task = {TTask::tkPage, Index, Mine.Next++};
  // Ranges of one owner are kept one at a time: an emptied one is reused.
  for (TRange& R : D.Ranges)
    if (R.Owner == Id) {
      R = Mine;
      return true;
    }
  D.Ranges.push_back(Mine);
  return true;
}

size_t TParallelRun::NextToOpen() {
  FNextOpen = std::max(FNextOpen, FOldest);
  while (FNextOpen < this->End() && Doc(FNextOpen).Opening) ++FNextOpen;
  if (FNextOpen >= this->End()) return NoDocument;
  const size_t End = std::min(this->End(), FOldest + FWindow);
  size_t Pages = 0;
  for (size_t d = FOldest; d < End; ++d) Pages += Doc(d).Verdicts.size();
  // The document the run waits for is always opened; others while the
  // results ahead of it stay within the window.
  if (Pages >= FPageWindow) return FNextOpen == FOldest ? FNextOpen : NoDocument;
  size_t Best = NoDocument;
  for (size_t d = FNextOpen; d < End; ++d) {
    TDocument& D = Doc(d);
    if (D.Opening) continue;
    if (!D.Sized) {
      // A file that cannot be measured is opened in its turn; opening it reports why.
      std::error_code Error;
      const uintmax_t Bytes = std::filesystem::file_size(D.Path, Error);
      D.Bytes = Error ? 0 : Bytes;
      D.Sized = true;
    }
    if (Best == NoDocument || D.Bytes > Doc(Best).Bytes) Best = d;
  }
  return Best;
}

TParallelRun::TTask TParallelRun::TakeTask(int Id, size_t Held) {
  TTask Task;
  if (Held != NoDocument && Held >= FOldest && Held < End() && TakeFromRanges(Id, Held, false, Task))
    return Task;
  const size_t Open = NextToOpen();
  if (Open != NoDocument) {
    Doc(Open).Opening = true;
    return {TTask::tkOpen, Open, 0};
  }
  // Then a share of the document with the most work left, judged by its
  // size per page times the pages of its longest range.
  // Documents are opened only inside the window, so none beyond it is open.
  size_t Best = NoDocument;
  double BestWork = 0;
  for (size_t d = FOldest, Last = std::min(End(), FOldest + FWindow); d < Last; ++d) {
    const TDocument& D = Doc(d);
    if (d == Held || !D.Opened || D.Ranges.empty()) continue;
    int Left = 0;
    for (const TRange& R : D.Ranges) Left = std::max(Left, R.End - R.Next);
    if (Left < 2) continue;
    const double Work = double(Left) * (double(D.Bytes) + 1) / double(std::max(D.Open.PageCount, 1));
    if (Best == NoDocument || Work > BestWork) {
      Best = d;
      BestWork = Work;
    }
  }
  if (Best != NoDocument) TakeFromRanges(Id, Best, true, Task);
  return Task;
}

void TParallelRun::EndAt(size_t Last) {
  FEnded = true;
  if (Last < FOldest || Last + 1 >= End()) return;
  FDocs.resize(Last + 1 - FOldest);
  FNextOpen = std::min(FNextOpen, End());
  for (auto& W : FWorkers)
    if (W->Doc != NoDocument && W->Doc > Last) W->Cancel.store(true, std::memory_order_relaxed);
}

void TParallelRun::WorkerLoop(int Id) {
  TWorker& Me = *FWorkers[size_t(Id)];
  std::unique_ptr<TPDFEngine> Engine;
  size_t Held = NoDocument;
  std::unique_lock<std::mutex> Lock(FLock);
  for (;;) {
    TTask Task;
    FWorkChanged.wait(Lock, [&] { return FStopped || (Task = TakeTask(Id, Held)).Kind != TTask::tkNone; });
    if (FStopped) return;
    // A call-off meant for earlier work does not reach this task.
    Me.Doc = Task.Doc;
    Me.Cancel.store(false, std::memory_order_relaxed);
    const std::string Path = Doc(Task.Doc).Path;
    Lock.unlock();

    if (Task.Kind == TTask::tkOpen) {
      // A fresh engine for every document: the one held before goes first,
      // so a worker never holds two.
      Engine.reset();
      Held = NoDocument;
      TDocumentOpening Open;
      try {
        Engine = std::make_unique<TPDFEngine>();
        Engine->SetRenderCancel(&Me.Cancel);
        Open = OpenDocument(*Engine, Path);
      } catch (const std::exception& E) {
        Open.Kind = TDocumentOpening::okFailure;
        Open.Failure = DescribeFailure(E);
      }
      if (Open.Kind == TDocumentOpening::okLoaded) Held = Task.Doc;
      if (FProgress && Open.Kind == TDocumentOpening::okLoaded) {
        FProgress->FileOpened();
        FProgress->AddPages(Open.PageCount);
      }
      Lock.lock();
      if (Task.Doc < FOldest || Task.Doc >= End()) continue;  // an earlier document ended the run
      TDocument& D = Doc(Task.Doc);
      D.Open = std::move(Open);
      D.Opened = true;
      if (D.Open.Kind == TDocumentOpening::okLoaded) {
        const int Count = std::max(D.Open.PageCount, 0);
        D.Verdicts.resize(size_t(Count));
        D.PageDone.assign(size_t(Count), 0);
        if (Count > 0) D.Ranges.push_back(TRange{1, Count + 1, Id});
      } else if (!FKeepGoing) {
        // The run ends at this document: nothing after it is opened, and
        // work on later ones, which may have been opened first, is called off.
        EndAt(Task.Doc);
      }
      if (FAwaitedDoc == Task.Doc) FResultReady.notify_all();
      FWorkChanged.notify_all();
      continue;
    }

    TPageOutcome Outcome;
    try {
      if (Held != Task.Doc) {
        Engine.reset();
        Held = NoDocument;
        Engine = std::make_unique<TPDFEngine>();
        Engine->SetRenderCancel(&Me.Cancel);
        const TDocumentOpening Again = OpenDocument(*Engine, Path);
        if (Again.Kind != TDocumentOpening::okLoaded || Again.PageCount < Task.Page)
          throw std::runtime_error("\"" + Path + "\" no longer opens as it did");
        Held = Task.Doc;
      }
      Outcome.Verdict = ClassifyEnginePage(*Engine, Task.Page, FRasterSize, FTolerance);
    } catch (const std::exception& E) {
      Outcome.Failed = true;
      Outcome.Failure = DescribeFailure(E);
    }
    if (FProgress) FProgress->PageDone();
    Lock.lock();
    if (Task.Doc >= FOldest && Task.Doc < End()) {
      TDocument& D = Doc(Task.Doc);
      if (size_t(Task.Page - 1) < D.PageDone.size()) {
        const TPageVerdict& V = Outcome.Verdict;
        D.Verdicts[size_t(Task.Page - 1)] = {V.Height, V.Width, V.Figures.ColourSamples, V.Figures.MaxSpread, V.Colour};
        D.PageDone[size_t(Task.Page - 1)] = 1;
        if (Outcome.Failed) {
          D.Failures.emplace_back(Task.Page, std::move(Outcome.Failure));
          // The document ends on this page: its later pages are not needed,
          // nor, unless the run keeps going, the documents after it.
          for (TRange& R : D.Ranges) R.End = std::min(R.End, Task.Page);
          if (!FKeepGoing) EndAt(Task.Doc);
        }
      }
    }
    // The run is woken only for the result it waits for: waking it for every
    // page costs each a switch of threads on a busy processor.
    if (FAwaitedDoc == Task.Doc && FAwaitedPage == Task.Page) FResultReady.notify_all();
  }
}

}  // namespace huecheck
