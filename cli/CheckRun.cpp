/*
 * Runs the checker once: validates the arguments into FRun, classifies the pages of one file or a
 * folder, and writes the report at the end. With one thread, ProcessDocument() opens and
 * classifies on a single engine; with more, ProcessInParallel() collects results from TParallelRun
 * in the same file and page order. Both paths count verdicts in FRun and add lines to its report.
 * A failure that ends the run travels as an exception to Run(), which turns it into an exit code
 * and still writes the lines gathered so far.
 */
#include "cli/CheckRun.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "cli/ClassifyPage.h"
#include "cli/FolderList.h"
#include "cli/Messages.h"
#include "cli/ParallelRun.h"
#include "cli/RunProgress.h"
#include "pdf/engine/PDFEngine.h"

namespace huecheck {

namespace {

// Ends the run with one of the checker's own exit codes.
struct ECheckStop {
  int Code;
};

// Ends the run with exit code 1 after a failure described in another thread.
struct ERunFailure {
  std::string Text;
};

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An empty string passes too; the callers test for that separately.
bool DigitsOnly(const std::string& S) {
  for (char c : S)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits only. The range is checked after each digit, so the 64-bit value cannot overflow
// however long the text: "2147483647" passes and "2147483648" throws.
int32_t ToInt32(const std::string& Digits) {
  int64_t v = 0;
  for (char c : Digits) {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) throw EConvertError("'" + Digits + "' is not a valid integer value");
  }
  return int32_t(v);
}

// Changes a to z only, whatever the locale, so the bytes of UTF-8 names stay as they are.
std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return S;
}

// Counts the verdict in the run and, in per-page mode, adds the page's
// report line.
void RecordPageVerdict(TCheckRun& Run, int PageNumber, const TPageVerdict& Verdict) {
  if (Verdict.Colour)
    ++Run.ColorPages;
  else
    ++Run.GrayPages;
  if (Run.PerPageMode())
    Run.Report.AddPageLine(Run.DocumentName(), PageNumber, Verdict.Height, Verdict.Width, Verdict.Colour);
}

// Classifies page PageNumber of the engine's selected document and records
// the verdict.
void ClassifyPage(TCheckRun& Run, int PageNumber) {
  RecordPageVerdict(Run, PageNumber, ClassifyEnginePage(*Run.Engine, PageNumber, Run.RasterSize, Run.GrayTolerance));
}

}  // namespace

// Strips tabs, line ends and other control characters as well as spaces. The cast keeps bytes from
// 0x80 up from comparing as negative and being stripped.
std::string TrimBlanks(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= 0x20) --e;
  return S.substr(b, e - b);
}

// Fills FRun as it goes and returns at the first fault, so the order of the checks decides which
// error is reported. Anything but ecSuccess has already been told to the user.
int TChecker::CheckArguments(const std::vector<std::string>& Args) {
  if (Args.size() < 4) {
    Say(HelpScreen());
    return ecHelp;
  }
  auto fail = [this](int Code) {
    Say(FramedError(ErrorLines(Code)));
    return Code;
  };
  if (Args.size() > 5) return fail(ecTooManyArgs);

  // Source: a path naming ".PDF" anywhere is one file, anything else a folder.
  if (TrimBlanks(Args[0]).empty()) {
    Say(HelpScreen());
    return ecHelp;
  }
  FRun.SourcePath = Args[0];
  // The blank source was turned away above, so back() has a character to look at. "scans" becomes
  // "scans/", and the final '/' is what marks a folder further down.
  if (UpperAscii(FRun.SourcePath).find(".PDF") == std::string::npos && FRun.SourcePath.back() != '/')
    FRun.SourcePath += '/';

  const std::string mode = TrimBlanks(Args[1]);
  if (!mode.empty()) FRun.ModeLetter = mode;
  // An unknown mode is no error but falls back to S.
  if (UpperAscii(FRun.ModeLetter) != "S" && UpperAscii(FRun.ModeLetter) != "E") FRun.ModeLetter = "S";

  const std::string tolerance = TrimBlanks(Args[2]);
  if (!tolerance.empty() && !DigitsOnly(tolerance)) return fail(ecToleranceNotNumeric);
  // "99" is kept and "100" becomes 0. A sign fails the digits test, and a number beyond 32 bits
  // throws, which Run() reports as ecFailure.
  FRun.GrayTolerance = tolerance.empty() ? 0 : ToInt32(tolerance);
  if (FRun.GrayTolerance > 99) FRun.GrayTolerance = 0;

  const std::string target = TrimBlanks(Args[3]);
  if (!target.empty()) FRun.TargetPath = target;
  if (UpperAscii(FRun.TargetPath).find(".CSV") == std::string::npos) return fail(ecNotCsv);
  const size_t slash = FRun.TargetPath.rfind('/');
  FRun.TargetDir.clear();
  // "out/r.csv" gives "out/". A bare "r.csv" leaves the folder empty and is refused, so the
  // current folder has to be written as "./r.csv".
  if (slash != std::string::npos) FRun.TargetDir.assign(FRun.TargetPath, 0, slash + 1);
  std::error_code ec;
  if (FRun.TargetDir.empty() || !std::filesystem::is_directory(FRun.TargetDir, ec))
    return fail(ecBadTargetDir);

  const std::string raster = Args.size() > 4 ? TrimBlanks(Args[4]) : std::string();
  if (!raster.empty() && !DigitsOnly(raster)) return fail(ecRasterNotNumeric);
  FRun.RasterSize = raster.empty() ? 128 : ToInt32(raster);

  // From here on, a list with entries means a folder run and an empty one a single file; Run() and
  // ProcessInParallel() rely on this, so an empty folder must fail here.
  if (FRun.SourcePath.back() == '/') {
    FRun.FileList = ListPdfFiles(FRun.SourcePath);
    if (FRun.FileList.empty()) return fail(ecNoPdfFiles);
  }
  return ecSuccess;
}

