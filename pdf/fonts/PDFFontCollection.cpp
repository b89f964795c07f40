#include "pdf/fonts/PDFFontCollection.h"

#include <algorithm>
#include <cmath>

#include "pdf/fonts/CIDToUnicode.h"
#include "pdf/fonts/CJKFonts.h"
#include "pdf/fonts/PredefinedCMaps.h"
#include "pdf/fonts/SystemFonts.h"
#include "pdf/fonts/TrueTypeGlyphProvider.h"
#include "pdf/fonts/Type1GlyphProvider.h"
#include "pdf/fonts/Type3GlyphProvider.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// Object number in the high half, generation in the low: object 12, generation 0 gives 12 * 2^32.
// The inner casts to uint32_t keep a negative generation from sign-extending over the object
// number.
uint64_t RefKey(int32_t ObjNum, int32_t GenNum) { return (uint64_t(uint32_t(ObjNum)) << 32) | uint32_t(GenNum); }

double NumberOr(TPDFObject* O, double Default) {
  auto* N = PDFCast<TPDFNumeric>(O);
  return (N && std::isfinite(N->AsDouble())) ? N->AsDouble() : Default;
}

// The clamp comes before the cast because converting a double outside the range of int is
// undefined. Callers pass finite values, since NaN would get through the clamp.
int ClampedInt(double V) { return int(std::clamp(V, -1e9, 1e9)); }

// Ascent and Descent of a descriptor: a magnitude of at most 1 is a fraction
// of the em.
double DescriptorMetric(TPDFDictionary* FD, const char* Key) {
  // Larger values lose their fraction, smaller ones are scaled: 718.6 gives 718, 0.75 gives 750
  // and exactly 1 gives 1000. The raw number is read again because truncation has already turned
  // 0.75 into 0.
  double V = std::trunc(NumberOr(FD->Get(Key), 0));
  if (const double Raw = NumberOr(FD->Get(Key), 0); std::fabs(Raw) <= 1) V = Raw * 1000;
  return V;
}

// The provider for a face: TrueType outlines get the TrueType glyph choice,
// everything else the PostScript one.
std::unique_ptr<TGlyphProvider> ProviderFor(const std::shared_ptr<TFreeTypeFace>& Face, bool Substitute,
                                                int32_t Flags) {
  // The choice between the two classes depends on HasGlyf alone; AnalyseFont relies on that when
  // it casts the provider back. A substitute doesn't get the flags, which describe the document's
  // font and not the installed face.
  if (Face->HasGlyf()) {
    auto P = std::make_unique<TTrueTypeGlyphProvider>(Face);
    if (!Substitute) P->SetFlags(Flags);
    return P;
  }
  return std::make_unique<TType1GlyphProvider>(Face, Substitute);
}

// Joins messages with "; " and keeps repeats, unlike AddProblem, which drops a text already found
// anywhere in the record's Problem.
void AppendProblem(std::string& To, const std::string& Text) {
  if (Text.empty()) return;
  if (!To.empty()) To += "; ";
  To += Text;
}

void AddProblem(TFontRecord& R, const std::string& Text) {
  if (Text.empty() || R.Problem.find(Text) != std::string::npos) return;
  if (!R.Problem.empty()) R.Problem += "; ";
  R.Problem += Text;
}

// Registry-Ordering-Supplement; a missing part is empty, the hyphens stay.
std::string SystemInfoOf(TPDFDictionary* Info) {
  if (!Info) return {};
  auto Text = [&](const char* Key) {
    auto* S = PDFCast<TPDFString>(Info->Get(Key));
    return S ? S->AsString() : std::string();
  };
  // A dictionary with none of the three entries gives "--", and no dictionary at all gives an
  // empty string. Both fail the "Adobe-" test in CIDOrderingOf.
  std::string Out = Text("Registry") + "-" + Text("Ordering") + "-";
  if (auto* N = PDFCast<TPDFNumeric>(Info->Get("Supplement")); N && std::isfinite(N->AsDouble()))
    Out += std::to_string(ClampedInt(N->AsDouble()));
  return Out;
}

