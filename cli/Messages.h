// The checker's message texts: the help screen and the framed error messages.
#pragma once

#include <string>

namespace huecheck {

// The help screen, every line ending in CR LF except the last.
std::string HelpScreen();

// An error message: the frame around the given error line(s); each line of
// ErrorLines must already end in CR LF.
std::string FramedError(const std::string& ErrorLines);

// The error lines of the checker's exit codes (9002 ... 9052). Codes that name
// a document take DocumentName; unknown codes give an empty text.
std::string ErrorLines(int Code, const std::string& DocumentName = {});

}  // namespace huecheck
