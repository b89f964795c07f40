#include "pdf/color/ColorSpace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {


inline double Operand(const double* In, size_t Count, size_t I) {
  if (I >= Count || std::isnan(In[I])) return 0;
  return In[I];
}

inline void PutColor(uint32_t V, uint8_t* RGB) {
  RGB[0] = ColorValueRed(V);
  RGB[1] = ColorValueGreen(V);
  RGB[2] = ColorValueBlue(V);
}

std::string DecodedData(TPDFStream* S) {
  try {
    return S->GetDecodedStream();
  } catch (...) {
    return {};
  }
}

bool IsGrayName(std::string_view N) { return N == "DeviceGray" || N == "CalGray"; }
bool IsRGBName(std::string_view N) { return N == "DeviceRGB" || N == "CalRGB"; }

constexpr std::string_view FamilyNames[] = {"", "DeviceGray", "DeviceRGB", "DeviceCMYK", "Lab",
                                            "Separation", "DeviceN", "Indexed", "Pattern"};

}  // namespace

std::string ICCBasedAlternate(TPDFObject* Stream) {
  auto* S = PDFCast<TPDFStream>(FollowRef(Stream));
  const TPDFDictionary* D = S ? S->GetDict() : PDFCast<TPDFDictionary>(FollowRef(Stream));
  if (!D) return {};
  if (auto* Alt = PDFCast<TPDFName>(D->Get("Alternate"))) return Alt->Value();
  switch (int(D->GetNumber("N", 0))) {
    case 1: return "DeviceGray";
    case 3: return "DeviceRGB";
    case 4: return "DeviceCMYK";
    default: return {};
  }
}

// ---------------------------------------------------------------------------

std::unique_ptr<TPDFColorSpace> TPDFColorSpace::Load(TPDFObject* Source, TPDFColorManager& CM) {
  auto* A = PDFCast<TPDFArray>(FollowRef(Source));
  if (!A) return nullptr;
  const std::string Family = FirstName(A);
  if (Family == "Lab") {
    auto S = std::make_unique<TPDFLabColorSpace>(CM);
    S->LoadFrom(A);
    return S;
  }
  if (Family == "Separation") {
    auto S = std::make_unique<TPDFSeparationColorSpace>(CM);
    S->LoadFrom(*A);
    return S;
  }
  if (Family == "DeviceN") {
    auto S = std::make_unique<TPDFDeviceNColorSpace>(CM);
    S->LoadFrom(*A);
    return S;
  }
  if (Family == "Indexed" && A->GetCount() >= 4) {
    auto S = std::make_unique<TPDFIndexedColorSpace>(CM);
    S->LoadFrom(*A);
    return S;
  }
  return nullptr;
}

void TPDFColorSpace::GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) {
  const int N = ComponentCount();
  if (N <= 0 || N > MaxComponents) {
    std::memset(RGB, 0, 3 * Count);
    return;
  }
  double In[MaxComponents];
  const uint8_t* Last = nullptr;
  uint32_t LastColor = 0;
  for (size_t I = 0; I < Count; ++I, Samples += N, RGB += 3) {
    if (!Last || std::memcmp(Last, Samples, size_t(N)) != 0) {
      for (int J = 0; J < N; ++J) In[J] = Samples[J] / 255.0;
      LastColor = GetColor(In, size_t(N));
      Last = Samples;
    }
    PutColor(LastColor, RGB);
  }
}

// ---------------------------------------------------------------------------
// Lab

void TPDFLabColorSpace::LoadFrom(TPDFObject* Source) {
  TPDFObject* O = FollowRef(Source);
  if (auto* A = PDFCast<TPDFArray>(O)) O = A->GetItemFollow(1);
  auto* D = PDFCast<TPDFDictionary>(O);
  if (!D) return;
  double W[3];
  if (ExactNumbers(D->GetArray("WhitePoint"), 3, W)) FWhitePoint = {W[0], W[1], W[2]};
  double R[4];
  if (ExactNumbers(D->GetArray("Range"), 4, R)) FLabRange = {R[0], R[1], R[2], R[3]};
}