// The Adobe character collection named by Registry-Ordering-Supplement.
bool CIDOrderingOf(std::string_view Info, TCIDOrdering& O) {
  const size_t Dash = Info.find('-');
  if (Dash == std::string_view::npos || Info.rfind("Adobe-", 0) != 0) return false;
  const size_t End = Info.find('-', Dash + 1);
  // "Adobe-Japan1-6" has its hyphens at 5 and 12, so the ordering passed on is the six characters
  // "Japan1". Without a second hyphen the rest of the text is taken.
  return CIDOrderingFromName(Info.substr(Dash + 1, End == std::string_view::npos ? End : End - Dash - 1), O);
}

}  // namespace

TPDFFontCollection::TPDFFontCollection() = default;
TPDFFontCollection::~TPDFFontCollection() = default;

// Growing the vector moves the owning pointers and not the records, so the address returned here
// stays valid for the maps and callers.
TFontRecord* TPDFFontCollection::Keep(std::unique_ptr<TFontRecord> Record) {
  Record->Masks.SetShare(&FMaskShare);
  FFontData.push_back(std::move(Record));
  return FFontData.back().get();
}

// Analyses on a miss, even when the reference leads to no dictionary: the record then has standard
// names and no provider, and it is cached like the others. A font reached both by reference and as
// a direct dictionary gets two records, as the two maps aren't linked.
TFontRecord* TPDFFontCollection::GetFontData(TPDFIndRef* Ref) {
  if (!Ref) return nullptr;
  const uint64_t Key = RefKey(Ref->ObjNum, Ref->GenNum);
  if (auto It = FByRef.find(Key); It != FByRef.end()) return FFoundFontData = It->second;
  // Past the limit no analysis is done and nothing is entered in the map, so FastGetFontData still
  // returns nullptr for such a font.
  if (FFontData.size() >= MaxFonts) {
    if (!FOverflow) FOverflow = std::make_unique<TFontRecord>();
    return FFoundFontData = FOverflow.get();
  }
  auto Record = AnalyseFont(Ref->Obj());
  Record->ObjNum = Ref->ObjNum;
  Record->GenNum = Ref->GenNum;
  TFontRecord* R = Keep(std::move(Record));
  FByRef.emplace(Key, R);
  return FFoundFontData = R;
}

TFontRecord* TPDFFontCollection::GetFontDataFromDict(TPDFDictionary* Dict) {
  if (!Dict) return nullptr;
  if (auto It = FByDict.find(Dict); It != FByDict.end()) return FFoundFontData = It->second;
  if (FFontData.size() >= MaxFonts) {
    if (!FOverflow) FOverflow = std::make_unique<TFontRecord>();
    return FFoundFontData = FOverflow.get();
  }
  TFontRecord* R = Keep(AnalyseFont(Dict));
  FByDict.emplace(Dict, R);
  return FFoundFontData = R;
}

TFontRecord* TPDFFontCollection::FontFor(TPDFObject* Entry) {
  if (auto* Ref = PDFCast<TPDFIndRef>(Entry)) return GetFontData(Ref);
  if (auto* D = PDFCast<TPDFDictionary>(Entry)) return GetFontDataFromDict(D);
  return nullptr;
}

TFontRecord* TPDFFontCollection::StandardFont(std::string_view BaseFont) {
  const std::string Name(BaseFont.substr(0, 64));
  if (auto It = FStandard.find(Name); It != FStandard.end()) return FFoundFontData = It->second;
  if (!FOwnObjects) FOwnObjects = std::make_unique<TPDFObjectPool>();
  TPDFDictionary* D = FOwnObjects->NewDictionary();
  D->Add("Type", FOwnObjects->NewName("Font"));
  D->Add("Subtype", FOwnObjects->NewName("Type1"));
  D->Add("BaseFont", FOwnObjects->NewName(Name));
  D->Add("Encoding", FOwnObjects->NewName("WinAnsiEncoding"));
  TFontRecord* R = GetFontDataFromDict(D);
  if (FStandard.size() < 64) FStandard.emplace(Name, R);
  return R;
}

// A miss starts no analysis and leaves the current font as it was.
TFontRecord* TPDFFontCollection::FastGetFontData(int32_t ObjNum, int32_t GenNum) {
  auto It = FByRef.find(RefKey(ObjNum, GenNum));
  if (It == FByRef.end()) return nullptr;
  return FFoundFontData = It->second;
}

