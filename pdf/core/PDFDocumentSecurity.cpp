// TPDFDocument: the standard security handler's side of a document: reading
// the Encrypt dictionary, checking the password and decrypting objects.
#include "pdf/core/PDFDocument.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/PDFCrypto.h"
#include "pdf/core/PDFParser.h"

namespace huecheck {

// --- security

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
  auto num = [&](TPDFDictionary* dict, const char* key, double def) {
    auto* n = PDFCast<TPDFNumeric>(dict->FindValueByKeyName(key, false));
    return n ? n->AsDouble() : def;
  };
  auto str = [&](const char* key) {
    auto* s = PDFCast<TPDFString>(d->FindValueByKeyName(key, false));
    return s ? s->AsString() : std::string();
  };
  auto name = [&](TPDFDictionary* dict, const char* key) {
    auto* n = PDFCast<TPDFName>(dict ? dict->FindValueByKeyName(key, false) : nullptr);
    return n ? n->Value() : std::string();
  };
  const int32_t v = int32_t(num(d, "V", 0));
  const int32_t r = int32_t(num(d, "R", 0));
  const double length = num(d, "Length", 40);
  int32_t p = 0;
  if (auto* pn = PDFCast<TPDFNumeric>(d->FindValueByKeyName("P", false))) {
    const double pv = pn->AsDouble();
    if (pv >= 0) {
      const double rounded = std::nearbyint(std::min(pv, 9.2e18));
      p = int32_t(uint32_t(uint64_t(int64_t(rounded)) & 0xFFFFFFFFu));
    } else {
      p = pn->AsInteger();
    }
  }
  if (name(d, "Filter") != "Standard") return;

  // Crypt filters of V 4 and 5: StdCF used for strings and streams.
  auto* cf = PDFCast<TPDFDictionary>(d->FindValueByKeyName("CF", false));
  auto* stdcf = cf ? PDFCast<TPDFDictionary>(cf->FindValueByKeyName("StdCF", false)) : nullptr;
  const bool stdFilters = name(d, "StrF") == "StdCF" && name(d, "StmF") == "StdCF" && stdcf;
  const std::string cfm = name(stdcf, "CFM");
  auto cfLength = [&](double def) {
    auto* n = stdcf ? PDFCast<TPDFNumeric>(stdcf->FindValueByKeyName("Length", false)) : nullptr;
    return n ? n->AsDouble() * 8 : def;
  };

  bool known = true;
  if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
    e.Length = (v == 1 && r == 2) ? 40 : int32_t(length);
    e.Algorithm = eaRC4;
  } else if (v == 4 && r == 4 && stdFilters && cfm == "AESV2") {
    e.Length = int32_t(cfLength(128));
    e.Algorithm = eaAES128;
  } else if (v == 4 && r == 4 && stdFilters && cfm == "V2") {
    e.Length = int32_t(cfLength(40));
    e.Algorithm = eaRC4;
  } else if (v == 5 && (r == 5 || r == 6) && stdFilters && cfm == "AESV3") {
    e.Length = int32_t(cfLength(128));
    e.Algorithm = eaAES256;
    e.OE = str("OE");
    e.UE = str("UE");
    e.Perms = str("Perms");
  } else {
    known = false;
  }
  if (!known) {
    e.Length = int32_t(length);
    return;
  }
  e.V = v;
  e.R = r;
  e.O = str("O");
  e.U = str("U");
  e.P = p;
  if (v == 4 || v == 5)
    if (auto* b = PDFCast<TPDFBoolean>(d->FindValueByKeyName("EncryptMetadata", false)))
      e.EncryptMetadata = b->AsBoolean();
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
  const bool aes256 = FSecurity.FEncryption.Algorithm == eaAES256;
  if ((!aes256 || !Password.empty()) && FSecurity.CheckOwnerPassword(Password)) {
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

void TPDFDocument::DecryptObject(TPDFObject* Obj, const std::string& Key, int Depth) {
  if (!Obj || Depth > PDFMaxNestingDepth) return;
  switch (Obj->SpyType()) {
    case stString: {
      auto* s = static_cast<TPDFString*>(Obj);
      const bool changed = s->Changed();
      s->MutableValue() = FSecurity.DecryptBytes(Key, s->AsString());
      s->SetChanged(changed);
      break;
    }
    case stArray:
      for (TPDFObject* item : static_cast<TPDFArray*>(Obj)->Items()) DecryptObject(item, Key, Depth + 1);
      break;
    case stDictionary:
      for (const TPDFEntry& entry : static_cast<TPDFDictionary*>(Obj)->Entries())
        DecryptObject(entry.Value, Key, Depth + 1);
      break;
    case stStream: {
      auto* s = static_cast<TPDFStream*>(Obj);
      TPDFDictionary* d = s->GetDict();
      const bool changed = s->Changed(), dchanged = d->Changed();
      s->MutableRawData() = FSecurity.DecryptBytes(Key, s->RawData());
      auto* len = PDFCast<TPDFNumeric>(d->FindValueByKeyName("Length", false));
      if (len) {
        const bool lchanged = len->Changed();
        len->SetTo(double(s->RawData().size()));
        len->SetChanged(lchanged);
      } else {
        d->Add("Length", FStructure->NewNumeric(double(s->RawData().size())));
      }
      DecryptObject(d, Key, Depth + 1);
      s->SetChanged(changed);
      d->SetChanged(dchanged);
      break;
    }
    default:
      break;
  }
}

bool TPDFDocument::Decrypt() {
  if (GetEncrypted() != peEncrypted || !(FIsUserPassword || FIsOwnerPassword)) return false;
  for (size_t i = 0; i < FIndObjList.size(); ++i) {
    TPDFIndObj& slot = *FIndObjList[i];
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
