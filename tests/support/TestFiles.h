// Files for tests: a temporary folder removed with its contents, whole-file
// reading and writing, and paths into the source tree.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace huecheck::test {

inline std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream(Path, std::ios::binary) << Data;
}

// A fresh folder under /tmp, removed with everything in it at the end.
class TTempDir {
 public:
  explicit TTempDir(const std::string& Prefix = "huecheck-test") {
    std::string Template = "/tmp/" + Prefix + "-XXXXXX";
    if (!::mkdtemp(Template.data())) throw std::runtime_error("cannot create a folder under /tmp");
    FPath = Template;
  }
  ~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The folder with a trailing '/', as the checker writes folder sources.
  std::string Path() const { return FPath.string() + "/"; }
  // A path in the folder.
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }
  // Writes a file into the folder and returns its path.
  std::string Write(const std::string& Name, const std::string& Data = "") const {
    const std::string P = File(Name);
    WriteFile(P, Data);
    return P;
  }

 private:
  std::filesystem::path FPath;
};

// A path inside the source tree, for example "tests/document/fixtures/base.pdf".
inline std::string SourcePath(const std::string& Relative) { return std::string(HUECHECK_SOURCE_DIR) + "/" + Relative; }

// A document fixture's bytes.
inline std::string Fixture(const std::string& Name) { return ReadFile(SourcePath("tests/document/fixtures/" + Name)); }

}  // namespace huecheck::test
