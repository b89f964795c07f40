// What the font fuzz target runs on one input. Shared by the libFuzzer
// target and by the test that replays the seed corpus.
//
// Input: one selector byte, then a font program. Selectors 0, 1 and 2 embed
// the program in a TrueType (FontFile2), Type 1 (FontFile) or Type1C
// (FontFile3) font dictionary; selector 3 expects a font dictionary in PDF
// syntax, the line "%%PROGRAM", and the program, so that the dictionary
// entries are fuzzed too (it names the descriptor 4 0 R and the program
// 5 0 R). Selectors 4 and 5 make a composite font: the input is CMap text,
// the line "%%PROGRAM" and the program of a CIDFontType2 (4, FontFile2) or
// CIDFontType0 (5, FontFile3) descendant; the CMap (7 0 R) names a UseCMap
// stream (9 0 R) with the same text that names it again, the descendant is
// 8 0 R and its CIDToGIDMap (10 0 R) the CMap's bytes. The face itself is
// walked glyph by glyph, the dictionary analysed into a record, and every
// code shown in a filling and in a clipping mode; a composite font shows the
// CMap text as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/fonts/FreeTypeFace.h"
#include "pdf/fonts/PDFFontCollection.h"
#include "pdf/fonts/Type3GlyphProvider.h"
#include "pdf/paint/Painter.h"
#include "pdf/render/PDFTextShow.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck::fuzz {

class TNullTextHost : public TPDFTextHost {
 public:
  void ApplyTextFillState() override {}
  void ApplyTextStrokeState() override {}
  void RunGlyphProcedure(TFontRecord&, const std::string&, const TAffineMatrix&) override {}
};

inline void WalkFace(TFreeTypeFace& Face) {
  const unsigned Count = Face.GlyphCount() < 300 ? Face.GlyphCount() : 300;
  for (unsigned G = 0; G < Count; ++G) {
    (void)Face.Glyph(G);
    (void)Face.Advance(G);
    (void)Face.GlyphName(G);
  }
  TPDFCharsetNames Names;
  (void)Face.BuiltInEncoding(Names);
  (void)Face.RawCMap();
  (void)Face.NameIndex("A");
  (void)Face.UnicodeIndex(0x41);
}

inline std::string HexOf(std::string_view Bytes) {
  static const char* const Digits = "0123456789ABCDEF";
  std::string Out;
  for (const char C : Bytes) {
    Out += Digits[uint8_t(C) >> 4];
    Out += Digits[uint8_t(C) & 15];
  }
  return Out;
}

