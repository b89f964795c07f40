// The progress line of a run on a terminal.
//
// While a run works, one line on standard error shows the files done of all,
// the pages done, pages per second and the time left; a thread of its own
// redraws it at most ten times a second. Finish() clears it: the run calls
// it before any message and at the end, so messages and the report look as
// without it. Counting is safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace huecheck {

// Whether a run shows progress: HUECHECK_PROGRESS=0 never, =1 always,
// otherwise when standard error is a terminal.
bool ProgressWanted();

class TRunProgress {
 public:
  // Draws on Out, cut to Width characters (0: the terminal's width, or 79).
  explicit TRunProgress(std::ostream& Out, int Width = 0);
  ~TRunProgress();
  TRunProgress(const TRunProgress&) = delete;
  TRunProgress& operator=(const TRunProgress&) = delete;

  // Starts drawing for a run over Files documents.
  void Start(int Files);
  // Files that join the run after Start (a list read as the run goes).
  void AddFiles(int Files) { FFiles.fetch_add(Files < 0 ? 0 : Files, std::memory_order_relaxed); }
  void AddPages(int Pages) { FPagesKnown.fetch_add(Pages < 0 ? 0 : Pages, std::memory_order_relaxed); }
  void PageDone() { FPagesDone.fetch_add(1, std::memory_order_relaxed); }
  void FileOpened() { FFilesOpened.fetch_add(1, std::memory_order_relaxed); }
  void FileDone() { FFilesDone.fetch_add(1, std::memory_order_relaxed); }
  // Writes Text on the line's stream, the line cleared first; it is drawn
  // again at the next redraw. Safe while the line is drawn.
  void Print(const std::string& Text);
  // Stops drawing and clears the line; later calls do nothing.
  void Finish();

  // The line for the given counts after Elapsed seconds (no control codes).
  static std::string Line(int FilesDone, int Files, int FilesOpened, int64_t PagesDone, int64_t PagesKnown,
                          double Elapsed);

 private:
  void DrawLoop();
  void Draw();

  std::ostream& FOut;
  int FWidth;
  std::atomic<int> FFiles{0};
  std::atomic<int> FFilesDone{0}, FFilesOpened{0};
  std::atomic<int64_t> FPagesDone{0}, FPagesKnown{0};
  std::chrono::steady_clock::time_point FStart;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  bool FDrawn = false;
  std::thread FThread;
};

}  // namespace huecheck
