// The records huecheck-batch writes: result lines in the checker's CSV form
// or as JSON Lines, and the lines of its errors file. Each record is one
// line; the start of a file's records (its name and the field after it) is
// what a resumed run recognises them by.
//
// JSON strings hold names as UTF-8. A name that is not valid UTF-8 gets
// U+FFFD in "file" for each byte that is not, and one more field,
// "file_base64", with the name's exact bytes in base64 (RFC 4648).
#pragma once

#include <string>

#include "cli/BatchOptions.h"
#include "cli/ClassifyPage.h"

namespace huecheck {

// Codes in the errors file: the checker's exit codes for the same failure.
enum TBatchErrorCode : int {
  beNotProcessed = 9010,  // the file could not be loaded
  beUserPassword = 9011,  // the file stays protected by a user password
  beFailure = 1,          // a failure while a page was read or drawn
};

class TBatchFormat {
 public:
  TBatchFormat(TBatchOptions::TFormat Format, bool PerPage) : FFormat(Format), FPerPage(PerPage) {}

  bool PerPage() const { return FPerPage; }
  // Mode E: one page of a file.
  std::string PageRecord(const std::string& Name, int Page, const TPageVerdict& Verdict) const;
  // Mode S: one file.
  std::string FileRecord(const std::string& Name, int Pages, const std::string& FirstPageHeight,
                         const std::string& FirstPageWidth, int ColourPages, int GrayPages) const;
  // A line of the errors file.
  std::string ErrorRecord(const std::string& Name, int Code, const std::string& Reason) const;

  // What every result record of Name starts with; in mode E the page number
  // follows it, then PageEnd().
  std::string ResultStart(const std::string& Name) const;
  char PageEnd() const { return FFormat == TBatchOptions::bfCsv ? ';' : ','; }
  // What every error record of Name starts with.
  std::string ErrorStart(const std::string& Name) const;
  // What ends a record, after its start.
  std::string RecordEnd() const { return FFormat == TBatchOptions::bfCsv ? "\r\n" : "\n"; }

 private:
  // '{"file":"..."' and, for a name that is not valid UTF-8, its bytes.
  static std::string JsonFile(const std::string& Name);

  TBatchOptions::TFormat FFormat;
  bool FPerPage;
};

// Text as a JSON string with its quotes; invalid UTF-8 bytes become U+FFFD.
// Valid tells whether Text was valid UTF-8.
std::string JsonString(const std::string& Text, bool* Valid = nullptr);
// Bytes in base64 with padding (RFC 4648).
std::string Base64(const std::string& Bytes);

}  // namespace huecheck
