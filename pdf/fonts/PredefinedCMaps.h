// The predefined CMaps that a Type 0 font names as its Encoding
// ("90ms-RKSJ-H", "UniGB-UCS2-H", ...), read from Adobe's CMap files as the
// Debian package poppler-data installs them (/usr/share/poppler/cMap/
// <collection>/<name>). Identity-H and Identity-V are built in.
//
//   std::string Error;
//   std::shared_ptr<const TPDFCMap> M = TPredefinedCMaps::Shared().Get(Name, Error);
//   if (!M) ...  // unknown name or missing file: Error says which; fall back
//                // to Identity-H as the page's error text notes
//
// Only the names of the fixed list below are looked up; a name read from a
// file is compared with the list and never becomes part of a path. Every
// CMap is parsed once per store, with its "usecmap" chain (cycles and
// chains deeper than TPDFCMapChain::MaxDepth are refused); Shared() is the
// process-wide store, so a folder run reads each CMap once. A failure is
// remembered too. The store is safe to use from several threads.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "pdf/fonts/PDFCMap.h"

namespace huecheck {

struct TPredefinedCMapName {
  std::string_view Name;
  // The folder of its character collection ("Adobe-Japan1"), "" for the
  // built-in Identity CMaps.
  std::string_view Collection;
};

// The list, sorted by name (byte order).
std::span<const TPredefinedCMapName> PredefinedCMapNames();
// The list entry of Name (exact, case-sensitive), or nullptr.
const TPredefinedCMapName* FindPredefinedCMap(std::string_view Name);

class TPredefinedCMaps {
 public:
  static constexpr std::string_view DefaultFolder = "/usr/share/poppler/cMap";
  // Larger files are refused (the largest predefined CMap has 330 KB).
  static constexpr size_t MaxFileSize = size_t(16) << 20;

  // A store reading the files below Folder (tests use their own folders).
  explicit TPredefinedCMaps(std::string Folder = std::string(DefaultFolder));
  TPredefinedCMaps(const TPredefinedCMaps&) = delete;
  TPredefinedCMaps& operator=(const TPredefinedCMaps&) = delete;

  // The store of the process, on DefaultFolder.
  static TPredefinedCMaps& Shared();

  // The CMap of a predefined name, or nullptr with Error set (a name that is
  // not predefined, a missing or unreadable file). A CMap whose text or
  // parents had problems is returned with Error describing them.
  std::shared_ptr<const TPDFCMap> Get(std::string_view Name, std::string& Error);
  // The same inside a chain of CMaps being loaded (as a TPDFCMapLookup).
  std::shared_ptr<const TPDFCMap> Get(std::string_view Name, TPDFCMapChain& Chain, std::string& Error);

  const std::string& Folder() const { return FFolder; }
  // How many files this store has parsed.
  size_t ParsedCount() const;

 private:
  struct TEntry {
    std::shared_ptr<const TPDFCMap> CMap;
    std::string Error;
  };

  std::string FFolder;
  // Recursive: loading a CMap loads its parent on the same thread.
  mutable std::recursive_mutex FLock;
  std::map<std::string, TEntry, std::less<>> FCache;
  size_t FParsed = 0;
};

}  // namespace huecheck
