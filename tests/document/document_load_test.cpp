// Document loading: cross-reference tables and streams, repairs, lazy
// objects and decryption, over fixtures made with qpdf and byte edits.
#include <gtest/gtest.h>

#include "pdf/document/PDFDocument.h"
#include "tests/support/TestFiles.h"

namespace huecheck {
namespace {

using test::Fixture;

// The page-1 content stream's data (object 10 of base.pdf: the qpdf
// rewrites renumber objects, so find it through the tree).
std::string InfoTitle(TPDFDocument& Doc) {
  auto* s = PDFCast<TPDFString>(Doc.GetInfoDict()->Get("Title"));
  return s ? s->AsString() : "<none>";
}

TPDFDictionary* FirstKid(TPDFDocument& Doc) {
  TPDFDictionary* pages = Doc.GetPagesDict();
  return pages ? PDFCast<TPDFDictionary>(pages->GetArray("Kids")->GetItemFollow(0)) : nullptr;
}

TEST(DocumentLoad, PlainTableAndObjectStreams) {
  for (const char* name : {"base.pdf", "objstm.pdf"}) {
    SCOPED_TRACE(name);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(Fixture(name), ""), lrLoaded);
    EXPECT_FALSE(doc.FRepaired);
    EXPECT_EQ(InfoTitle(doc), "Fixture title");
    TPDFDictionary* pages = doc.GetPagesDict();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->IntValue("Count", -1), 3);
    TPDFDictionary* node = FirstKid(doc);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DictType(), "Pages");
  }
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(Fixture("objstm.pdf"), ""), lrLoaded);
  EXPECT_TRUE(doc.FHasXRefStream);
}

TEST(DocumentLoad, EncryptedWithEmptyUserPasswordReadsInClear) {
  for (const char* name : {"rc4_40.pdf", "rc4_128.pdf", "aes128.pdf", "aes128_objstm.pdf", "aes128_clearmeta.pdf",
                           "aes256_r5.pdf", "aes256.pdf"}) {
    SCOPED_TRACE(name);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(Fixture(name), ""), lrLoaded);
    EXPECT_EQ(doc.GetEncrypted(), peEncrypted);
    EXPECT_TRUE(doc.FIsUserPassword);
    EXPECT_EQ(InfoTitle(doc), "Fixture title");
    EXPECT_FALSE(doc.HasUserPassword());
    EXPECT_TRUE(doc.HasOwnerPassword());
  }
}

TEST(DocumentLoad, PasswordsDecideTheResult) {
  struct Case {
    const char* File;
    const char* Password;
    uint8_t Result;
  } cases[] = {
      {"rc4_128_user.pdf", "", lrPasswordFailed},   {"rc4_128_user.pdf", "user", lrLoaded},
      {"rc4_128_user.pdf", "owner", lrLoaded},      {"rc4_128_user.pdf", "wrong", lrPasswordFailed},
      // An empty owner password opens the file, as readers try it.
      {"aes256_user.pdf", "", lrLoaded},            {"aes256_user.pdf", "user", lrLoaded},
      {"aes256_user_owner.pdf", "", lrPasswordFailed}, {"aes256_user_owner.pdf", "user", lrLoaded},
      {"aes256_user_owner.pdf", "owner", lrLoaded},
      {"aes128.pdf", "owner", lrLoaded},            {"aes128.pdf", "wrong", lrPasswordFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " / " + c.Password);
    TPDFDocument doc;
    EXPECT_EQ(doc.LoadFromBytes(Fixture(c.File), c.Password), c.Result);
    if (c.Result == lrLoaded) {
      EXPECT_EQ(InfoTitle(doc), "Fixture title");
    }
  }
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(Fixture("rc4_128_user.pdf"), "owner"), lrLoaded);
  EXPECT_TRUE(doc.FIsOwnerPassword);
  EXPECT_FALSE(doc.FIsUserPassword);
}

TEST(DocumentLoad, EncryptedFileWithCrossReferenceStreamWithoutLengthIsRebuilt) {
  // The cross-reference stream, which also holds the trailer entries
  // (Root, Encrypt, ID), has no Length: the file is scanned, its dictionary
  // stands in for the trailer, and the objects of the object streams join
  // once the password has opened them.
  std::string bytes = Fixture("aes128_objstm.pdf");
  const size_t xref = bytes.rfind("/Type /XRef");
  const size_t dict = bytes.rfind("<<", xref);
  const size_t length = bytes.find("/Length ", dict);
  ASSERT_LT(length, bytes.find("stream", xref));
  const size_t end = bytes.find_first_of(" />", length + 8);
  bytes.replace(length, end - length, std::string(end - length, ' '));
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(bytes, ""), lrLoaded);
  EXPECT_TRUE(doc.FRepaired);
  EXPECT_EQ(doc.GetEncrypted(), peEncrypted);
  EXPECT_EQ(InfoTitle(doc), "Fixture title");
  EXPECT_EQ(doc.GetPagesDict()->IntValue("Count", -1), 3);
}

}  // namespace
}  // namespace huecheck
