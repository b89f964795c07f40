// Classes of files that readers open although they are damaged or encrypted
// in unusual ways (fixtures written by fixtures/make_load_fixtures.py). Each
// holds the same two pages: page 1 (300 x 400) paints a blue square, page 2
// (200 x 100) a gray one. What Poppler and MuPDF do with each file is the
// reference; where they disagree with us, the table says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/PDFEngine.h"
#include "tests/support/CheckerRun.h"
#include "tests/support/TestFiles.h"

namespace huecheck {
namespace {

using namespace test;

const std::string kLoad = SourcePath("tests/document/fixtures/load/");
const char* kBlue = "0 0 1 rg 10 10 100 100 re f";

struct TCase {
  const char* File;
  int Pages;      // ours; 0: the file does not load
  int PeerPages;  // what Poppler or MuPDF reports; -1: neither opens it
};

// clang-format off
const TCase kCases[] = {
    // Encryption that leaves the content in clear: only embedded files are
    // encrypted (EFF), whether or not the empty password opens them.
    {"enc_identity_eff_user.pdf", 2, 2},
    {"enc_identity_eff_r6.pdf", 2, 2},
    {"enc_identity_eff_empty.pdf", 2, 2},
    // EncryptMetadata false: the file key takes the four FF bytes.
    {"enc_clearmeta_rc4.pdf", 2, 2},
    {"enc_clearmeta_aes.pdf", 2, 2},
    // CF, or a crypt filter in it, kept in an object of its own.
    {"enc_r6_cf_ref.pdf", 2, 2},
    {"enc_r6_filter_ref.pdf", 2, 2},
    {"enc_r4_cf_ref.pdf", 2, 2},
    // The empty password is the owner password.
    {"enc_r6_owner_empty.pdf", 2, 2},
    {"enc_r4_owner_empty.pdf", 2, 2},
    // Crypt filters by other names, and of other methods for strings and
    // streams (Poppler opens these but uses one method for both, MuPDF knows
    // only StdCF: neither draws every one of them).
    {"enc_named_v2.pdf", 2, 2},
    {"enc_named_aesv2.pdf", 2, 2},
    {"enc_named_aesv3.pdf", 2, 2},
    {"enc_strf_none.pdf", 2, 2},
    {"enc_stmf_none.pdf", 2, 2},
    {"enc_strf_identity.pdf", 2, 2},
    {"enc_mixed_v2_aesv2.pdf", 2, 2},
    // A stream with its own Crypt filter: Identity (named or by default), or
    // a filter of CF.
    {"enc_crypt_filter_identity.pdf", 2, 2},
    {"enc_crypt_filter_unnamed.pdf", 2, 2},
    {"enc_crypt_filter_named.pdf", 2, 2},
    // The trailer lacks ">>": Encrypt and ID are still read.
    {"enc_trailer_missing_close.pdf", 2, 2},
    // No header, junk before it, cross-reference streams without Length.
    {"no_header.pdf", 2, 2},
    {"no_header_xref_stream.pdf", 2, 2},
    {"junk_before_header.pdf", 2, 2},
    {"xref_stream_no_length.pdf", 2, 2},
    {"junk_xref_stream_no_length.pdf", 2, 2},
    // Object syntax that readers repair.
    {"key_not_a_name.pdf", 2, 2},
    {"objstm_wrong_type.pdf", 2, 2},
    {"objstm_without_type.pdf", 2, 2},
    {"missing_dict_close.pdf", 2, 2},
    {"trailer_missing_close.pdf", 2, 2},
    {"unterminated_string.pdf", 2, 2},
    {"unterminated_array.pdf", 2, 2},
    // Page trees that lead to no page: the pages of the file by their type,
    // in file order. Poppler and MuPDF refuse a missing root; for a root
    // that is itself a page Poppler shows that page alone.
    {"pages_missing.pdf", 2, -1},
    {"pages_wrong_type.pdf", 2, 2},
    {"pages_is_a_page.pdf", 2, 1},
    {"pages_loop.pdf", 2, 2},
    {"kids_not_an_array.pdf", 2, 2},
    // No Count: the pages the tree holds (neither peer opens it).
    {"count_missing.pdf", 2, -1},
    // A catalog without any Pages entry has no pages, whatever page objects
    // the file holds; no reader opens it.
    {"pages_entry_absent.pdf", 0, -1},
    // Nothing to open with the empty password, nothing to recover.
    {"enc_user_password.pdf", 0, -1},
    {"garbage.pdf", 0, -1},
};
// clang-format on

std::string Title(TPDFDocument& Doc) {
  auto* s = PDFCast<TPDFString>(Doc.GetInfoDict()->Get("Title"));
  return s ? s->AsString() : "<none>";
}

TEST(LoadClasses, EveryClassOpensWithItsPagesAndContent) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.File);
    TPDFDocument doc;
    TPDFPageTree::Install(doc);
    const uint8_t r = doc.LoadFromBytes(ReadFile(kLoad + c.File), "");
    if (c.Pages == 0) {
      EXPECT_NE(r, lrLoaded);
      continue;
    }
    ASSERT_EQ(r, lrLoaded);
    EXPECT_EQ(Title(doc), "Fixture title");  // strings read in clear
    TPDFPageTree& tree = *TPDFPageTree::Of(doc);
    ASSERT_EQ(tree.GetPageCount(), c.Pages);
    tree.SetPage(1);
    EXPECT_EQ(tree.GetPageWidth(), 300);
    EXPECT_EQ(tree.GetPageHeight(), 400);
    EXPECT_EQ(tree.ContentData().substr(0, 27), kBlue);
    tree.SetPage(2);
    EXPECT_EQ(tree.GetPageWidth(), 200);
    EXPECT_EQ(tree.GetPageHeight(), 100);
  }
}