TChecker::TChecker(std::ostream& Messages, TRunOptions Options) : FMessages(Messages), FOptions(Options) {}

TChecker::~TChecker() = default;

// The progress display is finished before the text goes to the same stream. Run() calls Finish()
// too, so it has to bear repeated calls.
void TChecker::Say(const std::string& Text) {
  if (FProgress) FProgress->Finish();
  FMessages << Text;
}

// Never returns. It prints the message itself, so ECheckStop carries just the code.
void TChecker::StopWith(int Code, const std::string& Reason) {
  std::string Text = FramedError(ErrorLines(Code, FRun.DocumentName()));
  if (!Reason.empty()) Text += FRun.DocumentName() + ": " + Reason + "\r\n";
  Say(Text);
  throw ECheckStop{Code};
}

// In per-page mode the lines were added page by page already.
void TChecker::AppendSummaryLine(int PageCount) {
  if (FRun.PerPageMode()) return;
  FRun.Report.AddDocumentLine(FRun.DocumentName(), PageCount, FRun.FirstPageHeight, FRun.FirstPageWidth,
                              FRun.ColorPages, FRun.GrayPages);
}

// The per-document fields are cleared first, since FRun outlives each document and the counts
// would otherwise add up over a folder.
void TChecker::ProcessDocument(const std::string& Path) {
  TPDFEngine& engine = *FRun.Engine;
  FRun.FirstPageHeight.clear();
  FRun.FirstPageWidth.clear();
  FRun.ColorPages = 0;
  FRun.GrayPages = 0;

  const TDocumentOpening open = OpenDocument(engine, Path);
  // The engine's page count after the failed load picks the code: 0 gives ecStructureProblems,
  // anything else ecNotProcessed.
  if (open.Kind == TDocumentOpening::okLoadFailed)
    StopWith(engine.PageCount() == 0 ? ecStructureProblems : ecNotProcessed, open.Reason);
  if (open.Kind == TDocumentOpening::okUserPassword) StopWith(ecUserPassword, open.Reason);
  if (FProgress) {
    FProgress->FileOpened();
    FProgress->AddPages(open.PageCount);
  }
  FRun.FirstPageHeight = open.FirstPageHeight;
  FRun.FirstPageWidth = open.FirstPageWidth;
  for (int p = 1; p <= open.PageCount; ++p) {
    ClassifyPage(FRun, p);
    if (FProgress) FProgress->PageDone();
  }
  AppendSummaryLine(engine.PageCount());
  if (FProgress) FProgress->FileDone();
}

