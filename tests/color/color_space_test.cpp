/*
 * Builds colour spaces from PDF text and checks the colours they paint. A test registers numbered
 * objects, sets the ColorSpace dictionary that refers to them, then paints: Resolve turns a
 * resource name into the name of a space, and SetColor takes that name with the operands. The
 * cache works on the fixture's colour manager, so a gamma switch or a Lab space's white point
 * shows in both. The last test compares rows of samples with single colours.
 */
#include "pdf/color/ColorSpace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {
namespace {

using TBytes = std::tuple<int, int, int>;
TBytes Bytes(uint32_t V) { return {ColorValueRed(V), ColorValueGreen(V), ColorValueBlue(V)}; }

// A page's resources with a ColorSpace dictionary; objects 1.. by number.
class ColorSpaceTest : public ::testing::Test {
 protected:
  TPDFObjectPool S;
  // Keyed by object number. A second Define with the same number replaces the first.
  std::map<int, TPDFObject*> Objects;
  TPDFSimpleColorManager CM;
  // Members are initialised in the order they are declared, so the manager has to stand above the
  // cache that is built on it.
  TPDFColorSpaceCache Cache{CM};
  // Stays null until SetSpaces runs. The device spaces resolve without it.
  TPDFDictionary* Resources = nullptr;

