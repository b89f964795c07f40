// The fonts of one document: every font dictionary a page selects is
// analysed once into a TFontRecord record, and the record (with
// its provider and the glyph outlines the provider caches) lives as long as
// the document, shared by every page.
//
//   TPDFFontCollection Fonts;                          // one per document
//   TFontRecord* F = Fonts.GetFontData(Ref);        // referenced font
//   TFontRecord* G = Fonts.GetFontDataFromDict(D);  // direct dictionary
//
// Analysis picks the provider by the embedded program (FreeType tells its
// kind: TrueType, CFF, OpenType, Type 1); a font without a program, or with
// one FreeType cannot read, gets an installed face chosen by its name and
// descriptor flags (SystemFonts.h). A font that cannot be analysed at all
// still gets a record, without a provider, so that text advances.
//
// Not thread-safe: a document (and so its collection) is used by one thread
// at a time. The installed faces it shares with other documents are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/document/PDFDocument.h"
#include "pdf/fonts/FontRecord.h"
#include "pdf/fonts/FreeTypeFace.h"
#include "pdf/fonts/PDFCMap.h"

namespace huecheck {

class TPDFObject;
class TPDFDictionary;
class TPDFIndRef;

class TPDFFontCollection : public TPDFDocumentPart {
 public:
  // Records kept per document; further fonts share one record without a
  // provider.
  static constexpr size_t MaxFonts = 10000;
  // Decoded font program bytes read per document; further programs are not
  // read (their fonts get a stand-in).
  static constexpr size_t MaxProgramBytes = size_t(512) << 20;

  TPDFFontCollection();
  ~TPDFFontCollection() override;

  // The record of the font Ref points to, analysing it on first use.
  TFontRecord* GetFontData(TPDFIndRef* Ref);
  // The record of a direct font dictionary (analysed once per dictionary).
  TFontRecord* GetFontDataFromDict(TPDFDictionary* Dict);
  // A resources entry: a reference or a direct dictionary; nullptr for
  // anything else.
  TFontRecord* FontFor(TPDFObject* Entry);
  // The record of an object number already analysed, or nullptr.
  TFontRecord* FastGetFontData(int32_t ObjNum, int32_t GenNum = 0);
  // A standard font that the document does not define, by its base name
  // ("Helvetica"), with WinAnsi encoding: for text the renderer writes itself
  // (field values whose font resource is missing). One record per name.
  TFontRecord* StandardFont(std::string_view BaseFont);

  // The font selected last.
  TFontRecord* Current() const { return FFoundFontData; }
  size_t FontCount() const { return FFontData.size(); }
  // What the records' glyph mask caches hold together, and may.
  TGlyphMaskCache::TShare& GlyphMasks() { return FMaskShare; }

 private:
  std::unique_ptr<TFontRecord> AnalyseFont(TPDFObject* Font);
  TFontRecord* Keep(std::unique_ptr<TFontRecord> Record);
  // Opens an embedded program; nullptr when it cannot be read.
  std::shared_ptr<TFreeTypeFace> OpenProgram(TPDFStream* Program);
  // Composite fonts: the encoding CMap of the Type 0 dictionary (Identity
  // when it cannot be had, with the reason in the record's Problem), and
  // the way CIDs become glyphs once the provider is known.
  void ReadEncodingCMap(TFontRecord& R, TPDFDictionary* Type0);
  // An installed face for a CID font without a usable program: a CJK face
  // by the CMap, collection and name, else the Latin stand-in.
  void ChooseCIDStandIn(TFontRecord& R, TPDFDictionary* CIDFont, TPDFDictionary* Descriptor);
  void ChooseCIDGlyphs(TFontRecord& R, TPDFDictionary* Type0, TPDFDictionary* CIDFont,
                       TFreeTypeFace* Program);
  // An embedded CMap stream with its parents (a UseCMap stream or name, or
  // the usecmap operator's predefined name), parsed once per document.
  std::shared_ptr<const TPDFCMap> EmbeddedCMap(TPDFStream* Stream, TPDFCMapChain& Chain, std::string& Error);

  // First, so that it outlives the faces the records hold.
  TFreeTypeLibrary FLibrary;
  // The dictionaries of StandardFont's fonts; before the records, which
  // are keyed by them.
  std::unique_ptr<TPDFObjectPool> FOwnObjects;
  std::unordered_map<std::string, TFontRecord*> FStandard;
  // What the glyph mask caches of all records hold together; before the
  // records, so that it outlives them.
  TGlyphMaskCache::TShare FMaskShare;
  std::vector<std::unique_ptr<TFontRecord>> FFontData;
  std::unordered_map<uint64_t, TFontRecord*> FByRef;
  std::unordered_map<const TPDFDictionary*, TFontRecord*> FByDict;
  std::unique_ptr<TFontRecord> FOverflow;
  std::unordered_map<const TPDFStream*, std::shared_ptr<const TPDFCMap>> FCMaps;
  TFontRecord* FFoundFontData = nullptr;
  size_t FProgramBytes = 0;
};

}  // namespace huecheck
