#include "pdf/fonts/PredefinedCMaps.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace huecheck {

namespace {

// Adobe's CMaps for the character collections Japan1, GB1, CNS1 and Korea1
// that a font may name as its Encoding, and the Identity ones. Sorted.
constexpr TPredefinedCMapName GNames[] = {
    {"78-EUC-H", "Adobe-Japan1"},
    {"78-EUC-V", "Adobe-Japan1"},
    {"78-H", "Adobe-Japan1"},
    {"78-RKSJ-H", "Adobe-Japan1"},
    {"78-RKSJ-V", "Adobe-Japan1"},
    {"78-V", "Adobe-Japan1"},
    {"78ms-RKSJ-H", "Adobe-Japan1"},
    {"78ms-RKSJ-V", "Adobe-Japan1"},
    {"83pv-RKSJ-H", "Adobe-Japan1"},
    {"90ms-RKSJ-H", "Adobe-Japan1"},
    {"90ms-RKSJ-V", "Adobe-Japan1"},
    {"90msp-RKSJ-H", "Adobe-Japan1"},
    {"90msp-RKSJ-V", "Adobe-Japan1"},
    {"90pv-RKSJ-H", "Adobe-Japan1"},
    {"90pv-RKSJ-V", "Adobe-Japan1"},
    {"Add-H", "Adobe-Japan1"},
    {"Add-RKSJ-H", "Adobe-Japan1"},
    {"Add-RKSJ-V", "Adobe-Japan1"},
    {"Add-V", "Adobe-Japan1"},
    {"Adobe-CNS1-0", "Adobe-CNS1"},
    {"Adobe-CNS1-1", "Adobe-CNS1"},
    {"Adobe-CNS1-2", "Adobe-CNS1"},
    {"Adobe-CNS1-3", "Adobe-CNS1"},
    {"Adobe-CNS1-4", "Adobe-CNS1"},
    {"Adobe-CNS1-5", "Adobe-CNS1"},
    {"Adobe-CNS1-6", "Adobe-CNS1"},
    {"Adobe-CNS1-7", "Adobe-CNS1"},
    {"Adobe-GB1-0", "Adobe-GB1"},
    {"Adobe-GB1-1", "Adobe-GB1"},
    {"Adobe-GB1-2", "Adobe-GB1"},
    {"Adobe-GB1-3", "Adobe-GB1"},
    {"Adobe-GB1-4", "Adobe-GB1"},
    {"Adobe-GB1-5", "Adobe-GB1"},
    {"Adobe-Japan1-0", "Adobe-Japan1"},
    {"Adobe-Japan1-1", "Adobe-Japan1"},
    {"Adobe-Japan1-2", "Adobe-Japan1"},
    {"Adobe-Japan1-3", "Adobe-Japan1"},
    {"Adobe-Japan1-4", "Adobe-Japan1"},
    {"Adobe-Japan1-5", "Adobe-Japan1"},
    {"Adobe-Japan1-6", "Adobe-Japan1"},
    {"Adobe-Japan1-7", "Adobe-Japan1"},
    {"Adobe-Korea1-0", "Adobe-Korea1"},
    {"Adobe-Korea1-1", "Adobe-Korea1"},
    {"Adobe-Korea1-2", "Adobe-Korea1"},
    {"B5-H", "Adobe-CNS1"},
    {"B5-V", "Adobe-CNS1"},
    {"B5pc-H", "Adobe-CNS1"},
    {"B5pc-V", "Adobe-CNS1"},
    {"CNS-EUC-H", "Adobe-CNS1"},
    {"CNS-EUC-V", "Adobe-CNS1"},
    {"CNS1-H", "Adobe-CNS1"},
    {"CNS1-V", "Adobe-CNS1"},
    {"CNS2-H", "Adobe-CNS1"},
    {"CNS2-V", "Adobe-CNS1"},
    {"ETHK-B5-H", "Adobe-CNS1"},
    {"ETHK-B5-V", "Adobe-CNS1"},
    {"ETen-B5-H", "Adobe-CNS1"},
    {"ETen-B5-V", "Adobe-CNS1"},
    {"ETenms-B5-H", "Adobe-CNS1"},
    {"ETenms-B5-V", "Adobe-CNS1"},
    {"EUC-H", "Adobe-Japan1"},
    {"EUC-V", "Adobe-Japan1"},
    {"Ext-H", "Adobe-Japan1"},
    {"Ext-RKSJ-H", "Adobe-Japan1"},
    {"Ext-RKSJ-V", "Adobe-Japan1"},
    {"Ext-V", "Adobe-Japan1"},
    {"GB-EUC-H", "Adobe-GB1"},
    {"GB-EUC-V", "Adobe-GB1"},
    {"GB-H", "Adobe-GB1"},
    {"GB-V", "Adobe-GB1"},
    {"GBK-EUC-H", "Adobe-GB1"},
    {"GBK-EUC-V", "Adobe-GB1"},
    {"GBK2K-H", "Adobe-GB1"},
    {"GBK2K-V", "Adobe-GB1"},
    {"GBKp-EUC-H", "Adobe-GB1"},
    {"GBKp-EUC-V", "Adobe-GB1"},
    {"GBT-EUC-H", "Adobe-GB1"},
    {"GBT-EUC-V", "Adobe-GB1"},
    {"GBT-H", "Adobe-GB1"},
    {"GBT-V", "Adobe-GB1"},
    {"GBTpc-EUC-H", "Adobe-GB1"},
    {"GBTpc-EUC-V", "Adobe-GB1"},
    {"GBpc-EUC-H", "Adobe-GB1"},
    {"GBpc-EUC-V", "Adobe-GB1"},
    {"H", "Adobe-Japan1"},
    {"HKdla-B5-H", "Adobe-CNS1"},
    {"HKdla-B5-V", "Adobe-CNS1"},
    {"HKdlb-B5-H", "Adobe-CNS1"},
    {"HKdlb-B5-V", "Adobe-CNS1"},
    {"HKgccs-B5-H", "Adobe-CNS1"},
    {"HKgccs-B5-V", "Adobe-CNS1"},
    {"HKm314-B5-H", "Adobe-CNS1"},
    {"HKm314-B5-V", "Adobe-CNS1"},
    {"HKm471-B5-H", "Adobe-CNS1"},
    {"HKm471-B5-V", "Adobe-CNS1"},
    {"HKscs-B5-H", "Adobe-CNS1"},
    {"HKscs-B5-V", "Adobe-CNS1"},
    {"Hankaku", "Adobe-Japan1"},
    {"Hiragana", "Adobe-Japan1"},
    {"Identity-H", ""},
    {"Identity-V", ""},
    {"KSC-EUC-H", "Adobe-Korea1"},
    {"KSC-EUC-V", "Adobe-Korea1"},
    {"KSC-H", "Adobe-Korea1"},
    {"KSC-Johab-H", "Adobe-Korea1"},
    {"KSC-Johab-V", "Adobe-Korea1"},
    {"KSC-V", "Adobe-Korea1"},
    {"KSCms-UHC-H", "Adobe-Korea1"},
    {"KSCms-UHC-HW-H", "Adobe-Korea1"},
    {"KSCms-UHC-HW-V", "Adobe-Korea1"},
    {"KSCms-UHC-V", "Adobe-Korea1"},
    {"KSCpc-EUC-H", "Adobe-Korea1"},
    {"KSCpc-EUC-V", "Adobe-Korea1"},
    {"Katakana", "Adobe-Japan1"},
    {"NWP-H", "Adobe-Japan1"},
    {"NWP-V", "Adobe-Japan1"},
    {"RKSJ-H", "Adobe-Japan1"},
    {"RKSJ-V", "Adobe-Japan1"},
    {"Roman", "Adobe-Japan1"},
    {"UniCNS-UCS2-H", "Adobe-CNS1"},
    {"UniCNS-UCS2-V", "Adobe-CNS1"},
    {"UniCNS-UTF16-H", "Adobe-CNS1"},
    {"UniCNS-UTF16-V", "Adobe-CNS1"},
    {"UniCNS-UTF32-H", "Adobe-CNS1"},
    {"UniCNS-UTF32-V", "Adobe-CNS1"},
    {"UniCNS-UTF8-H", "Adobe-CNS1"},
    {"UniCNS-UTF8-V", "Adobe-CNS1"},
    {"UniGB-UCS2-H", "Adobe-GB1"},
    {"UniGB-UCS2-V", "Adobe-GB1"},
    {"UniGB-UTF16-H", "Adobe-GB1"},
    {"UniGB-UTF16-V", "Adobe-GB1"},
    {"UniGB-UTF32-H", "Adobe-GB1"},
    {"UniGB-UTF32-V", "Adobe-GB1"},
    {"UniGB-UTF8-H", "Adobe-GB1"},
    {"UniGB-UTF8-V", "Adobe-GB1"},
    {"UniJIS-UCS2-H", "Adobe-Japan1"},
    {"UniJIS-UCS2-HW-H", "Adobe-Japan1"},
    {"UniJIS-UCS2-HW-V", "Adobe-Japan1"},
    {"UniJIS-UCS2-V", "Adobe-Japan1"},
    {"UniJIS-UTF16-H", "Adobe-Japan1"},
    {"UniJIS-UTF16-V", "Adobe-Japan1"},
    {"UniJIS-UTF32-H", "Adobe-Japan1"},
    {"UniJIS-UTF32-V", "Adobe-Japan1"},
    {"UniJIS-UTF8-H", "Adobe-Japan1"},
    {"UniJIS-UTF8-V", "Adobe-Japan1"},
    {"UniJIS2004-UTF16-H", "Adobe-Japan1"},
    {"UniJIS2004-UTF16-V", "Adobe-Japan1"},
    {"UniJIS2004-UTF32-H", "Adobe-Japan1"},
    {"UniJIS2004-UTF32-V", "Adobe-Japan1"},
    {"UniJIS2004-UTF8-H", "Adobe-Japan1"},
    {"UniJIS2004-UTF8-V", "Adobe-Japan1"},
    {"UniJISPro-UCS2-HW-V", "Adobe-Japan1"},
    {"UniJISPro-UCS2-V", "Adobe-Japan1"},
    {"UniJISPro-UTF8-V", "Adobe-Japan1"},
    {"UniJISX0213-UTF32-H", "Adobe-Japan1"},
    {"UniJISX0213-UTF32-V", "Adobe-Japan1"},
    {"UniJISX02132004-UTF32-H", "Adobe-Japan1"},
    {"UniJISX02132004-UTF32-V", "Adobe-Japan1"},
    {"UniKS-UCS2-H", "Adobe-Korea1"},
    {"UniKS-UCS2-V", "Adobe-Korea1"},
    {"UniKS-UTF16-H", "Adobe-Korea1"},
    {"UniKS-UTF16-V", "Adobe-Korea1"},
    {"UniKS-UTF32-H", "Adobe-Korea1"},
    {"UniKS-UTF32-V", "Adobe-Korea1"},
    {"UniKS-UTF8-H", "Adobe-Korea1"},
    {"UniKS-UTF8-V", "Adobe-Korea1"},
    {"V", "Adobe-Japan1"},
    {"WP-Symbol", "Adobe-Japan1"},
};

}  // namespace