inline void RunFontProgram(const uint8_t* Data, size_t Size) {
  if (Size < 1) return;
  const uint8_t Selector = Data[0] % 6;
  std::string_view Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string Dict, Program;
  static const char* const Templates[3] = {
      "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor 4 0 R /Encoding /WinAnsiEncoding >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /F /FontDescriptor 4 0 R >>",
      ("<< /Type /Font /Subtype /Type1 /BaseFont /F /FontDescriptor 4 0 R "
       "/Encoding << /Differences [65 /B /C 200 /uni20AC] >> >>"),
  };
  static const char* const Keys[3] = {"FontFile2", "FontFile", "FontFile3"};
  std::string Descriptor = "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R /FontFile 5 0 R >>";
  std::string CMapText;
  if (Selector >= 4) {
    const size_t Sep = Rest.find("\n%%PROGRAM\n");
    CMapText.assign(Rest.substr(0, Sep));
    if (Sep != std::string_view::npos) Program.assign(Rest.substr(Sep + 11));
    Dict = "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 7 0 R /DescendantFonts [8 0 R] >>";
    Descriptor = std::string("<< /Type /FontDescriptor /Flags 4 /") + (Selector == 4 ? "FontFile2" : "FontFile3") +
                 " 5 0 R >>";
  } else if (Selector < 3) {
    Dict = Templates[Selector];
    Descriptor = std::string("<< /Type /FontDescriptor /Flags ") + (Selector == 0 ? "4" : "32") + " /" +
                 Keys[Selector] + " 5 0 R >>";
    Program.assign(Rest);
  } else {
    const size_t Sep = Rest.find("\n%%PROGRAM\n");
    Dict.assign(Rest.substr(0, Sep));
    if (Sep != std::string_view::npos) Program.assign(Rest.substr(Sep + 11));
  }

  // The face alone.
  {
    TFreeTypeLibrary Lib;
    if (auto Face = TFreeTypeFace::Open(Lib, std::make_shared<const std::string>(Program))) WalkFace(*Face);
  }

  // The dictionary in a small pool.
  TPDFObjectPool Pool;
  std::map<int, TPDFObject*> Objects;
  Pool.SetOnIndObjLookup([&Objects](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
    auto It = Objects.find(Num);
    return It == Objects.end() ? nullptr : It->second;
  });
  Objects[3] = Pool.Decode(Dict);
  Objects[4] = Pool.Decode(Descriptor);
  Objects[5] = Pool.NewStreamWithDict(Program, Pool.NewDictionary());
  Objects[6] = Pool.NewStreamWithDict("0 0 m 1 0 l 1 1 l f", Pool.NewDictionary());
  Objects[7] = Pool.NewStreamWithDict(CMapText, PDFCast<TPDFDictionary>(Pool.Decode("<< /UseCMap 9 0 R >>")));
  Objects[8] = Pool.Decode(std::string("<< /Type /Font /Subtype /") +
                           (Selector == 5 ? "CIDFontType0" : "CIDFontType2") +
                           " /BaseFont /F /FontDescriptor 4 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering "
                           "(Japan1) /Supplement 6 >> /DW 900 /W [0 4294967295 500 1 [100 200] 3 2 50] "
                           "/W2 [1 [-900 250 880] 5 9 -1000 500 800] /DW2 [800 -900] /CIDToGIDMap 10 0 R >>");
  Objects[9] = Pool.NewStreamWithDict(CMapText, PDFCast<TPDFDictionary>(Pool.Decode("<< /UseCMap 7 0 R >>")));
  Objects[10] = Pool.NewStreamWithDict(CMapText, Pool.NewDictionary());
  TPDFFontCollection Fonts;
  TFontRecord* F = Fonts.GetFontData(Pool.NewIndirectRef(3, 0));
  if (!F) return;

  std::string Raw = "<";
  static const char* const Digits = "0123456789ABCDEF";
  for (int c = 0; c < 256; ++c) {
    (void)F->CodeShape(uint32_t(c));
    (void)F->CodeWidth(uint32_t(c));
    if (F->Type3()) (void)F->Type3()->GetCharProc(F->CodeGlyphName(uint32_t(c)));
    Raw += Digits[c >> 4];
    Raw += Digits[c & 15];
  }
  Raw += ">";
  TBitmap24 Bitmap(24, 24);
  TPainter Painter;
  Painter.Attach(Bitmap);
  TNullTextHost Host;
  TPDFTextObject Clip;
  std::string Scratch;
  for (int Mode : {0, 7}) {
    TPDFTextParams P;
    P.FontSize = 10;
    P.RenderMode = Mode;
    P.CTM = {0.5, 0, 0, -0.5, 0, 20};
    TAffineMatrix TM = TAffineMatrix::Identity();
    const std::string Own = "<" + HexOf(std::string_view(CMapText).substr(0, 512)) + ">";
    const std::string_view Ops[] = {Raw, "-250", "<FEFF0041>", "(AB\\101\\\\ )", Own};
    ShowText(F, Ops, P, TM, Painter, Host, Clip, Scratch);
    FlushText(Clip, Painter, Host);
    ApplyTextClip(Clip, Painter);
  }
  Painter.Flush();
}

}  // namespace huecheck::fuzz
