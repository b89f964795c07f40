// The facade's document handling: loading, selection, error codes and the
// release of documents during a folder run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

// Why a load failed, as the programs tell their users.
TEST(Facade, LoadFailuresSayWhy) {
  const std::string Dir = "/tmp/huecheck-facade-" + std::to_string(::getpid());
  std::filesystem::create_directories(Dir + "/folder.pdf");
  struct TCase {
    std::string Path;
    TLoadFailure Kind;
    std::string Text;
  };
  auto Write = [&](const std::string& Name, const std::string& Data) {
    std::ofstream(Dir + "/" + Name, std::ios::binary) << Data;
    return Dir + "/" + Name;
  };
  const TCase Cases[] = {
      {Dir + "/missing.pdf", lfNoSuchFile, "no such file"},
      {Dir + "/missing/inside.pdf", lfNoSuchFile, "no such file"},
      {Dir + "/folder.pdf", lfUnreadable, "cannot be read (Is a directory)"},
      {Write("text.pdf", "just some words, no PDF at all\n"), lfNotPdf, "not a PDF file"},
      {Write("empty.pdf", ""), lfNotPdf, "not a PDF file"},
      {Write("cut.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Cat"), lfDamaged,
       "damaged beyond repair (no trailer and no catalog found)"},
      {kFixtures + "load/pages_entry_absent.pdf", lfDamaged, "damaged beyond repair (the catalog has no Pages entry)"},
      {Write("nopages.pdf", Build({{1, "<< /Type /Catalog /Pages 5 0 R >>"}}).Bytes), lfDamaged,
       "damaged beyond repair (no page tree found)"},
      {kFixtures + "rc4_128_user.pdf", lfUserPassword, "needs a user password"},
      {kFixtures + "base.pdf", lfNone, ""},
  };
  TPDFEngine engine;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(engine.LoadFromFile(Case.Path, ""), Case.Kind == lfNone ? 1 : 0);
    EXPECT_EQ(engine.LastLoadFailure(), Case.Kind);
    EXPECT_EQ(engine.LastLoadFailureText(), Case.Text);
    EXPECT_EQ(engine.LastErrorCode(), Case.Kind == lfNone ? 0 : Case.Kind == lfUserPassword ? 404 : 401);
  }
  // From memory the same words, and a success clears them.
  EXPECT_EQ(engine.LoadFromStream(Bytes("garbage"), ""), 0);
  EXPECT_EQ(engine.LastLoadFailureText(), "not a PDF file");
  EXPECT_EQ(engine.LoadFromStream(Bytes(Build(SimpleDoc(1)).Bytes), ""), 1);
  EXPECT_EQ(engine.LastLoadFailure(), lfNone);
  EXPECT_EQ(engine.LastLoadFailureText(), "");
  std::filesystem::remove_all(Dir);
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