TPDFRGBColor TPDFLabColorSpace::GetRGB(const TPDFLabColor& C) {
  FColorManager->SetWhitePoint(FWhitePoint.X, FWhitePoint.Y, FWhitePoint.Z);
  FColorManager->SetLabRange(FLabRange.aMin, FLabRange.aMax, FLabRange.bMin, FLabRange.bMax);
  return FColorManager->Lab2RGB(C);
}

uint32_t TPDFLabColorSpace::GetColor(const double* In, size_t Count) {
  return FColorManager->RGB2Color(GetRGB({Operand(In, Count, 0), Operand(In, Count, 1), Operand(In, Count, 2)}));
}

void TPDFLabColorSpace::GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) {
  GetRGB({});  // installs the white point and range once for the row
  const double AScale = (FLabRange.aMax - FLabRange.aMin) / 255, BScale = (FLabRange.bMax - FLabRange.bMin) / 255;
  const uint8_t* Last = nullptr;
  uint32_t LastColor = 0;
  for (size_t I = 0; I < Count; ++I, Samples += 3, RGB += 3) {
    if (!Last || std::memcmp(Last, Samples, 3) != 0) {
      const TPDFLabColor C{Samples[0] * 100.0 / 255, FLabRange.aMin + Samples[1] * AScale,
                           FLabRange.bMin + Samples[2] * BScale};
      LastColor = FColorManager->RGB2Color(FColorManager->Lab2RGB(C));
      Last = Samples;
    }
    PutColor(LastColor, RGB);
  }
}

// ---------------------------------------------------------------------------
// Separation and DeviceN

void TPDFTintColorSpace::LoadAlternate(TPDFObject* Alt, TPDFObject* Transform) {
  FAlternate = FirstName(Alt);
  if (FAlternate == "ICCBased") {
    if (auto* A = PDFCast<TPDFArray>(FollowRef(Alt))) {
      std::string Device = ICCBasedAlternate(A->GetItem(1));
      if (!Device.empty()) FAlternate = Device;
    }
  } else if (FAlternate == "Lab") {
    FLabColorSpace = std::make_unique<TPDFLabColorSpace>(*FColorManager);
    FLabColorSpace->LoadFrom(Alt);
  }
  if (FAlternate == "DeviceCMYK") FAltFamily = cfCMYK;
  else if (IsRGBName(FAlternate) || FAlternate == "ICCBased") FAltFamily = cfRGB;
  else if (FAlternate == "Lab") FAltFamily = cfLab;
  else if (IsGrayName(FAlternate)) FAltFamily = cfGray;
  FTintTransform = TPDFFunction::FunctionFactory(Transform);
}

uint32_t TPDFTintColorSpace::Transform(const double* In, size_t Count) {
  FHasCMYK = false;
  if (!FTintTransform) return ColorBlack;
  double Y[TPDFFunction::MaxValues];
  const int Outs = FTintTransform->OutputCount();
  FTintTransform->RunFunction(In, Count, Y, size_t(Outs));
  if (Outs == 4 && FAltFamily == cfCMYK) {
    FLastCMYK = {Y[0], Y[1], Y[2], Y[3]};
    FHasCMYK = true;
    return FColorManager->CMYK2Color(FLastCMYK);
  }
  if (Outs == 3 && FAltFamily == cfRGB)
    return FColorManager->RGB2Color({Y[0], Y[1], Y[2]});
  if (Outs == 3 && FAltFamily == cfLab) {
    // Converted in the alternate's own white point and range.
    if (FLabColorSpace) return FColorManager->RGB2Color(FLabColorSpace->GetRGB({Y[0], Y[1], Y[2]}));
    return FColorManager->RGB2Color(FColorManager->Lab2RGB({Y[0], Y[1], Y[2]}));
  }
  if (Outs == 1 && FAltFamily == cfGray) return GrayToColor(Y[0]);
  return ColorBlack;
}

