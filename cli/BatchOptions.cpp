/*
 * Turns the argument list into a TBatchOptions, or throws EBatchUsage at the first argument it
 * cannot accept. Parse splits each argument into an option and its value with the help of the
 * Names table, and Apply converts the value and stores it. Conditions that involve several options
 * are tested after the loop, when every argument has been seen, so the order of options on the
 * command line does not affect them.
 */
#include "cli/BatchOptions.h"

#include <cstdint>

namespace huecheck {

namespace {

// Begins with a space because it is appended straight to a message. Where a message is otherwise a
// plain literal, one side is wrapped in std::string, since two char pointers cannot be added.
const char* const Hint = " (huecheck-batch --help lists the options)";

// A whole number from Min to Max, digits only.
int Number(const std::string& Option, const std::string& Text, int Min, int Max) {
  // Nine digits at most keep the value below 2^31, so neither stol nor the cast to int can
  // overflow. Signs and blanks are refused, while leading zeros pass: "007" is 7.
  if (Text.empty() || Text.size() > 9 || Text.find_first_not_of("0123456789") != std::string::npos)
    throw EBatchUsage(Option + " wants a whole number, not \"" + Text + "\"" + Hint);
  const long Value = std::stol(Text);
  if (Value < Min || Value > Max)
    throw EBatchUsage(Option + " must lie from " + std::to_string(Min) + " to " + std::to_string(Max) + Hint);
  return int(Value);
}

// TakesValue decides how Parse reads an argument: whether the next one is consumed, and whether
// text attached to the option is a value or an error.
struct TOptionName {
  const char* Long;
  char Short;  // 0 for none
  bool TakesValue;
};

// Each Long name needs a branch in Apply. A name listed here without one would be accepted and do
// nothing.
const TOptionName Names[] = {
    {"mode", 'm', true},         {"tolerance", 't', true}, {"size", 'n', true},
    {"output", 'o', true},       {"format", 0, true},      {"errors", 0, true},
    {"files-from", 0, true},     {"shard", 0, true},       {"jobs", 'j', true},
    {"recursive", 'r', false},   {"stop-on-error", 0, false}, {"resume", 0, false},
    {"progress", 0, false},      {"no-progress", 0, false},   {"version", 0, false},
    {"help", 'h', false},
};

// Value is empty for options that take none. Assignments overwrite, so when an option is repeated,
// or both progress options are given, the last one counts.
void Apply(TBatchOptions& O, const std::string& Name, const std::string& Value) {
  const std::string Option = "--" + Name;
  if (Name == "mode") {
    if (Value == "E" || Value == "e")
      O.PerPage = true;
    else if (Value == "S" || Value == "s")
      O.PerPage = false;
    else
      throw EBatchUsage("--mode is E (a line a page) or S (a line a file), not \"" + Value + "\"" + Hint);
  } else if (Name == "tolerance") {
    O.Tolerance = Number(Option, Value, 0, 99);
  } else if (Name == "size") {
    O.RasterSize = Number(Option, Value, 0, 4096);
  } else if (Name == "output") {
    if (Value.empty()) throw EBatchUsage("--output wants a file name" + std::string(Hint));
    O.Output = Value;
  } else if (Name == "format") {
    if (Value == "csv")
      O.Format = TBatchOptions::bfCsv;
    else if (Value == "jsonl")
      O.Format = TBatchOptions::bfJsonLines;
    else
      throw EBatchUsage("--format is csv or jsonl, not \"" + Value + "\"" + Hint);
  } else if (Name == "errors") {
    if (Value.empty()) throw EBatchUsage("--errors wants a file name" + std::string(Hint));
    O.Errors = Value;
  } else if (Name == "files-from") {
    if (Value.empty()) throw EBatchUsage("--files-from wants a file name or -" + std::string(Hint));
    O.FilesFrom = Value;
  } else if (Name == "shard") {
    const size_t Slash = Value.find('/');
    if (Slash == std::string::npos) throw EBatchUsage("--shard is K/N, for example 0/4" + std::string(Hint));
    // The count is read first because it bounds the index: 0/4 allows K from 0 to 3. With a second
    // slash, as in 1/2/3, the part after the first is "2/3", which Number rejects.
    O.ShardCount = Number(Option + " N", Value.substr(Slash + 1), 1, 1000000);
    O.ShardIndex = Number(Option + " K", Value.substr(0, Slash), 0, O.ShardCount - 1);
  } else if (Name == "jobs") {
    O.Jobs = Number(Option, Value, 1, 256);
  } else if (Name == "recursive") {
    O.Recursive = true;
  } else if (Name == "stop-on-error") {
    O.StopOnError = true;
  } else if (Name == "resume") {
    O.Resume = true;
  } else if (Name == "progress") {
    O.Progress = TBatchOptions::bpOn;
  } else if (Name == "no-progress") {
    O.Progress = TBatchOptions::bpOff;
  } else if (Name == "version") {
    O.ShowVersion = true;
  } else if (Name == "help") {
    O.ShowHelp = true;
  }
}

}  // namespace

TBatchOptions TBatchOptions::Parse(const std::vector<std::string>& Args) {
  TBatchOptions O;
  bool OptionsEnded = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    // A lone "-" is too short to be an option and is kept as a source, as is everything after
    // "--".
    if (OptionsEnded || A.size() < 2 || A[0] != '-') {
      O.Sources.push_back(A);
      continue;
    }
    if (A == "--") {
      OptionsEnded = true;
      continue;
    }
    const TOptionName* Found = nullptr;
    std::string Value;
    bool HasValue = false;
    if (A[1] == '-') {
      const size_t Eq = A.find('=');
      const std::string Name = A.substr(2, Eq == std::string::npos ? std::string::npos : Eq - 2);
      for (const TOptionName& N : Names)
        if (Name == N.Long) Found = &N;
      if (!Found) throw EBatchUsage("unknown option " + A.substr(0, Eq) + Hint);
      // Only the first '=' separates, so a value may contain more of them. HasValue keeps
      // "--output=" apart from "--output": the former passes an empty value, which Apply refuses,
      // and the latter takes the next argument.
      if (Eq != std::string::npos) {
        if (!Found->TakesValue) throw EBatchUsage("--" + Name + " takes no value" + Hint);
        Value = A.substr(Eq + 1);
        HasValue = true;
      }
    } else {
      // Entries with Short 0 have no short form and are skipped.
      for (const TOptionName& N : Names)
        if (N.Short && A[1] == N.Short) Found = &N;
      if (!Found) throw EBatchUsage("unknown option " + A.substr(0, 2) + Hint);
      // The rest of the argument is the value, so -j4 gives "4". Flags cannot be bundled: -rh is
      // refused because -r takes no value.
      if (A.size() > 2) {
        if (!Found->TakesValue) throw EBatchUsage("unknown option " + A + Hint);
        Value = A.substr(2);
        HasValue = true;
      }
    }
    if (Found->TakesValue && !HasValue) {
      if (i + 1 >= Args.size()) throw EBatchUsage("--" + std::string(Found->Long) + " wants a value" + Hint);
      // The next argument is taken as it stands, even when it starts with '-', which is what lets
      // "--files-from -" name standard input. Advancing i keeps it from being read again as a
      // source or option.
      Value = Args[++i];
    }
    Apply(O, Found->Long, Value);
  }
  // Returns before the checks below, so --help works without any source. A bad option anywhere on
  // the line has already thrown by now.
  if (O.ShowHelp || O.ShowVersion) return O;
  if (O.Sources.empty() && O.FilesFrom.empty())
    throw EBatchUsage(std::string("no SOURCE given: name PDF files or folders, or use --files-from") + Hint);
  if (O.Resume && O.Output.empty())
    throw EBatchUsage(std::string("--resume needs --output FILE (standard output cannot be resumed)") + Hint);
  // Both names are empty by default, so the comparison is made only when an errors file was given.
  if (!O.Errors.empty() && O.Errors == O.Output)
    throw EBatchUsage(std::string("--errors and --output must name different files") + Hint);
  return O;
}

