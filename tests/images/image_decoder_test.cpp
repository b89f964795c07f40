// The image decoder on raw and generally filtered samples: bit depths,
// Decode arrays, colour spaces, masks, inline images and hostile sizes.
#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "pdf/color/ColorManager.h"
#include "pdf/images/PDFInlineImage.h"
#include "pdf/syntax/FlateFilter.h"
#include "pdf/syntax/SimpleFilters.h"

using namespace huecheck;
using namespace huecheck::imagetest;
using huecheck::test::TRenderTestDoc;

namespace {

// Reads only the top row, which is enough because the cases compared through it are one sample
// high. The result has one entry per bitmap column, so comparing it with an expected vector also
// checks the width.
std::vector<TRGB> Row0(const TPDFImageDecoder& D) {
  std::vector<TRGB> Out;
  for (int X = 0; X < D.Bitmap().Width(); ++X) Out.push_back(D.Bitmap().GetPixel(X, 0));
  return Out;
}

TRGB Gray(uint8_t V) { return {V, V, V}; }

}  // namespace

TEST(ImageSamples, BitDepthsDecodeArraysAndColourSpaces) {
  TPDFSimpleColorManager CM;
  // The expected cyan is computed with the same conversion the decoder is meant to use, so the
  // test pins the route the samples take and not one particular CMYK formula.
  const TPDFRGBColor C = CM.CMYK2RGB({1, 0, 0, 0});
  const TRGB Cyan{UnitToByte(C.Red), UnitToByte(C.Green), UnitToByte(C.Blue)};
  struct Case {
    const char* Name;
    // Holds only the entries that differ between cases; the loop wraps them in the common image
    // dictionary.
    std::string Dict;
    // Data containing a zero byte is built with an explicit length, since a plain literal would
    // end at that byte.
    std::string Data;
    // Samples are unpacked from the high bits down and stretched to 0..255. 0x1B is 00 01 10 11,
    // so 2-bit gray gives 0, 85, 170, 255; the 4-bit sample 8 gives 8 * 17 = 136. For the 2-bit
    // palette, 0x30 is 00 11, so index 3 is clamped to hival 1.
    std::vector<TRGB> Want;
  } Cases[] = {
      {"1-bit gray", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\xA0",
       {Gray(255), Gray(0), Gray(255)}},
      {"1-bit gray, Decode [1 0] inverts", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
       "\xA0", {Gray(0), Gray(255), Gray(0)}},
      {"2-bit gray", "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2", "\x1B",
       {Gray(0), Gray(85), Gray(170), Gray(255)}},
      {"4-bit gray", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4", "\x0F\x80",
       {Gray(0), Gray(255), Gray(136)}},
      {"8-bit RGB, Decode not applied to colour", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]",
       std::string("\xFF\x00\x00\x00\x80\xFF", 6), {{255, 0, 0}, {0, 128, 255}}},
      {"16-bit RGB takes the high byte", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
       std::string("\x12\xFF\x34\x00\xAB\xCD", 6), {{0x12, 0x34, 0xAB}}},
      {"CMYK through the colour manager", "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
       std::string("\x00\x00\x00\x00\xFF\x00\x00\x00", 8), {Gray(255), Cyan}},
      {"CalRGB reads as RGB", "/Width 1 /Height 1 /ColorSpace [/CalRGB << /WhitePoint [0.95 1 1.09] >>] /BitsPerComponent 8",
       "\x10\x20\x30", {{0x10, 0x20, 0x30}}},
      {"Indexed: index above hival takes hival", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] /BitsPerComponent 2",
       "\x30", {{255, 0, 0}, {0, 255, 0}}},
      {"Indexed over gray, 4 bits", "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 2 <00407F>] /BitsPerComponent 4",
       "\x12", {Gray(0x40), Gray(0x7F)}},
      {"Indexed, lookup too short is black", "/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 3 <FFFFFF>] /BitsPerComponent 8",
       "\x02", {Gray(0)}},
      {"Separation through its tint transform",
       "/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] "
       "/BitsPerComponent 8",
       std::string("\x00\xFF", 2), {Gray(255), {255, 0, 0}}},
      {"DeviceN through its tint transform",
       "/Width 1 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceRGB { 0 } ] /BitsPerComponent 8", std::string("\x00\xFF", 2),
       {{255, 0, 0}}},
      {"short data is padded with zero samples", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\xFF",
       {Gray(255), Gray(0), Gray(0)}},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.Name);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    std::string Dict = "<< /Type /XObject /Subtype /Image " + T.Dict + " >>";
    if (std::string(T.Name).find("DeviceN") != std::string::npos) {
      // A PostScript function: inputs a b -> red = b, green = blue = 0.
      Doc.AddStream(5, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", "{ exch pop 0 0 }");
      // Replaces the table's dictionary with one that refers to object 5, added just above. The
      // bytes 00 FF give a = 0 and b = 1; exch pop leaves 1, and the two zeros follow, so the
      // pixel is pure red.
      Dict = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 5 0 R] "
             "/BitsPerComponent 8 >>";
    }
    LoadImage(D, Doc, Dict, T.Data);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_FALSE(D.FLoadException);
    EXPECT_EQ(Row0(D), T.Want);
  }
}

