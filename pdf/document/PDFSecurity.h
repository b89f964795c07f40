// The standard security handler: the extracted Encrypt record, password
// checks for revisions 2 to 6, the file key, per-object keys and the
// decryption of strings and stream data. Nothing here encrypts documents.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace huecheck {

enum TPDFEncryptionAlgorithm { eaRC4 = 0, eaAES128 = 1, eaAES256 = 2 };
enum TPDFEncrypted { peDecrypted = 0, peEncrypted = 1, peUnknownEncryption = 2 };
// How a crypt filter treats strings or stream data: not at all (Identity,
// CFM None), RC4 (V2), AES-128 (AESV2) or AES-256 (AESV3).
enum TPDFCryptMethod { cmNone = 0, cmV2 = 1, cmAESV2 = 2, cmAESV3 = 3 };

// The Encrypt entries as far as this handler understands them. V stays 0
// when the dictionary is not one the handler can open.
struct TPDFEncryption {
  bool DictionaryPresent = false;
  bool Extracted = false;
  int32_t Length = 0;
  int32_t R = 0;
  int32_t V = 0;
  std::string O, U, OE, UE, Perms;
  int32_t P = 0;
  TPDFEncryptionAlgorithm Algorithm = eaRC4;
  int32_t DictionaryObjNum = 0;
  bool EncryptMetadata = true;
  // What StrF and StmF name (RC4 for both below V 4), and every crypt filter
  // of CF by name, for streams that name their own.
  TPDFCryptMethod StrMethod = cmV2;
  TPDFCryptMethod StmMethod = cmV2;
  std::map<std::string, TPDFCryptMethod> Filters;

  // Strings or streams need the file key (with Identity filters for both,
  // only embedded files are encrypted and the pages are in clear).
  bool NeedsKey() const { return StrMethod != cmNone || StmMethod != cmNone; }
  void Reset() { *this = TPDFEncryption(); }
};

// Key strength codes (FEncryptionStrength).
enum : int {
  esRC4_40 = 0,
  esRC4_128 = 1,
  esAES128 = 2,
  esAES256R5 = 3,
  esRC4_41to127 = 5,
  esAES256R6 = 6,
};

class TPDFSecurityHandler {
 public:
  TPDFEncryption FEncryption;
  std::string FirstID;  // first string of the trailer's ID, or empty

  int FEncryptionStrength = 0;
  std::string EncryptionKey;  // file key of the last derivation
  std::string IndObjEncKey;   // file key used for object keys
  std::string UserKey;        // computed U of the last user check
  std::string OwnerKey;       // RC4 key of the last owner check
  int FPermissions = 0;
  int FExtraPermissions = 0;

  // The 32-byte padding string of the standard.
  static const std::string& PasswordPadding();
  // UTF-8 text to the single-byte code page used for RC4 and AES-128
  // passwords (Windows-1252; unmappable characters become '?').
  static std::string ToSingleByte(const std::string& Utf8);
  // Cut to 32 bytes and completed with the padding string.
  static std::string PadPassword(const std::string& Bytes);
  // Revision 6 hash (the standard's algorithm 2.B).
  static std::string HashR6(const std::string& Input, const std::string& Password, const std::string& UserData);

  // Sets FPermissions and FExtraPermissions from P.
  void SetPermissionsFromP();

  // Both derive EncryptionKey as a side effect. The password is UTF-8 text.
  bool CheckUserPassword(const std::string& Password);
  bool CheckOwnerPassword(const std::string& Password);

  // File-key length in bytes for RC4 and AES-128.
  int KeyBytes() const;
  // The key for the strings or streams of one object that Method decrypts
  // (from IndObjEncKey, or the file key itself for AES-256); without a
  // method, the one of the document's algorithm.
  std::string ObjectKey(int32_t ObjNum, int32_t GenNum, TPDFCryptMethod Method) const;
  std::string ObjectKey(int32_t ObjNum, int32_t GenNum) const { return ObjectKey(ObjNum, GenNum, AlgorithmMethod()); }
  // Decrypts one string or one stream's data with an object key. AES data
  // that are too short, not whole blocks or badly padded give "".
  std::string DecryptBytes(TPDFCryptMethod Method, const std::string& ObjKey, const std::string& Data) const;
  std::string DecryptBytes(const std::string& ObjKey, const std::string& Data) const {
    return DecryptBytes(AlgorithmMethod(), ObjKey, Data);
  }
  // The method that goes with FEncryption.Algorithm.
  TPDFCryptMethod AlgorithmMethod() const;

  void Clear();

 private:
  void SetStrength();
  std::string FileKeyR2to4(const std::string& Padded) const;
  std::string ComputeU(const std::string& Key) const;
  bool CheckUserPaddedR2to4(const std::string& Padded);
  bool CheckAES256(const std::string& Password, bool Owner);
};

}  // namespace huecheck