TEST(LoadClasses, WhatLoadsIsDecryptedInFullAndNeverLeftProtected) {
  // The checker decrypts every encrypted document and then asks whether a
  // user password still protects it (9011): no document that loads with the
  // empty password gets there, also when the empty password is only the
  // owner's or opens nothing at all (content in clear).
  for (const TCase& c : kCases) {
    if (c.Pages == 0) continue;
    SCOPED_TRACE(c.File);
    TPDFEngine engine;
    ASSERT_EQ(engine.LoadFromFile(kLoad + c.File, ""), 1);
    if (engine.EncryptionStatus() > 0) {
      EXPECT_EQ(engine.Decrypt(), 1);
    }
    EXPECT_EQ(engine.EncryptionStatus(), 0);
    EXPECT_NE(engine.SecurityInfo(1), 3);
    EXPECT_EQ(engine.PageCount(), c.Pages);
  }
  // A user password the empty one does not open fails the load (9010).
  TPDFEngine engine;
  EXPECT_EQ(engine.LoadFromFile(kLoad + "enc_user_password.pdf", ""), 0);
  EXPECT_EQ(engine.LastErrorCode(), 404);
  EXPECT_EQ(engine.LoadFromFile(kLoad + "enc_user_password.pdf", "user"), 1);
}

// The page count a command prints ("Pages: N"), or -1 when it fails.
int PeerPages(const std::string& Command) {
  for (const std::string& Line : RunProgram(Command + " 2>/dev/null").Lines) {
    int Pages = -1;
    if (std::sscanf(Line.c_str(), "Pages: %d", &Pages) == 1) return Pages;
  }
  return -1;
}

TEST(LoadClasses, PeersOpenTheFixturesAsTheTableSays) {
  if (std::system("command -v pdfinfo >/dev/null 2>&1 && command -v mutool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdfinfo or mutool missing";
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.File);
    const std::string path = "'" + kLoad + c.File + "'";
    const int poppler = PeerPages("pdfinfo " + path);
    const int mupdf = PeerPages("mutool info " + path);
    // MuPDF reports 0 pages for files it cannot read as a document.
    const int opened = poppler > 0 ? poppler : mupdf > 0 ? mupdf : -1;
    EXPECT_EQ(opened, c.PeerPages) << "Poppler " << poppler << ", MuPDF " << mupdf;
  }
}

}  // namespace
}  // namespace huecheck
