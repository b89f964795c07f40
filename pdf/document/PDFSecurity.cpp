/*
 * Tests a password against an Encrypt record and turns it into the file key, then derives object
 * keys from that key and decrypts data with them. Both password checks first set the strength,
 * which decides key length and hashing rounds. For RC4 and AES-128 the owner check recovers the
 * user password from O and hands it to the user check; AES-256 takes one path for either password.
 * The checks leave their results in the handler's fields. None of them fills IndObjEncKey, which
 * ObjectKey needs for RC4 and AES-128.
 */
#include "pdf/document/PDFSecurity.h"

#include <algorithm>
#include <vector>

#include "pdf/document/PDFCrypto.h"

namespace huecheck {

using namespace pdfcrypto;

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F (0 where the byte is unused).
const char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes UTF-8; a byte that does not start a valid sequence stands for itself.
std::vector<char32_t> DecodeUtf8(const std::string& s) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // The line above gives bytes from 0xF8 a length of 2, since they also pass the 0xE0 test; this
    // makes them single bytes again.
    if (c >= 0xF8) extra = 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    bool ok = extra > 0 && i + size_t(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (d & 0x3F);
    }
    if (extra > 0 && ok) {
      out.push_back(cp);
      i += extra + 1;
    } else {
      // Only the lead byte is consumed, so the bytes after it are decoded afresh.
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// Exactly 48 bytes, so that the fixed offsets 32 and 40 in CheckAES256 exist even when U or O is
// short.
std::string Fill48(const std::string& s) {
  std::string r = s.substr(0, 48);
  r.resize(48, '\0');
  return r;
}

}  // namespace

const std::string& TPDFSecurityHandler::PasswordPadding() {
  // The length is given because the padding contains zero bytes, at which a plain C string would
  // end.
  static const std::string pad(
      "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
      "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
      32);
  return pad;
}

std::string TPDFSecurityHandler::ToSingleByte(const std::string& Utf8) {
  std::string out;
  for (char32_t cp : DecodeUtf8(Utf8)) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(char(cp));
      continue;
    }
    // The table index is the distance from 0x80: U+20AC is entry 0 and becomes byte 0x80.
    const char32_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), cp);
    out.push_back(hit != std::end(kCp1252High) ? char(0x80 + (hit - kCp1252High)) : '?');
  }
  return out;
}

std::string TPDFSecurityHandler::PadPassword(const std::string& Bytes) {
  // A 3-byte password gets the first 29 padding bytes, an empty one the whole padding, and one of
  // 32 bytes or more none.
  std::string p = Bytes.substr(0, 32);
  p += PasswordPadding().substr(0, 32 - p.size());
  return p;
}

std::string TPDFSecurityHandler::HashR6(const std::string& Input, const std::string& Password,
                                        const std::string& UserData) {
  std::string k = SHA256(Input);
  for (int r = 0;; ++r) {
    std::string unit = Password + k + UserData;
    std::string k1;
    k1.reserve(unit.size() * 64);
    // 64 copies make the length a multiple of the 16-byte AES block, whatever the password's
    // length.
    for (int i = 0; i < 64; ++i) k1 += unit;
    std::string e = AESCBCEncrypt(k.substr(0, 16), k.substr(16, 16), k1);
    // The first 16 bytes as a big-endian number modulo 3: 256 = 1 (mod 3),
    // so the sum of the bytes has the same remainder.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += uint8_t(e[i]);
    switch (sum % 3) {
      case 0: k = SHA256(e); break;
      case 1: k = SHA384(e); break;
      default: k = SHA512(e); break;
    }
    // At least 64 rounds run. At r = 63 the last byte must be at most 32; the limit grows by one
    // each round, so r = 286 ends the loop at the latest.
    if (r >= 63 && int(uint8_t(e.back())) <= r - 31) break;
  }
  return k.substr(0, 32);
}

void TPDFSecurityHandler::SetPermissionsFromP() {
  const uint32_t p = uint32_t(FEncryption.P);
  // The order of bits changes: 8 becomes 4 and 16 becomes 2. P = -44 has 4 and 16 set but not 8 or
  // 32, which gives 3.
  FPermissions = ((p & 4) ? 1 : 0) | ((p & 8) ? 4 : 0) | ((p & 16) ? 2 : 0) | ((p & 32) ? 8 : 0);
  FExtraPermissions = ((p & 256) ? 1 : 0) | ((p & 512) ? 2 : 0) | ((p & 1024) ? 4 : 0) | ((p & 2048) ? 8 : 0);
}

