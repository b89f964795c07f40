// Encrypted documents as a whole: lazy decryption, Decrypt of the whole
// document, the facade's security operations.
#include <gtest/gtest.h>

#include "pdf/document/PDFCrypto.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/engine/PDFEngine.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace huecheck {
namespace {

using namespace test;

std::string InfoTitle(TPDFDocument& Doc) {
  auto* s = PDFCast<TPDFString>(Doc.GetInfoDict()->Get("Title"));
  return s ? s->AsString() : "<none>";
}

// Writes raw bytes as a PDF hex string, so encrypted bytes that happen to be parentheses or
// backslashes need no escapes. The loop variable is unsigned because a byte such as FC must index
// d[15] and d[12]; as a signed char the shift could give a negative index.
std::string Hex(const std::string& b) {
  static const char* d = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : b) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out + ">";
}

// A 40-bit RC4 (R 2) file, written without an ID as some producers do (the
// keys are then computed with an empty ID) or with one. User password
// empty, owner "owner".
std::string RC4File(const std::string& PText, const std::string& ID = "") {
  const std::string pad = TPDFSecurityHandler::PasswordPadding();
  // The owner entry is the padded user password, encrypted under the first five MD5 bytes of the
  // padded owner password. With an empty user password the padded form is the padding itself.
  const std::string o = pdfcrypto::RC4(pdfcrypto::MD5(TPDFSecurityHandler::PadPassword("owner")).substr(0, 5), pad);
  // -4 as four bytes, lowest first: FFFFFFFC becomes FC FF FF FF. These bytes do not follow PText,
  // so each spelling of the permission value has to lead the reader to this same key.
  const std::string p("\xFC\xFF\xFF\xFF", 4);
  // The order of the parts is fixed by the key algorithm, and five bytes make the 40-bit key. An
  // empty ID adds nothing to the hash.
  const std::string key = pdfcrypto::MD5(pad + o + p + ID).substr(0, 5);
  // At R 2 the user entry is the padding encrypted under the file key; a reader accepts the
  // password when its own result matches.
  const std::string u = pdfcrypto::RC4(key, pad);
  // Object key: the file key, three bytes of object number and two of generation, all hashed and
  // cut to 5 + 5 = 10 bytes. Just the lowest number byte is filled in, so n must stay below 256
  // and the generation must be 0.
  auto objKey = [&](int n) { return pdfcrypto::MD5(key + char(n) + std::string(4, '\0')).substr(0, 10); };
  std::vector<TObj> objs = SimpleDoc(1);
  // The number given to objKey must be the number the object is written under, or the title
  // decrypts to noise. SimpleDoc(1) takes objects 1 to 3, so 4 is the next one free.
  objs.push_back({4, "<< /Title " + Hex(pdfcrypto::RC4(objKey(4), "Secret title")) + " >>"});
  // O and U go in as computed, without an object key: the reader needs them before it has any key.
  objs.push_back({5, "<< /Filter /Standard /V 1 /R 2 /O " + Hex(o) + " /U " + Hex(u) + " /P " + PText + " >>"});
  std::string trailer = "/Root 1 0 R /Info 4 0 R /Encrypt 5 0 R";
  // The trailer's ID is a pair of strings; the first one enters the key.
  if (!ID.empty()) trailer += " /ID [" + Hex(ID) + Hex(ID) + "]";
  return Build(objs, trailer).Bytes;
}

TEST(EncryptedDocument, WithoutIDIsDecryptedAtOnceAndGetsAnID) {
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(RC4File("-4"), ""), lrLoaded);
  EXPECT_EQ(doc.GetEncrypted(), peDecrypted);
  EXPECT_EQ(doc.Trailer()->FindValueByKeyName("Encrypt"), nullptr);
  ASSERT_NE(PDFCast<TPDFArray>(doc.Trailer()->FindValueByKeyName("ID")), nullptr);
  EXPECT_EQ(InfoTitle(doc), "Secret title");
  // The owner password opens the file by a longer way: it recovers the padded user password from
  // O, then derives the same file key.
  TPDFDocument owner;
  EXPECT_EQ(owner.LoadFromBytes(RC4File("-4"), "owner"), lrLoaded);
}

