// Writing small PDF files for tests, benchmarks and fuzz seeds: numbered
// objects, a classic cross-reference table with the true offsets and a
// trailer. Tests then damage the bytes as they need.
//
//   std::vector<test::TObj> Objs = test::SimpleDoc(1);
//   Objs.push_back({9, test::FlateStream("0 0 1 rg 0 0 10 10 re f")});
//   std::string Pdf = test::Build(Objs).Bytes;
//
// or, for pages with content and resources, test::MakePdf({{"1 0 0 rg 0 0 9 9 re f"}}).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace huecheck::test {

struct TObj {
  int Num;
  std::string Body;  // what stands between "N 0 obj" and "endobj"
};

struct TFile {
  std::string Bytes;
  std::map<int, int64_t> Offsets;  // object number -> offset of its header
  int64_t XRefPos = 0;
};

// zlib data of Data, as a FlateDecode filter reads it.
inline std::string Deflate(const std::string& Data) {
  uLongf Size = compressBound(uLong(Data.size()));
  std::string Out(Size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Data.data()),
                uLong(Data.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib compress2 failed");
  Out.resize(Size);
  return Out;
}

// A stream object's body holding Data as it is; Extra adds dictionary
// entries (with a leading blank).
inline std::string Stream(const std::string& Data, const std::string& Extra = "") {
  return "<< /Length " + std::to_string(Data.size()) + Extra + " >>\nstream\n" + Data + "\nendstream";
}

// The same with Data Flate-compressed.
inline std::string FlateStream(const std::string& Data, const std::string& Extra = "") {
  return Stream(Deflate(Data), " /Filter /FlateDecode" + Extra);
}

// The objects in the order given and one classic table covering 0 up to the
// largest object number; absent numbers are free. The trailer holds /Size
// and TrailerExtra.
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
  for (int i = 0; i < Pages; ++i) objs.push_back({3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox " + Box + " >>"});
  return objs;
}

struct TTestPage {
  TTestPage(std::string Content = "", std::string Resources = "<< >>", double Width = 612, double Height = 792,
            std::string Extra = "")
      : Content(std::move(Content)),
        Resources(std::move(Resources)),
        Width(Width),
        Height(Height),
        Extra(std::move(Extra)) {}

  std::string Content;
  std::string Resources;
  double Width, Height;
  std::string Extra;  // more page entries
};

// Pages with their content, Flate-compressed when asked. Objects are
// numbered: 1 catalog, 2 page tree, then the Extra objects under the numbers
// given, then the pages and their contents from 1000 upwards.
inline std::string MakePdf(const std::vector<TTestPage>& Pages, const std::map<int, std::string>& Extra = {},
                           bool Flate = false) {
  std::map<int, std::string> Objs = Extra;
  std::string Kids;
  int Num = 1000;
  for (const TTestPage& P : Pages) {
    const int Content = Num++, Page = Num++;
    Objs[Content] = Flate ? FlateStream(P.Content) : Stream(P.Content);
    Objs[Page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(P.Width) + " " +
                 std::to_string(P.Height) + "] /Resources " + P.Resources + " /Contents " + std::to_string(Content) +
                 " 0 R " + P.Extra + " >>";
    Kids += std::to_string(Page) + " 0 R ";
  }
  Objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  Objs[2] = "<< /Type /Pages /Count " + std::to_string(Pages.size()) + " /Kids [" + Kids + "] >>";
  std::vector<TObj> List;
  for (auto& [N, Body] : Objs) List.push_back({N, std::move(Body)});
  return Build(List, "/Root 1 0 R", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n").Bytes;
}

// Replaces the first occurrence of From by To (same length keeps offsets).
inline std::string Replace(std::string S, const std::string& From, const std::string& To) {
  size_t p = S.find(From);
  if (p != std::string::npos) S.replace(p, From.size(), To);
  return S;
}

}  // namespace huecheck::test
