// Shadings, patterns, soft masks and blend modes on small generated pages:
// the checker's verdict, a few pixels we know, and MuPDF's raster beside
// ours where mutool is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PeerRaster.h"
#include "cli/ClassifyPage.h"
#include "tests/support/PdfWriter.h"

using namespace huecheck;
using namespace huecheck::test;

namespace {

// Casting through uint8_t keeps the low eight bits, so 235 becomes the single byte 0xEB. Zero
// bytes count towards the string's size, which mesh data with zeros in it depends on.
std::string Bytes(std::initializer_list<int> V) {
  std::string S;
  for (int B : V) S += char(uint8_t(B));
  return S;
}

// Dict comes without its angle brackets. /Length is taken from Data before wrapping, so the line
// break ahead of endstream is not counted, and binary data passes through unchanged.
std::string Stream(const std::string& Dict, const std::string& Data) {
  return "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// Mesh vertices with 8-bit flag, coordinates (0..255 over 0..100) and RGB.
std::string V(int Flag, int X, int Y, int R, int G, int B) { return Bytes({Flag, X, Y, R, G, B}); }

// Linear from red at 0 to blue at 1: a quarter of the way along gives (0.75, 0, 0.25).
const std::string RedBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
// With all fields 8 bits wide a vertex is exactly six bytes: flag, x, y, r, g, b. A coordinate
// byte of 20 decodes to 20 / 255 * 100, about 7.8 pt, so meshes stay in the left half of the 200
// pt page.
const std::string MeshDict =
    "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 100 0 100 0 1 0 1 0 1]";

// A Coons patch over the square X0..X1 x Y0..Y1 (0..255 units), ring order.
std::string CoonsSquare(int X0, int Y0, int X1, int Y1) {
  // The thirds are integer divisions, so inner points may sit a unit off: with H = 215 the left
  // side climbs through 20, 91, 163, 235 and the right side descends through 235, 164, 92, 20.
  const int W = X1 - X0, H = Y1 - Y0;
  // The ring goes up the left side, along the top, down the right and back along the bottom.
  // Corners are entries 0, 3, 6 and 9, and the patch's four colours follow in that same corner
  // order. The start is not repeated at the end.
  const int P[12][2] = {{X0, Y0}, {X0, Y0 + H / 3}, {X0, Y0 + 2 * H / 3}, {X0, Y1},
                        {X0 + W / 3, Y1}, {X0 + 2 * W / 3, Y1}, {X1, Y1}, {X1, Y1 - H / 3},
                        {X1, Y1 - 2 * H / 3}, {X1, Y0}, {X1 - W / 3, Y0}, {X1 - 2 * W / 3, Y0}};
  std::string S;
  for (const auto& Q : P) S += Bytes({Q[0], Q[1]});
  return S;
}

// One page of the test file with what is expected of it. Cases() fills it by position, so a new
// field belongs at the end with a default, and reaching Poppler means writing out MaxMeanDiff and
// Known first.
struct TCase {
  const char* Name;
  std::string Content;
  std::string Resources;
  // Keyed by the case's local numbers, 10 and 11. The test moves both keys and references to a
  // range of the case's own, and only references to these two are rewritten.
  std::map<int, std::string> Objects;
  bool Colour;             // the checker's verdict at tolerance 0
  double MaxMeanDiff = 6;  // against MuPDF's raster; negative: not compared
  // Pixels we know, at 36 dpi (x, y from the top left) with their colour.
  std::vector<std::pair<std::pair<int, int>, TRGB>> Known = {};
  // The peer to compare with: MuPDF, or Poppler where MuPDF is known to
  // differ from the published rules (it paints the colours of uncoloured
  // cells, takes only the first blend mode of an array, and reads past the
  // end of cut mesh data).
  bool Poppler = false;
};

// Shading may be an inline dictionary or a reference. Meshes need the reference, because a PDF
// stream has to be an indirect object.
std::string ShadingRes(const std::string& Shading) { return "<< /Shading << /Sh " + Shading + " >> >>"; }

// The axis runs from 50 to 150 pt, pixels 25 to 75 of the 100 pixel raster, so what lies to either
// side is painted only through Extend. Domain is the whole entry with its key; left empty, the
// shading uses the default 0 to 1.
std::string Axial(const std::string& Extend, const std::string& Function = RedBlue, const std::string& Domain = "") {
  return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 150 0] " + Domain + " /Extend " + Extend +
         " /Function " + Function + " >>";
}

std::vector<TCase> Cases() {
  std::vector<TCase> C;
  const TRGB White{255, 255, 255}, Red{255, 0, 0}, Blue{0, 0, 255}, Black{0, 0, 0};
  // Pixels 5 and 95 lie beyond the two ends of the axis, so they show the end colours only if both
  // extensions are painted.
  C.push_back({"axial extended", "/Sh sh", ShadingRes(Axial("[true true]")), {}, true, 6,
               {{{5, 25}, Red}, {{95, 25}, Blue}}});
  // Same probes without extension: the paper shows at both sides, while the band between still
  // makes the page colour.
  C.push_back({"axial not extended", "/Sh sh", ShadingRes(Axial("[false false]")), {}, true, 6,
               {{{5, 25}, White}, {{95, 25}, White}}});
  C.push_back({"axial extended at the start only", "/Sh sh", ShadingRes(Axial("[true false]")), {}, true, 6,
               {{{5, 25}, Red}, {{95, 25}, White}}});
  // Red, green, blue stitched over the Domain [2 4]: the middle is green.
  C.push_back({"axial over Domain [2 4]", "/Sh sh",
               ShadingRes(Axial("[true true]",
                                "<< /FunctionType 3 /Domain [2 4] /Bounds [3] /Encode [0 1 0 1] /Functions ["
                                "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 1 >> "
                                "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >>] >>",
                                "/Domain [2 4]")),
               {}, true, 6, {{{50, 25}, {0, 255, 0}}}});
  // The ramp runs from dark to light gray, and at tolerance 0 the verdict stays gray only if no
  // tint creeps in.
  C.push_back({"gray axial stays gray", "/Sh sh",
               ShadingRes("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Extend [true true] "
                          "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1 >> >>"),
               {}, false});
  // The axis spans the full page width, so no Extend is needed. The exponent 2 makes the ramp
  // quadratic: halfway along the value is 0.25.
  C.push_back({"ICC gray and Lab-free gray families stay gray", "/Sh sh",
               ShadingRes("<< /ShadingType 2 /ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] >>] "
                          "/Coords [0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                          "/N 2 >> >>"),
               {}, false, 8});
  // One single-output function per component: red falls, green stays 0, blue rises. Pixel 2 starts
  // at 4 pt, so t = 4 / 200 = 0.02, giving red 0.98 * 255 = 250 and blue 5.
  C.push_back({"function array", "/Sh sh",
               ShadingRes("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Extend [true true] "
                          "/Function [<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >> "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >>"),
               {}, true, 6, {{{2, 25}, {250, 0, 5}}}});
  // The centre of pixel (50, 25) is at (101, 49) pt, 1.41 pt from the shading's centre. With
  // radius 40 that makes t = 0.035, hence red 246 and blue 9. Pixel (5, 5) is outside the circle
  // and nothing extends to it.
  C.push_back({"radial from a point", "/Sh sh",
               ShadingRes("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 50 0 100 50 40] "
                          "/Function " + RedBlue + " >>"),
               {}, true, 6, {{{5, 5}, White}, {{50, 25}, {246, 0, 9}}}});
  // The centres are 120 pt apart and the radii 10 and 30, so the circles sweep out a cone instead
  // of nesting. Extended backwards, the radius 10 + 20 * s reaches zero at s = -0.5, where x = 40
  // - 60 = -20, just off the page.
  C.push_back({"radial with one circle outside the other", "/Sh sh",
               ShadingRes("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 50 10 160 50 30] "
                          "/Extend [true true] /Function " + RedBlue + " >>"),
               {}, true, 8});
  // A radial shading right after a green fill paints the shading, never a green box.
  C.push_back({"radial after a green fill", "0 1 0 rg 0 0 10 10 re f /Sh sh",
               ShadingRes("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 50 0 100 50 30] "
                          "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.5 0.5 0.5] /C1 [0.2 0.2 0.2] "
                          "/N 1 >> >>"),
               {}, true, 6, {{{50, 25}, {128, 128, 128}}, {{90, 45}, White}}});
  // /Pattern is not allowed as a shading's colour space. The green square must survive and is what
  // makes the verdict colour; the probe at its corner shows that the content before the failed sh
  // was still drawn.
  C.push_back({"shading that cannot be built paints nothing", "0 1 0 rg 0 0 10 10 re f /Sh sh",
               ShadingRes("<< /ShadingType 3 /ColorSpace /Pattern /Coords [100 50 0 100 50 30] /Function " +
                          RedBlue + " >>"),
               {}, true, -1, {{{50, 25}, White}, {{2, 48}, {0, 255, 0}}}});

  // Meshes: triangles with flags 0, 1, 2; a lattice; Coons and tensor patches.
  const std::string Tri = V(0, 20, 20, 255, 0, 0) + V(0, 235, 20, 0, 255, 0) + V(0, 128, 235, 0, 0, 255) +
                          V(1, 235, 235, 255, 0, 0) + V(2, 20, 235, 0, 255, 0);
  // Flag 1 continues from the last two vertices of the triangle before it, flag 2 from its first
  // and last. The fifth vertex therefore joins (235, 20) and (235, 235), the outer vertices of the
  // second triangle.
  C.push_back({"free-form triangles", "/Sh sh", ShadingRes("10 0 R"),
               {{10, Stream("/ShadingType 4 " + MeshDict, Tri)}}, true, 10});
  // 22 bytes hold three whole vertices and four bytes of a fourth. The first triangle must still
  // be painted and the incomplete vertex dropped.
  C.push_back({"free-form triangles cut short", "/Sh sh", ShadingRes("10 0 R"),
               {{10, Stream("/ShadingType 4 " + MeshDict, Tri.substr(0, 3 * 6 + 4))}}, true, 10, {}, true});
  // With a Function each vertex carries one parameter instead of three components, so Decode has
  // three pairs and a vertex takes four bytes. The bytes 0, 255 and 128 select red, blue and about
  // halfway between.
  C.push_back({"function-coloured triangles", "/Sh sh", ShadingRes("10 0 R"),
               {{10, Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                            "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] /Function " + RedBlue,
                            Bytes({0, 20, 20, 0, 0, 235, 20, 255, 0, 128, 235, 128}))}},
               true, 10});
  // A lattice has no flags: a vertex is five bytes, and two vertices a row make two rows of the 20
  // bytes. Red and green lie at the bottom, blue and yellow at the top.
  C.push_back({"lattice", "/Sh sh", ShadingRes("10 0 R"),
               {{10, Stream("/ShadingType 5 /VerticesPerRow 2 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                            "/BitsPerComponent 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                            Bytes({20, 20, 255, 0, 0, 235, 20, 0, 255, 0, 20, 235, 0, 0, 255, 235, 235, 255, 255, 0}))}},
               true, 10});
  // Red, green, blue and yellow, which CoonsSquare's ring puts at the bottom left, top left, top
  // right and bottom right.
  const std::string Colours4 = Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
  for (int Flag = 1; Flag <= 3; ++Flag) {
    // A first patch over the left half, then one sharing its side Flag.
    std::string Data = Bytes({0}) + CoonsSquare(20, 20, 128, 235) + Colours4;
    // A patch with a non-zero flag takes four points and two colours from the shared side, so only
    // 8 of the 12 points and 2 of the 4 colours follow. Writing a full patch here would shift all
    // data after it.
    std::string Next = Bytes({Flag});
    for (int K = 0; K < 8; ++K) Next += Bytes({140 + K * 10, 30 + K * 20});
    Data += Next + Bytes({0, 255, 255, 255, 0, 255});
    // Name is a plain pointer, so it is chosen among literals; a name built in a temporary string
    // would dangle once the case is stored.
    C.push_back({Flag == 1 ? "Coons patches, flag 1" : Flag == 2 ? "Coons patches, flag 2" : "Coons patches, flag 3",
                 "/Sh sh", ShadingRes("10 0 R"), {{10, Stream("/ShadingType 6 " + MeshDict, Data)}}, true, 12});
  }
  {
    // A tensor patch adds four inner control points after the ring of twelve. One flag byte, 32
    // coordinate bytes and 12 colour bytes make 45 in all.
    std::string Data = Bytes({0}) + CoonsSquare(20, 20, 235, 235) + Bytes({80, 80, 80, 170, 170, 170, 170, 80}) +
                       Colours4;
    C.push_back({"tensor patch", "/Sh sh", ShadingRes("10 0 R"), {{10, Stream("/ShadingType 7 " + MeshDict, Data)}},
                 true, 12});
    // 20 of the patch's 45 bytes are left, not even the whole ring, so there is no complete patch
    // to paint and the page stays uncoloured.
    C.push_back({"tensor patch cut short", "/Sh sh", ShadingRes("10 0 R"),
                 {{10, Stream("/ShadingType 7 " + MeshDict, Data.substr(0, 20))}}, false, -1});
  }

  // Tiling patterns: a red 4 x 4 square in a cell of the given steps.
  const auto Tiling = [](const std::string& Steps, const std::string& Content = "1 0 0 rg 0 0 4 4 re f") {
    // The square fills a quarter of the 8 x 8 box; the rest of the cell is left unpainted.
    return Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] " + Steps, Content);
  };
  const std::string PatRes = "<< /Pattern << /P 10 0 R >> >>";
  const std::string Fill = "/Pattern cs /P scn 0 0 200 100 re f";
  C.push_back({"tiles stepped as their box", Fill, PatRes, {{10, Tiling("/XStep 8 /YStep 8")}}, true, 12});
  // Pixel (5, 45) is centred at (11, 9) pt, past the 8 pt box and short of the next cell at 20 pt,
  // so the paper must show there.
  C.push_back({"tiles stepped wider than their box", Fill, PatRes, {{10, Tiling("/XStep 20 /YStep 20")}}, true, 12,
               {{{5, 45}, White}}});
  // Gaps of half a pixel: MuPDF snaps them away, we keep their share.
  C.push_back({"tiles stepped narrower than their box", Fill, PatRes, {{10, Tiling("/XStep 5 /YStep 5")}}, true, -1});
  // The grid of cells runs both ways from the origin, so steps of -20 place the same tiles as
  // steps of 20.
  C.push_back({"tiles with negative steps", Fill, PatRes, {{10, Tiling("/XStep -20 /YStep -20")}}, true, 12});
  C.push_back({"tiles with zero steps use the box", Fill, PatRes, {{10, Tiling("/XStep 0 /YStep 0")}}, true, -1});
  // Half of each cell is red: the page is pink, the cells' average (MuPDF
  // draws nothing, Poppler scattered pixels).
  C.push_back({"tiles far below a pixel", Fill, PatRes,
               {{10, Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 0.02 0.02] /XStep 0.02 /YStep 0.02",
                            "1 0 0 rg 0 0 0.01 0.02 re f")}},
               true, -1, {{{50, 25}, {255, 128, 128}}}});
  // The next cell is far off the page, so just one square appears: pixel (2, 47) is centred at (5,
  // 5) pt inside it, and (20, 20) lies well outside.
  C.push_back({"tiles far larger than the page", Fill, PatRes,
               {{10, Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 100000 /YStep 100000",
                            "1 0 0 rg 0 0 10 10 re f")}},
               true, -1, {{{2, 47}, Red}, {{20, 20}, White}}});
  // Red and blue both count as colour, so the verdict cannot tell whether the blue shows through
  // the unpainted part of each cell. The comparison with the peer's raster does that.
  C.push_back({"cells start transparent", "0 0 1 rg 0 0 200 100 re f " + Fill, PatRes,
               {{10, Tiling("/XStep 8 /YStep 8")}}, true, 16, {}});
  // An uncoloured cell is only a stencil: the red given to scn counts and the blue set inside the
  // cell must be ignored. The cells fill their box and touch, so the page is red throughout.
  C.push_back({"uncoloured pattern in red", "/CS0 cs 1 0 0 /P scn 0 0 200 100 re f",
               "<< /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> /Pattern << /P 10 0 R >> >>",
               {{10, Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8",
                            "0 0 1 rg 0 0 8 8 re f")}},
               true, 6, {{{50, 25}, Red}}, true});
  // The 20 pt line covers y from 40 to 60 pt, rows 20 to 30 of the raster. Row 5 stays white, so
  // the shading must be clipped to the stroke.
  C.push_back({"pattern stroke", "/Pattern CS /P SCN 20 w 0 50 m 200 50 l S", PatRes,
               {{10, Stream("/PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
                            "/Extend [true true] /Function " + RedBlue + " >>", "")}},
               true, 8, {{{3, 5}, White}}});
  // A pattern used in a form whose matrix halves it: cells half the size.
  C.push_back({"pattern inside a form with a matrix", "/F Do",
               "<< /XObject << /F 11 0 R >> >>",
               {{10, Tiling("/XStep 16 /YStep 16", "1 0 0 rg 0 0 8 8 re f")},
                {11, Stream("/Type /XObject /Subtype /Form /BBox [0 0 400 200] /Matrix [0.5 0 0 0.5 0 0] "
                            "/Resources << /Pattern << /P 10 0 R >> >>",
                            "/Pattern cs /P scn 0 0 400 200 re f")}},
               true, 12});

  // Transparency.
  C.push_back({"multiply red over blue is black", "0 0 1 rg 0 0 200 100 re f /G gs 1 0 0 rg 50 25 100 50 re f",
               "<< /ExtGState << /G << /BM /Multiply >> >> >>", {}, true, 4, {{{50, 25}, Black}}});
  // The unknown name must be skipped and Screen used. Red screened over blue keeps both channels
  // at full, giving magenta, where a fall back to Normal would leave plain red.
  C.push_back({"blend mode from an array", "0 0 1 rg 0 0 200 100 re f /G gs 1 0 0 rg 50 25 100 50 re f",
               "<< /ExtGState << /G << /BM [/NoSuchMode /Screen] >> >> >>", {}, true, 4,
               {{{50, 25}, {255, 0, 255}}}, true});
  // Black at half opacity over white paper gives 255 / 2, about 128, in all three channels, so the
  // page remains gray.
  C.push_back({"constant opacity on images", "/G gs q 200 0 0 100 0 0 cm /Im Do Q",
               "<< /ExtGState << /G << /ca 0.5 >> >> /XObject << /Im 10 0 R >> >>",
               {{10, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8", Bytes({0, 0, 0}))}},
               false, 4, {{{50, 25}, {128, 128, 128}}}});
  // The group's box covers the left half of the page only, so probes at pixels 25 and 75 fall
  // inside and outside it.
  const auto Mask = [](const std::string& Group, const std::string& Extra = "") {
    return Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>",
                  Group) + Extra;
  };
  const std::string MaskRes = "<< /ExtGState << /M << /SMask << /S /Luminosity /G 10 0 R >> >> "
                              "/N << /SMask /None >> >> >>";
  // White inside the box lets the red through. Outside it the backdrop counts, which is black by
  // default, so the right half is masked away.
  C.push_back({"luminosity mask from a white group", "/M gs 1 0 0 rg 0 0 200 100 re f", MaskRes,
               {{10, Mask("1 g 0 0 100 100 re f")}}, true, 4, {{{25, 25}, Red}, {{75, 25}, White}}});
  C.push_back({"luminosity mask from a black group", "/M gs 1 0 0 rg 0 0 200 100 re f", MaskRes,
               {{10, Mask("0 g 0 0 100 100 re f")}}, false, 4, {{{25, 25}, White}}});
  // The white backdrop given by /BC opens the mask outside the box, while the black paint closes
  // it inside: the reverse of the white group's result.
  C.push_back({"backdrop outside the group's box", "/M gs 1 0 0 rg 0 0 200 100 re f",
               "<< /ExtGState << /M << /SMask << /S /Luminosity /G 10 0 R /BC [1] >> >> >> >>",
               {{10, Mask("0 g 0 0 100 100 re f")}}, true, 4, {{{25, 25}, White}, {{75, 25}, Red}}});
  // The black mask would hide the whole fill, so red appears only if /N removes it again.
  C.push_back({"SMask /None ends the mask", "/M gs /N gs 1 0 0 rg 0 0 200 100 re f", MaskRes,
               {{10, Mask("0 g 0 0 100 100 re f")}}, true, 4, {{{25, 25}, Red}}});
  // Pixel 50 is at 100 pt, where the rectangles overlap from 80 to 120 pt. Blended once as a
  // group, half red over white is (255, 128, 128); blending each rectangle separately would darken
  // the overlap to about (255, 64, 64).
  C.push_back({"transparency group composited once", "/G gs /F Do",
               "<< /ExtGState << /G << /ca 0.5 >> >> /XObject << /F 10 0 R >> >>",
               {{10, Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >>",
                            "1 0 0 rg 0 0 120 100 re f 1 0 0 rg 80 0 120 100 re f")}},
               true, 4, {{{50, 25}, {255, 128, 128}}}});
  return C;
}

}  // namespace

