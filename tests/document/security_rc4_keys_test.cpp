// RC4 files of every key length class of the standard security handler (40
// bits at revisions 2 and 3, 56, 64 and 128 bits), written by
// fixtures/make_rc4_fixtures.py with keys computed there. Each must open
// with the empty user password and with the owner password, and its content
// stream must decode to the plain bytes, the bytes qpdf decrypts when qpdf is
// installed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "tests/support/TestFiles.h"

namespace huecheck {
namespace {

const std::string kContent = "0 0 1 rg 10 10 100 100 re f\n1 0 0 RG 5 w 0 0 m 200 200 l S\n";

// qpdf's decrypted data of object 4 of a fixture; empty when qpdf is
// missing or fails.
std::string QpdfContent(const std::string& Name) {
  const std::string Cmd = "qpdf --show-object=4 --filtered-stream-data '" +
                          test::SourcePath("tests/document/fixtures/" + Name) + "' 2>/dev/null";
  FILE* P = ::popen(Cmd.c_str(), "r");
  if (!P) return "";
  std::string Out;
  char Buf[512];
  while (size_t N = fread(Buf, 1, sizeof Buf, P)) Out.append(Buf, N);
  return ::pclose(P) == 0 ? Out : "";
}

struct TRC4File {
  const char* Name;
  int R, Length;
};

const TRC4File kFiles[] = {{"rc4_key40_r2.pdf", 2, 40},
                           {"rc4_key40_r3.pdf", 3, 40},
                           {"rc4_key56_r3.pdf", 3, 56},
                           {"rc4_key64_r3.pdf", 3, 64},
                           {"rc4_key128_r3.pdf", 3, 128}};

void ExpectOpensAndDecrypts(const std::string& Password) {
  const bool Qpdf = std::system("qpdf --version >/dev/null 2>&1") == 0;
  for (const TRC4File& F : kFiles) {
    SCOPED_TRACE(std::string(F.Name) + " password '" + Password + "'");
    TPDFDocument Doc;
    TPDFPageTree::Install(Doc);
    ASSERT_EQ(Doc.LoadFromBytes(test::Fixture(F.Name), Password), lrLoaded);
    EXPECT_EQ(Doc.Security().FEncryption.R, F.R);
    EXPECT_EQ(Doc.Security().FEncryption.Length, F.Length);
    ASSERT_EQ(TPDFPageTree::Of(Doc)->GetPageCount(), 1);
    auto* Content = PDFCast<TPDFStream>(Doc.GetObject(4));
    ASSERT_NE(Content, nullptr);
    const std::string Ours = Content->GetDecodedStream();
    EXPECT_EQ(Ours, kContent);
    if (Qpdf) {
      EXPECT_EQ(Ours, QpdfContent(F.Name));
    }
    auto* Title = PDFCast<TPDFString>(Doc.GetInfoDict()->Get("Title"));
    ASSERT_NE(Title, nullptr);
    EXPECT_EQ(Title->AsString(), "Secret title");
  }
}

TEST(EncryptedDocument, RC4KeysOfEveryLengthDecrypt) { ExpectOpensAndDecrypts(""); }

// The owner key hashes the first n bytes of the digest in each of its 50
// rounds, as qpdf, MuPDF, Poppler and Ghostscript do: they open these files
// with "owner" (a key from the whole digest opened none of the short ones).
TEST(EncryptedDocument, RC4OwnerPasswordOfEveryKeyLength) { ExpectOpensAndDecrypts("owner"); }

}  // namespace
}  // namespace huecheck
