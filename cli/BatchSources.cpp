/*
 * Turns the SOURCE arguments and the list file into a stream of file paths, one per call of
 * Next(). NextSource() yields the top-level names, and a name that is a folder is read whole,
 * sorted and pushed on the stack FFolders, which Next() empties depth first before it asks for
 * another source. Standard input cannot be read twice, so for a rewindable list its lines are
 * copied to FSpool during the first pass, and Rewind() switches later passes to that copy.
 */
#include "cli/BatchSources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "cli/FolderList.h"

namespace huecheck {

namespace {

// The longest line of a list: far beyond any path the system takes.
constexpr size_t MaxLineBytes = 64 * 1024;

bool HasPdfExtension(const char* Name) {
  const size_t Length = std::strlen(Name);
  return Length >= 4 && strncasecmp(Name + Length - 4, ".pdf", 4) == 0;
}

std::string SystemReason() { return std::strerror(errno); }

}  // namespace

// Mixed pairs compare with the '/' added: a folder b beside b.pdf is compared as "b/" with
// "b.pdf".
bool FolderEntryLess(const std::pair<std::string, bool>& A, const std::pair<std::string, bool>& B) {
  // A folder sorts by its name and a '/', so that its files fall where their
  // paths inside the source folder sort.
  if (A.second == B.second) return FileNameLess(A.first, B.first);
  return FileNameLess(A.second ? A.first + "/" : A.first, B.second ? B.first + "/" : B.first);
}

TBatchSources::TBatchSources(std::vector<std::string> Sources, std::string FilesFrom, bool Recursive,
                             bool Rewindable)
    : FSources(std::move(Sources)), FFilesFrom(std::move(FilesFrom)), FRecursive(Recursive), FRewindable(Rewindable) {
  if (FFilesFrom.empty()) return;
  if (FFilesFrom == "-") {
    FList = stdin;
    if (FRewindable) {
      FSpool = std::tmpfile();
      if (!FSpool) throw std::runtime_error("cannot keep the list read from standard input: " + SystemReason());
    }
  } else {
    FList = std::fopen(FFilesFrom.c_str(), "rb");
    if (!FList) throw std::runtime_error("cannot read " + FFilesFrom + ": " + SystemReason());
  }
}

// stdin was not opened here and stays open. FLine was allocated by getline, hence free().
TBatchSources::~TBatchSources() {
  if (FList && FList != stdin) std::fclose(FList);
  if (FSpool) std::fclose(FSpool);
  std::free(FLine);
}

// Skips blank lines, so an empty result never reaches the caller. FLine is reused from call to
// call and grows as getline needs.
bool TBatchSources::NextLine(FILE* From, std::string& Line) {
  for (;;) {
    errno = 0;
    const ssize_t Length = ::getline(&FLine, &FLineCapacity, From);
    if (Length < 0) {
      // getline returns -1 both at the end and on an error; ferror tells them apart.
      if (std::ferror(From)) throw std::runtime_error("cannot read " + FFilesFrom + ": " + SystemReason());
      return false;
    }
    if (size_t(Length) > MaxLineBytes)
      throw std::runtime_error("a line of " + FFilesFrom + " is longer than 64 KiB: no path is");
    Line.assign(FLine, size_t(Length));
    // Drops one line end of either kind: "a.pdf\r\n" gives "a.pdf", and "\r\n" becomes empty and
    // is skipped. Blanks within the line are kept.
    if (!Line.empty() && Line.back() == '\n') Line.pop_back();
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty()) return true;
  }
}

bool TBatchSources::NextSource(std::string& Source) {
  if (FNextSource < FSources.size()) {
    Source = FSources[FNextSource++];
    return true;
  }
  if (!FList || FListDone) return false;
  if (FFromSpool) {
    if (NextLine(FSpool, Source)) return true;
    FListDone = true;
    return false;
  }
  if (!NextLine(FList, Source)) {
    FListDone = true;
    return false;
  }
  // Reached on the first pass only, as reading from the spool returns above. The newline taken off
  // by NextLine() is put back so that the copy splits into the same lines.
  if (FSpool && (std::fwrite(Source.data(), 1, Source.size(), FSpool) != Source.size() ||
                 std::fputc('\n', FSpool) == EOF))
    throw std::runtime_error("cannot keep the list read from standard input: " + SystemReason());
  return true;
}

