// The file list of a batch run, read as the run goes: the SOURCE arguments
// in the order given, then the lines of --files-from. A source that is a
// folder stands for its files named *.pdf in any case, sorted as the
// checker sorts one folder; with Recursive its sub-folders are walked too
// (a folder's files and sub-folders sorted together, each sub-folder by its
// name and a '/'), and links to folders are not followed. Anything else is a
// file, taken as it is (a name that does not exist fails when it is read).
//
// Memory holds the entries of the folders on the way down to the current
// one, never the list: a list of any length streams.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace huecheck {

class TBatchSources {
 public:
  // Throws std::runtime_error when FilesFrom cannot be opened. Rewindable:
  // Rewind() will be called (standard input is then kept).
  TBatchSources(std::vector<std::string> Sources, std::string FilesFrom, bool Recursive, bool Rewindable = false);
  ~TBatchSources();
  TBatchSources(const TBatchSources&) = delete;
  TBatchSources& operator=(const TBatchSources&) = delete;

  // The next file of the list; false at its end. Throws std::runtime_error
  // when --files-from cannot be read or holds a line longer than 64 KiB.
  bool Next(std::string& Path);
  // Back to the first file. Standard input is read once: a list read from
  // it is kept in a temporary file for the passes after the first.
  void Rewind();

 private:
  // One folder on the way down: its path (ending in '/') and its entries.
  struct TFolder {
    std::string Path;
    std::vector<std::pair<std::string, bool>> Entries;  // name, is a folder
    size_t Next = 0;
  };
  // The next top-level source; false when there is none left.
  bool NextSource(std::string& Source);
  // The next line of the list file (or its copy); false at its end.
  bool NextLine(FILE* From, std::string& Line);
  void EnterFolder(const std::string& Path);

  std::vector<std::string> FSources;
  std::string FFilesFrom;
  bool FRecursive;
  bool FRewindable;
  size_t FNextSource = 0;
  FILE* FList = nullptr;   // the open --files-from list
  FILE* FSpool = nullptr;  // the copy of standard input
  bool FFromSpool = false;
  bool FListDone = false;
  char* FLine = nullptr;
  size_t FLineCapacity = 0;
  std::vector<TFolder> FFolders;
};

// Case-insensitive order of a folder's entries: files by their name,
// sub-folders by their name and a '/'.
bool FolderEntryLess(const std::pair<std::string, bool>& A, const std::pair<std::string, bool>& B);

}  // namespace huecheck
