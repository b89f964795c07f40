// Running the scripts of cluster/ in tests: a generated folder of good,
// damaged and password-protected files with its list, one huecheck-batch run
// over the list to compare with, and shell commands run from a folder.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace huecheck::test {

inline std::string Quoted(const std::string& S) {
  std::string Q = "'";
  for (char c : S) Q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return Q + "'";
}

inline std::string ClusterScript(const std::string& Name) { return Quoted(SourcePath("cluster/" + Name)); }

inline bool HasCommand(const std::string& Name) {
  return RunProgram("command -v " + Name + " >/dev/null 2>&1").Status == 0;
}

// Runs a shell command line in Folder with huecheck-batch of this build,
// standard error joined to the output.
inline TProgramRun RunIn(const std::string& Folder, const std::string& CommandLine) {
  return RunProgram("cd " + Quoted(Folder) + " && HUECHECK_BATCH=" + Quoted(BuiltProgram("huecheck-batch")) +
                    " " + CommandLine + " 2>&1 </dev/null");
}

// Files/ under Root and Root/list, one relative path a line: Count files of
// Pages + i % 7 pages each (colour and gray), every DamagedEvery-th one not a
// PDF or damaged beyond repair, every LockedEvery-th (when qpdf is there)
// behind a user password, and names with a space and a semicolon.
inline void WriteListedFiles(const std::string& Root, int Count, int Pages, int DamagedEvery, int LockedEvery) {
  std::filesystem::create_directories(Root + "/files");
  const bool Qpdf = HasCommand("qpdf");
  std::string List;
  for (int i = 0; i < Count; ++i) {
    std::vector<TTestPage> PageList;
    for (int p = 0; p < Pages + i % 7; ++p)
      PageList.push_back({(i + p) % 5 ? "0.5 g 10 10 90 90 re f 0 G 1 w 0 0 m 200 300 l S" : "0 0 1 rg 9 9 50 50 re f"});
    const std::string Name = "files/" + std::string(i % 10 == 3 ? "f;" : "f ") + std::to_string(1000 + i) + ".pdf";
    const std::string Path = Root + "/" + Name;
    std::string Bytes = MakePdf(PageList);
    if (i % DamagedEvery == DamagedEvery / 2) Bytes = i % 2 ? "plain text, not a PDF" : "%PDF-1.4 nothing else";
    WriteFile(Path, Bytes);
    if (Qpdf && i % LockedEvery == LockedEvery / 3) {
      const std::string Plain = Path + ".plain";
      std::filesystem::rename(Path, Plain);
      if (RunProgram("qpdf --encrypt user owner 256 -- " + Quoted(Plain) + " " + Quoted(Path) + " 2>&1").Status != 0)
        throw std::runtime_error("qpdf --encrypt failed");
      std::filesystem::remove(Plain);
    }
    List += Name + "\n";
  }
  WriteFile(Root + "/list", List);
}

struct TWholeRun {
  int Status = -1;
  std::string Report, Errors;
};

// One huecheck-batch run over Root/list, from Root, with Options.
inline TWholeRun RunWhole(const std::string& Root, const std::string& Options) {
  const TProgramRun R = RunIn(Root, Quoted(BuiltProgram("huecheck-batch")) + " --no-progress " + Options +
                                        " --files-from list -o whole.out --errors whole.errors");
  TWholeRun W{R.Status, ReadFile(Root + "/whole.out"), ReadFile(Root + "/whole.errors")};
  std::filesystem::remove(Root + "/whole.out");
  std::filesystem::remove(Root + "/whole.errors");
  return W;
}

// Whether two reports or errors files are the same bytes; else where they
// part, line by line, rather than both files whole.
inline ::testing::AssertionResult SameBytes(const std::string& Got, const std::string& Want) {
  if (Got == Want) return ::testing::AssertionSuccess();
  size_t At = 0;
  while (At < Got.size() && At < Want.size() && Got[At] == Want[At]) ++At;
  const size_t Line = Want.rfind('\n', At) == std::string::npos ? 0 : Want.rfind('\n', At) + 1;
  auto LineAt = [&](const std::string& S) { return S.substr(Line, S.find('\n', Line) - Line); };
  return ::testing::AssertionFailure() << "sizes " << Got.size() << " and " << Want.size() << "; first difference in\n  got:  "
                                       << LineAt(Got) << "\n  want: " << LineAt(Want);
}

// Whether a process has Text in its command line.
inline bool Running(const std::string& Text) {
  for (const auto& E : std::filesystem::directory_iterator("/proc")) {
    const std::string Name = E.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string CommandLine = ReadFile(E.path().string() + "/cmdline");
    if (CommandLine.find(Text) != std::string::npos) return true;
  }
  return false;
}

inline bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

inline int64_t ModifiedNanoseconds(const std::string& Path) {
  struct stat S {};
  if (::stat(Path.c_str(), &S) != 0) return -1;
  return int64_t(S.st_mtim.tv_sec) * 1000000000 + S.st_mtim.tv_nsec;
}

}  // namespace huecheck::test
