// Thin wrappers over nettle for the primitives the standard security handler
// needs. Byte strings travel as std::string (one byte per char).
#pragma once

#include <string>

namespace huecheck {

namespace pdfcrypto {

std::string MD5(const std::string& Data);
std::string SHA256(const std::string& Data);
std::string SHA384(const std::string& Data);
std::string SHA512(const std::string& Data);

// RC4 is symmetric: the same call encrypts and decrypts. An empty key or a
// key longer than 256 bytes yields the data unchanged.
std::string RC4(const std::string& Key, const std::string& Data);

// AES in CBC mode without padding. Key is 16 (AES-128) or 32 (AES-256)
// bytes, IV 16 bytes; the data length must be a multiple of 16, otherwise
// the trailing partial block is dropped. A bad key length yields "".
std::string AESCBCDecrypt(const std::string& Key, const std::string& IV, const std::string& Data);
std::string AESCBCEncrypt(const std::string& Key, const std::string& IV, const std::string& Data);

}  // namespace pdfcrypto

}  // namespace huecheck
