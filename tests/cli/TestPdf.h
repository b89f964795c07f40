// Writing small PDF files for tests: pages with their content, and extra
// objects referenced from the pages' resources.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace huecheck::test {

struct TTestPage {
  std::string Content;
  std::string Resources = "<< >>";
  double Width = 612, Height = 792;
  std::string Extra;  // more page entries
};

// Objects are numbered: 1 catalog, 2 page tree, then the Extra objects under
// the numbers given, then the pages and their contents from 1000 upwards.
inline std::string MakePdf(const std::vector<TTestPage>& Pages,
                           const std::map<int, std::string>& Extra = {}) {
  std::map<int, std::string> Objs = Extra;
  std::string Kids;
  int Num = 1000;
  for (const TTestPage& P : Pages) {
    const int Content = Num++, Page = Num++;
    Objs[Content] = "<< /Length " + std::to_string(P.Content.size()) + " >>\nstream\n" + P.Content +
                    "\nendstream";
    Objs[Page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(P.Width) + " " +
                 std::to_string(P.Height) + "] /Resources " + P.Resources + " /Contents " +
                 std::to_string(Content) + " 0 R " + P.Extra + " >>";
    Kids += std::to_string(Page) + " 0 R ";
  }
  Objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  Objs[2] = "<< /Type /Pages /Count " + std::to_string(Pages.size()) + " /Kids [" + Kids + "] >>";
  std::string Out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, size_t> Offsets;
  for (const auto& [N, Body] : Objs) {
    Offsets[N] = Out.size();
    Out += std::to_string(N) + " 0 obj\n" + Body + "\nendobj\n";
  }
  const int Size = Objs.rbegin()->first + 1;
  const size_t XRef = Out.size();
  Out += "xref\n0 " + std::to_string(Size) + "\n0000000000 65535 f \n";
  char Line[32];
  for (int N = 1; N < Size; ++N) {
    auto It = Offsets.find(N);
    std::snprintf(Line, sizeof Line, It == Offsets.end() ? "%010zu 00000 f \n" : "%010zu 00000 n \n",
                  It == Offsets.end() ? size_t(0) : It->second);
    Out += Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(XRef) +
         "\n%%EOF\n";
  return Out;
}

inline void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream(Path, std::ios::binary) << Data;
}

}  // namespace huecheck::test