// Lab samples are mapped onto the component ranges before conversion: 0x80 is 128, and -128 + 128
// * 255 / 255 = 0, so a and b are exactly neutral.
TEST(ImageSamples, LabImagesGoThroughTheLabSpace) {
  TRenderTestDoc Doc;
  TPDFImageDecoder D;
  // L = 100, a = b = 0 at the middle of the range: white; L = 0: black.
  LoadImage(D, Doc,
            "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>] >>",
            std::string("\xFF\x80\x80\x00\x80\x80", 6));
  ASSERT_TRUE(D.FValidImage);
  // White gets some slack because the path through the white point and the RGB conversion may
  // round; black below is compared exactly.
  EXPECT_TRUE(D.Bitmap().GetPixel(0, 0).R > 250 && D.Bitmap().GetPixel(0, 0).B > 250);
  EXPECT_EQ(D.Bitmap().GetPixel(1, 0), Gray(0));
}

// Covers a zero width, an absent width, a bit depth that isn't allowed and a colour space that
// images can't use. Both flags must stay false: nothing to draw, but no load error reported
// either.
TEST(ImageSamples, UnsupportedImagesAreLeftUndrawnWithoutFailure) {
  const char* Dicts[] = {
      "/Width 0 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8",
      "/Height 5 /ColorSpace /DeviceGray /BitsPerComponent 8",
      "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3",
      "/Width 2 /Height 2 /ColorSpace /Pattern /BitsPerComponent 8",
  };
  for (const char* Dict : Dicts) {
    SCOPED_TRACE(Dict);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, std::string("<< ") + Dict + " >>", "\x00\x00\x00\x00");
    EXPECT_FALSE(D.FValidImage);
    EXPECT_FALSE(D.FLoadException);
  }
}

TEST(ImageFilters, GeneralFiltersAndAbbreviationsDecodeBeforeUnpacking) {
  // Row by row this is 00 40 over 80 FF. The length is explicit because the first byte is zero.
  const std::string Pixels("\x00\x40\x80\xFF", 4);
  struct Case {
    // Filters are undone in the order listed, so the array case is deflated first and hex-encoded
    // last. In the run-length data, 0x03 means copy the next four bytes and 0x80 ends the data. In
    // the predictor data each row starts with tag 2 (Up), and the second row adds the one above:
    // 0x80 + 0x00 = 0x80, 0xBF + 0x40 = 0xFF.
    std::string Filter, Parms, Data;
  } Cases[] = {
      {"/FlateDecode", "", FlateEncode(Pixels)},
      {"/Fl", "", FlateEncode(Pixels)},
      {"/AHx", "", Hex(Pixels) + ">"},
      {"[/ASCIIHexDecode /FlateDecode]", "", Hex(FlateEncode(Pixels)) + ">"},
      {"/RL", "", std::string("\x03", 1) + Pixels + "\x80"},
      // PNG Up predictor over a 2 x 2 picture: rows "00 40" and "80 FF".
      {"/FlateDecode", "/DecodeParms << /Predictor 12 /Columns 2 >>",
       FlateEncode(std::string("\x02\x00\x40\x02\x80\xBF", 6))},
  };
  for (const Case& T : Cases) {
    // The parameters are part of the trace because two cases share the plain /FlateDecode filter.
    SCOPED_TRACE(T.Filter + " " + T.Parms);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter " + T.Filter + " " + T.Parms + " >>",
              T.Data);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.Bitmap().GetPixel(0, 0), Gray(0x00));
    EXPECT_EQ(D.Bitmap().GetPixel(1, 0), Gray(0x40));
    EXPECT_EQ(D.Bitmap().GetPixel(0, 1), Gray(0x80));
    EXPECT_EQ(D.Bitmap().GetPixel(1, 1), Gray(0xFF));
  }
}