void TPDFSeparationColorSpace::LoadFrom(const TPDFArray& A) {
  if (auto* N = PDFCast<TPDFName>(A.GetItemFollow(1))) FSeparationName = N->Value();
  LoadAlternate(A.GetItem(2), A.GetItem(3));
}

uint32_t TPDFSeparationColorSpace::GetColor(const double* In, size_t Count) {
  const double Tint = Operand(In, Count, 0);
  return Transform(&Tint, 1);
}

void TPDFSeparationColorSpace::GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) {
  if (FTable.empty()) {
    FTable.resize(256);
    for (int I = 0; I < 256; ++I) {
      const double Tint = I / 255.0;
      FTable[size_t(I)] = Transform(&Tint, 1);
    }
  }
  for (size_t I = 0; I < Count; ++I, RGB += 3) PutColor(FTable[Samples[I]], RGB);
}

void TPDFDeviceNColorSpace::LoadFrom(const TPDFArray& A) {
  if (auto* Names = PDFCast<TPDFArray>(A.GetItemFollow(1))) {
    FComponentCount = Names->GetCount();
    const int Keep = std::min(FComponentCount, MaxComponents);
    for (int I = 0; I < Keep; ++I) {
      auto* N = PDFCast<TPDFName>(Names->GetItemFollow(I));
      FColorNames.push_back(N ? N->Value() : std::string());
    }
  }
  LoadAlternate(A.GetItem(2), A.GetItem(3));
}

uint32_t TPDFDeviceNColorSpace::GetColor(const double* In, size_t Count) {
  if (!FTintTransform || FTintTransform->InputCount() != FComponentCount || FComponentCount > MaxComponents) {
    FHasCMYK = false;
    return ColorBlack;
  }
  double X[MaxComponents];
  for (int I = 0; I < FComponentCount; ++I) X[I] = Operand(In, Count, size_t(I));
  if (FComponentCount > 1) return Transform(X, size_t(FComponentCount));

  // One colorant: inputs that agree to three decimals share one result.
  const double V = FComponentCount ? X[0] : 0.0;
  const int64_t Key = std::isfinite(V) ? int64_t(std::nearbyint(std::clamp(V, -1e12, 1e12) * 1000)) : 0;
  auto It = FResultCache.find(Key);
  if (It != FResultCache.end()) {
    FHasCMYK = It->second.HasCMYK;
    FLastCMYK = It->second.CMYK;
    return It->second.Color;
  }
  const uint32_t C = Transform(X, size_t(FComponentCount));
  if (FResultCache.size() >= MaxCacheEntries) FResultCache.clear();
  FResultCache.emplace(Key, TCached{C, FHasCMYK, FLastCMYK});
  return C;
}

// ---------------------------------------------------------------------------
// Indexed