std::shared_ptr<TFreeTypeFace> TPDFFontCollection::OpenProgram(TPDFStream* Program) {
  if (!Program || FProgramBytes >= MaxProgramBytes) return nullptr;
  auto Data = std::make_shared<std::string>(Program->GetDecodedStream());
  // Bytes count even when the program is then refused. Once one program crosses the limit, the
  // first test turns down later ones before they are decoded.
  FProgramBytes += Data->size();
  if (FProgramBytes > MaxProgramBytes) return nullptr;
  return TFreeTypeFace::Open(FLibrary, std::move(Data));
}

// Fills the record in steps that build on each other: descendant, base encoding, provider,
// Differences, widths. Each early return leaves a record that can be used without a provider.
std::unique_ptr<TFontRecord> TPDFFontCollection::AnalyseFont(TPDFObject* Font) {
  auto R = std::make_unique<TFontRecord>();
  TPDFCharsetNames& N = R->Encoding;
  TPDFCharsetWidths& W = R->Widths;
  EncodingGlyphNames(peStandard, N);
  auto* D = PDFCast<TPDFDictionary>(Font);
  if (!D) return R;
  // Records are keyed by their dictionaries, and Type 3 glyphs are drawn
  // from theirs: the dictionary stays as long as the record.
  D->Keep();

  // Type 0: the descendant font makes the record.
  R->BaseFont = D->GetName("BaseFont");
  std::string Subtype = D->GetName("Subtype");
  // Top stays on the Type 0 dictionary while D moves to the descendant, which holds the
  // descriptor, metrics and CIDSystemInfo. For a simple font both are the same.
  TPDFDictionary* Top = D;
  std::shared_ptr<TFreeTypeFace> ProgramFace;
  if (Subtype == "Type0") {
    R->IsComposite = true;
    // Runs before the descendant is checked, so that a font without one still has a CMap to split
    // its text into codes.
    ReadEncodingCMap(*R, D);
    TPDFArray* Desc = D->GetArray("DescendantFonts");
    auto* DF = Desc && Desc->GetCount() >= 1 ? PDFCast<TPDFDictionary>(Desc->GetItemFollow(0)) : nullptr;
    if (!DF) {
      // Codes still advance by the default width; nothing is drawn.
      AddProblem(*R, "Type 0 font without a descendant font");
      return R;
    }
    const std::string DescSubtype = DF->GetName("Subtype");
    // Just one level of descent is allowed, which also stops a font that lists itself as its
    // descendant.
    if (DescSubtype == "Type0" || DF == D) {
      AddProblem(*R, "Type 0 font whose descendant is a Type 0 font");
      return R;
    }
    D = DF;
    Subtype = DescSubtype;
    R->CIDMetrics.ReadFont(D);
    R->CIDSystemInfo = SystemInfoOf(D->GetDict("CIDSystemInfo"));
  }
  R->SubType = Subtype;

  TPDFDictionary* FD = D->GetDict("FontDescriptor");
  const double Missing = FD ? NumberOr(FD->Get("MissingWidth"), 0) : 0;
  // The starting width of each code; the sources further down overwrite it where they know better.
  W.fill(Missing);
  if (FD) R->Flags = int32_t(std::clamp(NumberOr(FD->Get("Flags"), 0), -2147483648.0, 2147483647.0));

  const std::string B = Top->GetName("BaseFont");
  R->FontName = B;
  // "ABCDEF+X" counts as a subset, while "ABCDEF+" with nothing after the tag doesn't. The six
  // characters themselves aren't checked here.
  R->Subsetted = B.size() > 7 && B[6] == '+';

  // Encoding: a base encoding by name, and the Differences.
  TPDFEncodingVector E = peStandard;
  // Stays false when no known base encoding is named, which lets a PostScript program's built-in
  // encoding replace the names below.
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
    auto P = std::make_unique<TType3GlyphProvider>();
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
        ProgramFace = Face;
        R->GlyphProvider = ProviderFor(Face, false, R->Flags);
        const bool Symbolic = (R->Flags & ffSymbolic) != 0;
        if (!R->IsComposite) {
          if (Face->HasGlyf()) {
            if (Symbolic) {
              // Codes go through the program's own character maps.
              for (int i = 0; i < 256; ++i) N[size_t(i)] = "CID:" + std::to_string(i);
              // Differences would overwrite the "CID:" names just set, such as "CID:65" for code
              // 65.
              Differences = nullptr;
            }
          } else if (!BaseNamed || (TrueType && Symbolic)) {
            // The cast holds because ProviderFor makes a TType1GlyphProvider whenever HasGlyf is
            // false. Differences are still applied over these names later.
            static_cast<TType1GlyphProvider&>(*R->GlyphProvider).GetEncoding(N);
          }
        }
      }
    }
  }

  // A font without a usable program: an installed face stands in.
  if (!R->GlyphProvider && R->IsComposite && D != Top) {
    ChooseCIDStandIn(*R, D, FD);
  } else if (!R->GlyphProvider && Subtype != "Type3") {
    // Set only when no program opened, so the standard widths further down don't touch a font that
    // draws from its own program.
    R->StandardIndex = StandardFontIndex(B);
    const TSystemFontChoice Choice =
        R->StandardIndex ? StandardFontChoice(R->StandardIndex) : ChooseSystemFont(B, R->Flags);
    if (R->StandardIndex == 13 || R->StandardIndex == 14) {
      // The symbol fonts' codes go by their own encoding, whatever base
      // encoding the dictionary names.
      EncodingGlyphNames(R->StandardIndex == 13 ? peSymbol : peZapfDingbats, N);
      R->Enc = R->StandardIndex == 13 ? peSymbol : peZapfDingbats;
    }
    // A descriptor's values take precedence, so the recorded metrics serve only a font without
    // one.
    if (R->StandardIndex && !FD) StandardFontAscentDescent(R->StandardIndex, R->Ascent, R->Descent);
    if (auto Face = InstalledFace(Choice)) {
      R->GlyphProvider = ProviderFor(Face, true, 0);
      R->FontName = Face->FamilyName();
    }
  }

  // Composite fonts end here: the 256-entry names and widths below are for single-byte codes, and
  // CIDMetrics holds theirs.
  if (R->IsComposite) {
    ChooseCIDGlyphs(*R, Top, D, ProgramFace.get());
    return R;
  }

  // Must follow every step that replaces the names and come before the widths, which are looked up
  // by the final names.
  ApplyDifferences(N, Differences);
  if (R->StandardIndex) {
    StandardFontWidths(R->StandardIndex, N, W);
  } else if (R->GlyphProvider && !R->Embedded && !R->Type3()) {
    // A negative width means the face lacks the glyph, and the code then keeps MissingWidth.
    for (size_t c = 0; c < 256; ++c)
      if (const double A = R->GlyphProvider->GlyphWidth(N[c]); A >= 0) W[c] = A;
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
      // Entry i belongs to code FirstChar + i: with FirstChar 32, entry 0 sets code 32. With
      // FirstChar -2, entries 0 and 1 are skipped and entry 2 sets code 0.
      const long long Code = (long long)R->FirstChar + i;
      if (Code > R->LastChar || Code > 255) break;
      if (Code < 0) continue;
      W[size_t(Code)] = NumberOr(Widths->GetItemFollow(i), 0);
    }
  }
  return R;
}