TEST(ImageInline, AbbreviationsAndIndexedLookups) {
  struct Case {
    // The two indexed cases hold the same palette, once as a hex string and once as a literal
    // string with octal escapes (\377 \200 \000 is 255, 128, 0), so both spellings must give the
    // same colour for index 1.
    std::string Space, Filter, Data;
    TRGB Want;
  } Cases[] = {
      {"/G", "/AHx", "80>", Gray(0x80)},
      {"/RGB", "", "\x10\x20\x30", {0x10, 0x20, 0x30}},
      {"[/I /RGB 1 <000000FF8000>]", "", "\x01", {255, 128, 0}},
      {"[/Indexed /DeviceRGB 1 (\\000\\000\\000\\377\\200\\000)]", "", "\x01", {255, 128, 0}},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.Space);
    // The fields are filled by hand, so no content stream parsing is involved, and the decoder is
    // given no document to resolve references in.
    TPDFInlineImage I;
    I.Width = I.Height = 1;
    I.BitsPerComponent = 8;
    I.ColorSpace = T.Space;
    I.Filter = T.Filter;
    I.ImageData = T.Data;
    TPDFImageDecoder D;
    D.LoadFromInlineImage(I);
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.Bitmap().GetPixel(0, 0), T.Want);
  }
}

// The byte 0x40 starts with the bits 0 and 1, so the two pixels differ. In the mask plane 255
// means painted and 0 left alone; Decode [1 0] swaps them.
TEST(ImageMasks, StencilPaintsZeroSamplesUnlessDecodeInverts) {
  for (bool Inverted : {false, true}) {
    SCOPED_TRACE(Inverted);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    LoadImage(D, Doc,
              std::string("<< /Width 2 /Height 1 /ImageMask true") + (Inverted ? " /Decode [1 0]" : "") + " >>", "\x40");
    ASSERT_TRUE(D.FValidImage);
    EXPECT_EQ(D.FMaskType, mtStencil);
    EXPECT_EQ(D.MaskPlane().Get(0, 0), Inverted ? 0 : 255);
    EXPECT_EQ(D.MaskPlane().Get(1, 0), Inverted ? 255 : 0);
  }
}

