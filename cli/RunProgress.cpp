#include "cli/RunProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace huecheck {

namespace {

constexpr auto RedrawEvery = std::chrono::milliseconds(100);

int TerminalWidth() {
  winsize Size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col;
  return 80;
}

std::string Duration(double Seconds) {
  if (!std::isfinite(Seconds) || Seconds < 0) return "--:--";
  const long long S = std::llround(std::min(Seconds, 359999.0));
  char Buf[32];
  if (S >= 3600)
    std::snprintf(Buf, sizeof Buf, "%lld:%02lld:%02lld", S / 3600, S / 60 % 60, S % 60);
  else
    std::snprintf(Buf, sizeof Buf, "%lld:%02lld", S / 60, S % 60);
  return Buf;
}

}  // namespace

bool ProgressWanted() {
  if (const char* P = std::getenv("HUECHECK_PROGRESS")) {
    if (std::strcmp(P, "0") == 0) return false;
    if (std::strcmp(P, "1") == 0) return true;
  }
  return ::isatty(STDERR_FILENO) == 1;
}

TRunProgress::TRunProgress(std::ostream& Out, int Width) : FOut(Out), FWidth(Width) {}

TRunProgress::~TRunProgress() { Finish(); }

void TRunProgress::Start(int Files) {
  FFiles.store(Files, std::memory_order_relaxed);
  FStart = std::chrono::steady_clock::now();
  if (FWidth <= 0) FWidth = TerminalWidth() - 1;
  if (FWidth < 20) FWidth = 20;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Draw();
  }
  FThread = std::thread(&TRunProgress::DrawLoop, this);
}

void TRunProgress::Finish() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FStopping) return;
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  if (FDrawn) {
    FOut << "\r\033[K" << std::flush;
    FDrawn = false;
  }
}

void TRunProgress::Print(const std::string& Text) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FDrawn) {
    FOut << "\r\033[K";
    FDrawn = false;
  }
  FOut << Text << std::flush;
}

std::string TRunProgress::Line(int FilesDone, int Files, int FilesOpened, int64_t PagesDone, int64_t PagesKnown,
                               double Elapsed) {
  std::string L = "huecheck: " + std::to_string(FilesDone) + "/" + std::to_string(Files) + " files, " +
                  std::to_string(PagesDone) + " pages";
  const double Rate = Elapsed > 0 ? double(PagesDone) / Elapsed : 0;
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, ", %.1f pages/s", Rate);
  L += Buf;
  double Left = -1;
  if (Rate > 0 && FilesOpened > 0) {
    // Files not opened yet are taken to be as long as the opened ones.
    const double PerFile = double(PagesKnown) / FilesOpened;
    const double Remaining =
        std::max(0.0, double(PagesKnown - PagesDone)) + std::max(0, Files - FilesOpened) * PerFile;
    Left = Remaining / Rate;
  }
  L += ", " + Duration(Left) + " left";
  return L;
}

void TRunProgress::Draw() {
  const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  std::string L = Line(FFilesDone.load(std::memory_order_relaxed), FFiles.load(std::memory_order_relaxed),
                       FFilesOpened.load(std::memory_order_relaxed), FPagesDone.load(std::memory_order_relaxed),
                       FPagesKnown.load(std::memory_order_relaxed), Elapsed);
  if (int(L.size()) > FWidth) L.resize(size_t(FWidth));
  FOut << "\r" << L << "\033[K" << std::flush;
  FDrawn = true;
}

void TRunProgress::DrawLoop() {
  std::unique_lock<std::mutex> Lock(FLock);
  while (!FWake.wait_for(Lock, RedrawEvery, [this] { return FStopping; })) Draw();
}

}  // namespace huecheck