void TPDFSecurityHandler::SetStrength() {
  const int len = FEncryption.Length;
  // Any length outside 40 to 127, 0 included, counts as 128 bits.
  FEncryptionStrength = len == 40 ? esRC4_40 : (len >= 41 && len <= 127) ? esRC4_41to127 : esRC4_128;
  if (FEncryption.Algorithm == eaAES128) FEncryptionStrength = esAES128;
  if (FEncryption.Algorithm == eaAES256) FEncryptionStrength = FEncryption.R == 6 ? esAES256R6 : esAES256R5;
}

int TPDFSecurityHandler::KeyBytes() const {
  switch (FEncryptionStrength) {
    case esRC4_40: return 5;
    case esRC4_41to127: return FEncryption.Length / 8;
    default: return 16;
  }
}

std::string TPDFSecurityHandler::FileKeyR2to4(const std::string& Padded) const {
  const uint32_t p = uint32_t(FEncryption.P);
  std::string in = Padded + FEncryption.O;
  // P goes in lowest byte first: -44 is hashed as D4 FF FF FF.
  for (int i = 0; i < 4; ++i) in.push_back(char((p >> (8 * i)) & 0xFF));
  in += FirstID;
  if (!FEncryption.EncryptMetadata) in += std::string(4, '\xFF');
  const size_t n = size_t(KeyBytes());
  std::string h = MD5(in);
  if (FEncryptionStrength != esRC4_40 || FEncryption.R > 2)
    for (int i = 0; i < 50; ++i) h = MD5(h.substr(0, n));
  return h.substr(0, n);
}

std::string TPDFSecurityHandler::ComputeU(const std::string& Key) const {
  if (FEncryptionStrength == esRC4_40 && FEncryption.R == 2) return RC4(Key, PasswordPadding());
  std::string u = RC4(Key, MD5(PasswordPadding() + FirstID));
  for (int i = 1; i <= 19; ++i) {
    std::string k = Key;
    for (char& c : k) c = char(uint8_t(c) ^ i);
    u = RC4(k, u);
  }
  // Only the first 16 bytes carry the result; the zeros fill U to 32 bytes, and the check leaves
  // them out.
  return u + std::string(16, '\0');
}

bool TPDFSecurityHandler::CheckUserPaddedR2to4(const std::string& Padded) {
  std::string key = FileKeyR2to4(Padded);
  UserKey = ComputeU(key);
  // Set before the comparison, so a wrong password also replaces the key; only the return value
  // tells whether it fits.
  EncryptionKey = key;
  if (FEncryption.Length == 40 && FEncryption.R < 3) return UserKey == FEncryption.U;
  return FEncryption.U.size() >= 16 && UserKey.compare(0, 16, FEncryption.U, 0, 16) == 0;
}

bool TPDFSecurityHandler::CheckAES256(const std::string& Password, bool Owner) {
  const std::string pw = Password.substr(0, 127);
  // Each holds a 32-byte hash, an 8-byte salt for checking the password and an 8-byte salt for the
  // key that unwraps the file key.
  const std::string u48 = Fill48(FEncryption.U), o48 = Fill48(FEncryption.O);
  const std::string& src = Owner ? o48 : u48;
  // Owner hashes also cover all 48 bytes of U, which ties them to the user entry.
  const std::string udata = Owner ? u48 : std::string();
  auto hash = [&](const std::string& x) {
    return FEncryption.R == 6 ? HashR6(x, pw, udata) : SHA256(x);
  };
  if (hash(pw + src.substr(32, 8) + udata) != src.substr(0, 32)) return false;
  std::string interKey = hash(pw + src.substr(40, 8) + udata);
  EncryptionKey = AESCBCDecrypt(interKey, std::string(16, '\0'), Owner ? FEncryption.OE : FEncryption.UE);
  if (EncryptionKey.size() > 32) EncryptionKey.resize(32);
  std::string perms = AESCBCDecrypt(EncryptionKey, std::string(16, '\0'), FEncryption.Perms);
  // P is replaced only when the decrypted block shows this mark; otherwise the earlier P and
  // permissions stay.
  if (perms.size() >= 12 && perms.compare(9, 3, "adb") == 0) {
    uint32_t p = 0;
    for (int i = 0; i < 4; ++i) p |= uint32_t(uint8_t(perms[i])) << (8 * i);
    FEncryption.P = int32_t(p);
    SetPermissionsFromP();
  }
  return true;
}

