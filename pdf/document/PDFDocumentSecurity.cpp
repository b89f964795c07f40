// TPDFDocument: the standard security handler's side of a document: reading
// the Encrypt dictionary, checking the password and decrypting objects.
#include "pdf/document/PDFDocument.h"

#include <algorithm>
#include <cmath>

#include "pdf/document/PDFCrypto.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

// --- security

namespace {

// A crypt filter's method by its CFM name; false for one this handler does
// not know.
bool CryptMethodOf(const std::string& CFM, TPDFCryptMethod& Method) {
  if (CFM.empty() || CFM == "None") {
    Method = cmNone;
  } else if (CFM == "V2") {
    Method = cmV2;
  } else if (CFM == "AESV2") {
    Method = cmAESV2;
  } else if (CFM == "AESV3") {
    Method = cmAESV3;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void TPDFDocument::ExtractEncryption() {
  TPDFEncryption& e = FSecurity.FEncryption;
  e.Reset();
  e.Extracted = true;
  e.Length = 0;
  FSecurity.FirstID.clear();
  if (auto* id = PDFCast<TPDFArray>(FTrailer->FindValueByKeyName("ID", false)))
    if (auto* s = PDFCast<TPDFString>(id->GetItem(0))) FSecurity.FirstID = s->AsString();

  TPDFObject* entry = FTrailer->FindValueByKeyName("Encrypt", false);
  e.DictionaryPresent = entry != nullptr;
  if (!entry) return;
  if (auto* ref = PDFCast<TPDFIndRef>(entry)) {
    e.DictionaryObjNum = ref->ObjNum;
    TPDFIndObj* slot = FindObj(ref->ObjNum, ref->GenNum);
    entry = slot ? slot->GetObj() : nullptr;
  }
  auto* d = PDFCast<TPDFDictionary>(entry);
  if (!d) return;
  // Entries may be indirect (a CF dictionary or a crypt filter of its own
  // object, a Length kept apart): one reference is followed everywhere.
  auto num = [&](TPDFDictionary* dict, const char* key, double def) {
    auto* n = dict ? PDFCast<TPDFNumeric>(dict->Get(key)) : nullptr;
    return n ? n->AsDouble() : def;
  };
  auto str = [&](const char* key) {
    auto* s = PDFCast<TPDFString>(d->Get(key));
    return s ? s->AsString() : std::string();
  };
  auto name = [&](TPDFDictionary* dict, const char* key) { return dict ? dict->GetName(key) : std::string(); };
  const int32_t v = int32_t(num(d, "V", 0));
  const int32_t r = int32_t(num(d, "R", 0));
  // Key lengths in bits, held to what an int keeps (absurd values then fall
  // to the 128-bit key like any other length the handler does not know).
  auto bits = [](double V) { return std::isfinite(V) ? std::clamp(V, 0.0, 4096.0) : 0.0; };
  const double length = bits(num(d, "Length", 40));
  int32_t p = 0;
  if (auto* pn = PDFCast<TPDFNumeric>(d->Get("P"))) {
    const double pv = pn->AsDouble();
    if (pv >= 0) {
      const double rounded = std::nearbyint(std::min(pv, 9.2e18));
      p = int32_t(uint32_t(uint64_t(int64_t(rounded)) & 0xFFFFFFFFu));
    } else {
      p = pn->AsInteger();
    }
  }
  if (name(d, "Filter") != "Standard") return;

  bool known = true;
  if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
    e.Length = (v == 1 && r == 2) ? 40 : int32_t(length);
    e.Algorithm = eaRC4;
  } else if ((v == 4 && r == 4) || (v == 5 && (r == 5 || r == 6))) {
    // Crypt filters: CF defines them by name; StrF and StmF pick the ones
    // for strings and streams (Identity, the default, decrypts nothing).
    // The key comes from the first of StmF, StrF and EFF that decrypts.
    std::map<std::string, double> lengths;
    if (TPDFDictionary* cf = d->GetDict("CF")) {
      for (const TPDFEntry& entry : cf->Entries()) {
        const std::string& key = entry.Key->Value();
        TPDFDictionary* filter = cf->GetDict(key);
        TPDFCryptMethod method = cmNone;
        if (!filter || !CryptMethodOf(name(filter, "CFM"), method)) continue;
        e.Filters[key] = method;
        // A crypt filter's Length counts bytes; a value of 40 or more can
        // only be bits.
        const double len = bits(num(filter, "Length", 0));
        if (len > 0) lengths[key] = len < 40 ? len * 8 : len;
      }
    }
    auto methodOf = [&](const std::string& filter, TPDFCryptMethod& method) {
      if (filter == "Identity") {
        method = cmNone;
        return true;
      }
      auto it = e.Filters.find(filter);
      if (it == e.Filters.end()) return false;
      method = it->second;
      return true;
    };
    const std::string strf = d->Get("StrF") ? name(d, "StrF") : "Identity";
    const std::string stmf = d->Get("StmF") ? name(d, "StmF") : "Identity";
    const std::string eff = d->Get("EFF") ? name(d, "EFF") : stmf;
    TPDFCryptMethod effMethod = cmNone;
    known = methodOf(strf, e.StrMethod) && methodOf(stmf, e.StmMethod) && methodOf(eff, effMethod);
    std::string main;
    TPDFCryptMethod mainMethod = cmNone;
    for (const std::string* f : {&stmf, &strf, &eff}) {
      TPDFCryptMethod m = cmNone;
      if (main.empty() && methodOf(*f, m) && m != cmNone) {
        main = *f;
        mainMethod = m;
      }
    }
    // Version 4 knows RC4 and AES-128, version 5 only AES-256.
    for (TPDFCryptMethod m : {e.StrMethod, e.StmMethod, effMethod})
      if (m != cmNone && ((v == 4) != (m != cmAESV3))) known = false;
    auto cfLength = [&](double def) {
      auto it = lengths.find(main);
      return it != lengths.end() ? it->second : def;
    };
    if (v == 5) {
      e.Length = int32_t(cfLength(256));
      e.Algorithm = eaAES256;
      e.OE = str("OE");
      e.UE = str("UE");
      e.Perms = str("Perms");
    } else if (mainMethod == cmAESV2) {
      e.Length = int32_t(cfLength(128));
      e.Algorithm = eaAES128;
    } else {
      // An RC4 crypt filter without a Length of its own takes the
      // dictionary's (40 when that is missing too).
      e.Length = int32_t(cfLength(mainMethod == cmV2 ? length : 128));
      e.Algorithm = eaRC4;
    }
  } else {
    known = false;
  }
  if (!known) {
    e.Length = int32_t(length);
    e.Filters.clear();
    e.StrMethod = e.StmMethod = cmV2;
    return;
  }
  e.V = v;
  e.R = r;
  e.O = str("O");
  e.U = str("U");
  e.P = p;
  if (v == 4 || v == 5)
    if (auto* b = PDFCast<TPDFBoolean>(d->Get("EncryptMetadata"))) e.EncryptMetadata = b->AsBoolean();
  FSecurity.SetPermissionsFromP();
}

TPDFEncrypted TPDFDocument::GetEncrypted() {
  if (!FSecurity.FEncryption.Extracted) ExtractEncryption();
  const TPDFEncryption& e = FSecurity.FEncryption;
  if (!e.DictionaryPresent) return peDecrypted;
  return e.V != 0 ? peEncrypted : peUnknownEncryption;
}

bool TPDFDocument::CanDecrypt() {
  return (FIsUserPassword || FIsOwnerPassword) && GetEncrypted() == peEncrypted;
}

bool TPDFDocument::HasUserPassword() { return GetEncrypted() == peEncrypted && !FUserPasswordBlank; }
bool TPDFDocument::HasOwnerPassword() { return GetEncrypted() == peEncrypted && !FOwnerPasswordBlank; }
int32_t TPDFDocument::EncryptionStrength() {
  GetEncrypted();
  return FSecurity.FEncryption.Length;
}

void TPDFDocument::CheckPassword(const std::string& Password) {
  FIsUserPassword = FIsOwnerPassword = false;
  const TPDFEncrypted state = GetEncrypted();
  if (state == peDecrypted) {
    FIsUserPassword = FIsOwnerPassword = Password.empty();
    return;
  }
  if (state != peEncrypted) {
    FPassword.clear();
    FSecurity.IndObjEncKey.clear();
    return;
  }
  if (FSecurity.CheckUserPassword(Password)) {
    FIsUserPassword = true;
    FPassword = Password;
    FSecurity.IndObjEncKey = FSecurity.EncryptionKey;
  }
  // The empty password is tried as the owner password too, as readers do:
  // a file whose owner password is empty opens without a password.
  const bool aes256 = FSecurity.FEncryption.Algorithm == eaAES256;
  if (FSecurity.CheckOwnerPassword(Password)) {
    FIsOwnerPassword = true;
    FPassword = Password;
    FSecurity.IndObjEncKey = FSecurity.EncryptionKey;
  }
  if (!FIsUserPassword && !FIsOwnerPassword) {
    FPassword.clear();
    FSecurity.IndObjEncKey.clear();
  } else if (FIsUserPassword && !FIsOwnerPassword && !aes256) {
    // The failed owner check derived another key; the object key comes from
    // the accepted password.
    FSecurity.EncryptionKey = FSecurity.IndObjEncKey;
  }
}

const std::string& TPDFDocument::KeyFor(TObjectKeys& Keys, TPDFCryptMethod Method) {
  const size_t m = size_t(Method);
  if (!Keys.Made[m]) {
    Keys.Made[m] = true;
    Keys.Key[m] = FSecurity.ObjectKey(Keys.ObjNum, Keys.GenNum, Method);
  }
  return Keys.Key[m];
}

TPDFCryptMethod TPDFDocument::StreamMethod(TPDFStream* Stream) {
  const TPDFEncryption& e = FSecurity.FEncryption;
  TPDFDictionary* d = Stream->GetDict();
  const std::string type = d->DictType();
  // Cross-reference streams are never encrypted, nor the metadata when the
  // dictionary says so.
  if (type == "XRef" || (type == "Metadata" && !e.EncryptMetadata)) return cmNone;
  // A Crypt filter first in the stream's own filters names its crypt filter
  // (Identity when it names none).
  TPDFObject* filter = d->Get("Filter");
  if (auto* a = PDFCast<TPDFArray>(filter)) filter = a->GetItemFollow(0);
  auto* first = PDFCast<TPDFName>(filter);
  if (!first || first->Value() != "Crypt") return e.StmMethod;
  TPDFObject* parms = d->Get("DecodeParms");
  if (auto* a = PDFCast<TPDFArray>(parms)) parms = a->GetItemFollow(0);
  auto* pd = PDFCast<TPDFDictionary>(parms);
  const std::string name = pd && pd->Get("Name") ? pd->GetName("Name") : "Identity";
  auto it = e.Filters.find(name);
  return it != e.Filters.end() && name != "Identity" ? it->second : cmNone;
}

void TPDFDocument::DecryptObject(TPDFObject* Obj, TObjectKeys& Keys, int Depth) {
  if (!Obj || Depth > PDFMaxNestingDepth) return;
  const TPDFEncryption& e = FSecurity.FEncryption;
  switch (Obj->Kind()) {
    case stString: {
      const std::string& key = KeyFor(Keys, e.StrMethod);
      if (key.empty()) break;  // nothing to decrypt, or no key for it
      auto* s = static_cast<TPDFString*>(Obj);
      const bool changed = s->Changed();
      s->MutableValue() = FSecurity.DecryptBytes(e.StrMethod, key, s->AsString());
      s->SetChanged(changed);
      break;
    }
    case stArray:
      for (TPDFObject* item : static_cast<TPDFArray*>(Obj)->Items()) DecryptObject(item, Keys, Depth + 1);
      break;
    case stDictionary:
      for (const TPDFEntry& entry : static_cast<TPDFDictionary*>(Obj)->Entries())
        DecryptObject(entry.Value, Keys, Depth + 1);
      break;
    case stStream: {
      auto* s = static_cast<TPDFStream*>(Obj);
      TPDFDictionary* d = s->GetDict();
      const bool changed = s->Changed(), dchanged = d->Changed();
      const TPDFCryptMethod method = StreamMethod(s);
      if (const std::string& key = KeyFor(Keys, method); !key.empty()) {
        s->MutableRawData() = FSecurity.DecryptBytes(method, key, s->RawData());
        auto* len = PDFCast<TPDFNumeric>(d->FindValueByKeyName("Length", false));
        if (len) {
          const bool lchanged = len->Changed();
          len->SetTo(double(s->RawData().size()));
          len->SetChanged(lchanged);
        } else {
          d->Add("Length", FPool->NewNumeric(double(s->RawData().size())));
        }
      }
      DecryptObject(d, Keys, Depth + 1);
      s->SetChanged(changed);
      d->SetChanged(dchanged);
      break;
    }
    default:
      break;
  }
}

bool TPDFDocument::Decrypt() {
  // A document whose strings and streams are in clear is readable without a
  // password; its encryption goes as well.
  if (GetEncrypted() != peEncrypted ||
      !(FIsUserPassword || FIsOwnerPassword || !FSecurity.FEncryption.NeedsKey()))
    return false;
  for (size_t i = 0; i < FIndObjList.size(); ++i) {
    TPDFIndObj& slot = FIndObjList[i];
    if (slot.FCompact) continue;
    try {
      slot.GetObj();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
    }
    slot.FDecrypted = false;
  }
  TPDFObject* enc = FTrailer->FindValueByKeyName("Encrypt", false);
  FTrailer->DeleteEntryByKeyName("Encrypt");
  if (auto* ref = PDFCast<TPDFIndRef>(enc)) {
    TPDFIndObj* slot = FindObj(ref->ObjNum, ref->GenNum);
    if (slot && PDFCast<TPDFDictionary>(slot->GetObj())) DeleteSlot(slot->FObjNum, slot->FGenNum);
  }
  FSecurity.FEncryption.Extracted = false;
  return true;
}

void TPDFDocument::DecryptByNumber(int32_t ObjNum) {
  // Walks everything reachable from the object without recursion, also
  // through objects that were decrypted before; a visited set ends
  // reference cycles.
  std::set<int32_t> seen;
  std::vector<int32_t> todo{ObjNum};
  while (!todo.empty()) {
    int32_t n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    TPDFIndObj* slot = FindObj(n);
    if (!slot) continue;
    TPDFObject* obj = slot->GetObj();  // decrypts it on first use
    std::vector<std::pair<TPDFObject*, int>> stack{{obj, 0}};
    while (!stack.empty()) {
      auto [o, depth] = stack.back();
      stack.pop_back();
      if (!o || depth > PDFMaxNestingDepth) continue;
      if (auto* r = PDFCast<TPDFIndRef>(o)) {
        todo.push_back(r->ObjNum);
      } else if (auto* a = PDFCast<TPDFArray>(o)) {
        for (TPDFObject* item : a->Items()) stack.push_back({item, depth + 1});
      } else if (auto* d = PDFCast<TPDFDictionary>(o)) {
        for (const TPDFEntry& e : d->Entries()) stack.push_back({e.Value, depth + 1});
      } else if (auto* s = PDFCast<TPDFStream>(o)) {
        stack.push_back({s->GetDict(), depth + 1});
      }
    }
  }
}

}  // namespace huecheck