// The defaults and ranges are written out as text here, so a change to the member initialisers or
// to the limits in Apply must be repeated in this string.
std::string TBatchOptions::Help() {
  return "usage: huecheck-batch [OPTIONS] SOURCE...\n"
         "Classifies the pages of PDF files as colour or bw/gray, as huecheck does, over\n"
         "lists of any length; a file that cannot be read is reported and the run goes on.\n"
         "\n"
         "  SOURCE               PDF files and folders (a folder's *.pdf files, sorted)\n"
         "  -r, --recursive      walk sub-folders too (links to folders are not followed)\n"
         "      --files-from F   read one path a line from F (- for standard input)\n"
         "  -m, --mode E|S       E: a line a page (default); S: a line a file\n"
         "  -t, --tolerance N    gray tolerance 0..99 (default 0)\n"
         "  -n, --size N         edge of the sampling square (default 128)\n"
         "  -o, --output F       write the results to F (default standard output)\n"
         "      --format csv|jsonl  the checker's CSV lines (default) or JSON Lines\n"
         "      --errors F       list the files that failed in F (name;code;reason)\n"
         "      --stop-on-error  end the run at the first file that fails\n"
         "      --resume         skip the files whose results F already holds, append the rest\n"
         "      --shard K/N      only the K-th of N slices of about equal bytes (0 <= K < N)\n"
         "  -j, --jobs N         threads (default HUECHECK_JOBS, else every processor)\n"
         "      --progress, --no-progress  the progress line on standard error\n"
         "      --version        print the version\n"
         "  -h, --help           this text\n"
         "\n"
         "Exit status: 0 every file read; 3 some files failed; 1 the run failed; 2 usage.\n";
}

}  // namespace huecheck
