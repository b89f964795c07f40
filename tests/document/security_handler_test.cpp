// Password checks and key derivation of the standard security handler, over
// the Encrypt values of files that qpdf wrote (user password empty, owner
// password "owner"); the expected file keys are the ones qpdf reports.
#include <gtest/gtest.h>

#include "pdf/document/PDFCrypto.h"
#include "pdf/document/PDFSecurity.h"

namespace huecheck {
namespace {

// Turns hex text into bytes: "c9" becomes the single byte 201. Digits are taken in pairs, so a
// last odd digit is dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::string Hex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(char(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}
// The digits are lower case because the results are compared as text with the Key column.
std::string ToHex(const std::string& b) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// One encrypted file: the inputs as hex text and, in Key and Strength, the results expected from
// them. The pointers must not be null, as Make builds a std::string from each input.
struct Vector {
  const char* Name;
  int V, R, Length;
  TPDFEncryptionAlgorithm Algorithm;
  const char *O, *U, *OE, *UE, *Perms, *ID, *Key;
  int Strength;
};

// Tests pick rows by position (0 for 40-bit RC4, 2 for AES-128, 4 for R 6), so new rows belong at
// the end. The rc4_128 and aes128 rows share one O because it depends on the passwords and key
// length, not on the ID or the cipher.
const Vector kVectors[] = {
    {"rc4_40", 1, 2, 40, eaRC4, "c92422687facee686e373f10b5c7d04738053152f7e2ee30e11c69ec442576ab",
     "f44f02341e02e6bb164fd0bdaa7b39cbd6af0902cfdf4148491fa055329017b1", "", "", "",
     "49bba02ae2774af366a3eab5a9d1bda2", "772c2ebd9f", esRC4_40},
    {"rc4_128", 2, 3, 128, eaRC4, "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
     "73ee9eaee7f55260691b1726b3b782840122456a91bae5134273a6db134c87c4", "", "", "",
     "856e577930b5c2902ebd6c1717de3382", "5ef5dd1f80f144f3eb7fa3f948c217a2", esRC4_128},
    {"aes128", 4, 4, 128, eaAES128, "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5",
     "95a1bf5dbc0bb8c16bd36af5baaf71750122456a91bae5134273a6db134c87c4", "", "", "",
     "75406993fd1b1c5f0b7f72a610029ec4", "401ec6412dc416570c26889b8c318120", esAES128},
    {"aes256_r5", 5, 5, 256, eaAES256,
     "92c8c92db48f7f9a03924cbe02f0a0531b2e0ccd916dd1291d78b424fc42bba331ff9192ee0b82520afe6b1113515c3b",
     "de41ac04a386f01e20e5bbc7ff7265e76098848099f141c77f6275b1ebf496f432195174d9af8e931b259af5dafa298c",
     "369d64492d1bc2ec1a44357b2cc9fa9d95e03bede90f5b9e324cb5b2a320366b",
     "6f067e1fb59205a4e30c1872132c09b3b65fd8ba544209e1a45d00ba9d21b42f", "a2e51d0a95ebe1cb2205f42975754567",
     "59b5816b3f86e21a427cbc56b0a5dcf0", "c266dcb0194bdd3070229de77f2b8fbcc0dbe55179caa7519298610ef91f7df8",
     esAES256R5},
    {"aes256_r6", 5, 6, 256, eaAES256,
     "8a26b0fa7868a15600dd572da6a535d2787a7004b4f0fc9e7e6a0f1e3c1e820d2c8a8cfe210ad6c2c08b146bf7859daa",
     "30c9718345d98d76d0f6ab67b4fe1b5136ad03d2c58032ff2f2705d862f82bf5ab086773f0d96d9201c131b45f4b4f8d",
     "2bd089cd47fce0ca35dbe7a499dd368dae41129a3cf75e3da3125b54a3916632",
     "4e2ba1333fa4860eab5ec7cfec687f92683103bb0c498193c48f612350b2aef9", "776900c97e57a466a67d1526c0b84eb5",
     "d26bf1087a5f15e5b09b5715d6acb059", "80dfecd93bc9cf6260ed0d9de2dcbf9ff2ddff1f243a455500d9f039a839b7af",
     esAES256R6},
};

// Builds a handler as it stands before any password check: Key and Strength are left out, so a
// test can find them only as results of the check.
TPDFSecurityHandler Make(const Vector& v) {
  TPDFSecurityHandler h;
  h.FEncryption.V = v.V;
  h.FEncryption.R = v.R;
  h.FEncryption.Length = v.Length;
  h.FEncryption.Algorithm = v.Algorithm;
  h.FEncryption.O = Hex(v.O);
  h.FEncryption.U = Hex(v.U);
  h.FEncryption.OE = Hex(v.OE);
  h.FEncryption.UE = Hex(v.UE);
  h.FEncryption.Perms = Hex(v.Perms);
  // Up to R 4 these bits are hashed into the file key, so another value would make the first three
  // rows fail their password checks.
  h.FEncryption.P = -4;
  h.FirstID = Hex(v.ID);
  return h;
}

TEST(SecurityHandler, EmptyUserPasswordAndOwnerPasswordGiveTheFileKey) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.Name);
    TPDFSecurityHandler h = Make(v);
    ASSERT_TRUE(h.CheckUserPassword(""));
    EXPECT_EQ(ToHex(h.EncryptionKey), v.Key);
    EXPECT_EQ(h.FEncryptionStrength, v.Strength);

    // A fresh handler, so that the key compared below cannot be one left over from the user
    // password check.
    TPDFSecurityHandler o = Make(v);
    ASSERT_TRUE(o.CheckOwnerPassword("owner"));
    EXPECT_EQ(ToHex(o.EncryptionKey), v.Key);

