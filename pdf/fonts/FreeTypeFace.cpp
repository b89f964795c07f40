#include "pdf/fonts/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace huecheck {

namespace {

FT_Tag TagOf(std::string_view T) {
  char B[4] = {' ', ' ', ' ', ' '};
  for (size_t i = 0; i < 4 && i < T.size(); ++i) B[i] = T[i];
  return FT_MAKE_TAG(B[0], B[1], B[2], B[3]);
}

// A Type 1 program without its "%!" header line: FreeType recognises the
// format by that line only.
bool LooksLikeHeaderlessType1(std::string_view Data) {
  if (Data.size() < 16 || Data.compare(0, 2, "%!") == 0) return false;
  if (static_cast<unsigned char>(Data[0]) == 0x80) return false;  // PFB segments
  const size_t Window = std::min<size_t>(Data.size(), 65536);
  const std::string_view Head(Data.data(), Window);
  return Head.find("eexec") != std::string_view::npos &&
         (Head.find("/FontName") != std::string_view::npos || Head.find("/CharStrings") != std::string_view::npos ||
          Head.find("/Private") != std::string_view::npos || Head.find("/Encoding") != std::string_view::npos);
}

struct TDecomposer {
  TRecordedPath* Shape;
  double Scale;
  bool Open = false;
  int Commands = 0;
};

bool Room(TDecomposer* D) { return ++D->Commands < TFreeTypeFace::MaxGlyphCommands; }

int MoveToCB(const FT_Vector* To, void* User) {
  auto* D = static_cast<TDecomposer*>(User);
  if (!Room(D)) return 1;
  if (D->Open) D->Shape->ClosePath();
  D->Shape->MoveTo(To->x * D->Scale, To->y * D->Scale);
  D->Open = true;
  return 0;
}

int LineToCB(const FT_Vector* To, void* User) {
  auto* D = static_cast<TDecomposer*>(User);
  if (!Room(D)) return 1;
  D->Shape->AddLineToPath(To->x * D->Scale, To->y * D->Scale);
  return 0;
}

int ConicToCB(const FT_Vector* C, const FT_Vector* To, void* User) {
  auto* D = static_cast<TDecomposer*>(User);
  if (!Room(D)) return 1;
  D->Shape->AddQBezierToPath(C->x * D->Scale, C->y * D->Scale, To->x * D->Scale, To->y * D->Scale);
  return 0;
}

int CubicToCB(const FT_Vector* A, const FT_Vector* B, const FT_Vector* To, void* User) {
  auto* D = static_cast<TDecomposer*>(User);
  if (!Room(D)) return 1;
  const double S = D->Scale;
  D->Shape->AddBezierToPath(A->x * S, A->y * S, B->x * S, B->y * S, To->x * S, To->y * S);
  return 0;
}

const FT_Outline_Funcs OutlineFuncs = {MoveToCB, LineToCB, ConicToCB, CubicToCB, 0, 0};

constexpr FT_Int32 LoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

}  // namespace

// --- library -----------------------------------------------------------------

TFreeTypeLibrary::~TFreeTypeLibrary() {
  if (FLibrary) FT_Done_FreeType(FLibrary);
}

