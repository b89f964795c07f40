#include "cli/CheckRun.h"

#include <cxxabi.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "cli/ClassifyPage.h"
#include "cli/FolderList.h"
#include "cli/Messages.h"
#include "pdf/pages/VestaPDF.h"

namespace huecheck {

namespace {

// Ends the run with one of the checker's own exit codes.
struct ECheckStop {
  int Code;
};

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool DigitsOnly(const std::string& S) {
  for (char c : S)
    if (c < '0' || c > '9') return false;
  return true;
}

int32_t ToInt32(const std::string& Digits) {
  int64_t v = 0;
  for (char c : Digits) {
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) throw EConvertError("'" + Digits + "' is not a valid integer value");
  }
  return int32_t(v);
}

std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return S;
}

// "Kind: message" for the line written after an unexpected failure.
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

}  // namespace

std::string TrimBlanks(const std::string& S) {
  size_t b = 0, e = S.size();
  while (b < e && static_cast<unsigned char>(S[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(S[e - 1]) <= 0x20) --e;
  return S.substr(b, e - b);
}

std::string FormatPageSize(double Value) {
  if (!std::isfinite(Value)) return "0";
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(Value);
  std::fesetround(saved);
  char buf[64];
  if (std::fabs(r) < 1e15)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(r));
  else
    std::snprintf(buf, sizeof buf, "%.15G", r);
  return buf;
}

int TChecker::CheckArguments(const std::vector<std::string>& Args) {
  if (Args.size() < 4) {
    FMessages << HelpScreen();
    return ecHelp;
  }
  auto fail = [this](int Code) {
    FMessages << FramedError(ErrorLines(Code));
    return Code;
  };
  if (Args.size() > 5) return fail(ecTooManyArgs);

  // Source: a path naming ".PDF" anywhere is one file, anything else a folder.
  if (TrimBlanks(Args[0]).empty()) {
    FMessages << HelpScreen();
    return ecHelp;
  }
  FRun.SourcePath = Args[0];
  if (UpperAscii(FRun.SourcePath).find(".PDF") == std::string::npos && FRun.SourcePath.back() != '/')
    FRun.SourcePath += '/';

  const std::string mode = TrimBlanks(Args[1]);
  if (!mode.empty()) FRun.ModeLetter = mode;
  if (UpperAscii(FRun.ModeLetter) != "S" && UpperAscii(FRun.ModeLetter) != "E") FRun.ModeLetter = "S";

  const std::string tolerance = TrimBlanks(Args[2]);
  if (!tolerance.empty() && !DigitsOnly(tolerance)) return fail(ecToleranceNotNumeric);
  FRun.GrayTolerance = tolerance.empty() ? 0 : ToInt32(tolerance);
  if (FRun.GrayTolerance > 99) FRun.GrayTolerance = 0;

  const std::string target = TrimBlanks(Args[3]);
  if (!target.empty()) FRun.TargetPath = target;
  if (UpperAscii(FRun.TargetPath).find(".CSV") == std::string::npos) return fail(ecNotCsv);
  const size_t slash = FRun.TargetPath.rfind('/');
  FRun.TargetDir.clear();
  if (slash != std::string::npos) FRun.TargetDir.assign(FRun.TargetPath, 0, slash + 1);
  std::error_code ec;
  if (FRun.TargetDir.empty() || !std::filesystem::is_directory(FRun.TargetDir, ec))
    return fail(ecBadTargetDir);

  const std::string raster = Args.size() > 4 ? TrimBlanks(Args[4]) : std::string();
  if (!raster.empty() && !DigitsOnly(raster)) return fail(ecRasterNotNumeric);
  FRun.RasterSize = raster.empty() ? 128 : ToInt32(raster);

  if (FRun.SourcePath.back() == '/') {
    FRun.FileList = ListPdfFiles(FRun.SourcePath);
    if (FRun.FileList.empty()) return fail(ecNoPdfFiles);
  }
  return ecSuccess;
}

void TChecker::ProcessDocument(const std::string& Path) {
  TVestaPDF& engine = *FRun.Engine;
  FRun.FirstPageHeight.clear();
  FRun.FirstPageWidth.clear();
  FRun.ColorPages = 0;
  FRun.GrayPages = 0;

  if (engine.LoadFromFile(Path, "") != 1) {
    const int code = engine.PageCount() == 0 ? ecStructureProblems : ecNotProcessed;
    FMessages << FramedError(ErrorLines(code, FRun.DocumentName()));
    throw ECheckStop{code};
  }
  // Only the document just loaded decides what a failed load of the next file
  // reports, so the earlier ones can go.
  engine.ReleaseUnselectedDocuments();
  if (engine.EncryptionStatus() > 0) engine.Decrypt();
  if (engine.SecurityInfo(1) == 3) {
    FMessages << FramedError(ErrorLines(ecUserPassword, FRun.DocumentName()));
    throw ECheckStop{ecUserPassword};
  }
  FRun.FirstPageHeight = FormatPageSize(engine.PageHeight());
  FRun.FirstPageWidth = FormatPageSize(engine.PageWidth());
  const int pages = engine.PageCount();
  for (int p = 1; p <= pages; ++p) ClassifyPage(FRun, p);
  if (!FRun.PerPageMode()) {
    FRun.ReportText += FRun.DocumentName() + ";" + std::to_string(engine.PageCount()) + ";" +
                       FRun.FirstPageHeight + ";" + FRun.FirstPageWidth + ";" +
                       std::to_string(FRun.ColorPages) + ";" + std::to_string(FRun.GrayPages) + "\r\n";
  }
}

void TChecker::WriteReport() {
  std::ofstream out(FRun.TargetPath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + FRun.TargetPath + "\"");
  out << FRun.ReportText << "\r\n";
  out.close();
  if (!out) throw std::runtime_error("Cannot write file \"" + FRun.TargetPath + "\"");
}

int TChecker::Run(const std::vector<std::string>& Args) {
  int code = ecSuccess;
  try {
    code = CheckArguments(Args);
    if (code != ecSuccess) return code;
  } catch (const std::exception& e) {
    FMessages << DescribeFailure(e) << "\r\n";
    return ecFailure;
  }

  std::string failure;
  {
    auto engine = std::make_unique<TVestaPDF>();
    FRun.Engine = engine.get();
    try {
      if (FRun.FileList.empty()) {
        ProcessDocument(FRun.SourcePath);
      } else {
        for (FRun.FileIndex = 0; FRun.FileIndex < int32_t(FRun.FileList.size()); ++FRun.FileIndex) {
          FRun.CurrentFile = FRun.FileList[size_t(FRun.FileIndex)];
          ProcessDocument(FRun.CurrentFile);
        }
      }
    } catch (const ECheckStop& stop) {
      code = stop.Code;
    } catch (const std::exception& e) {
      failure = DescribeFailure(e);
      code = ecFailure;
    }
    FRun.Engine = nullptr;
  }
  FRun.FileList.clear();
  try {
    WriteReport();
  } catch (const std::exception& e) {
    if (failure.empty()) failure = DescribeFailure(e);
    code = ecFailure;
  }
  if (!failure.empty()) FMessages << failure << "\r\n";
  return code;
}

}  // namespace huecheck