bool TPDFSecurityHandler::CheckUserPassword(const std::string& Password) {
  SetStrength();
  if (FEncryption.Algorithm == eaAES256) return CheckAES256(Password, false);
  return CheckUserPaddedR2to4(PadPassword(ToSingleByte(Password)));
}

bool TPDFSecurityHandler::CheckOwnerPassword(const std::string& Password) {
  SetStrength();
  if (FEncryption.Algorithm == eaAES256) return CheckAES256(Password, true);
  const size_t n = size_t(KeyBytes());
  std::string h = MD5(PadPassword(ToSingleByte(Password)));
  // Each round hashes the first n bytes of the last digest, as the user key
  // does and as the files' writers do: for keys under 128 bits, hashing the
  // whole digest gives a key that no writer used.
  if (FEncryptionStrength != esRC4_40 || FEncryption.R > 2)
    for (int i = 0; i < 50; ++i) h = MD5(h.substr(0, n));
  OwnerKey = h.substr(0, n);
  std::string user;
  if (FEncryption.R == 2) {
    user = RC4(OwnerKey, FEncryption.O);
  } else {
    user = FEncryption.O;
    // Undoes twenty RC4 passes in reverse order; the last, with i = 0, uses the plain key.
    for (int i = 19; i >= 0; --i) {
      std::string k = OwnerKey;
      for (char& c : k) c = char(uint8_t(c) ^ i);
      user = RC4(k, user);
    }
  }
  return CheckUserPaddedR2to4(PadPassword(user));
}

TPDFCryptMethod TPDFSecurityHandler::AlgorithmMethod() const {
  switch (FEncryption.Algorithm) {
    case eaAES128: return cmAESV2;
    case eaAES256: return cmAESV3;
    default: return cmV2;
  }
}

std::string TPDFSecurityHandler::ObjectKey(int32_t ObjNum, int32_t GenNum, TPDFCryptMethod Method) const {
  if (Method == cmNone) return {};
  if (Method == cmAESV3) return EncryptionKey;
  if (IndObjEncKey.empty()) return {};
  std::string in = IndObjEncKey;
  for (int i = 0; i < 3; ++i) in.push_back(char((uint32_t(ObjNum) >> (8 * i)) & 0xFF));
  for (int i = 0; i < 2; ++i) in.push_back(char((uint32_t(GenNum) >> (8 * i)) & 0xFF));
  if (Method == cmAESV2) in += "sAlT";
  // A 5-byte file key gives a 10-byte object key; from 11 bytes on the result stays at 16, the
  // size of an MD5 digest.
  return MD5(in).substr(0, size_t(std::min(KeyBytes() + 5, 16)));
}

std::string TPDFSecurityHandler::DecryptBytes(TPDFCryptMethod Method, const std::string& ObjKey,
                                              const std::string& Data) const {
  if (Method == cmNone) return Data;
  if (Method == cmV2) return RC4(ObjKey, Data);
  // The first 16 bytes are the IV, so at least one more block must follow.
  if (Data.size() < 16 || (Data.size() - 16) % 16 != 0 || Data.size() == 16) return {};
  std::string out = AESCBCDecrypt(ObjKey, Data.substr(0, 16), Data.substr(16));
  const int v = uint8_t(out.back());
  if (v < 1 || v > 16 || size_t(v) > out.size()) return {};
  // The last v bytes must all equal v: 32 decrypted bytes ending in five 05 bytes leave 27.
  for (size_t i = out.size() - size_t(v); i < out.size(); ++i)
    if (uint8_t(out[i]) != v) return {};
  out.resize(out.size() - size_t(v));
  return out;
}

// Assigning a fresh handler also resets the keys, the permissions and FirstID.
void TPDFSecurityHandler::Clear() { *this = TPDFSecurityHandler(); }

}  // namespace huecheck
