// Writes small PDF files for tests: numbered objects, a classic
// cross-reference table with the true offsets, a trailer. Tests then damage
// the bytes as they need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace huecheck::testpdf {

struct TObj {
  int Num;
  std::string Body;  // what stands between "N 0 obj" and "endobj"
};

struct TFile {
  std::string Bytes;
  std::map<int, int64_t> Offsets;  // object number -> offset of its header
  int64_t XRefPos = 0;
};

inline std::string Stream(const std::string& Data, const std::string& Extra = "") {
  return "<< /Length " + std::to_string(Data.size()) + Extra + " >>\nstream\n" + Data + "\nendstream";
}

// One classic table covering 0..max object number; absent numbers are free.
inline TFile Build(const std::vector<TObj>& Objects, const std::string& TrailerExtra = "/Root 1 0 R",
                   const std::string& Header = "%PDF-1.4\n") {
  TFile f;
  f.Bytes = Header;
  int maxNum = 0;
  for (const TObj& o : Objects) {
    f.Offsets[o.Num] = int64_t(f.Bytes.size());
    f.Bytes += std::to_string(o.Num) + " 0 obj\n" + o.Body + "\nendobj\n";
    maxNum = std::max(maxNum, o.Num);
  }
  f.XRefPos = int64_t(f.Bytes.size());
  f.Bytes += "xref\n0 " + std::to_string(maxNum + 1) + "\n";
  char line[32];
  for (int n = 0; n <= maxNum; ++n) {
    auto it = f.Offsets.find(n);
    if (it == f.Offsets.end())
      std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
    else
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(it->second));
    f.Bytes += line;
  }
  f.Bytes += "trailer\n<< /Size " + std::to_string(maxNum + 1) + " " + TrailerExtra + " >>\nstartxref\n" +
             std::to_string(f.XRefPos) + "\n%%EOF\n";
  return f;
}

// A catalog (1), a flat Pages node (2) and N pages (3..) of the given box.
inline std::vector<TObj> SimpleDoc(int Pages, const std::string& Box = "[0 0 612 792]") {
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string kids;
  for (int i = 0; i < Pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objs.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages) + " >>"});
  for (int i = 0; i < Pages; ++i)
    objs.push_back({3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox " + Box + " >>"});
  return objs;
}

inline std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string Fixture(const std::string& Name) {
  return ReadFile(std::string(HUECHECK_SOURCE_DIR) + "/tests/document/fixtures/" + Name);
}

// Replaces the first occurrence of From by To (same length keeps offsets).
inline std::string Replace(std::string S, const std::string& From, const std::string& To) {
  size_t p = S.find(From);
  if (p != std::string::npos) S.replace(p, From.size(), To);
  return S;
}

}  // namespace huecheck::testpdf
