/*
 * Collects the PDF names of one folder and returns them as sorted paths. Names are filtered and
 * sorted before Folder is put in front, so the order depends on the names alone. The extension
 * test and the ordering share one ASCII fold and so agree on letter case.
 */
#include "cli/FolderList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace huecheck {

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool HasPdfExtension(const std::string& Name) {
  static const char ext[] = ".PDF";
  // Keeps Name.size() - 4 below from wrapping on short names.
  if (Name.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (Fold(static_cast<unsigned char>(Name[Name.size() - 4 + i])) != ext[i]) return false;
  return true;
}

}  // namespace

bool FileNameLess(const std::string& A, const std::string& B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = Fold(static_cast<unsigned char>(A[i]));
    unsigned char b = Fold(static_cast<unsigned char>(B[i]));
    if (a != b) return a < b;
  }
  if (A.size() != B.size()) return A.size() < B.size();
  // Reached when the folded names match: "A.pdf" sorts before "a.pdf".
  return A < B;
}

std::vector<std::string> ListPdfFiles(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fs::path(Folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!HasPdfExtension(name)) continue;
    // Separate from ec, so a failed check neither ends the loop nor drops the entry.
    std::error_code sec;
    if (fs::is_directory(it->path(), sec)) continue;  // follows links
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), FileNameLess);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const auto& n : names) paths.push_back(Folder + n);
  return paths;
}

}  // namespace huecheck
