// The facade's document handling: loading, selection, error codes and the
// release of documents during a folder run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pdf/engine/PDFEngine.h"
#include "pdf/paint/Bitmap24.h"
#include "tests/support/PdfWriter.h"

namespace huecheck {
namespace {

using namespace test;

std::vector<uint8_t> Bytes(const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); }
const std::string kFixtures = std::string(HUECHECK_SOURCE_DIR) + "/tests/document/fixtures/";

TEST(Facade, StartsWithTheBlankLetterPage) {
  TPDFEngine engine;
  EXPECT_EQ(engine.PageCount(), 1);
  EXPECT_EQ(engine.SelectedPage(), 1);
  EXPECT_EQ(engine.PageWidth(), 612);
  EXPECT_EQ(engine.PageHeight(), 792);
  EXPECT_EQ(engine.DocumentCount(), 1);
  EXPECT_EQ(engine.EncryptionStatus(), 0);
  EXPECT_EQ(engine.SecurityInfo(1), 2);
}

TEST(Facade, FailedLoadsKeepThePreviousDocument) {
  TPDFEngine engine;
  EXPECT_EQ(engine.LoadFromFile(kFixtures + "no-such-file.pdf", ""), 0);
  EXPECT_EQ(engine.LastErrorCode(), 401);
  EXPECT_EQ(engine.LoadFromFile(kFixtures, ""), 0);  // a folder
  EXPECT_EQ(engine.LastErrorCode(), 401);
  EXPECT_EQ(engine.LoadFromStream(Bytes("garbage"), ""), 0);
  EXPECT_EQ(engine.LastErrorCode(), 401);
  EXPECT_EQ(engine.PageCount(), 1);

  ASSERT_EQ(engine.LoadFromFile(kFixtures + "base.pdf", ""), 1);
  EXPECT_EQ(engine.LastErrorCode(), 0);
  EXPECT_EQ(engine.PageCount(), 3);
  EXPECT_EQ(engine.PageWidth(), 595);
  EXPECT_EQ(engine.LoadFromFile(kFixtures + "no-such-file.pdf", ""), 0);
  EXPECT_EQ(engine.PageCount(), 3);  // the checker then reports 9010, not 9013
}

TEST(Facade, PagesAndMerge) {
  TPDFEngine engine;
  ASSERT_EQ(engine.LoadFromFile(kFixtures + "base.pdf", ""), 1);
  EXPECT_EQ(engine.SelectPage(2), 1);
  EXPECT_EQ(engine.PageWidth(), 290);
  EXPECT_EQ(engine.PageHeight(), 380);
  EXPECT_EQ(engine.SelectPage(7), 0);
  EXPECT_EQ(engine.SelectedPage(), 2);
  EXPECT_EQ(engine.CombineContentStreams(), 1);
  EXPECT_EQ(engine.SelectedPage(), 2);
}

TEST(Facade, ReleasingDocumentsKeepsTheBlankAndTheSelectedOne) {
  TPDFEngine engine;
  const int blank = engine.SelectedDocument();
  ASSERT_EQ(engine.LoadFromFile(kFixtures + "base.pdf", ""), 1);
  const int first = engine.SelectedDocument();
  // An empty page tree loads too: /Count 0, and no page in the file.
  const std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  ASSERT_EQ(engine.LoadFromStream(Bytes(Build(objs).Bytes), ""), 1);
  EXPECT_EQ(engine.DocumentCount(), 3);
  EXPECT_EQ(engine.PageCount(), 0);
  EXPECT_EQ(engine.PageWidth(), 0);

  engine.ReleaseUnselectedDocuments();
  EXPECT_EQ(engine.DocumentCount(), 2);
  EXPECT_EQ(engine.SelectDocument(first), 0);  // freed
  EXPECT_EQ(engine.LoadFromStream(Bytes("broken"), ""), 0);
  EXPECT_EQ(engine.PageCount(), 0);  // the last loaded document decides: 9013
  EXPECT_EQ(engine.SelectDocument(blank), 1);
  EXPECT_EQ(engine.PageCount(), 1);
  engine.ReleaseUnselectedDocuments();  // the blank one is selected: only it stays
  EXPECT_EQ(engine.DocumentCount(), 1);
  EXPECT_EQ(engine.PageCount(), 1);
}

TEST(Facade, TheRasterIsThePixelsOfTheBMP) {
  // The checker takes the raster straight from the renderer; it must be the
  // pixels the BMP stream would give, page after page, colour and grey.
  TPDFEngine engine;
  ASSERT_EQ(engine.LoadFromFile(kFixtures + "base.pdf", ""), 1);
  for (int Page = 1; Page <= engine.PageCount(); ++Page) {
    for (const double Dpi : {36.0, 13.0}) {
      std::vector<uint8_t> Stream;
      ASSERT_EQ(engine.RenderPageToStream(Page, 0, Stream, Dpi), 1);
      TBitmap24 FromBMP, Direct;
      FromBMP.LoadFromBMP(Stream);
      ASSERT_EQ(engine.RenderPageToBitmap(Page, 0, Direct, Dpi), 1);
      ASSERT_EQ(Direct.Width(), FromBMP.Width());
      ASSERT_EQ(Direct.Height(), FromBMP.Height());
      ASSERT_GT(Direct.Width(), 0);
      EXPECT_TRUE(std::equal(Direct.Data(), Direct.Data() + size_t(Direct.Width()) * size_t(Direct.Height()),
                             FromBMP.Data()))
          << "page " << Page << " at " << Dpi << " dpi";
    }
  }
}

}  // namespace
}  // namespace huecheck
