/*
 * Converts CMYK, RGB, gray and Lab colours to packed colour values and compares them with known
 * bytes. The gamma switch, the white point and the Lab range are state of the manager and change
 * later conversions, so each test builds its own. The last test checks that converting a row of
 * bytes agrees with converting its colours one at a time.
 */
#include "pdf/color/ColorManager.h"

#include <gtest/gtest.h>

#include <tuple>

namespace huecheck {
namespace {

// Red is the lowest byte of a colour value, so the raw number reads backwards; the tuple puts red
// first.
std::tuple<int, int, int> Bytes(uint32_t V) { return {ColorValueRed(V), ColorValueGreen(V), ColorValueBlue(V)}; }

TEST(ColorManager, CMYKPolynomialCorners) {
  TPDFSimpleColorManager CM;
  struct Case {
    TPDFCMYKColor In;
    std::tuple<int, int, int> Out;
  } Cases[] = {
      {{0, 0, 0, 1}, {35, 31, 32}},  // rich black is not neutral
      {{0, 0, 0, 0}, {255, 255, 255}},
      {{1, 1, 1, 1}, {0, 0, 0}},
      {{1, 0, 0, 0}, {0, 173, 239}},
      {{0, 0, 0, 7}, {35, 31, 32}},  // components are clamped to 0..1
  };
  for (const Case& C : Cases) EXPECT_EQ(Bytes(CM.CMYK2Color(C.In)), C.Out);
  TPDFRGBColor K = CM.CMYK2RGB({0, 0, 0, 1});
  // These are the fractions behind the bytes in the table: 0.1373 * 255 = 35.01, 0.1216 * 255 =
  // 31.01 and 0.1255 * 255 = 32.00.
  EXPECT_NEAR(K.Red, 0.1373, 1e-9);
  EXPECT_NEAR(K.Green, 0.1216, 1e-9);
  EXPECT_NEAR(K.Blue, 0.1255, 1e-9);
}

TEST(ColorManager, CMYKWithoutGammaIsComplement) {
  TPDFSimpleColorManager CM;
  CM.FFixedGamma = false;
  EXPECT_EQ(CM.CMYK2Color({0, 0, 0, 1}), ColorBlack);
  // Each channel is (1 - ink) * (1 - black): red 0.5 * 0.5 * 255 = 63.75 gives 64, green 1 * 0.5 *
  // 255 = 127.5 gives 128, and full yellow leaves blue at 0.
  EXPECT_EQ(Bytes(CM.CMYK2Color({0.5, 0, 1, 0.5})), std::make_tuple(64, 128, 0));
}

TEST(ColorManager, RGBAndGrayRoundHalfToEvenAndClamp) {
  TPDFSimpleColorManager CM;
  EXPECT_EQ(GrayToColor(0.5), MakeColorValue(128, 128, 128));   // 127.5 -> 128
  EXPECT_EQ(GrayToColor(2.5 / 255), MakeColorValue(2, 2, 2));    // 2.5 -> 2
  EXPECT_EQ(GrayToColor(-3), ColorBlack);
  EXPECT_EQ(GrayToColor(1.5), ColorWhite);
  EXPECT_EQ(CM.RGB2Color({1.2, 0, 0}), 0xFFu);
  EXPECT_EQ(CM.RGB2Color({0, 0, 1}), 0xFF0000u);
  // NaN counts as 0, so it must be caught before the conversion to a byte.
  EXPECT_EQ(CM.RGB2Color({std::nan(""), 0.5, -1}), MakeColorValue(0, 128, 0));
  // A pixel has red in the highest byte, the reverse of a colour value, which would be 0x030201
  // here.
  EXPECT_EQ(ColorValueToPixel(MakeColorValue(1, 2, 3)), 0x010203u);
}

TEST(ColorManager, LabConversion) {
  TPDFSimpleColorManager CM;
  EXPECT_EQ(CM.RGB2Color(CM.Lab2RGB({100, 0, 0})), ColorWhite);
  EXPECT_EQ(CM.RGB2Color(CM.Lab2RGB({0, 0, 0})), ColorBlack);
  uint32_t Mid = CM.RGB2Color(CM.Lab2RGB({50, 0, 0}));
  // L 50 is a luminance of ((50 + 16) / 116)^3 = 0.184, which sRGB encodes as 0.466, or 118.9 of
  // 255.
  EXPECT_NEAR(ColorValueRed(Mid), 119, 1);
  EXPECT_NEAR(ColorValueGreen(Mid), 119, 1);
  uint32_t Red = CM.RGB2Color(CM.Lab2RGB({54, 81, 70}));
  EXPECT_GT(ColorValueRed(Red), 200);
  EXPECT_LT(ColorValueGreen(Red), 40);
  // a is clamped to the range: 500 acts as 127
  CM.SetLabRange(-10, 10, -10, 10);
  // With the range set to -10..10, an a of 500 gives the same colour as 10.
  EXPECT_EQ(CM.RGB2Color(CM.Lab2RGB({50, 500, 0})), CM.RGB2Color(CM.Lab2RGB({50, 10, 0})));
}

// Lab of any white point is adapted to the white the RGB conversion assumes:
// a = b = 0 is a neutral gray whatever the white (D50 gave a warm 7d7667 for
// 50 0 0), and the white point itself is white.
TEST(ColorManager, LabNeutralsStayNeutralUnderEveryWhitePoint) {
  // Y is 1 for all of them, the only value SetWhitePoint is seen to accept.
  struct Case {
    double X, Z;
  } Whites[] = {{0.9505, 1.089}, {0.9642, 0.8249}, {1.0985, 0.3558}, {0.9807, 1.1822}, {0.9496, 1.3559}};
  for (const Case& W : Whites) {
    SCOPED_TRACE(W.X);
    TPDFSimpleColorManager CM;
    ASSERT_TRUE(CM.SetWhitePoint(W.X, 1, W.Z));
    EXPECT_EQ(CM.RGB2Color(CM.Lab2RGB({100, 0, 0})), ColorWhite);
    for (double L : {20.0, 50.0, 80.0}) {
      const uint32_t C = CM.RGB2Color(CM.Lab2RGB({L, 0, 0}));
      // The channels must be exactly equal: a tint of a single step fails.
      EXPECT_EQ(ColorValueRed(C), ColorValueGreen(C)) << L;
      EXPECT_EQ(ColorValueGreen(C), ColorValueBlue(C)) << L;
    }
    EXPECT_NEAR(ColorValueRed(CM.RGB2Color(CM.Lab2RGB({50, 0, 0}))), 119, 1);
    // A strong red stays red.
    const uint32_t Red = CM.RGB2Color(CM.Lab2RGB({54, 81, 70}));
    EXPECT_GT(ColorValueRed(Red), 200);
    EXPECT_LT(ColorValueGreen(Red), 60);
  }
}

TEST(ColorManager, WhitePointAcceptance) {
  TPDFSimpleColorManager CM;
  EXPECT_TRUE(CM.SetWhitePoint(0.9642, 1, 0.8249));
  EXPECT_DOUBLE_EQ(CM.WhitePoint().Z, 0.8249);
  EXPECT_FALSE(CM.SetWhitePoint(0.9642, 0.9, 0.8249));
  // A refused white point does not leave the previous one in place: X and Z go back to the
  // defaults, 0.9505 and 1.089.
  EXPECT_DOUBLE_EQ(CM.WhitePoint().X, 0.9505);
  EXPECT_DOUBLE_EQ(CM.WhitePoint().Z, 1.089);
  EXPECT_FALSE(CM.SetWhitePoint(0, 1, 1));
}

TEST(ColorManager, CMYKRowMatchesPerColourConversion) {
  TPDFSimpleColorManager CM;
  uint8_t In[4 * 64];
  for (int I = 0; I < 64; ++I)
    for (int J = 0; J < 4; ++J) In[4 * I + J] = uint8_t((I / 2) * 37 + J * 91);  // pairs repeat
  // Both passes use one manager, so a result kept from the gamma pass would fail the second. The
  // equal neighbours in the input also cover any reuse of the previous pixel's result.
  for (bool Gamma : {true, false}) {
    CM.FFixedGamma = Gamma;
    uint8_t Out[3 * 64];
    CM.CMYKBytesToRGBBytes(In, Out, 64);
    for (int I = 0; I < 64; ++I) {
      uint32_t V = CM.CMYK2Color({In[4 * I] / 255.0, In[4 * I + 1] / 255.0, In[4 * I + 2] / 255.0, In[4 * I + 3] / 255.0});
      ASSERT_EQ(Bytes(V), std::make_tuple(int(Out[3 * I]), int(Out[3 * I + 1]), int(Out[3 * I + 2]))) << I;
    }
  }
}

}  // namespace
}  // namespace huecheck