TEST(ImageMasks, ColourKeySoftAndExplicitMasks) {
  // Colour key on the sample values, in the image's own bit depth.
  {
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    // The /Mask array holds one pair of bounds per component. The green pair is written high to
    // low, 255 250, yet the second pixel's green of 0xFB (251) must still match. A pixel is hidden
    // only if all its components are in range: the third has red 255 but green 0, so it stays
    // visible.
    LoadImage(D, Doc, "<< /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [250 255 255 250 250 255] >>",
              std::string("\xFF\xFF\xFF\xFA\xFB\xFC\xFF\x00\x00", 9));
    EXPECT_EQ(D.FMaskType, mtColorKey);
    ASSERT_FALSE(D.MaskPlane().Empty());
    EXPECT_EQ(D.MaskPlane().Get(0, 0), 0);
    EXPECT_EQ(D.MaskPlane().Get(1, 0), 0);
    EXPECT_EQ(D.MaskPlane().Get(2, 0), 255);
  }
  {
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    // The key is compared with the raw 1-bit sample, not with the gray level 255 it expands to.
    // 0x80 holds the samples 1 and 0, so only the first pixel is hidden.
    LoadImage(D, Doc, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [1 1] >>", "\x80");
    EXPECT_EQ(D.MaskPlane().Get(0, 0), 0);
    EXPECT_EQ(D.MaskPlane().Get(1, 0), 255);
  }
  {
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    // For an indexed image the key applies to the palette index, before the colour lookup, so
    // indices 1 and 2 are hidden whatever their colours.
    LoadImage(D, Doc, "<< /Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 3 <000000FF000000FF000000FF>] /BitsPerComponent 8 /Mask [1 2] >>",
              std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(D.MaskPlane().Get(0, 0), 255);
    EXPECT_EQ(D.MaskPlane().Get(1, 0), 0);
    EXPECT_EQ(D.MaskPlane().Get(2, 0), 0);
    EXPECT_EQ(D.MaskPlane().Get(3, 0), 255);
  }
  // /SMask wins over /Mask; its Decode [1 0] inverts it.
  {
    TRenderTestDoc Doc;
    Doc.AddStream(6, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0] >>", std::string("\x00\x40", 2));
    Doc.AddStream(7, "<< /Width 2 /Height 1 /ImageMask true >>", "\x00");
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R /Mask 7 0 R >>", "\x00\x00");
    EXPECT_EQ(D.FMaskType, mtSoft);
    EXPECT_EQ(D.MaskPlane().Get(0, 0), 255);
    // The inverted sample is 255 - 0x40 = 0xBF. An intermediate value can't come from the one-bit
    // mask in object 7, so this shows that the soft mask was used.
    EXPECT_EQ(D.MaskPlane().Get(1, 0), 0xBF);
  }
  // An explicit mask: 0 samples let the image through, 1 samples hide it.
  {
    TRenderTestDoc Doc;
    Doc.AddStream(7, "<< /Width 2 /Height 1 /ImageMask true >>", "\x40");
    TPDFImageDecoder D;
    LoadImage(D, Doc, "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 7 0 R >>", "\x00\x00");
    EXPECT_EQ(D.FMaskType, mtExplicit);
    EXPECT_EQ(D.MaskPlane().Get(0, 0), 255);
    EXPECT_EQ(D.MaskPlane().Get(1, 0), 0);
  }
}

TEST(ImageLimits, HugeDeclaredSizesStayBounded) {
  struct Case {
    // The largest dimensions are the maximum of a signed 32-bit integer, so width times height
    // overflows 32 bits.
    std::string Dict;
    double Columns, Rows;
  } Cases[] = {
      {"/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8", 0, 0},
      {"/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 16", 300, 300},
      {"/Width 2147483647 /Height 2147483647 /ColorSpace /DeviceCMYK /BitsPerComponent 8", 0, 0},
      {"/Width 2147483647 /Height 1 /ImageMask true", 100, 1},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.Dict);
    TRenderTestDoc Doc;
    TPDFImageDecoder D;
    // The data is only 1024 bytes however large the declared picture is; 100000 x 100000 RGB at 8
    // bits would need 30 GB.
    LoadImage(D, Doc, "<< " + T.Dict + " >>", std::string(1024, '\x7F'), T.Columns, T.Rows);
    EXPECT_FALSE(D.FLoadException);
    // Both factors are widened before multiplying, so the check itself can't wrap. Validity isn't
    // asserted: a reduced picture and an undrawn one both pass.
    EXPECT_LE(uint64_t(D.Bitmap().Width()) * uint64_t(D.Bitmap().Height()), TPDFImageDecoder::MaxRasterPixels);
    EXPECT_LE(uint64_t(D.MaskPlane().Width()) * uint64_t(D.MaskPlane().Height()), TPDFImageDecoder::MaxRasterPixels);
  }
}

TEST(ImageLimits, DrawSizeReducesTheRasterKeepingTwiceTheDevicePixels) {
  TRenderTestDoc Doc;
  // 1000 x 600 gray ramp drawn over 100 x 60 device pixels: reduced by 5.
  std::string Data;
  // Each row is the same ramp, with values from 0 to 999 / 4 = 249, so a sample tells which source
  // column it came from to within four columns.
  for (int Y = 0; Y < 600; ++Y)
    for (int X = 0; X < 1000; ++X) Data += char(X / 4);
  TPDFImageDecoder D;
  LoadImage(D, Doc, "<< /Width 1000 /Height 600 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", Data, 100, 60);
  // There are 10 source samples per device pixel in each direction; keeping two per device pixel
  // leaves a factor of 10 / 2 = 5, hence 200 x 120.
  EXPECT_EQ(D.Reduction(), 5);
  EXPECT_EQ(D.Bitmap().Width(), 200);
  EXPECT_EQ(D.Bitmap().Height(), 120);
  // Output column 199 stands for source columns 995 to 999. Column 997 gives 249, while the first
  // of the group, 995, would give 248.
  EXPECT_EQ(D.Bitmap().GetPixel(199, 0), Gray(997 / 4));  // the middle of the last five columns
  // The 200 x 120 raster still has two samples per device pixel at the original draw size, but
  // fewer than one at 400 x 240, where the source has more detail to offer.
  EXPECT_FALSE(D.NeedsFinerDecode(100, 60));
  EXPECT_TRUE(D.NeedsFinerDecode(400, 240));
}
