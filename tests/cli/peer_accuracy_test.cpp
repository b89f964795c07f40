// Our 36 dpi rasters and verdicts against MuPDF's on vector-only pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PeerRaster.h"
#include "cli/ClassifyPage.h"
#include "cli/RasterFile.h"
#include "pdf/engine/PDFEngine.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;
using huecheck::test::TTestPage;
using namespace huecheck::test;


// Draws one page per colour space in a single document, then asks two things of each page: whether
// both renderers reach the expected colour verdict and, where the case allows it, whether their
// pixels agree.
TEST(PeerAccuracy, VectorArtInEveryColourSpace) {
  if (!HaveMutool()) GTEST_SKIP() << "mutool is not installed";
  // Shapes drawn in the fill and stroke colour of the space under test.
  const auto Art = [](const std::string& Set) {
    // Set comes first so its fill and stroke colours hold for all the shapes. The dash array is
    // reset by "[] 0 d" before the last line, which would otherwise be dashed as well as having
    // projecting caps and round joins.
    return Set + " 72 500 200 200 re f 320 500 m 540 500 l 430 700 l h f 8 w 72 400 m 540 300 l S "
                 "[20 10] 0 d 3 w 72 250 m 540 250 l S [] 0 d 2 J 1 j 12 w 100 100 m 300 180 l 500 100 l S";
  };
  // All pages share these resources. /Duo takes its tint transform from object 7, so that number
  // must match the extra object handed to MakePdf below. Tints run linearly from C0 to C1: /Spot
  // at 1 gives (0, 0.5, 0) and at 0.5 gives (0.5, 0.75, 0.5), while /GraySpot at 0.7 gives gray
  // 0.3.
  const std::string Spaces =
      "<< /ColorSpace << "
      "/CalRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>] "
      "/CalGray [/CalGray << /WhitePoint [0.9505 1 1.089] >>] "
      "/Lab [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
      "/Idx [/Indexed /DeviceRGB 1 <FF0000 0000FF>] "
      "/GrayIdx [/Indexed /DeviceGray 2 <00 80 FF>] "
      "/Spot [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0.5 0] /N 1 >>] "
      "/GraySpot [/Separation /Black /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] "
      "/Duo [/DeviceN [/A /B] /DeviceRGB 7 0 R] "
      ">> >>";
  // Set must choose both a fill and a stroke colour; a case with Colour false needs both to come
  // out gray.
  struct Case {
    const char* Name;
    std::string Set;
    bool Colour;
    bool Pixels;  // compare pixels too (device CMYK conversions differ between renderers)
  } Cases[] = {
      {"gray", "0.3 g 0.6 G", false, true},
      {"rgb", "0.9 0.1 0.1 rg 0.1 0.2 0.8 RG", true, true},
      {"rgb-gray", "0.5 0.5 0.5 rg 0 0 0 RG", false, true},
      {"cmyk", "1 0 0 0 k 0 1 0 0 K", true, false},
      {"calrgb", "/CalRGB cs /CalRGB CS 0.2 0.6 0.3 sc 0.2 0.6 0.3 SC", true, false},
      {"calgray", "/CalGray cs /CalGray CS 0.5 sc 0.2 SC", false, false},
      {"lab", "/Lab cs /Lab CS 50 60 40 sc 40 -50 20 SC", true, false},
      {"indexed", "/Idx cs /Idx CS 0 sc 1 SC", true, true},
      {"indexed-gray", "/GrayIdx cs /GrayIdx CS 1 sc 0 SC", false, true},
      {"separation", "/Spot cs /Spot CS 1 sc 0.5 SC", true, true},
      {"separation-gray", "/GraySpot cs /GraySpot CS 0.7 sc 1 SC", false, true},
      {"devicen", "/Duo cs /Duo CS 1 0 sc 0 1 SC", true, true},
  };
  std::vector<TTestPage> Pages;
  for (const Case& C : Cases) Pages.push_back({Art(C.Set), Spaces, 612, 792, ""});
  TempDir Dir;
  const std::string Pdf = Dir.File("spaces.pdf");
  // The DeviceN tint transform is a calculator: (A, B) -> (A, B, 0).
  test::WriteFile(Pdf, test::MakePdf(Pages, {{7, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] "
                                                 "/Length 5 >>\nstream\n{ 0 }\nendstream"}}));

  TPDFEngine Engine;
  ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
  // Guards that pairing: with a page missing or added, verdicts would be held against the wrong
  // case.
  ASSERT_EQ(Engine.PageCount(), int(std::size(Cases)));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    SCOPED_TRACE(C.Name);
    const int Page = int(I) + 1;
    const TBitmap24 Ours = test::RenderPage(Engine, Page);
    TBitmap24 Peer;
    ASSERT_TRUE(PeerRaster(Pdf, Page, Peer));
    EXPECT_EQ(Ours.Width(), Peer.Width());
    EXPECT_EQ(Ours.Height(), Peer.Height());
    // Both rasters are held to the table, not just to each other, so an error common to both still
    // fails.
    EXPECT_EQ(ThumbnailHasColour(Ours, 128, 10), C.Colour);
    EXPECT_EQ(ThumbnailHasColour(Peer, 128, 10), C.Colour);
    if (C.Pixels) {
      // The page is mostly white, which dilutes a small local difference in the mean; hence a
      // second limit beside it.
      const TRasterDiff D = CompareRasters(Ours, Peer);
      EXPECT_LT(D.MeanAbsAll(), 3.0);
      EXPECT_LT(D.ShareOff, 0.01);
    }
  }
}

TEST(PeerAccuracy, VectorOnlyCorpusFiles) {
  if (!HaveMutool()) GTEST_SKIP() << "mutool is not installed";
  const std::string Corpus = "../shared/corpus/pdfjs-tests/";
  // The path is relative to the working directory. Only the folder is checked here: a listed file
  // absent from it fails at the load below.
  if (!fs::exists(Corpus)) GTEST_SKIP() << "no shared corpus";
  // Files without text, images, shadings, patterns or soft masks.
  for (const char* Name : {"issue3885.pdf", "issue6081.pdf", "issue4260_reduced.pdf", "labelled_pages.pdf",
                           "outline_goto_action.pdf"}) {
    SCOPED_TRACE(Name);
    const std::string Pdf = Corpus + Name;
    TPDFEngine Engine;
    ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
    const TBitmap24 Ours = test::RenderPage(Engine, 1);
    TBitmap24 Peer;
    // Made anew in each round because copy_file, called without options, fails when its target
    // exists, and the name p.pdf is the same for every file.
    TempDir Dir;
    const std::string Copy = Dir.File("p.pdf");
    fs::copy_file(Pdf, Copy);
    ASSERT_TRUE(PeerRaster(Copy, 1, Peer));
    EXPECT_EQ(Ours.Width(), Peer.Width());
    EXPECT_EQ(Ours.Height(), Peer.Height());
    const TRasterDiff D = CompareRasters(Ours, Peer);
    EXPECT_LT(D.MeanAbsAll(), 3.0);
    EXPECT_LT(D.ShareOff, 0.01);
    // No verdict is stored for these files, so the peer's answer is the reference, at 0 as well as
    // at the 10 used above.
    for (int T : {0, 10}) EXPECT_EQ(ThumbnailHasColour(Ours, 128, T), ThumbnailHasColour(Peer, 128, T)) << T;
  }
}
