/*
 * Builds the help screen and the error messages as strings and prints nothing itself. An error
 * text takes two steps: ErrorLines turns a code into one or two finished lines, and FramedError
 * puts the banner before them and the hint after them. The help screen starts with the same
 * banner, so a change to it shows in both.
 */
#include "cli/Messages.h"

namespace huecheck {

namespace {

const char* const CRLF = "\r\n";

std::string FrameHead() {
  // The first operand must be a std::string, since two plain character pointers cannot be added.
  return std::string(" ") + CRLF +
         " Huecheck - Determines the coloured (gray, bw, coloured) pdf-pages from the commandline! " + CRLF +
         " " + CRLF;
}

}  // namespace

std::string HelpScreen() {
  // Entries carry no line end; the loop below adds it. A comma left out here would still compile,
  // but would join two neighbouring lines into one.
  static const char* const lines[] = {
      " Syntax 1: huecheck drive:\\path\\file.pdf S 00 drive:\\path\\fileS00.csv ",
      " Syntax 2: huecheck drive:\\path\\file.pdf E 00 drive:\\path\\fileE00.csv ",
      " Syntax 3: huecheck drive:\\path\\file.pdf E 15 drive:\\path\\fileE15.csv 128",
      " Syntax 4: huecheck drive:\\path\\ S 20 drive:\\path\\fileS20.csv ",
      " Syntax 5: huecheck drive:\\path\\ E 00 drive:\\path\\fileE00.csv ",
      " Syntax 6: huecheck drive:\\path\\ E 00 drive:\\path\\fileE00.csv 64",
      " ",
      " Option S means only the total number of all coloured and non-coloured pages ",
      " ...so you will get one csv-line for each pdf-document ",
      " Option E means the properties from each page of a pdf-document ",
      " ...so you will get one csv-line for each page of the analyzed pdf-document ",
      " Next to option S/E there is a 2-digits numeric value. It stands for the ",
      " so called \"gray value tolerance\" or \"gray balance\" it could be an option in ",
      " some printer drivers mainly for bigger printing machines to set a more smooth ",
      " demarcation about what is already coloured or still gray values. ",
      " There is an optional last numeric parameter (for pixel scaling) at the end. ",
      " If it is missing 128 will be used automatically. If you want to change it, try ",
      " values from 32, 64, 128, 192 up to 256 (means less performance). ",
      " You can use a single pdf or a complete path to analyze all pdf-documents. ",
      " ",
      " The content of the resulting csv-file look like this (Option S): ",
      " drive/path/filename ; pagecount ; first pageheight ; first pagewidth ; color-pages ; bw/gray-pages",
      " The content of the resulting csv-file using option E: ",
      " drive/path/filename ; pagenumber ; pageheight ; pagewidth ; color or bw/gray",
      " ",
      " ",
      " ",
      " ",
  };
  std::string s = FrameHead();
  // Taken from the table, so lines can be added or removed without touching a count.
  const size_t n = sizeof(lines) / sizeof(lines[0]);
  for (size_t i = 0; i < n; ++i) {
    s += lines[i];
    if (i + 1 < n) s += CRLF;
  }
  return s;
}

// Inside this body ErrorLines is the parameter and hides the function of that name. With the
// single line of code 9003 the result has seven lines: blank, banner, blank, error, blank, hint,
// blank.
std::string FramedError(const std::string& ErrorLines) {
  return FrameHead() + ErrorLines + " " + CRLF +
         " Call Huecheck without parameters to get the help screen ... " + CRLF + " " + CRLF;
}

std::string ErrorLines(int Code, const std::string& DocumentName) {
  // Ends each error line in the CR LF that FramedError relies on; without it the blank line after
  // the error would run into its text.
  auto line = [](const std::string& s) { return s + CRLF; };
  switch (Code) {
    case 9002: return line(" Error: There are too much parameters! ");
    case 9052:
      return line(" Error: The third parameter (for gray value tolerance) should be numeric! ") +
             line(" If you do not want it then use a 0. Max. value is 99. ");
    case 9003: return line(" Error: The target file is no csv-file! ");
    case 9004: return line(" Error: The target path is wrong! ");
    case 9005: return line(" Error: The opt. fifth parameter (for pixel scaling) should be numeric! ");
    case 9007: return line(" Error: The path contains no pdf-documents! ");
    case 9013:
      return line(" Error: The pdf-document " + DocumentName + " contains structure problems - no processing! ");
    case 9010:
      return line(" Error: The pdf-document " + DocumentName + " was not able to be processed! ");
    case 9011:
      return line(" Error: The pdf-document " + DocumentName +
                  " was protected by a user password - no processing! ");
    // An empty result lets a caller tell an unknown code from a known one; framed as it is, it
    // would give a message with no error line.
    default: return {};
  }
}

}  // namespace huecheck