// All cases share one document, a page each, so it is written and loaded once. Our own verdict and
// known pixels are checked before any peer is consulted.
TEST(ShadingPages, VerdictsPixelsAndPeerRasters) {
  const std::vector<TCase> All = Cases();
  std::vector<TTestPage> Pages;
  std::map<int, std::string> Objects;
  // Every case gets its own objects, renumbered from 10 + 10 * index.
  for (size_t I = 0; I < All.size(); ++I) {
    auto Renumber = [&](std::string S) {
      for (int N : {10, 11}) {
        const std::string From = std::to_string(N) + " 0 R";
        const std::string To = std::to_string(N + 10 * int(I + 1)) + " 0 R";
        // The search goes on behind the replacement because that can contain the text sought: at
        // index 9, "10 0 R" becomes "110 0 R", and searching from the same place would never end.
        for (size_t At = S.find(From); At != std::string::npos; At = S.find(From, At + To.size()))
          S.replace(At, From.size(), To);
      }
      return S;
    };
    // Content needs no renumbering, since page content reaches its objects through resource names.
    Pages.push_back({All[I].Content, Renumber(All[I].Resources), 200, 100, ""});
    // Index 0 moves 10 and 11 to 20 and 21, index 1 to 30 and 31. The references rewritten in a
    // body are in its dictionary, so the /Length of the data stays right.
    for (const auto& [N, Body] : All[I].Objects) Objects[N + 10 * int(I + 1)] = Renumber(Body);
  }
  TempDir Dir;
  const std::string Pdf = Dir.File("shadings.pdf");
  WriteFile(Pdf, MakePdf(Pages, Objects));
  const bool Peer = HaveMutool();

  TPDFEngine Engine;
  ASSERT_EQ(Engine.LoadFromFile(Pdf, ""), 1);
  ASSERT_EQ(Engine.PageCount(), int(All.size()));
  for (size_t I = 0; I < All.size(); ++I) {
    const TCase& C = All[I];
    SCOPED_TRACE(C.Name);
    const TBitmap24 Ours = OurRaster(Engine, int(I) + 1);
    // The known pixels assume half a pixel per point, 200 pt to 100 pixels; at another scale they
    // would probe the wrong places.
    ASSERT_EQ(Ours.Width(), 100);
    EXPECT_EQ(ThumbnailHasColour(Ours, 128, 0), C.Colour);
    for (const auto& [At, Colour] : C.Known) {
      const TRGB P = Ours.GetPixel(At.first, At.second);
      // The three channel differences are summed, so 12 is the allowance for the whole pixel:
      // (248, 0, 6) against (250, 0, 5) counts as 3.
      EXPECT_LE(std::abs(P.R - Colour.R) + std::abs(P.G - Colour.G) + std::abs(P.B - Colour.B), 12)
          << "at " << At.first << "," << At.second << ": " << int(P.R) << " " << int(P.G) << " " << int(P.B);
    }
    if (!Peer || C.MaxMeanDiff < 0) continue;
    TBitmap24 Theirs;
    if (C.Poppler) {
      if (!HavePdftoppm()) continue;
      ASSERT_TRUE(PopplerRaster(Pdf, int(I) + 1, Theirs));
    } else {
      ASSERT_TRUE(PeerRaster(Pdf, int(I) + 1, Theirs));
    }
    // Holding the peer to the same verdict also tests the expectation itself, not just our
    // drawing.
    EXPECT_EQ(ThumbnailHasColour(Theirs, 128, 0), C.Colour) << "the peer's verdict";
    EXPECT_LT(Compare(Ours, Theirs).MeanAbs, C.MaxMeanDiff);
  }
}