  void SetUp() override {
    // The generation number is ignored. An unregistered number gives null, which is how the test
    // of resource names gets its dangling reference, 77 0 R. Register an object before resolving a
    // space that refers to it.
    S.SetOnIndObjLookup([this](TPDFIndRef*, int32_t Num, int32_t) -> TPDFObject* {
      auto It = Objects.find(Num);
      return It == Objects.end() ? nullptr : It->second;
    });
  }
  void Define(int Num, const std::string& Text) { Objects[Num] = S.Decode(Text); }
  void DefineStream(int Num, const std::string& Dict, std::string Data) {
    Objects[Num] = S.NewStreamWithDict(std::move(Data), PDFCast<TPDFDictionary>(S.Decode(Dict)));
  }
  void SetSpaces(const std::string& Dict) {
    Resources = PDFCast<TPDFDictionary>(S.Decode("<< /ColorSpace " + Dict + " >>"));
  }
  // cs /Name, then sc with the operands.
  TPDFColorResult Paint(const std::string& Name, std::vector<double> Ops) {
    // Resolve takes the operand as it stands in a content stream, slash included. The name it
    // returns can differ from the one asked for, and SetColor needs the returned one.
    const std::string Space = Cache.Resolve("/" + Name, Resources);
    return Cache.SetColor(Space, Ops.data(), Ops.size());
  }
  TBytes PaintBytes(const std::string& Name, std::vector<double> Ops) {
    TPDFColorResult R = Paint(Name, Ops);
    // Tests that expect a pattern or no colour at all must call Paint, since anything but a solid
    // colour fails here.
    EXPECT_EQ(R.Action, caSolid) << Name;
    return Bytes(R.Color);
  }
};

TEST_F(ColorSpaceTest, DeviceSpaces) {
  struct Case {
    const char* Space;
    std::vector<double> Ops;
    TBytes Out;
  } Cases[] = {
      {"DeviceCMYK", {0, 0, 0, 1}, {35, 31, 32}},
      {"DeviceCMYK", {0, 0, 0, 0}, {255, 255, 255}},
      {"DeviceCMYK", {1, 1, 1, 1}, {0, 0, 0}},
      {"DeviceGray", {0.5}, {128, 128, 128}},
      {"DeviceRGB", {1.2, 0, 0}, {255, 0, 0}},
      {"DeviceRGB", {0, 1}, {0, 255, 0}},  // a missing operand reads as 0
  };
  for (const Case& C : Cases) EXPECT_EQ(PaintBytes(C.Space, C.Ops), C.Out) << C.Space;
  TPDFColorResult R = Paint("DeviceCMYK", {0.1, 0.2, 0.3, 0.4});
  // The ink amounts come back unchanged beside the converted colour.
  EXPECT_TRUE(R.HasCMYK);
  EXPECT_DOUBLE_EQ(R.CMYK.Black, 0.4);
  // The same black gave 35 31 32 a moment ago. The switch must take effect on a cache already in
  // use, so no colour may be kept across it.
  CM.FFixedGamma = false;
  EXPECT_EQ(PaintBytes("DeviceCMYK", {0, 0, 0, 1}), TBytes(0, 0, 0));
}

TEST_F(ColorSpaceTest, ResolvesResourceNames) {
  // An ICC profile is not read here, its data being empty: /N picks the device space, 1 for gray,
  // 3 for RGB and 4 for CMYK. In object 4 the /Alternate wins over /N, and the unusable count of 7
  // in object 6 falls back to DeviceRGB.
  DefineStream(1, "<< /N 3 >>", "");
  DefineStream(2, "<< /N 4 >>", "");
  DefineStream(3, "<< /N 1 >>", "");
  DefineStream(4, "<< /N 3 /Alternate /DeviceGray >>", "");
  Define(5, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
  DefineStream(6, "<< /N 7 >>", "");
  SetSpaces(
      "<< /I3 [/ICCBased 1 0 R] /I4 [/ICCBased 2 0 R] /I1 [/ICCBased 3 0 R] /IA [/ICCBased 4 0 R] "
      "/CR 5 0 R /CG [/CalGray << /WhitePoint [1 1 1] >>] /P [/Pattern /DeviceRGB] /P0 [/Pattern] "
      "/G /DeviceGray /Odd [/ICCBased 6 0 R] /Gone 77 0 R /DG [/DeviceGray] >>");
  struct Case {
    const char* Operand;
    const char* Name;
  } Cases[] = {
      {"/DeviceRGB", "DeviceRGB"}, {"/DeviceCMYK", "DeviceCMYK"}, {"/Pattern", "Pattern"},
      {"/I3", "DeviceRGB"},        {"/I4", "DeviceCMYK"},         {"/I1", "DeviceGray"},
      {"/IA", "DeviceGray"},       {"/CR", "DeviceRGB"},          {"/CG", "DeviceGray"},
      {"/P", "Pattern[DeviceRGB]"}, {"/P0", "Pattern"},           {"/G", "DeviceGray"},
      {"/Odd", "DeviceRGB"},       {"/Gone", "DeviceRGB"},        {"/Missing", "DeviceRGB"},
      {"/DG", "DeviceGray"},
  };
  // A name that is absent, or whose object is gone, still resolves, to DeviceRGB, so painting can
  // go on.
  for (const Case& C : Cases) EXPECT_EQ(Cache.Resolve(C.Operand, Resources), C.Name) << C.Operand;
  // The same name was DeviceCMYK with the resources just above. The answer must follow the
  // resources passed in, not an earlier lookup by name.
  EXPECT_EQ(Cache.Resolve("/I4", nullptr), "DeviceRGB");
  // An ICCBased CMYK space paints with the CMYK formula.
  EXPECT_EQ(PaintBytes("I4", {0, 0, 0, 1}), TBytes(35, 31, 32));
  EXPECT_EQ(Paint("P", {}).Action, caPattern);
  EXPECT_EQ(Cache.OperandCount("Pattern[DeviceRGB]"), 0);
  EXPECT_EQ(Cache.SetColor("Bogus", nullptr, 0).Action, caNone);
  // Shaped like the name of a cached space, but Resolve never returned it, so there is nothing to
  // paint with.
  EXPECT_EQ(Cache.SetColor("Separation1234", nullptr, 0).Action, caNone);
  EXPECT_EQ(Cache.OperandCount("DeviceCMYK"), 4);
}

TEST_F(ColorSpaceTest, Separation) {
  // A type 2 function with N 1 runs in a straight line from C0 at tint 0 to C1 at tint 1. Here
  // that is from no ink to full black.
  Define(1, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>");
  Define(2, "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>");
  Define(3, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>");
  Define(4, "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [50 0 0] /N 1 >>");
  DefineStream(5, "<< /N 4 >>", "");
  SetSpaces(
      "<< /K [/Separation /Black /DeviceCMYK 1 0 R] /R [/Separation /Red /DeviceRGB 2 0 R] "
      "/G [/Separation /Gray /DeviceGray 3 0 R] /CG [/Separation /Gray [/CalGray << >>] 3 0 R] "
      "/L [/Separation /Spot [/Lab << /WhitePoint [0.9505 1 1.089] >>] 4 0 R] "
      "/IK [/Separation /Black [/ICCBased 5 0 R] 1 0 R] /Bad [/Separation /X /DeviceCMYK 2 0 R] "
      "/None [/Separation /X /DeviceRGB /Identity] >>");
  EXPECT_EQ(PaintBytes("K", {1}), TBytes(35, 31, 32));
  EXPECT_EQ(PaintBytes("K", {0}), TBytes(255, 255, 255));
  TPDFColorResult R = Paint("K", {1});
  EXPECT_EQ(R.Alternate, "DeviceCMYK");
  EXPECT_TRUE(R.HasCMYK);
  EXPECT_DOUBLE_EQ(R.CMYK.Black, 1);
  EXPECT_EQ(PaintBytes("R", {1}), TBytes(255, 0, 0));
  // Green and blue are 1 + 0.5 * (0 - 1) = 0.5, and 127.5 rounds to 128. Red is 1 at both ends.
  EXPECT_EQ(PaintBytes("R", {0.5}), TBytes(255, 128, 128));
  EXPECT_FALSE(Paint("R", {1}).HasCMYK);
  // The gray function falls from 1 to 0, so a tint of 0.25 is 0.75 * 255 = 191.25, or 191.
  EXPECT_EQ(PaintBytes("G", {0.25}), TBytes(191, 191, 191));
  EXPECT_EQ(PaintBytes("CG", {0.25}), TBytes(191, 191, 191));
  // Tint 0 gives Lab 100 0 0, which is white. The function's outputs are used as Lab values and
  // not cut to 0..1.
  EXPECT_EQ(PaintBytes("L", {0}), TBytes(255, 255, 255));
  EXPECT_EQ(PaintBytes("IK", {1}), TBytes(35, 31, 32));
  // The function gives three values where the alternate needs four. The fallback is black and not
  // an error, so the action is still solid.
  EXPECT_EQ(PaintBytes("Bad", {1}), TBytes(0, 0, 0));   // 3 outputs for CMYK
  EXPECT_EQ(PaintBytes("None", {0}), TBytes(0, 0, 0));  // no transform
  // A resource resolves to one space however often it is selected.
  const std::string A = Cache.Resolve("/K", Resources), B = Cache.Resolve("/K", Resources);
  EXPECT_EQ(A, B);
  // The name is the family followed by a handle.
  EXPECT_EQ(A.rfind("Separation", 0), 0u);
  ASSERT_NE(Cache.Find(A), nullptr);
  EXPECT_EQ(Cache.Find(A)->Family(), cfSeparation);
  // "Separation" has 10 letters, so substr(10) is the handle alone. Find checks the family as well
  // as the handle.
  EXPECT_EQ(Cache.Find("DeviceN" + A.substr(10)), nullptr);  // wrong family for the handle
  EXPECT_EQ(Cache.OperandCount(A), 1);
}

TEST_F(ColorSpaceTest, DeviceN) {
  // Two zeros go on top of the inputs, then the roll moves them below: y k 0 0 becomes 0 0 y k.
  // That is the order of CMYK, so inputs 0 1 paint pure black.
  DefineStream(1, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ 0 0 4 2 roll }");
  DefineStream(2, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 1 exch sub }");
  DefineStream(3, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>", "{ dup dup }");
  SetSpaces(
      "<< /YK [/DeviceN [/Yellow /Black] /DeviceCMYK 1 0 R] /One [/DeviceN [/Black] /DeviceCMYK 1 0 R] "
      "/G [/DeviceN [/Gray] /DeviceGray 2 0 R] /RGB [/DeviceN [/A] /DeviceRGB 3 0 R] >>");
  EXPECT_EQ(PaintBytes("YK", {0, 1}), TBytes(35, 31, 32));
  EXPECT_EQ(Cache.OperandCount(Cache.Resolve("/YK", Resources)), 2);
  EXPECT_EQ(PaintBytes("One", {1}), TBytes(0, 0, 0));  // 1 component, 2-input transform
  EXPECT_EQ(PaintBytes("G", {0.25}), TBytes(191, 191, 191));
  // One-component results are shared by inputs that agree to 3 decimals.
  EXPECT_EQ(PaintBytes("RGB", {0.5001}), TBytes(128, 128, 128));
  EXPECT_EQ(PaintBytes("RGB", {0.5004}), TBytes(128, 128, 128));
  // 0.2 * 255 is 51: an input that differs within the three decimals must not get the result kept
  // for 0.500.
  EXPECT_EQ(PaintBytes("RGB", {0.2}), TBytes(51, 51, 51));
}

TEST_F(ColorSpaceTest, Indexed) {
  // The length is given because the data has zero bytes, where a plain C string would end. It
  // holds two CMYK entries of four bytes: full black, then full cyan.
  DefineStream(1, "<< >>", std::string("\x00\x00\x00\xff\xff\x00\x00\x00", 8));
  DefineStream(2, "<< /N 3 >>", "");
  Define(3, "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 1] /N 1 >>");
  // Lookup bytes are scaled to the range of the base's components. In Lab, ff is L 100, and the
  // range 0 0 holds a and b at 0 whatever their bytes, so ff8080 is white. In Sep the bytes 00 and
  // ff are the tints 0 and 1.
  SetSpaces(
      "<< /RGB [/Indexed /DeviceRGB 2 <ff000000ff000000ff>] /Gray [/Indexed /DeviceGray 1 <00 80>] "
      "/CMYK [/Indexed /DeviceCMYK 1 1 0 R] /ICC [/Indexed [/ICCBased 2 0 R] 0 <00ff00>] "
      "/Short [/Indexed /DeviceRGB 3 <ff0000>] /Neg [/Indexed /DeviceRGB -1 <ff0000>] "
      "/Lab [/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [0 0 0 0] >>] 1 <000000 ff8080>] "
      "/Sep [/Indexed [/Separation /S /DeviceRGB 3 0 R] 1 <00 ff>] "
      "/Pat [/Indexed /Pattern 0 <00>] /Three [/Indexed /DeviceRGB 0] >>");
  struct Case {
    const char* Space;
    double Index;
    TBytes Out;
  } Cases[] = {
      {"RGB", 0, {255, 0, 0}},   {"RGB", 2.9, {0, 0, 255}},  {"RGB", 7, {0, 0, 255}},  // above hival: last
      {"RGB", -3, {255, 0, 0}},  {"Gray", 1, {128, 128, 128}}, {"CMYK", 0, {35, 31, 32}},
      {"CMYK", 1, {0, 173, 239}}, {"ICC", 0, {0, 255, 0}},   {"Short", 0, {255, 0, 0}},
      {"Short", 1, {0, 0, 0}},   // past the lookup: black
      {"Neg", 0, {0, 0, 0}},     {"Lab", 0, {0, 0, 0}},        {"Lab", 1, {255, 255, 255}},
      {"Sep", 0, {255, 255, 255}}, {"Sep", 1, {0, 0, 255}},
      {"Pat", 0, {255, 255, 255}},  // a base that cannot be indexed
  };
  // The index is the single operand. Below 0 it takes the first entry, above the highest index the
  // last, and 2.9 takes entry 2. A highest index of -1 leaves no entry, so Neg is black although
  // its lookup has bytes.
  for (const Case& C : Cases) EXPECT_EQ(PaintBytes(C.Space, {C.Index}), C.Out) << C.Space << " " << C.Index;
  // An Indexed array without its lookup makes no indexed space, and the name resolves to
  // DeviceRGB.
  EXPECT_EQ(Cache.Resolve("/Three", Resources), "DeviceRGB");
}

TEST_F(ColorSpaceTest, LabSpaceSetsTheManager) {
  SetSpaces("<< /L [/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-50 50 -60 60] >>] /D [/Lab << >>] >>");
  // Adapted to the RGB white: a D50 white is white, and 50 0 0 a neutral gray
  // (without adaptation they were 255 252 222 and a warm 7d7667).
  EXPECT_EQ(PaintBytes("L", {100, 0, 0}), TBytes(255, 255, 255));
  EXPECT_EQ(PaintBytes("L", {50, 0, 0}), TBytes(119, 119, 119));
  // Painting in L has left its white point and range on the shared manager. Read them before D is
  // painted, which replaces them.
  EXPECT_DOUBLE_EQ(CM.WhitePoint().X, 0.9642);
  EXPECT_DOUBLE_EQ(CM.LabRange().bMax, 60);
  EXPECT_EQ(PaintBytes("D", {0, 0, 0}), TBytes(0, 0, 0));
  EXPECT_EQ(PaintBytes("D", {100, 0, 0}), TBytes(255, 255, 255));
  // D names no range, so the default applies and the -50 set by L is gone.
  EXPECT_DOUBLE_EQ(CM.LabRange().aMin, -100);
  EXPECT_EQ(Cache.OperandCount(Cache.Resolve("/D", Resources)), 3);
}

TEST_F(ColorSpaceTest, RowsMatchSingleColours) {
  // Keeps both inputs and adds their product: the samples 255 128 become 1, 0.502 and 0.502,
  // painted 255 128 128.
  DefineStream(1, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", "{ 2 copy mul }");
  Define(2, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.2 0.4 0 0.5] /N 1 >>");
  SetSpaces(
      "<< /N [/DeviceN [/A /B] /DeviceRGB 1 0 R] /S [/Separation /S /DeviceCMYK 2 0 R] "
      "/I [/Indexed /DeviceRGB 1 <102030 405060>] >>");
  // Four pixels of two samples each. The second and third are equal, so a repeated colour inside a
  // row is covered too.
  const uint8_t Two[] = {0, 0, 255, 128, 255, 128, 10, 20};
  uint8_t RGB[12];
  auto* N = Cache.Find(Cache.Resolve("/N", Resources));
  ASSERT_NE(N, nullptr);
  // The count is in pixels: 4 reads 8 bytes here and writes 12. The separation below has one
  // sample per pixel and reads only 4.
  N->GetColorRow(Two, 4, RGB);
  for (int I = 0; I < 4; ++I) {
    double In[2] = {Two[2 * I] / 255.0, Two[2 * I + 1] / 255.0};
    EXPECT_EQ(Bytes(N->GetColor(In, 2)), TBytes(RGB[3 * I], RGB[3 * I + 1], RGB[3 * I + 2])) << I;
  }
  const uint8_t One[] = {0, 255, 77, 1};
  auto* Sp = Cache.Find(Cache.Resolve("/S", Resources));
  Sp->GetColorRow(One, 4, RGB);
  for (int I = 0; I < 4; ++I) {
    double In[1] = {One[I] / 255.0};
    EXPECT_EQ(Bytes(Sp->GetColor(In, 1)), TBytes(RGB[3 * I], RGB[3 * I + 1], RGB[3 * I + 2])) << I;
  }
  // An indexed space takes each byte as an index, not as a fraction of 255. Byte 0 is the first
  // entry, and 255 is above the highest index, 1, so it gives the last entry, 40 50 60.
  Cache.Find(Cache.Resolve("/I", Resources))->GetColorRow(One, 4, RGB);
  EXPECT_EQ(TBytes(RGB[0], RGB[1], RGB[2]), TBytes(0x10, 0x20, 0x30));
  EXPECT_EQ(TBytes(RGB[3], RGB[4], RGB[5]), TBytes(0x40, 0x50, 0x60));
}

}  // namespace
}  // namespace huecheck