void TPDFIndexedColorSpace::LoadFrom(const TPDFArray& A) {
  TPDFObject* Base = A.GetItem(1);
  FBaseColorSpace = FirstName(Base);
  if (auto* H = PDFCast<TPDFNumeric>(A.GetItemFollow(2))) FHiVal = H->AsInteger();
  TPDFObject* Lookup = A.GetItemFollow(3);
  if (auto* S = PDFCast<TPDFString>(Lookup)) FColorTable = S->AsString();
  else if (auto* St = PDFCast<TPDFStream>(Lookup)) FColorTable = DecodedData(St);

  // What the base takes per entry, and how it turns bytes into a colour.
  std::string Kind = FBaseColorSpace;
  if (Kind == "ICCBased")
    if (auto* BA = PDFCast<TPDFArray>(FollowRef(Base))) Kind = ICCBasedAlternate(BA->GetItem(1));
  std::unique_ptr<TPDFColorSpace> Space;
  int N = 0;
  if (IsRGBName(Kind)) N = 3;
  else if (Kind == "DeviceCMYK") N = 4;
  else if (IsGrayName(Kind)) N = 1;
  else if (Kind == "Lab" || Kind == "Separation" || Kind == "DeviceN") {
    Space = TPDFColorSpace::Load(Base, *FColorManager);
    if (Space) N = Space->ComponentCount();
  }

  const int Entries = std::min(FHiVal, 255) + 1;
  std::fill(std::begin(FPalette), std::end(FPalette), N > 0 ? ColorBlack : ColorWhite);
  if (N <= 0 || N > MaxComponents) return;  // an unusable base paints white
  const auto* T = reinterpret_cast<const uint8_t*>(FColorTable.data());
  for (int I = 0; I < Entries; ++I) {
    const size_t Off = size_t(I) * size_t(N);
    if (Off + size_t(N) > FColorTable.size()) break;  // short lookup: black
    const uint8_t* E = T + Off;
    uint8_t Px[3];
    if (N == 3 && !Space) {
      FPalette[I] = MakeColorValue(E[0], E[1], E[2]);
      continue;
    }
    if (N == 1 && !Space) {
      FPalette[I] = MakeColorValue(E[0], E[0], E[0]);
      continue;
    }
    if (N == 4 && !Space) {
      FPalette[I] = FColorManager->CMYK2Color({E[0] / 255.0, E[1] / 255.0, E[2] / 255.0, E[3] / 255.0});
      continue;
    }
    Space->GetColorRow(E, 1, Px);
    FPalette[I] = MakeColorValue(Px[0], Px[1], Px[2]);
  }
}

uint32_t TPDFIndexedColorSpace::GetIndexColor(int Index) const {
  if (FHiVal < 0) return ColorBlack;
  Index = std::clamp(Index, 0, std::min(FHiVal, 255));
  return FPalette[Index];
}

uint32_t TPDFIndexedColorSpace::GetColor(const double* In, size_t Count) {
  const double V = std::trunc(Operand(In, Count, 0));
  return GetIndexColor(V < 0 ? 0 : V > 255 ? 255 : int(V));
}

void TPDFIndexedColorSpace::GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) {
  for (size_t I = 0; I < Count; ++I, RGB += 3) PutColor(GetIndexColor(Samples[I]), RGB);
}

// ---------------------------------------------------------------------------
// The cache

std::string TPDFColorSpaceCache::Resolve(std::string_view Operand, const TPDFDictionary* Resources) {
  if (!Operand.empty() && Operand[0] == '/') Operand.remove_prefix(1);
  if (Operand == "DeviceRGB" || Operand == "DeviceGray" || Operand == "DeviceCMYK" || Operand == "Pattern")
    return std::string(Operand);
  const TPDFDictionary* Spaces = Resources ? Resources->GetDict("ColorSpace") : nullptr;
  TPDFObject* Obj = Spaces ? Spaces->Get(Operand) : nullptr;
  return Obj ? ResolveObject(Obj) : "DeviceRGB";
}