void TChecker::ProcessInParallel(int Threads) {
  const bool folder = !FRun.FileList.empty();
  TParallelRun par(folder ? FRun.FileList : std::vector<std::string>{FRun.SourcePath}, Threads, FRun.RasterSize,
                   FRun.GrayTolerance, FProgress.get());
  // A failed load reports by the page count of the document selected then:
  // the last one loaded, or the engine's blank document at first.
  int previousPages = FRun.Engine->PageCount();
  const size_t count = folder ? FRun.FileList.size() : 1;
  for (size_t i = 0; i < count; ++i) {
    if (folder) {
      // Set before the opening is examined, because StopWith() asks FRun for the document's name.
      FRun.FileIndex = int32_t(i);
      FRun.CurrentFile = FRun.FileList[i];
    }
    FRun.FirstPageHeight.clear();
    FRun.FirstPageWidth.clear();
    FRun.ColorPages = 0;
    FRun.GrayPages = 0;

    const TDocumentOpening& open = par.Opening(i);
    // The cases without a break do not fall through: StopWith() and the throw both leave the
    // function.
    switch (open.Kind) {
      case TDocumentOpening::okLoadFailed:
        StopWith(previousPages == 0 ? ecStructureProblems : ecNotProcessed, open.Reason);
      case TDocumentOpening::okUserPassword: StopWith(ecUserPassword, open.Reason);
      case TDocumentOpening::okFailure: throw ERunFailure{open.Failure};
      case TDocumentOpening::okLoaded: break;
    }
    FRun.FirstPageHeight = open.FirstPageHeight;
    FRun.FirstPageWidth = open.FirstPageWidth;
    for (int p = 1; p <= open.PageCount; ++p) {
      const TPageOutcome page = par.Page(i, p);
      // Ends the run, not just this file. In per-page mode the lines of its earlier pages are in
      // the report already; in summary mode the file gets no line.
      if (page.Failed) throw ERunFailure{page.Failure};
      RecordPageVerdict(FRun, p, page.Verdict);
    }
    AppendSummaryLine(open.PageCount);
    // If this document had 0 pages, a failed load of the next file gives ecStructureProblems;
    // after one of 5 pages it gives ecNotProcessed.
    previousPages = open.PageCount;
    if (FProgress) FProgress->FileDone();
  }
}

// Faults found by the argument or target checks return before the report is written; later ones do
// not.
int TChecker::Run(const std::vector<std::string>& Args) {
  int code = ecSuccess;
  try {
    code = CheckArguments(Args);
    if (code != ecSuccess) return code;
  } catch (const std::exception& e) {
    Say(DescribeFailure(e) + "\r\n");
    return ecFailure;
  }

  // A report that cannot be written ends the run before any page is drawn;
  // the check itself creates and truncates nothing.
  try {
    CheckReportTarget(FRun.TargetPath);
  } catch (const std::exception& e) {
    Say(DescribeFailure(e) + "\r\n");
    return ecFailure;
  }

  std::string failure;
  {
    const int threads = FOptions.Threads > 0 ? FOptions.Threads : RunThreadCount();
    if (FOptions.Progress) {
      FProgress = std::make_unique<TRunProgress>(FMessages);
      FProgress->Start(FRun.FileList.empty() ? 1 : int(FRun.FileList.size()));
    }
    auto engine = std::make_unique<TPDFEngine>();
    // FRun borrows the engine, which this block owns, so the pointer is cleared before the block
    // ends. With several threads the engine only supplies the starting page count for
    // ProcessInParallel().
    FRun.Engine = engine.get();
    try {
      if (threads > 1) {
        ProcessInParallel(threads);
      } else if (FRun.FileList.empty()) {
        ProcessDocument(FRun.SourcePath);
      } else {
        for (FRun.FileIndex = 0; FRun.FileIndex < int32_t(FRun.FileList.size()); ++FRun.FileIndex) {
          FRun.CurrentFile = FRun.FileList[size_t(FRun.FileIndex)];
          ProcessDocument(FRun.CurrentFile);
        }
      }
    } catch (const ECheckStop& stop) {
      // The message is out already, so failure stays empty and nothing more is printed for it
      // below.
      code = stop.Code;
    } catch (const ERunFailure& f) {
      failure = f.Text;
      code = ecFailure;
    } catch (const std::exception& e) {
      failure = DescribeFailure(e);
      code = ecFailure;
    }
    FRun.Engine = nullptr;
  }
  if (FProgress) FProgress->Finish();
  FRun.FileList.clear();
  try {
    FRun.Report.WriteTo(FRun.TargetPath);
  } catch (const std::exception& e) {
    // An earlier failure keeps its text, but the code becomes ecFailure in either case, even over
    // a code set by StopWith().
    if (failure.empty()) failure = DescribeFailure(e);
    code = ecFailure;
  }
  if (!failure.empty()) Say(failure + "\r\n");
  return code;
}

}  // namespace huecheck
