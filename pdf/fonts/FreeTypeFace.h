// A font program opened with FreeType, and its glyph outlines.
//
//   TFreeTypeLibrary Lib;                                  // one per document
//   auto Face = TFreeTypeFace::Open(Lib, Bytes);           // nullptr: unreadable
//   const TRecordedPath* G = Face->Glyph(Gid);          // 1/1000 em, cached
//
// FreeType reads every kind of program (TrueType, OpenType, bare CFF, Type 1)
// and hands back unhinted outlines in font units; this wrapper scales them to
// 1/1000 em (the program's own font matrix applied) and keeps each glyph's
// outline for the face's life, so a glyph is decomposed once. Every call is
// serialised on the face's own mutex, so a face may be shared between
// threads (the installed faces of SystemFonts.h are); the library must then
// be one whose face creation is serialised too.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/fonts/PDFEncodings.h"
#include "pdf/fonts/TrueTypeCMap.h"
#include "pdf/paint/RecordedPath.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace huecheck {

// An FT_Library, made on first use.
class TFreeTypeLibrary {
 public:
  TFreeTypeLibrary() = default;
  ~TFreeTypeLibrary();
  TFreeTypeLibrary(const TFreeTypeLibrary&) = delete;
  TFreeTypeLibrary& operator=(const TFreeTypeLibrary&) = delete;
  // nullptr when FreeType cannot start.
  FT_LibraryRec_* Get();

 private:
  FT_LibraryRec_* FLibrary = nullptr;
  bool FTried = false;
};

enum TFontProgramKind : uint8_t { fkUnknown, fkTrueType, fkCFF, fkType1 };

class TFreeTypeFace {
 public:
  // Outline segments kept per glyph; a glyph with more is cut there.
  static constexpr int MaxGlyphCommands = 100000;
  // Font programs larger than this are not opened.
  static constexpr size_t MaxProgramSize = size_t(64) << 20;

  // Opens face Index of Data (which the face keeps alive). A Type 1 program
  // that lacks its "%!" first line gets one. nullptr when FreeType refuses
  // the data or Library is null.
  static std::unique_ptr<TFreeTypeFace> Open(TFreeTypeLibrary& Library, std::shared_ptr<const std::string> Data,
                                             long Index = 0);
  static std::unique_ptr<TFreeTypeFace> Open(FT_LibraryRec_* Library, std::shared_ptr<const std::string> Data,
                                             long Index = 0);
  // The same for Bytes that Owner keeps alive (a mapped file, say).
  static std::unique_ptr<TFreeTypeFace> Open(FT_LibraryRec_* Library, std::string_view Bytes,
                                             std::shared_ptr<const void> Owner, long Index = 0);
  ~TFreeTypeFace();
  TFreeTypeFace(const TFreeTypeFace&) = delete;
  TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;

  TFontProgramKind Kind() const { return FKind; }
  // TrueType outlines (a glyf table).
  bool HasGlyf() const { return FKind == fkTrueType; }
  bool IsSfnt() const { return FSfnt; }
  bool IsCIDKeyed() const { return FCIDKeyed; }
  unsigned GlyphCount() const { return FGlyphCount; }
  double UnitsPerEm() const { return FUnitsPerEm; }
  const std::string& FamilyName() const { return FFamily; }
  const std::string& PostScriptName() const { return FPSName; }

  // The outline of glyph Gid in 1/1000 em; an empty shape for a glyph that
  // cannot be loaded, nullptr for an index outside the font.
  const TRecordedPath* Glyph(unsigned Gid);
  // The advance width in 1/1000 em, or -1 when unknown.
  double Advance(unsigned Gid);
  // The glyph with this PostScript name (post table, CFF charset or Type 1
  // CharStrings), or -1.
  long NameIndex(std::string_view Name);
  // The glyph's PostScript name, "" when the font has none.
  std::string GlyphName(unsigned Gid);
  bool HasGlyphNames() const { return FHasNames; }
  // The glyph of Unicode value U through the face's Unicode character map,
  // or -1.
  long UnicodeIndex(uint32_t U);
  // Type 1 and CFF: the program's own encoding, glyph name per code (codes
  // without a glyph get ".notdef"). False when the program has none.
  bool BuiltInEncoding(TPDFCharsetNames& Names);
  // The raw bytes of an sfnt table, "" when absent.
  std::string Table(std::string_view Tag);
  // The character maps read from the raw 'cmap' table (built on first use).
  const TTrueTypeCMap& RawCMap();
  // A CID-keyed CFF inside an OpenType wrapper, which FreeType indexes by
  // glyph: the glyph of each CID (index CID; 0 where the font has none).
  // Empty for any other program (a bare CID-keyed CFF is indexed by CID
  // already). At most MaxCIDs entries.
  static constexpr uint32_t MaxCIDs = 65536;
  std::vector<uint16_t> CIDToGlyphMap();

 private:
  TFreeTypeFace() = default;
  bool LoadOutline(unsigned Gid, TRecordedPath& Shape);
  std::string TableLocked(std::string_view Tag);

  std::mutex FMutex;
  std::shared_ptr<const void> FData;  // keeps the program's bytes alive
  FT_FaceRec_* FFace = nullptr;
  TFontProgramKind FKind = fkUnknown;
  bool FSfnt = false;
  bool FCIDKeyed = false;
  bool FHasNames = false;
  unsigned FGlyphCount = 0;
  double FUnitsPerEm = 1000;
  double FScale = 1;  // font units -> 1/1000 em
  std::string FFamily, FPSName;
  std::unordered_map<unsigned, std::unique_ptr<TRecordedPath>> FGlyphs;
  std::unique_ptr<std::unordered_map<std::string, long>> FNames;  // built on the first name lookup
  std::unique_ptr<TTrueTypeCMap> FCMap;
};

}  // namespace huecheck