// Path must end in '/', because entry names are appended to it directly.
void TBatchSources::EnterFolder(const std::string& Path) {
  TFolder Folder;
  Folder.Path = Path;
  DIR* Dir = ::opendir(Path.c_str());
  if (!Dir) {
    // A folder that cannot be listed is passed on as a file: reading it fails
    // and reports it, and the run goes on.
    std::string Self = Path;
    // "docs/" becomes "docs", while "/" stays. With the folder's path cleared, Next() joins the
    // two back into just this name.
    if (Self.size() > 1) Self.pop_back();
    Folder.Path.clear();
    Folder.Entries.push_back({Self, false});
    FFolders.push_back(std::move(Folder));
    return;
  }
  while (const dirent* Entry = ::readdir(Dir)) {
    const char* Name = Entry->d_name;
    if (std::strcmp(Name, ".") == 0 || std::strcmp(Name, "..") == 0) continue;
    bool IsFolder = Entry->d_type == DT_DIR;
    bool IsLinkToFolder = false;
    // Some file systems report no type, so lstat has to find it. A link to a folder is neither
    // walked nor listed, even if its name ends in .pdf; a broken link with such a name is listed
    // and fails when read.
    if (Entry->d_type == DT_LNK || Entry->d_type == DT_UNKNOWN) {
      struct stat Info {};
      const std::string Full = Path + Name;
      if (::lstat(Full.c_str(), &Info) == 0) {
        IsFolder = S_ISDIR(Info.st_mode);
        if (S_ISLNK(Info.st_mode) && ::stat(Full.c_str(), &Info) == 0) IsLinkToFolder = S_ISDIR(Info.st_mode);
      }
    }
    if (IsFolder) {
      if (FRecursive) Folder.Entries.push_back({Name, true});
    } else if (!IsLinkToFolder && HasPdfExtension(Name)) {
      Folder.Entries.push_back({Name, false});
    }
  }
  ::closedir(Dir);
  std::sort(Folder.Entries.begin(), Folder.Entries.end(), FolderEntryLess);
  // The entries stay in memory while the sub-folders below are walked, so spare capacity is given
  // back.
  Folder.Entries.shrink_to_fit();
  FFolders.push_back(std::move(Folder));
}

bool TBatchSources::Next(std::string& Path) {
  for (;;) {
    if (!FFolders.empty()) {
      TFolder& Top = FFolders.back();
      if (Top.Next >= Top.Entries.size()) {
        FFolders.pop_back();
        continue;
      }
      // The position moves on before EnterFolder() pushes to FFolders. That push may reallocate
      // the vector and leave Top and Name dangling, so neither is used after the call.
      const auto& [Name, IsFolder] = Top.Entries[Top.Next++];
      if (IsFolder) {
        EnterFolder(Top.Path + Name + "/");
        continue;
      }
      Path = Top.Path + Name;
      return true;
    }
    std::string Source;
    if (!NextSource(Source)) return false;
    struct stat Info {};
    // stat follows links, so a link to a folder given as a source is entered, unlike one met
    // inside a folder. An empty name fails here, so back() is not called on it.
    if (::stat(Source.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode)) {
      EnterFolder(Source.back() == '/' ? Source : Source + "/");
      continue;
    }
    Path = std::move(Source);
    return true;
  }
}

void TBatchSources::Rewind() {
  if (FList && !FFromSpool && FSpool) {
    // The rest of standard input joins the copy first.
    std::string Line;
    // NextSource() does the copying, so calling it to the end is enough. It also uses up any
    // remaining arguments, whose position is reset below.
    while (NextSource(Line)) {
    }
  }
  FFolders.clear();
  FNextSource = 0;
  FListDone = false;
  if (FSpool) {
    // Buffered lines must be written out before the stream turns from writing to reading.
    if (std::fflush(FSpool) != 0) throw std::runtime_error("cannot keep the list read from standard input");
    std::rewind(FSpool);
    FFromSpool = true;
  } else if (FList && FList != stdin) {
    std::rewind(FList);
  }
}

}  // namespace huecheck