FT_LibraryRec_* TFreeTypeLibrary::Get() {
  if (!FTried) {
    FTried = true;
    if (FT_Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
  }
  return FLibrary;
}

// --- face ----------------------------------------------------------------------

std::unique_ptr<TFreeTypeFace> TFreeTypeFace::Open(TFreeTypeLibrary& Library, std::shared_ptr<const std::string> Data,
                                                   long Index) {
  return Open(Library.Get(), std::move(Data), Index);
}

std::unique_ptr<TFreeTypeFace> TFreeTypeFace::Open(FT_LibraryRec_* Library, std::shared_ptr<const std::string> Data,
                                                   long Index) {
  if (!Data) return nullptr;
  const std::string_view Bytes = *Data;
  return Open(Library, Bytes, std::move(Data), Index);
}

std::unique_ptr<TFreeTypeFace> TFreeTypeFace::Open(FT_LibraryRec_* Library, std::string_view Bytes,
                                                   std::shared_ptr<const void> Owner, long Index) {
  if (!Library || !Owner || Bytes.empty() || Bytes.size() > MaxProgramSize) return nullptr;
  std::unique_ptr<TFreeTypeFace> F(new TFreeTypeFace());
  FT_Face Face = nullptr;
  FT_Error Err =
      FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(Bytes.data()), FT_Long(Bytes.size()), Index, &Face);
  if (Err != 0 && LooksLikeHeaderlessType1(Bytes)) {
    auto Fixed = std::make_shared<std::string>("%!PS-AdobeFont-1.0: Untitled\n");
    Fixed->append(Bytes);
    Bytes = *Fixed;
    Owner = std::move(Fixed);
    Face = nullptr;
    Err = FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte*>(Bytes.data()), FT_Long(Bytes.size()), Index,
                             &Face);
  }
  if (Err != 0 || !Face) return nullptr;
  F->FData = std::move(Owner);
  F->FFace = Face;
  if (!FT_IS_SCALABLE(Face) || Face->num_glyphs <= 0) return nullptr;

  const char* Format = FT_Get_Font_Format(Face);
  const std::string_view Fmt = Format ? Format : "";
  F->FSfnt = FT_IS_SFNT(Face);
  if (Fmt == "TrueType")
    F->FKind = fkTrueType;
  else if (Fmt == "CFF")
    F->FKind = fkCFF;
  else if (Fmt == "Type 1" || Fmt == "CID Type 1")
    F->FKind = fkType1;
  else
    F->FKind = fkUnknown;
  F->FCIDKeyed = FT_IS_CID_KEYED(Face);
  F->FHasNames = FT_HAS_GLYPH_NAMES(Face);
  F->FGlyphCount = unsigned(Face->num_glyphs);
  F->FUnitsPerEm = Face->units_per_EM > 0 ? Face->units_per_EM : 1000;
  // A head table with unitsPerEm 0 (or a broken font matrix) gives no usable
  // scale: such outlines are taken as 1000 units per em.
  F->FScale = 1000.0 / F->FUnitsPerEm;
  if (Face->family_name) F->FFamily = Face->family_name;
  if (const char* PS = FT_Get_Postscript_Name(Face)) F->FPSName = PS;
  return F;
}

TFreeTypeFace::~TFreeTypeFace() {
  if (FFace) FT_Done_Face(FFace);
}

bool TFreeTypeFace::LoadOutline(unsigned Gid, TRecordedPath& Shape) {
  if (FT_Load_Glyph(FFace, Gid, LoadFlags) != 0) return false;
  FT_GlyphSlot Slot = FFace->glyph;
  if (Slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  TDecomposer D{&Shape, FScale};
  FT_Outline_Decompose(&Slot->outline, &OutlineFuncs, &D);
  if (D.Open) Shape.ClosePath();
  return true;
}

const TRecordedPath* TFreeTypeFace::Glyph(unsigned Gid) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (Gid >= FGlyphCount) return nullptr;
  auto It = FGlyphs.find(Gid);
  if (It != FGlyphs.end()) return It->second.get();
  auto Shape = std::make_unique<TRecordedPath>();
  if (!LoadOutline(Gid, *Shape)) Shape->Clear();
  return FGlyphs.emplace(Gid, std::move(Shape)).first->second.get();
}

double TFreeTypeFace::Advance(unsigned Gid) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (Gid >= FGlyphCount) return -1;
  FT_Fixed A = 0;
  if (FT_Get_Advance(FFace, Gid, LoadFlags, &A) != 0) return -1;
  return double(A) * FScale;
}

