// Listing the PDF files of a source folder.
#pragma once

#include <string>
#include <vector>

namespace huecheck {

// Full paths (Folder + name) of the entries of Folder whose names end in
// ".pdf" in any letter case, directories excluded, sorted by a
// case-insensitive comparison (byte order breaks ties, so names that differ
// only in case are all kept). Folder must end in '/'. A folder that cannot be
// read gives an empty list.
std::vector<std::string> ListPdfFiles(const std::string& Folder);

// Case-insensitive ordering of names (ASCII letters folded), then byte order.
bool FileNameLess(const std::string& A, const std::string& B);

}  // namespace huecheck