std::string TPDFColorSpaceCache::ResolveObject(TPDFObject* Obj) {
  Obj = FollowRef(Obj);
  if (auto* N = PDFCast<TPDFName>(Obj)) {
    const std::string& V = N->Value();
    if (V == "DeviceRGB" || V == "DeviceGray" || V == "DeviceCMYK") return V;
    return "DeviceRGB";
  }
  auto* A = PDFCast<TPDFArray>(Obj);
  if (!A) return "DeviceRGB";
  const std::string Family = FirstName(A);
  if (Family == "ICCBased") {
    std::string Alt = ICCBasedAlternate(A->GetItem(1));
    return Alt.empty() ? "DeviceRGB" : Alt;
  }
  if (Family == "CalGray") return "DeviceGray";
  if (Family == "DeviceRGB" || Family == "DeviceGray" || Family == "DeviceCMYK") return Family;
  if (Family == "Pattern") {
    // The base space of uncoloured patterns, a name or a space array.
    TPDFObject* Base = A->GetCount() >= 2 ? FollowRef(A->GetItem(1)) : nullptr;
    if (PDFCast<TPDFName>(Base) || (PDFCast<TPDFArray>(Base) && FirstName(Base) != "Pattern"))
      return "Pattern[" + ResolveObject(Base) + "]";
    return "Pattern";
  }
  if (Family == "Separation" || Family == "DeviceN" || Family == "Lab" || Family == "Indexed") {
    uint32_t Handle;
    auto It = FBySource.find(A);
    if (It != FBySource.end()) {
      Handle = It->second;
    } else {
      auto Space = TPDFColorSpace::Load(A, *FColorManager);
      if (!Space) return "DeviceRGB";
      Handle = HandleBase + uint32_t(FSpaces.size());
      FSpaces.push_back(std::move(Space));
      FBySource.emplace(A, Handle);
    }
    return Family + std::to_string(Handle);
  }
  return "DeviceRGB";
}

TPDFColorSpace* TPDFColorSpaceCache::Find(std::string_view SpaceName) const {
  for (TPDFColorFamily F : {cfLab, cfSeparation, cfDeviceN, cfIndexed}) {
    const std::string_view Prefix = FamilyNames[F];
    if (SpaceName.size() <= Prefix.size() || SpaceName.substr(0, Prefix.size()) != Prefix) continue;
    const char* First = SpaceName.data() + Prefix.size();
    const char* End = SpaceName.data() + SpaceName.size();
    uint32_t Handle = 0;
    auto [P, Ec] = std::from_chars(First, End, Handle);
    if (Ec != std::errc() || P != End || Handle < HandleBase) return nullptr;
    const uint32_t Index = Handle - HandleBase;
    if (Index >= FSpaces.size() || FSpaces[Index]->Family() != F) return nullptr;
    return FSpaces[Index].get();
  }
  return nullptr;
}

int TPDFColorSpaceCache::OperandCount(std::string_view SpaceName) const {
  if (SpaceName == "DeviceRGB") return 3;
  if (SpaceName == "DeviceCMYK") return 4;
  if (SpaceName == "DeviceGray") return 1;
  if (SpaceName.starts_with("Pattern")) return 0;
  const TPDFColorSpace* S = Find(SpaceName);
  return S ? std::min(S->ComponentCount(), TPDFColorSpace::MaxComponents) : 0;
}

TPDFColorResult TPDFColorSpaceCache::SetColor(std::string_view SpaceName, const double* Operands, size_t Count) {
  TPDFColorResult R;
  auto Op = [&](size_t I) { return Operand(Operands, Count, I); };
  if (SpaceName == "DeviceRGB") {
    R.Action = caSolid;
    R.Color = FColorManager->RGB2Color({Op(0), Op(1), Op(2)});
  } else if (SpaceName == "DeviceCMYK") {
    R.Action = caSolid;
    R.HasCMYK = true;
    R.CMYK = {Op(0), Op(1), Op(2), Op(3)};
    R.Color = FColorManager->CMYK2Color(R.CMYK);
  } else if (SpaceName == "DeviceGray") {
    R.Action = caSolid;
    R.Color = GrayToColor(Op(0));
  } else if (SpaceName.starts_with("Pattern")) {
    R.Action = caPattern;
  } else if (TPDFColorSpace* S = Find(SpaceName)) {
    R.Action = caSolid;
    R.Color = S->GetColor(Operands, Count);
    if (auto* T = dynamic_cast<TPDFTintColorSpace*>(S)) {
      R.Alternate = T->Alternate();
      R.HasCMYK = T->HasCMYK();
      R.CMYK = T->LastCMYK();
    }
  }
  return R;
}

void TPDFColorSpaceCache::Clear() {
  FSpaces.clear();
  FBySource.clear();
}

}  // namespace huecheck
