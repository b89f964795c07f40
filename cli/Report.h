// The CSV report: the lines the checker writes, semicolon-separated, each
// ending in CR LF, and the text of page sizes in them. The report grows in
// memory and is written once, at the end of the run.
#pragma once

#include <string>

namespace huecheck {

// Page size as the report writes it: rounded half to even, plain decimal.
std::string FormatPageSize(double Value);

class TReport {
 public:
  // Mode E: "name;page;height;width;verdict;  ".
  void AddPageLine(const std::string& Name, int PageNumber, double Height, double Width, bool Colour);
  // Mode S: "name;pagecount;firstpageheight;firstpagewidth;colorpages;graypages".
  void AddDocumentLine(const std::string& Name, int PageCount, const std::string& FirstPageHeight,
                       const std::string& FirstPageWidth, int ColorPages, int GrayPages);

  // The lines so far.
  const std::string& Text() const { return FText; }
  // Creates or truncates Path and writes the lines and one more CR LF;
  // throws std::runtime_error when the file cannot be created or written.
  void WriteTo(const std::string& Path) const;

 private:
  std::string FText;
};

}  // namespace huecheck