std::shared_ptr<const TPDFCMap> TPDFFontCollection::EmbeddedCMap(TPDFStream* Stream, TPDFCMapChain& Chain,
                                                                 std::string& Error) {
  // A CMap enters this map only when fully loaded, so a stream met again while it is still loading
  // gets past here and is left to the chain to refuse.
  if (auto It = FCMaps.find(Stream); It != FCMaps.end()) return It->second;
  // A direct stream has no object number, so its address identifies it; the prefixes keep the two
  // kinds of key apart.
  const std::string Key = Stream->IndObjNum() > 0 ? "obj " + std::to_string(Stream->IndObjNum())
                                                  : "stream " + std::to_string(uintptr_t(Stream));
  if (std::string Refused; !Chain.Enter(Key, Refused)) {
    AppendProblem(Error, Refused);
    return nullptr;
  }
  // Passes the caller's chain on, so predefined parents are tracked together with the embedded
  // streams above them.
  TPDFCMapLookup Predefined = [](const std::string& Name, TPDFCMapChain& C, std::string& E) {
    return TPredefinedCMaps::Shared().Get(Name, C, E);
  };
  std::string Text = Stream->GetDecodedStream();
  std::shared_ptr<const TPDFCMap> Result;
  TPDFDictionary* Dict = Stream->GetDict();
  TPDFObject* Use = Dict ? Dict->Get("UseCMap") : nullptr;
  auto* UseStream = PDFCast<TPDFStream>(Use);
  auto* UseName = PDFCast<TPDFName>(Use);
  if (UseStream || UseName) {
    // The stream dictionary names the parent. Another embedded CMap is
    // loaded inside the chain, so a stream that names itself, directly or
    // further up, is refused.
    std::string ParseError;
    std::unique_ptr<TPDFCMap> M = TPDFCMap::ParseText(Text, &ParseError);
    AppendProblem(Error, ParseError);
    std::string ParentError;
    std::shared_ptr<const TPDFCMap> Parent =
        UseStream ? EmbeddedCMap(UseStream, Chain, ParentError) : Predefined(UseName->Value(), Chain, ParentError);
    AppendProblem(Error, ParentError);
    // A parent that can't be had or attached leaves the child usable with its own mappings; the
    // reason goes to Error.
    if (Parent && !M->SetParent(std::move(Parent))) AppendProblem(Error, "usecmap chain too deep");
    Result = std::move(M);
  } else {
    std::string LoadError;
    Result = TPDFCMap::Load(Text, Predefined, Chain, LoadError);
    AppendProblem(Error, LoadError);
  }
  Chain.Leave();
  Stream->Keep();  // the key must stay this stream for the document's life
  FCMaps.emplace(Stream, Result);
  return Result;
}