    TPDFSecurityHandler w = Make(v);
    EXPECT_FALSE(w.CheckUserPassword("wrong"));
    EXPECT_FALSE(w.CheckOwnerPassword("wrong"));
    EXPECT_FALSE(w.CheckOwnerPassword(""));  // the owner password is not empty
  }
}

// Starts from a P of 0, which R 6 allows because its file key does not depend on P. The -4 can
// then come only from the decrypted Perms block, and the permission flags have to follow the new
// value.
TEST(SecurityHandler, PermsBlockReplacesP) {
  TPDFSecurityHandler h = Make(kVectors[4]);
  h.FEncryption.P = 0;
  ASSERT_TRUE(h.CheckUserPassword(""));
  EXPECT_EQ(h.FEncryption.P, -4);
  EXPECT_EQ(h.FPermissions, 1 | 2 | 4 | 8);
}

TEST(SecurityHandler, EncryptMetadataFalseAddsFourFFBytesToTheKey) {
  // Same inputs except the metadata flag: the file keys must differ, and the
  // key with the flag cleared is MD5 over the input that ends in FF FF FF FF.
  TPDFSecurityHandler a = Make(kVectors[2]), b = Make(kVectors[2]);
  // The row is R 4, the first revision at which this flag enters the key.
  b.FEncryption.EncryptMetadata = false;
  a.CheckUserPassword("");
  // This check cannot succeed, since the row's U was made with the flag set. The results of both
  // calls are therefore not asserted, and the test relies on EncryptionKey being stored even when
  // the password is refused.
  b.CheckUserPassword("");
  EXPECT_NE(a.EncryptionKey, b.EncryptionKey);
  std::string in = TPDFSecurityHandler::PasswordPadding() + b.FEncryption.O + std::string("\xFC\xFF\xFF\xFF", 4) +
                   b.FirstID + std::string(4, '\xFF');
  std::string k = pdfcrypto::MD5(in);
  // From R 3 on the digest is hashed fifty times more. A 128-bit key uses all 16 bytes, so nothing
  // is cut off between rounds or at the end.
  for (int i = 0; i < 50; ++i) k = pdfcrypto::MD5(k);
  EXPECT_EQ(b.EncryptionKey, k);
}

TEST(SecurityHandler, ObjectKeysAndAESStringDecryption) {
  TPDFSecurityHandler h = Make(kVectors[2]);
  ASSERT_TRUE(h.CheckUserPassword(""));
  // ObjectKey starts from this field, not from EncryptionKey, so it has to be filled before the
  // first object key is asked for.
  h.IndObjEncKey = h.EncryptionKey;
  std::string key = h.ObjectKey(7, 0);
  // Object 7, generation 0 gives 07 00 00 and 00 00, and AES adds the four salt letters. The
  // length 5 is needed because the literal holds zero bytes and would otherwise end after 07.
  EXPECT_EQ(key, pdfcrypto::MD5(h.EncryptionKey + std::string("\x07\x00\x00\x00\x00", 5) + "sAlT"));

  const std::string iv(16, '\x11');
  const std::string plain = "Fixture title";
  // The title has 13 bytes, so three bytes of value 3 fill the block of 16.
  std::string padded = plain + std::string(3, '\x03');
  // Encrypted data carries its vector in front: 16 bytes of vector and one block, 32 in all.
  std::string enc = iv + pdfcrypto::AESCBCEncrypt(key, iv, padded);
  EXPECT_EQ(h.DecryptBytes(key, enc), plain);
  EXPECT_EQ(h.DecryptBytes(key, enc.substr(0, 8)), "");         // shorter than the vector
  EXPECT_EQ(h.DecryptBytes(key, iv), "");                       // vector only
  EXPECT_EQ(h.DecryptBytes(key, enc + "abc"), "");              // not whole blocks
  // The last byte claims five padding bytes but only three hold 5; the two before them are the
  // letters "le". The length is valid, so the padding alone makes the result empty.
  std::string badPad = iv + pdfcrypto::AESCBCEncrypt(key, iv, plain + std::string(3, '\x05'));
  EXPECT_EQ(h.DecryptBytes(key, badPad), "");

  TPDFSecurityHandler r = Make(kVectors[0]);
  ASSERT_TRUE(r.CheckUserPassword(""));
  r.IndObjEncKey = r.EncryptionKey;
  EXPECT_EQ(r.ObjectKey(2, 0).size(), 10u);  // 5 + 5 bytes for 40-bit RC4
  // RC4 is its own inverse, so the encrypting call produces the test data; there is no vector and
  // no padding to strip.
  EXPECT_EQ(r.DecryptBytes(r.ObjectKey(2, 0), pdfcrypto::RC4(r.ObjectKey(2, 0), plain)), plain);
}

TEST(SecurityHandler, PasswordBytes) {
  EXPECT_EQ(TPDFSecurityHandler::ToSingleByte("abc"), "abc");
  // C3 A9 is U+00E9 and keeps its value as byte E9. E2 82 AC is U+20AC, which lies above 255 and
  // has to be mapped to byte 80.
  EXPECT_EQ(TPDFSecurityHandler::ToSingleByte("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80");  // e-acute, euro
  // Three bytes form one character without a single-byte form, so one question mark comes out, not
  // three.
  EXPECT_EQ(TPDFSecurityHandler::ToSingleByte("\xE4\xB8\xAD"), "?");
  // A padded password has 32 bytes: an empty one is all padding, and one of 40 is cut to its first
  // 32 with no padding added.
  EXPECT_EQ(TPDFSecurityHandler::PadPassword("").size(), 32u);
  EXPECT_EQ(TPDFSecurityHandler::PadPassword(std::string(40, 'x')), std::string(32, 'x'));
}

}  // namespace
}  // namespace huecheck
