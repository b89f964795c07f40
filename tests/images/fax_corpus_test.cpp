// Every CCITT and JBIG2 image of the shared corpus decodes, bit for bit as
// Poppler's pdfimages decodes it, and JBIG2 images as jbig2dec decodes them
// wherever jbig2dec and Poppler agree (jbig2dec 0.19 leaves intermediate
// generic regions undone and refines a page region against the wrong part
// of the page). Skips when ../shared/corpus or the tools are missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "images/FaxCorpus.h"
#include "pdf/images/JBIG2Decoder.h"

using namespace huecheck;
using namespace huecheck::faxtest;
namespace fs = std::filesystem;

namespace {

bool Have(const char* Tool) { return std::system((std::string(Tool) + " >/dev/null 2>&1").c_str()) != 127 * 256; }

std::string ReadFile(const fs::path& P) {
  std::ifstream F(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

void WriteFile(const fs::path& P, const std::string& Data) { std::ofstream(P, std::ios::binary) << Data; }

// A binary PBM: width, height and packed rows (1 black).
bool ReadPBM(const std::string& Text, int& W, int& H, std::string& Rows) {
  size_t Pos = 0;
  auto Token = [&]() {
    while (Pos < Text.size()) {
      if (Text[Pos] == '#') {
        while (Pos < Text.size() && Text[Pos] != '\n') ++Pos;
      } else if (isspace(uint8_t(Text[Pos]))) {
        ++Pos;
      } else {
        break;
      }
    }
    const size_t Start = Pos;
    while (Pos < Text.size() && !isspace(uint8_t(Text[Pos]))) ++Pos;
    return Text.substr(Start, Pos - Start);
  };
  if (Token() != "P4") return false;
  W = std::stoi(Token());
  H = std::stoi(Token());
  Rows = Text.substr(Pos + 1);
  return true;
}

// Rows with the padding bits after the last column cleared.
std::string ClearPadding(std::string Rows, int W, int H) {
  const size_t Stride = (size_t(W) + 7) / 8;
  if (W % 8 == 0) return Rows;
  for (int Y = 0; Y < H && (size_t(Y) + 1) * Stride <= Rows.size(); ++Y)
    Rows[(size_t(Y) + 1) * Stride - 1] &= char(0xFF << (8 - W % 8));
  return Rows;
}

// The image pdfimages extracts for object Num of Pdf (the first listed):
// PBM rows, 1 for black; Errors gets what Poppler reported.
bool PdfimagesImage(const fs::path& Tmp, const fs::path& Pdf, int32_t Num, int& W, int& H, std::string& Rows,
                    std::string& Errors) {
  for (const auto& F : fs::directory_iterator(Tmp)) fs::remove(F.path());
  const std::string Cmd = "pdfimages " + Pdf.string() + " " + (Tmp / "img").string() + " 2>" +
                          (Tmp / "errors.txt").string() + " && pdfimages -list " + Pdf.string() + " > " +
                          (Tmp / "list.txt").string() + " 2>/dev/null";
  if (std::system(Cmd.c_str()) != 0) return false;
  Errors = ReadFile(Tmp / "errors.txt");
  std::ifstream List(Tmp / "list.txt");
  std::string Line;
  int Index = -1;
  while (std::getline(List, Line) && Index < 0) {
    int Page, Idx, Obj;
    char Type[32];
    if (std::sscanf(Line.c_str(), "%d %d %31s %*d %*d %*s %*d %*d %*s %*s %d", &Page, &Idx, Type, &Obj) == 4 &&
        Obj == Num)
      Index = Idx;
  }
  if (Index < 0) return false;
  char Name[32];
  std::snprintf(Name, sizeof Name, "img-%03d.pbm", Index);
  return ReadPBM(ReadFile(Tmp / Name), W, H, Rows);
}

}  // namespace

TEST(FaxCorpus, ImagesMatchPdfimagesAndJbig2dec) {
  const fs::path Corpus = "../shared/corpus";
  if (!fs::is_directory(Corpus)) GTEST_SKIP() << "no ../shared/corpus";
  if (!Have("pdfimages -v") || !Have("jbig2dec --version")) GTEST_SKIP() << "pdfimages or jbig2dec missing";
  const fs::path Tmp = fs::temp_directory_path() / ("huecheck-fax-" + std::to_string(getpid()));
  fs::create_directories(Tmp);
  int CCITT = 0, JBIG2 = 0, Jbig2decAgrees = 0;
  for (const auto& E : fs::recursive_directory_iterator(Corpus)) {
    if (!E.is_regular_file() || E.path().extension() != ".pdf") continue;
    TPDFDocument Doc;
    if (Doc.LoadFromFile(E.path().string(), "") != 0 || Doc.GetObjCount() == 0) continue;
    const std::vector<TFaxStream> Streams = FindFaxStreams(Doc);
    for (const TFaxStream& S : Streams) {
      SCOPED_TRACE(E.path().string() + " object " + std::to_string(S.Num));
      std::string Want;
      int WW = 0, WH = 0;
      std::string PopplerErrors;
      if (!PdfimagesImage(Tmp, E.path(), S.Num, WW, WH, Want, PopplerErrors)) continue;  // not on a page
      std::string Got;
      int GW = 0, GH = 0;
      if (S.JBIG2) {
        ++JBIG2;
        TJBIG2Decoder D;
        ASSERT_TRUE(D.LoadFromByteArray(S.Data, S.Globals)) << D.Error();
        EXPECT_EQ(D.Error(), "");
        GW = D.Width();
        GH = D.Height();
        for (int Y = 0; Y < GH; ++Y) Got.append(reinterpret_cast<const char*>(D.Row(Y)), D.Stride());

        WriteFile(Tmp / "page.jb2", S.Data);
        WriteFile(Tmp / "globals.jb2", S.Globals);
        const std::string Cmd = "jbig2dec -e -t pbm -o " + (Tmp / "out.pbm").string() + " " +
                                (S.Globals.empty() ? "" : (Tmp / "globals.jb2").string() + " ") +
                                (Tmp / "page.jb2").string() + " 2>" + (Tmp / "jbig2dec.txt").string() + " >/dev/null";
        std::string Dec;
        int DW = 0, DH = 0;
        const bool DecClean = std::system(Cmd.c_str()) == 0 && ReadPBM(ReadFile(Tmp / "out.pbm"), DW, DH, Dec) &&
                              ReadFile(Tmp / "jbig2dec.txt").find("FATAL") == std::string::npos;
        const bool PopplerClean = PopplerErrors.find("Error") == std::string::npos;
        ASSERT_TRUE(DecClean || PopplerClean);
        const bool MatchDec = DecClean && DW == GW && DH == GH && ClearPadding(Dec, DW, DH) == ClearPadding(Got, GW, GH);
        const bool MatchPoppler = PopplerClean && WW == GW && WH == GH && ClearPadding(Want, WW, WH) == ClearPadding(Got, GW, GH);
        // Where both decode cleanly and agree, both must match; else the
        // one that decodes cleanly, or one of them.
        if (DecClean && PopplerClean && DW == WW && DH == WH && ClearPadding(Dec, DW, DH) == ClearPadding(Want, WW, WH)) {
          ++Jbig2decAgrees;
          EXPECT_TRUE(MatchDec && MatchPoppler);
        } else if (DecClean && PopplerClean) {
          EXPECT_TRUE(MatchDec || MatchPoppler);
          std::printf("%s: jbig2dec and Poppler disagree; ours equals %s\n", E.path().filename().c_str(),
                      MatchDec ? "jbig2dec's" : MatchPoppler ? "Poppler's" : "neither");
        } else {
          EXPECT_TRUE(DecClean ? MatchDec : MatchPoppler) << (DecClean ? "jbig2dec" : "Poppler") << " differs";
        }
        continue;
      } else {
        ++CCITT;
        TCCITTParams P = S.Params;
        int32_t Rows = 0;
        std::vector<uint8_t> Bits = TCCITTFaxDecoder::DecodeAll(P, S.Data, S.Height, Rows);
        EXPECT_EQ(Rows, S.Height);
        GW = S.Width;
        GH = S.Height;
        // Our rows are Columns wide; the corpus images have Columns = Width.
        ASSERT_EQ(P.Columns, S.Width);
        Bits.resize(((size_t(GW) + 7) / 8) * size_t(GH), 0);
        // pdfimages writes an image mask's filter output as it is (0 for
        // black unless BlackIs1), and a gray image's with 1 for black.
        if (S.ImageMask && !P.BlackIs1)
          for (uint8_t& B : Bits) B = uint8_t(~B);
        Got.assign(Bits.begin(), Bits.end());
      }
      ASSERT_EQ(GW, WW);
      ASSERT_EQ(GH, WH);
      EXPECT_TRUE(ClearPadding(Got, GW, GH) == ClearPadding(Want, WW, WH)) << "pixels differ";
    }
  }
  fs::remove_all(Tmp);
  EXPECT_GT(CCITT, 0);
  EXPECT_GT(JBIG2, 0);
  EXPECT_GT(Jbig2decAgrees, 0);
  std::printf("compared %d CCITT and %d JBIG2 images (jbig2dec agrees with Poppler on %d)\n", CCITT, JBIG2,
              Jbig2decAgrees);
}
