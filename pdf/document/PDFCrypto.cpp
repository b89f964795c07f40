#include "pdf/document/PDFCrypto.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <cstdint>

namespace huecheck::pdfcrypto {

namespace {

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* U8(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, size_t, const uint8_t*),
          void (*Digest)(Ctx*, size_t, uint8_t*)>
std::string Hash(const std::string& Data, size_t Size) {
  Ctx ctx;
  Init(&ctx);
  Update(&ctx, Data.size(), U8(Data));
  std::string out(Size, '\0');
  Digest(&ctx, Size, U8(out));
  return out;
}

}  // namespace

std::string MD5(const std::string& Data) {
  return Hash<md5_ctx, md5_init, md5_update, md5_digest>(Data, MD5_DIGEST_SIZE);
}
std::string SHA256(const std::string& Data) {
  return Hash<sha256_ctx, sha256_init, sha256_update, sha256_digest>(Data, SHA256_DIGEST_SIZE);
}
std::string SHA384(const std::string& Data) {
  return Hash<sha512_ctx, sha384_init, sha512_update, sha384_digest>(Data, SHA384_DIGEST_SIZE);
}
std::string SHA512(const std::string& Data) {
  return Hash<sha512_ctx, sha512_init, sha512_update, sha512_digest>(Data, SHA512_DIGEST_SIZE);
}

std::string RC4(const std::string& Key, const std::string& Data) {
  if (Key.empty() || Key.size() > ARCFOUR_MAX_KEY_SIZE) return Data;
  arcfour_ctx ctx;
  arcfour_set_key(&ctx, Key.size(), U8(Key));
  std::string out(Data.size(), '\0');
  if (!Data.empty()) arcfour_crypt(&ctx, Data.size(), U8(out), U8(Data));
  return out;
}

namespace {

// One pass of AES-CBC over whole blocks in either direction.
std::string AESCBC(const std::string& Key, const std::string& IV, const std::string& Data, bool Encrypt) {
  if (IV.size() != AES_BLOCK_SIZE) return {};
  const size_t len = Data.size() - Data.size() % AES_BLOCK_SIZE;
  if (len == 0) return {};
  std::string iv = IV;
  std::string out(len, '\0');
  auto run = [&](auto& ctx, auto setKey, auto cipher) {
    setKey(&ctx, U8(Key));
    auto* f = reinterpret_cast<nettle_cipher_func*>(cipher);
    if (Encrypt)
      cbc_encrypt(&ctx, f, AES_BLOCK_SIZE, U8(iv), len, U8(out), U8(Data));
    else
      cbc_decrypt(&ctx, f, AES_BLOCK_SIZE, U8(iv), len, U8(out), U8(Data));
  };
  if (Key.size() == AES128_KEY_SIZE) {
    aes128_ctx ctx;
    if (Encrypt)
      run(ctx, aes128_set_encrypt_key, aes128_encrypt);
    else
      run(ctx, aes128_set_decrypt_key, aes128_decrypt);
  } else if (Key.size() == AES256_KEY_SIZE) {
    aes256_ctx ctx;
    if (Encrypt)
      run(ctx, aes256_set_encrypt_key, aes256_encrypt);
    else
      run(ctx, aes256_set_decrypt_key, aes256_decrypt);
  } else {
    return {};
  }
  return out;
}

}  // namespace

std::string AESCBCDecrypt(const std::string& Key, const std::string& IV, const std::string& Data) {
  return AESCBC(Key, IV, Data, false);
}

std::string AESCBCEncrypt(const std::string& Key, const std::string& IV, const std::string& Data) {
  return AESCBC(Key, IV, Data, true);
}

}  // namespace huecheck::pdfcrypto