// Leaves Script and AdobeGIDType0 in the record besides the provider; ChooseCIDGlyphs reads
// AdobeGIDType0 afterwards.
void TPDFFontCollection::ChooseCIDStandIn(TFontRecord& R, TPDFDictionary* CIDFont,
                                          TPDFDictionary* Descriptor) {
  const bool TrueType = R.SubType == "CIDFontType2";
  std::string B = CIDFont->GetName("BaseFont");
  // The descendant's own name comes first, then the one of the Type 0 dictionary.
  if (B.empty()) B = R.BaseFont;
  std::string Panose;
  if (TPDFDictionary* Style = Descriptor ? Descriptor->GetDict("Style") : nullptr)
    if (auto* P = PDFCast<TPDFString>(Style->Get("Panose"))) Panose = P->AsString();

  // The script from the CMap, else from the character collection.
  TCJKScript Script = CJKScriptForCMap(R.CIDEncoding, R.CIDSystemInfo);
  TCIDOrdering O;
  if (Script == csNone && CIDOrderingOf(R.CIDSystemInfo, O)) Script = CJKScriptForOrdering(O);
  R.Script = Script;

  // CIDs of the Adobe Identity collection number glyphs in the standard
  // string order.
  R.AdobeGIDType0 = R.CIDSystemInfo == "Adobe-Identity-0";
  if (R.AdobeGIDType0 && TrueType) B = NormaliseIdentityFontName(B);
  // A face name that is Japanese whatever the CMap says makes the script.
  const TCJKFace Named = CJKFaceForFont(B, TrueType, R.Flags, Panose);
  if (Named.Script != csNone) R.Script = Named.Script;
  TSystemFontChoice Choice;
  if (R.Script != csNone) {
    Choice = ChooseCJKFont(R.Script, Named.Face, B, R.Flags);
  } else {
    Choice = ChooseSystemFont(B, R.Flags);
  }
  auto Face = InstalledFace(Choice);
  // A face that cannot be opened: the default stand-in by the flags.
  if (!Face) Face = InstalledFace(ChooseSystemFont("", R.Flags));
  if (Face) {
    R.GlyphProvider = ProviderFor(Face, true, 0);
    R.FontName = Face->FamilyName();
  }
}