// 4294967292 is 2^32 - 4, the same 32 bits as -4. A reader that clamped the unsigned form would
// hash other bytes and reject the empty password.
TEST(EncryptedDocument, PermissionValueWrittenUnsignedReadsLikeTheSignedOne) {
  TPDFDocument a, b;
  const std::string id = "0123456789abcdef";
  ASSERT_EQ(a.LoadFromBytes(RC4File("-4", id), ""), lrLoaded);
  ASSERT_EQ(b.LoadFromBytes(RC4File("4294967292", id), ""), lrLoaded);
  EXPECT_EQ(a.Security().FEncryption.P, -4);
  EXPECT_EQ(b.Security().FEncryption.P, -4);
  EXPECT_EQ(a.Security().FPermissions, b.Security().FPermissions);
  EXPECT_EQ(InfoTitle(b), "Secret title");
}

TEST(EncryptedDocument, EncryptReferenceToNothingReadsAsPlain) {
  for (const char* ref : {"9 0 R", "8 0 R"}) {  // a missing object, a string
    SCOPED_TRACE(ref);
    std::vector<TObj> objs = SimpleDoc(1);
    objs.push_back({8, "(not a dictionary)"});
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(Build(objs, std::string("/Root 1 0 R /Encrypt ") + ref).Bytes, ""), lrLoaded);
    EXPECT_EQ(doc.GetEncrypted(), peDecrypted);
  }
  // A direct Encrypt dictionary of an unknown handler still refuses the file.
  TPDFDocument doc;
  // Unlike the two references above, this entry does lead to a dictionary, so the file counts as
  // encrypted and cannot be opened as plain.
  EXPECT_EQ(doc.LoadFromBytes(Build(SimpleDoc(1), "/Root 1 0 R /Encrypt << /Filter /Other >>").Bytes, ""),
            lrPasswordFailed);
}

TEST(EncryptedDocument, DecryptLeavesAPlainDocument) {
  for (const char* name : {"rc4_128.pdf", "aes128_objstm.pdf", "aes256.pdf"}) {
    SCOPED_TRACE(name);
    TPDFDocument doc;
    TPDFPageTree::Install(doc);
    ASSERT_EQ(doc.LoadFromBytes(Fixture(name), ""), lrLoaded);
    ASSERT_EQ(doc.GetEncrypted(), peEncrypted);
    ASSERT_TRUE(doc.Decrypt());
    EXPECT_EQ(doc.GetEncrypted(), peDecrypted);
    EXPECT_FALSE(doc.CanDecrypt());
    EXPECT_EQ(doc.Trailer()->FindValueByKeyName("Encrypt"), nullptr);
    EXPECT_EQ(InfoTitle(doc), "Fixture title");
    TPDFPageTree* tree = TPDFPageTree::Of(doc);
    tree->SetPage(1);
    // 39 is the length of the expected text; comparing a prefix leaves open what follows ET, such
    // as the line end put after a layer.
    EXPECT_EQ(tree->ContentData().substr(0, 39), "BT /F1 24 Tf 72 720 Td (Page one) Tj ET");
    EXPECT_FALSE(doc.Decrypt());  // nothing left to decrypt
  }
}

// No call to Decrypt is made here, so each stream has to be decrypted when its content is asked
// for.
TEST(EncryptedDocument, ContentStreamsReadInClearWithoutDecrypt) {
  // rc4_v4_no_cf_length.pdf: a crypt filter without Length takes the
  // encryption dictionary's (128).
  for (const char* name : {"rc4_40.pdf", "rc4_128.pdf", "aes128.pdf", "aes128_objstm.pdf", "aes256_r5.pdf",
                           "aes256.pdf", "rc4_v4_no_cf_length.pdf"}) {
    SCOPED_TRACE(name);
    TPDFDocument doc;
    TPDFPageTree::Install(doc);
    ASSERT_EQ(doc.LoadFromBytes(Fixture(name), ""), lrLoaded);
    TPDFPageTree* tree = TPDFPageTree::Of(doc);
    ASSERT_EQ(tree->GetPageCount(), 3);
    tree->SetPage(2);
    // Compared whole, so a stream that was lost or stayed encrypted is noticed.
    EXPECT_EQ(tree->ContentData(), "0 0 1 rg 10 10 100 100 re f\n0 g\n");
    tree->SetPage(3);
    EXPECT_EQ(tree->ContentData().substr(0, 41), "BT /F1 24 Tf 72 720 Td (Page three) Tj ET");
  }
}