long TFreeTypeFace::NameIndex(std::string_view Name) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (!FHasNames || Name.empty()) return -1;
  if (!FNames) {
    FNames = std::make_unique<std::unordered_map<std::string, long>>();
    FNames->reserve(FGlyphCount);
    char Buf[128];
    for (unsigned G = 0; G < FGlyphCount; ++G) {
      Buf[0] = 0;
      if (FT_Get_Glyph_Name(FFace, G, Buf, sizeof Buf) != 0 || !Buf[0]) continue;
      (*FNames)[Buf] = long(G);  // the last glyph of a name wins
    }
  }
  auto It = FNames->find(std::string(Name));
  return It == FNames->end() ? -1 : It->second;
}

std::string TFreeTypeFace::GlyphName(unsigned Gid) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (!FHasNames || Gid >= FGlyphCount) return {};
  char Buf[128] = {0};
  if (FT_Get_Glyph_Name(FFace, Gid, Buf, sizeof Buf) != 0) return {};
  return Buf;
}

long TFreeTypeFace::UnicodeIndex(uint32_t U) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (FT_Select_Charmap(FFace, FT_ENCODING_UNICODE) != 0) return -1;
  const FT_UInt G = FT_Get_Char_Index(FFace, U);
  return G == 0 ? -1 : long(G);
}

bool TFreeTypeFace::BuiltInEncoding(TPDFCharsetNames& Names) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (!FHasNames) return false;
  const FT_Encoding Order[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                               FT_ENCODING_ADOBE_LATIN_1};
  for (FT_Encoding E : Order) {
    if (FT_Select_Charmap(FFace, E) != 0) continue;
    char Buf[128];
    for (unsigned c = 0; c < 256; ++c) {
      const FT_UInt G = FT_Get_Char_Index(FFace, c);
      Buf[0] = 0;
      if (G != 0 && FT_Get_Glyph_Name(FFace, G, Buf, sizeof Buf) == 0 && Buf[0])
        Names[c] = Buf;
      else
        Names[c] = ".notdef";
    }
    return true;
  }
  return false;
}

const TTrueTypeCMap& TFreeTypeFace::RawCMap() {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (!FCMap) FCMap = std::make_unique<TTrueTypeCMap>(TableLocked("cmap"));
  return *FCMap;
}

std::string TFreeTypeFace::Table(std::string_view Tag) {
  std::lock_guard<std::mutex> Lock(FMutex);
  return TableLocked(Tag);
}

std::string TFreeTypeFace::TableLocked(std::string_view Tag) {
  if (!FSfnt) return {};
  FT_ULong Length = 0;
  const FT_Tag T = TagOf(Tag);
  if (FT_Load_Sfnt_Table(FFace, T, 0, nullptr, &Length) != 0 || Length == 0 || Length > MaxProgramSize) return {};
  std::string Out(Length, '\0');
  if (FT_Load_Sfnt_Table(FFace, T, 0, reinterpret_cast<FT_Byte*>(Out.data()), &Length) != 0) return {};
  Out.resize(Length);
  return Out;
}

std::vector<uint16_t> TFreeTypeFace::CIDToGlyphMap() {
  std::lock_guard<std::mutex> Lock(FMutex);
  std::vector<uint16_t> Map;
  if (!FSfnt || FKind != fkCFF) return Map;
  FT_Bool CIDKeyed = 0;
  if (FT_Get_CID_Is_Internally_CID_Keyed(FFace, &CIDKeyed) != 0 || !CIDKeyed) return Map;
  const unsigned Count = std::min(FGlyphCount, 65536u);
  for (unsigned G = 1; G < Count; ++G) {
    FT_UInt CID = 0;
    if (FT_Get_CID_From_Glyph_Index(FFace, G, &CID) != 0 || CID == 0 || CID >= MaxCIDs) continue;
    if (Map.size() <= CID) Map.resize(size_t(CID) + 1, 0);
    if (Map[CID] == 0) Map[CID] = uint16_t(G);
  }
  return Map;
}

}  // namespace huecheck
