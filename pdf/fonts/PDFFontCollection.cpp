#include "pdf/fonts/PDFFontCollection.h"

#include <algorithm>
#include <cmath>

#include "pdf/core/PDFObject.h"
#include "pdf/fonts/PDFTrueTypeRasterizer.h"
#include "pdf/fonts/PDFType1Decoder.h"
#include "pdf/fonts/PDFType3Rasterizer.h"
#include "pdf/fonts/SystemFonts.h"

namespace huecheck {

namespace {

uint64_t RefKey(int32_t ObjNum, int32_t GenNum) { return (uint64_t(uint32_t(ObjNum)) << 32) | uint32_t(GenNum); }

double NumberOr(TPDFObject* O, double Default) {
  auto* N = PDFCast<TPDFNumeric>(O);
  return (N && std::isfinite(N->AsDouble())) ? N->AsDouble() : Default;
}

int ClampedInt(double V) { return int(std::clamp(V, -1e9, 1e9)); }

// Ascent and Descent of a descriptor: a magnitude of at most 1 is a fraction
// of the em.
double DescriptorMetric(TPDFDictionary* FD, const char* Key) {
  double V = std::trunc(NumberOr(FD->Get(Key), 0));
  if (const double Raw = NumberOr(FD->Get(Key), 0); std::fabs(Raw) <= 1) V = Raw * 1000;
  return V;
}

// The provider for a face: TrueType outlines get the TrueType glyph choice,
// everything else the PostScript one.
std::unique_ptr<TPDFFontRasterizer> ProviderFor(const std::shared_ptr<TFreeTypeFace>& Face, bool Substitute,
                                                int32_t Flags) {
  if (Face->HasGlyf()) {
    auto P = std::make_unique<TPDFTrueTypeRasterizer2>(Face);
    if (!Substitute) P->SetFlags(Flags);
    return P;
  }
  return std::make_unique<TPDFType1Decoder>(Face, Substitute);
}

}  // namespace

TPDFFontCollection::TPDFFontCollection() = default;
TPDFFontCollection::~TPDFFontCollection() = default;

TPDFFontCollectionData* TPDFFontCollection::Keep(std::unique_ptr<TPDFFontCollectionData> Record) {
  FFontData.push_back(std::move(Record));
  return FFontData.back().get();
}

TPDFFontCollectionData* TPDFFontCollection::GetFontData(TPDFIndRef* Ref) {
  if (!Ref) return nullptr;
  const uint64_t Key = RefKey(Ref->ObjNum, Ref->GenNum);
  if (auto It = FByRef.find(Key); It != FByRef.end()) return FFoundFontData = It->second;
  if (FFontData.size() >= MaxFonts) {
    if (!FOverflow) FOverflow = std::make_unique<TPDFFontCollectionData>();
    return FFoundFontData = FOverflow.get();
  }
  auto Record = AnalyseFont(Ref->Obj());
  Record->ObjNum = Ref->ObjNum;
  Record->GenNum = Ref->GenNum;
  TPDFFontCollectionData* R = Keep(std::move(Record));
  FByRef.emplace(Key, R);
  return FFoundFontData = R;
}

TPDFFontCollectionData* TPDFFontCollection::GetFontDataFromDict(TPDFDictionary* Dict) {
  if (!Dict) return nullptr;
  if (auto It = FByDict.find(Dict); It != FByDict.end()) return FFoundFontData = It->second;
  if (FFontData.size() >= MaxFonts) {
    if (!FOverflow) FOverflow = std::make_unique<TPDFFontCollectionData>();
    return FFoundFontData = FOverflow.get();
  }
  TPDFFontCollectionData* R = Keep(AnalyseFont(Dict));
  FByDict.emplace(Dict, R);
  return FFoundFontData = R;
}

TPDFFontCollectionData* TPDFFontCollection::FontFor(TPDFObject* Entry) {
  if (auto* Ref = PDFCast<TPDFIndRef>(Entry)) return GetFontData(Ref);
  if (auto* D = PDFCast<TPDFDictionary>(Entry)) return GetFontDataFromDict(D);
  return nullptr;
}

TPDFFontCollectionData* TPDFFontCollection::FastGetFontData(int32_t ObjNum, int32_t GenNum) {
  auto It = FByRef.find(RefKey(ObjNum, GenNum));
  if (It == FByRef.end()) return nullptr;
  return FFoundFontData = It->second;
}

std::shared_ptr<TFreeTypeFace> TPDFFontCollection::OpenProgram(TPDFStream* Program) {
  if (!Program || FProgramBytes >= MaxProgramBytes) return nullptr;
  auto Data = std::make_shared<std::string>(Program->GetDecodedStream());
  FProgramBytes += Data->size();
  if (FProgramBytes > MaxProgramBytes) return nullptr;
  return TFreeTypeFace::Open(FLibrary, std::move(Data));
}

std::unique_ptr<TPDFFontCollectionData> TPDFFontCollection::AnalyseFont(TPDFObject* Font) {
  auto R = std::make_unique<TPDFFontCollectionData>();
  TPDFCharsetNames& N = R->Encoding;
  TPDFCharsetWidths& W = R->Widths;
  EncodingGlyphNames(peStandard, N);
  auto* D = PDFCast<TPDFDictionary>(Font);
  if (!D) return R;

  // Type 0: the descendant font makes the record.
  std::string Subtype = D->GetName("Subtype");
  TPDFDictionary* Top = D;
  if (Subtype == "Type0") {
    TPDFArray* Desc = D->GetArray("DescendantFonts");
    auto* DF = Desc && Desc->GetCount() == 1 ? PDFCast<TPDFDictionary>(Desc->GetItemFollow(0)) : nullptr;
    R->IsComposite = true;
    if (!DF) return R;
    D = DF;
    Subtype = D->GetName("Subtype");
    R->DefaultWidth = NumberOr(D->Get("DW"), 1000);
  }
  R->SubType = Subtype;

  TPDFDictionary* FD = D->GetDict("FontDescriptor");
  const double Missing = FD ? NumberOr(FD->Get("MissingWidth"), 0) : 0;
  W.fill(Missing);
  if (FD) R->Flags = int32_t(std::clamp(NumberOr(FD->Get("Flags"), 0), -2147483648.0, 2147483647.0));

  const std::string B = Top->GetName("BaseFont");
  R->FontName = B;
  R->Subsetted = B.size() > 7 && B[6] == '+';

  // Encoding: a base encoding by name, and the Differences.
  TPDFEncodingVector E = peStandard;
  bool BaseNamed = false;
  TPDFArray* Differences = nullptr;
  if (!R->IsComposite) {
    TPDFObject* Enc = D->Get("Encoding");
    if (auto* Name = PDFCast<TPDFName>(Enc)) {
      BaseNamed = EncodingByName(Name->Value(), E);
    } else if (auto* ED = PDFCast<TPDFDictionary>(Enc)) {
      BaseNamed = EncodingByName(ED->GetName("BaseEncoding"), E);
      Differences = ED->GetArray("Differences");
    }
    EncodingGlyphNames(E, N);
  }

  if (TPDFArray* BBox = D->GetArray("FontBBox"); BBox && BBox->GetCount() == 4)
    for (int i = 0; i < 4; ++i) R->Bound[i] = ClampedInt(NumberOr(BBox->GetItemFollow(i), 0));
  if (FD) {
    R->Ascent = DescriptorMetric(FD, "Ascent");
    R->Descent = DescriptorMetric(FD, "Descent");
  }

  if (Subtype == "Type3") {
    auto P = std::make_unique<TPDFType3Rasterizer>();
    P->LoadFromPDFDict(D);
    R->SetType3(std::move(P));
  } else if (FD) {
    // The embedded program, whatever the key says it is: FreeType tells.
    const bool TrueType = Subtype == "TrueType" || Subtype == "CIDFontType2";
    static const char* const T1Order[] = {"FontFile", "FontFile3", "FontFile2"};
    static const char* const TTOrder[] = {"FontFile2", "FontFile3", "FontFile"};
    TPDFStream* Program = nullptr;
    for (const char* Key : TrueType ? TTOrder : T1Order)
      if ((Program = FD->GetStream(Key))) break;
    if (Program) {
      R->Embedded = true;
      if (auto Face = OpenProgram(Program)) {
        R->Rasterizer = ProviderFor(Face, false, R->Flags);
        const bool Symbolic = (R->Flags & ffSymbolic) != 0;
        if (!R->IsComposite) {
          if (Face->HasGlyf()) {
            if (Symbolic) {
              // Codes go through the program's own character maps.
              for (int i = 0; i < 256; ++i) N[size_t(i)] = "CID:" + std::to_string(i);
              Differences = nullptr;
            }
          } else if (!BaseNamed || (TrueType && Symbolic)) {
            static_cast<TPDFType1Decoder&>(*R->Rasterizer).GetEncoding(N);
          }
        }
      }
    }
  }

  // A font without a usable program: an installed face stands in.
  if (!R->Rasterizer && Subtype != "Type3") {
    R->StandardIndex = StandardFontIndex(B);
    const TSystemFontChoice Choice =
        R->StandardIndex ? StandardFontChoice(R->StandardIndex) : ChooseSystemFont(B, R->Flags);
    if (R->StandardIndex == 13 || R->StandardIndex == 14) {
      // The symbol fonts' codes go by their own encoding, whatever base
      // encoding the dictionary names.
      EncodingGlyphNames(R->StandardIndex == 13 ? peSymbol : peZapfDingbats, N);
      R->Enc = R->StandardIndex == 13 ? peSymbol : peZapfDingbats;
    }
    if (R->StandardIndex && !FD) StandardFontAscentDescent(R->StandardIndex, R->Ascent, R->Descent);
    if (auto Face = InstalledFace(Choice)) {
      R->Rasterizer = ProviderFor(Face, true, 0);
      R->FontName = Face->FamilyName();
    }
  }

  if (!R->IsComposite) {
    ApplyDifferences(N, Differences);
    if (R->StandardIndex) {
      StandardFontWidths(R->StandardIndex, N, W);
    } else if (R->Rasterizer && !R->Embedded && !R->Type3()) {
      for (size_t c = 0; c < 256; ++c)
        if (const double A = R->Rasterizer->GlyphWidth(N[c]); A >= 0) W[c] = A;
    }

    // Widths of the dictionary.
    const double First = NumberOr(D->Get("FirstChar"), 0);
    const double Last = std::min(NumberOr(D->Get("LastChar"), 255), 255.0);
    R->FirstChar = ClampedInt(First);
    R->LastChar = ClampedInt(Last);
    if (TPDFArray* Widths = D->GetArray("Widths")) {
      W.fill(Missing);
      const int Count = std::min(Widths->GetCount(), 256);
      for (int i = 0; i < Count; ++i) {
        const long long Code = (long long)R->FirstChar + i;
        if (Code > R->LastChar || Code > 255) break;
        if (Code < 0) continue;
        W[size_t(Code)] = NumberOr(Widths->GetItemFollow(i), 0);
      }
    }
  }
  return R;
}

}  // namespace huecheck