TEST(EncryptedDocument, DecryptByNumberReachesEverythingOnce) {
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(Fixture("rc4_128.pdf"), ""), lrLoaded);
  auto* root = doc.GetRootDict();
  doc.DecryptByNumber(root->IndObjNum());
  int decrypted = 0;
  // FDecrypted adds 0 or 1 for each slot.
  for (int i = 0; i < doc.GetObjCount(); ++i) decrypted += doc.GetSlot(i)->FDecrypted;
  EXPECT_GE(decrypted, 10);  // catalog, page tree, pages, contents, font
  // In a plain document nothing is marked, and reference cycles (Parent and
  // Kids) still end the walk.
  TPDFDocument plain;
  ASSERT_EQ(plain.LoadFromBytes(Fixture("base.pdf"), ""), lrLoaded);
  // The same walk from the catalog as above, now without encryption: it has to return although
  // Parent leads back to nodes already visited, and has to leave the flags unset.
  plain.DecryptByNumber(plain.GetRootDict()->IndObjNum());
  for (int i = 0; i < plain.GetObjCount(); ++i) EXPECT_FALSE(plain.GetSlot(i)->FDecrypted);
}

TEST(FacadeSecurity, StatusAndInfoCodes) {
  // The password columns hold 2 for both questions in the plain file. The encrypted files keep 2
  // for their empty user password and give 3 for the owner password.
  struct Case {
    const char* File;
    int Status, Strength, UserPw, OwnerPw;
  } cases[] = {
      {"base.pdf", 0, 11, 2, 2},     {"rc4_40.pdf", 1, 7, 2, 3},    {"rc4_128.pdf", 1, 8, 2, 3},
      {"aes128.pdf", 1, 12, 2, 3},   {"aes256_r5.pdf", 1, 13, 2, 3}, {"aes256.pdf", 1, 15, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TPDFEngine engine;
    const std::string bytes = Fixture(c.File);
    ASSERT_EQ(engine.LoadFromStream(std::vector<uint8_t>(bytes.begin(), bytes.end()), ""), 1);
    EXPECT_EQ(engine.EncryptionStatus(), c.Status);
    EXPECT_EQ(engine.SecurityInfo(0), c.Status);
    EXPECT_EQ(engine.SecurityInfo(10), c.Strength);
    EXPECT_EQ(engine.SecurityInfo(1), c.UserPw);
    EXPECT_EQ(engine.SecurityInfo(2), c.OwnerPw);
    EXPECT_EQ(engine.SecurityInfo(3), 4);  // printing allowed (P = -4 sets bit 2048 too)
    EXPECT_EQ(engine.SecurityInfo(4), 6);
    EXPECT_EQ(engine.SecurityInfo(11), c.Status ? 3 : 2);
    // Question 99 gets 11, which is also the plain file's answer to question 10, so the value
    // alone does not tell the two cases apart.
    EXPECT_EQ(engine.SecurityInfo(99), 11);
    // The checker's sequence: decrypt, then the user-password question.
    if (engine.EncryptionStatus() > 0) {
      EXPECT_EQ(engine.Decrypt(), 1);
    }
    // Holds for the plain file, which skipped Decrypt, as well as for those just decrypted. The
    // page count shows that the document is still usable afterwards.
    EXPECT_EQ(engine.EncryptionStatus(), 0);
    EXPECT_EQ(engine.SecurityInfo(1), 2);
    EXPECT_EQ(engine.PageCount(), 3);
  }
}

TEST(FacadeSecurity, UserPasswordGives404AndKeepsTheSelection) {
  for (const char* name : {"rc4_128_user.pdf", "aes256_user_owner.pdf"}) {
    SCOPED_TRACE(name);
    TPDFEngine engine;
    const std::string bytes = Fixture(name);
    // One copy of the bytes serves both loads on the same engine, so the second also shows that a
    // refused password does not spoil a later attempt.
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    EXPECT_EQ(engine.LoadFromStream(data, ""), 0);
    EXPECT_EQ(engine.LastErrorCode(), 404);
    EXPECT_EQ(engine.LastErrorCode(), 0);  // reading resets it
    EXPECT_EQ(engine.PageCount(), 1);      // the blank document stays selected
    EXPECT_EQ(engine.LoadFromStream(data, "user"), 1);
    // A user password that is not empty gives 3, where the files of the test above give 2.
    EXPECT_EQ(engine.SecurityInfo(1), 3);
    EXPECT_EQ(engine.SecurityInfo(11), 3);
  }
}

}  // namespace
}  // namespace huecheck