// Leaves R.CMap set on every path, with Vertical taken from it; what went wrong is kept in the
// record's Problem.
void TPDFFontCollection::ReadEncodingCMap(TFontRecord& R, TPDFDictionary* Type0) {
  TPDFObject* Enc = Type0->Get("Encoding");
  std::string Error;
  std::shared_ptr<const TPDFCMap> M;
  if (auto* Name = PDFCast<TPDFName>(Enc)) {
    R.CIDEncoding = Name->Value();
    M = TPredefinedCMaps::Shared().Get(R.CIDEncoding, Error);
  } else if (auto* Stream = PDFCast<TPDFStream>(Enc)) {
    TPDFCMapChain Chain;
    M = EmbeddedCMap(Stream, Chain, Error);
    if (M) R.CIDEncoding = M->Name();
    // The name is copied before this test, so an empty CMap whose name ends in "-V" still falls
    // back to Identity-V.
    if (M && M->Empty()) {
      AppendProblem(Error, "embedded CMap maps nothing");
      M = nullptr;
    }
  } else {
    Error = Enc ? "Type 0 font with an Encoding that is neither a name nor a CMap stream"
                : "Type 0 font without an Encoding";
  }
  if (!Error.empty()) AddProblem(R, "CMap: " + Error);
  if (!M) {
    // What cannot be had is read as Identity-H (Identity-V for a name that
    // says vertical).
    const bool V = R.CIDEncoding.size() >= 2 && R.CIDEncoding.compare(R.CIDEncoding.size() - 2, 2, "-V") == 0;
    M = TPDFCMap::Identity(V);
    AddProblem(R, std::string("text read as ") + (V ? "Identity-V" : "Identity-H"));
  }
  R.CMap = std::move(M);
  R.Vertical = R.CMap->IsVertical();
}

void TPDFFontCollection::ChooseCIDGlyphs(TFontRecord& R, TPDFDictionary* Type0, TPDFDictionary* CIDFont,
                                         TFreeTypeFace* Program) {
  if (!R.GlyphProvider) return;
  if (Program) {
    if (R.SubType == "CIDFontType2") {
      TPDFObject* Map = CIDFont->Get("CIDToGIDMap");
      if (auto* S = PDFCast<TPDFStream>(Map)) {
        std::string Store;
        const std::string_view Bytes = S->DecodedView(Store);
        // A trailing odd byte is ignored, so 5 bytes give 2 entries, and MaxCIDs bounds the table
        // whatever the stream's length.
        const size_t Count = std::min(Bytes.size() / 2, size_t(TFreeTypeFace::MaxCIDs));
        R.CIDToGID.resize(Count);
        // Two bytes per CID, high byte first: CID 3 is read from bytes 6 and 7, and 01 2C there
        // means glyph 300.
        for (size_t C = 0; C < Count; ++C)
          R.CIDToGID[C] = uint16_t((uint8_t(Bytes[2 * C]) << 8) | uint8_t(Bytes[2 * C + 1]));
        R.HasCIDToGIDMap = true;
      }
    } else if (!Program->HasGlyf()) {
      // A PostScript program brings its own CID table; an empty one leaves HasCIDToGIDMap false.
      R.CIDToGID = Program->CIDToGlyphMap();
      R.HasCIDToGIDMap = !R.CIDToGID.empty();
    }
    return;
  }
  // An installed face stands in: it knows Unicode values, not CIDs.
  if (auto* ToUnicode = PDFCast<TPDFStream>(Type0->Get("ToUnicode"))) {
    TPDFCMapChain Chain;
    std::string Ignored;  // text extraction's business; drawing falls back
    R.ToUnicodeMap = EmbeddedCMap(ToUnicode, Chain, Ignored);
  }
  // CIDs become Unicode values through the ToUnicode map, else the table of
  // the character collection the CMap or the font names, else (Adobe
  // Identity) the standard strings.
  TCIDOrdering O;
  // The CMap's script is asked before the font's collection, the same order as in
  // ChooseCIDStandIn.
  if (const TCJKScript ByCMap = CJKScriptForCMap(R.CIDEncoding, R.CIDSystemInfo); ByCMap != csNone) {
    R.Collection = &TCIDToUnicode::ForOrdering(CJKOrdering(ByCMap));
    R.CIDByUnicode = true;
  } else if (CIDOrderingOf(R.CIDSystemInfo, O)) {
    R.Collection = &TCIDToUnicode::ForOrdering(O);
    R.CIDByUnicode = true;
  } else if (R.AdobeGIDType0 || (R.ToUnicodeMap && R.CMap && R.CMap->IsIdentity())) {
    R.CIDByUnicode = true;
  }
}

}  // namespace huecheck
