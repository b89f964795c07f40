// The CSV report: the lines the checker writes, semicolon-separated, each
// ending in CR LF, and the text of page sizes in them. The report grows in
// memory and is written once, at the end of the run.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace huecheck {

// A report file that cannot be created or written; the message names the
// file and the system's reason.
class EReportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name as one report field: as it is, or, when it holds ';', '"', CR or
// LF, between double quotes with each inner '"' doubled.
std::string CsvField(const std::string& Name);

// Throws EReportFileError unless Path could be created or opened for
// writing: an existing file must be a writable file, a new one needs a
// writable folder. Creates, truncates and changes nothing.
void CheckReportTarget(const std::string& Path);

// Page size as the report writes it: rounded half to even, plain decimal.
std::string FormatPageSize(double Value);

class TReport {
 public:
  // The lines themselves, each ending in CR LF; the name goes through CsvField.
  static std::string PageLine(const std::string& Name, int PageNumber, double Height, double Width, bool Colour);
  static std::string DocumentLine(const std::string& Name, int PageCount, const std::string& FirstPageHeight,
                                  const std::string& FirstPageWidth, int ColorPages, int GrayPages);

  // Mode E: "name;page;height;width;verdict;  ".
  void AddPageLine(const std::string& Name, int PageNumber, double Height, double Width, bool Colour);
  // Mode S: "name;pagecount;firstpageheight;firstpagewidth;colorpages;graypages".
  void AddDocumentLine(const std::string& Name, int PageCount, const std::string& FirstPageHeight,
                       const std::string& FirstPageWidth, int ColorPages, int GrayPages);

  // The lines so far.
  std::string Text() const;
  // Creates or truncates Path and writes the lines and one more CR LF;
  // throws EReportFileError when the file cannot be created or written.
  void WriteTo(const std::string& Path) const;

 private:
  void Append(const std::string& Line);

  // The lines in blocks of about a mebibyte: a report of a million lines
  // grows by what it holds, not by doubling one string.
  static constexpr size_t BlockSize = size_t(1) << 20;
  std::vector<std::string> FBlocks;
};

}  // namespace huecheck
