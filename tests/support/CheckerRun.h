// Running the checker and its tools in tests, and reading back what they
// wrote: the checker in-process or as the built program, a page raster
// rendered the way the checker renders it, and raster files of other
// renderers.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CheckRun.h"
#include "cli/RasterFile.h"
#include "pdf/engine/PDFEngine.h"
#include "pdf/paint/Bitmap24.h"

namespace huecheck::test {

struct TCheckerResult {
  int Code = 0;
  std::string Messages;  // what the checker writes to standard error
};

// One checker run in this process, with the command-line arguments given
// (and the threads and progress line of Options: by default as many threads
// as HUECHECK_JOBS or the machine gives, no progress line).
inline TCheckerResult RunChecker(const std::vector<std::string>& Args, TRunOptions Options = {}) {
  std::ostringstream Messages;
  TChecker Checker(Messages, Options);
  TCheckerResult R;
  R.Code = Checker.Run(Args);
  R.Messages = Messages.str();
  return R;
}

// A program of the build folder (huecheck, huecheck-render, huecheck-classify).
inline std::string BuiltProgram(const std::string& Name) { return std::string(HUECHECK_BINARY_DIR) + "/" + Name; }

struct TProgramRun {
  int Status = -1;  // exit status; -1 when it did not exit normally
  std::string Output;
  std::vector<std::string> Lines;  // Output split at line feeds
};

// Runs a shell command line and collects its standard output.
inline TProgramRun RunProgram(const std::string& CommandLine) {
  TProgramRun R;
  FILE* P = ::popen(CommandLine.c_str(), "r");
  if (!P) return R;
  char Buf[512];
  while (size_t N = fread(Buf, 1, sizeof Buf, P)) R.Output.append(Buf, N);
  const int Status = ::pclose(P);
  R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  std::istringstream In(R.Output);
  for (std::string Line; std::getline(In, Line);) R.Lines.push_back(Line);
  return R;
}

// Page Page of the engine's document rendered as the checker renders it.
inline TBitmap24 RenderPage(TPDFEngine& Engine, int Page, double DPI = 36.0) {
  Engine.SelectPage(Page);
  std::vector<uint8_t> Stream;
  Engine.RenderPageToStream(Page, 0, Stream, DPI);
  TBitmap24 B;
  B.LoadFromBMP(Stream);
  return B;
}

// A PNG or binary PNM file; false when it cannot be read.
inline bool ReadRaster(const std::string& Path, TBitmap24& Out) {
  try {
    LoadRasterFile(Path, Out);
    return true;
  } catch (const EBitmapError&) {
    return false;
  }
}

}  // namespace huecheck::test
