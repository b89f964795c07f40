#include "cli/Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace huecheck {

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

std::string CsvField(const std::string& Name) {
  if (Name.find_first_of(";\"\r\n") == std::string::npos) return Name;
  std::string Field = "\"";
  for (char c : Name) {
    if (c == '"') Field += '"';
    Field += c;
  }
  return Field + "\"";
}

void CheckReportTarget(const std::string& Path) {
  auto Fail = [&](int Error) {
    throw EReportFileError("Cannot create file \"" + Path + "\": " + std::strerror(Error));
  };
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) == 0) {
    if (S_ISDIR(Info.st_mode)) Fail(EISDIR);
    // Opened as the final write opens it, but without truncating.
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) Fail(errno);
    ::close(Fd);
    return;
  }
  if (errno != ENOENT) Fail(errno);
  // A new file: its folder must let us add an entry.
  const size_t Slash = Path.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  if (::access(Folder.c_str(), W_OK | X_OK) != 0) Fail(errno);
}

std::string TReport::PageLine(const std::string& Name, int PageNumber, double Height, double Width, bool Colour) {
  return CsvField(Name) + ";" + std::to_string(PageNumber) + ";" + FormatPageSize(Height) + ";" +
         FormatPageSize(Width) + ";" + (Colour ? "color" : "bw/gray") + ";  \r\n";
}

std::string TReport::DocumentLine(const std::string& Name, int PageCount, const std::string& FirstPageHeight,
                                  const std::string& FirstPageWidth, int ColorPages, int GrayPages) {
  return CsvField(Name) + ";" + std::to_string(PageCount) + ";" + FirstPageHeight + ";" + FirstPageWidth + ";" +
         std::to_string(ColorPages) + ";" + std::to_string(GrayPages) + "\r\n";
}

void TReport::Append(const std::string& Line) {
  if (FBlocks.empty() || FBlocks.back().size() + Line.size() > BlockSize) {
    FBlocks.emplace_back();
    FBlocks.back().reserve(std::max(BlockSize, Line.size()));
  }
  FBlocks.back() += Line;
}

std::string TReport::Text() const {
  std::string All;
  for (const std::string& B : FBlocks) All += B;
  return All;
}

void TReport::AddPageLine(const std::string& Name, int PageNumber, double Height, double Width, bool Colour) {
  Append(PageLine(Name, PageNumber, Height, Width, Colour));
}

void TReport::AddDocumentLine(const std::string& Name, int PageCount, const std::string& FirstPageHeight,
                              const std::string& FirstPageWidth, int ColorPages, int GrayPages) {
  Append(DocumentLine(Name, PageCount, FirstPageHeight, FirstPageWidth, ColorPages, GrayPages));
}

void TReport::WriteTo(const std::string& Path) const {
  errno = 0;
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  if (!out)
    throw EReportFileError("Cannot create file \"" + Path + "\"" +
                           (errno ? std::string(": ") + std::strerror(errno) : std::string()));
  errno = 0;
  for (const std::string& B : FBlocks) out << B;
  out << "\r\n";
  out.flush();
  const int WriteError = errno;
  out.close();
  if (!out)
    throw EReportFileError("Cannot write file \"" + Path + "\"" +
                           (WriteError ? std::string(": ") + std::strerror(WriteError) : std::string()));
}

}  // namespace huecheck
