// The documents of a run classified on several threads.
//
// Workers open documents and classify pages ahead of the run, which takes
// the results in the order of the sequential run and so builds exactly its
// report, messages and exit code:
//
//   TParallelRun Par(Files, Threads, RasterSize, Tolerance, &Progress);
//   const TDocumentOpening& Open = Par.Opening(0);   // waits for document 0
//   TPageOutcome Page = Par.Page(0, 1);              // waits for its page 1
//   ...
//   Par.Stop();                                       // the rest is not needed
//
// Work is shared out by document and, within a document, by page ranges:
// a worker runs through a range of pages of its own instance of the document
// (every worker loads the documents it works on itself, so no engine state
// is shared between threads), and a worker without work takes the upper
// half of the largest range left. Workers run at most a few documents ahead
// of the oldest document the run has not taken yet, and each holds one
// document at a time. Within that window the largest file is opened first,
// so that long documents start early and the end of the run is made of short
// ones that keep every thread busy; the order the run takes results in does
// not change.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/ClassifyPage.h"

namespace huecheck {

class TRunProgress;

// What the run needs of a document right after loading it.
struct TDocumentOpening {
  enum TKind { okLoaded, okLoadFailed, okUserPassword, okFailure };
  TKind Kind = okLoaded;
  int PageCount = 0;
  std::string FirstPageHeight, FirstPageWidth;  // formatted for the report
  std::string Failure;                          // okFailure: the failure as the run reports it
  std::string Reason;                           // okLoadFailed, okUserPassword: why, in words
};

// One classified page, or the failure that ended its classification.
struct TPageOutcome {
  TPageVerdict Verdict;
  bool Failed = false;
  std::string Failure;  // as the run reports it
};

// The steps of the run on one document, shared by the sequential and the
// parallel run: loading with decryption and the security check, and the
// classification of one page. Unexpected failures propagate.
TDocumentOpening OpenDocument(TPDFEngine& Engine, const std::string& Path);

// "Kind: message", the line the run writes for an unexpected failure.
std::string DescribeFailure(const std::exception& E);

// The number of threads a run uses: HUECHECK_JOBS when it holds a positive
// number, else the processors this process may run on.
int RunThreadCount();

class TParallelRun {
 public:
  // A run over Files, all known at the start; a document that fails ends it.
  TParallelRun(std::vector<std::string> Files, int Threads, int RasterSize, int Tolerance,
               TRunProgress* Progress = nullptr);
  // A run whose files the caller adds with Add() as it goes, so that a list
  // of any length streams. With KeepGoing a document that fails to open or
  // has a page that fails ends only itself: its later pages are dropped and
  // the run goes on with the next document.
  TParallelRun(int Threads, int RasterSize, int Tolerance, TRunProgress* Progress, bool KeepGoing);
  // Calls off what is still running and waits for the workers.
  ~TParallelRun();
  TParallelRun(const TParallelRun&) = delete;
  TParallelRun& operator=(const TParallelRun&) = delete;

  // Appends a document to the run; its index is the number added before it.
  // Ignored once a failure has ended the run (without KeepGoing).
  void Add(std::string Path);
  // How many documents past the one the run takes the workers may open: add
  // at least that many ahead to keep every thread busy.
  size_t Window() const { return FWindow; }

  // Waits until document Index is open. Documents must be taken in order,
  // each with its pages in order (up to the first page that failed), before
  // the next one; the run forgets the documents before Index.
  const TDocumentOpening& Opening(size_t Index);
  // Waits until page PageNumber (1 ..) of document Index is classified.
  TPageOutcome Page(size_t Index, int PageNumber);
  // Nothing more is needed: queued work is dropped, renders in progress are
  // called off.
  void Stop();

 private:
  struct TRange {
    int Next = 0, End = 0;  // pages Next .. End - 1 still to do
    int Owner = -1;         // the worker running through it
  };
  // A page's verdict as the run holds it until the page's turn, in 32
  // bytes: the count of samples is the same for every page (N x N).
  struct TStoredVerdict {
    double Height = 0, Width = 0;
    int64_t ColourSamples = 0;
    int MaxSpread = 0;
    bool Colour = false;
  };
  struct TDocument {
    std::string Path;
    bool Opening = false, Opened = false;
    bool Sized = false;
    uintmax_t Bytes = 0;  // the file's size, what opening it first is judged by
    TDocumentOpening Open;
    // Verdicts by page (index page - 1), and the failures of the pages that
    // failed: a document of a million pages holds a verdict for each.
    std::vector<TStoredVerdict> Verdicts;
    std::vector<std::pair<int, std::string>> Failures;
    std::vector<char> PageDone;
    std::vector<TRange> Ranges;
  };
  struct TWorker {
    std::thread Thread;
    std::atomic<bool> Cancel{false};
    size_t Doc = size_t(-1);  // under the lock: the document of the task in hand
  };
  // A piece of work a worker took: open a document, or classify a page.
  struct TTask {
    enum { tkNone, tkOpen, tkPage } Kind = tkNone;
    size_t Doc = 0;
    int Page = 0;
  };

  void WorkerLoop(int Id);
  // Under the lock: the next piece of work for worker Id, which holds
  // document Held (or none); tkNone when there is nothing to do yet.
  TTask TakeTask(int Id, size_t Held);
  bool TakeFromRanges(int Id, size_t Index, bool Join, TTask& Task);
  // Under the lock: the document to open next, the largest file not opened
  // yet within the window; NoDocument when there is none.
  size_t NextToOpen();
  // Under the lock: the run ends at document Last; work on later documents
  // is called off.
  void EndAt(size_t Last);

  // Under the lock: document Index, which must lie in [FOldest, End()).
  TDocument& Doc(size_t Index) { return FDocs[Index - FOldest]; }
  size_t End() const { return FOldest + FDocs.size(); }

  int FRasterSize, FTolerance;
  TRunProgress* FProgress;
  bool FKeepGoing = false;
  size_t FWindow;      // documents open ahead of the oldest one not taken
  size_t FPageWindow;  // and their pages

  std::mutex FLock;
  std::condition_variable FWorkChanged;  // workers wait here
  std::condition_variable FResultReady;  // the run waits here
  // The documents from FOldest on, the oldest one the run has not finished
  // taking; those before it are forgotten.
  std::deque<TDocument> FDocs;
  size_t FNextOpen = 0;   // no document before this one is left to open
  size_t FOldest = 0;
  bool FEnded = false;    // a failure ended the run: documents are no longer added
  // What the run waits for: document FAwaitedDoc opened (page 0) or its page
  // FAwaitedPage classified; size_t(-1) while it waits for nothing.
  size_t FAwaitedDoc = size_t(-1);
  int FAwaitedPage = 0;
  bool FStopped = false;
  std::vector<std::unique_ptr<TWorker>> FWorkers;
};

}  // namespace huecheck