std::span<const TPredefinedCMapName> PredefinedCMapNames() { return GNames; }

const TPredefinedCMapName* FindPredefinedCMap(std::string_view Name) {
  auto It = std::lower_bound(std::begin(GNames), std::end(GNames), Name,
                             [](const TPredefinedCMapName& E, std::string_view N) { return E.Name < N; });
  return (It != std::end(GNames) && It->Name == Name) ? &*It : nullptr;
}

TPredefinedCMaps::TPredefinedCMaps(std::string Folder) : FFolder(std::move(Folder)) {}

TPredefinedCMaps& TPredefinedCMaps::Shared() {
  static TPredefinedCMaps Store;
  return Store;
}

size_t TPredefinedCMaps::ParsedCount() const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return FParsed;
}

std::shared_ptr<const TPDFCMap> TPredefinedCMaps::Get(std::string_view Name, std::string& Error) {
  TPDFCMapChain Chain;
  return Get(Name, Chain, Error);
}

std::shared_ptr<const TPDFCMap> TPredefinedCMaps::Get(std::string_view Name, TPDFCMapChain& Chain,
                                                      std::string& Error) {
  const TPredefinedCMapName* Entry = FindPredefinedCMap(Name);
  if (!Entry) {
    Error = "CMap \"" + CMapNameForMessage(Name) + "\" is not a predefined CMap";
    return nullptr;
  }
  if (Entry->Collection.empty()) return TPDFCMap::Identity(Entry->Name == "Identity-V");

  std::lock_guard<std::recursive_mutex> Guard(FLock);
  if (auto It = FCache.find(Entry->Name); It != FCache.end()) {
    if (!It->second.CMap) Error = It->second.Error;
    return It->second.CMap;
  }
  const std::string Key(Entry->Name);
  if (!Chain.Enter(Key, Error)) return nullptr;

  // The path is made of the list's own strings only.
  const std::filesystem::path Path =
      std::filesystem::path(FFolder) / std::string(Entry->Collection) / std::string(Entry->Name);
  TEntry Result;
  std::error_code EC;
  const auto Size = std::filesystem::file_size(Path, EC);
  std::string Text;
  bool Read = false;
  if (!EC && Size <= MaxFileSize) {
    std::ifstream In(Path, std::ios::binary);
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    Read = In.good() || In.eof();
  }
  if (!Read) {
    Result.Error = "predefined CMap \"" + Key + "\" cannot be read from " + Path.string() +
                   (EC ? " (is the package poppler-data installed?)" : "");
  } else {
    ++FParsed;
    TPDFCMapLookup Parent = [this](const std::string& N, TPDFCMapChain& C, std::string& E) {
      return Get(N, C, E);
    };
    std::string Problems;
    Result.CMap = TPDFCMap::Load(Text, Parent, Chain, Problems);
    if (!Problems.empty()) Result.Error = "predefined CMap \"" + Key + "\": " + Problems;
  }
  Chain.Leave();
  Error = Result.Error;
  auto CMap = Result.CMap;
  FCache.emplace(Key, std::move(Result));
  return CMap;
}

}  // namespace huecheck
