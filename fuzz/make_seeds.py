#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/."""
import base64
import os
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    d = os.path.join(here, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


parser_seeds = {
    "page": b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
            b"/Resources << /Font << /F1 7 0 R >> /ProcSet [/PDF /Text] >> >>",
    "kids": b"[1 0 R 2 0 R 3 0 R 4 0 R 5 0 R]",
    "numbers": b"[1 -2 .5 -.5 5. 1E-3 1e-3 +5 123456789 -12345678 1.2.3 0.000001]",
    "refs": b"[1 0 R 1 0.5 R 1.0 0 R 1 0 obj 12 % c\n 0 R]",
    "strings": b"[(a\\053b) (a\\\nb) (x\\qy) (a\r\nb) (\\8) (\\18) (nested (paren) \\) ok)]",
    "hex": b"[<48 65 6c6C6F> <414> <> <4x1>]",
    "names": b"[/A#42C /A#4 /a}b / /N#20ame /#00#FF]",
    "dict_stops": b"<< /A 1 /A 2 /B 1 2 3 /C foo >>",
    "keywords": b"[true false null truex nullx true}",
    "unterminated": b"<< /A [1 2 (open",
    "comment": b"% leading comment\r<< /K %x\n 1 >>",
    "object_header": b"12 0 obj\n<< /Length 44 /Filter /FlateDecode >>\nstream\nxyz\nendstream\nendobj",
    "content": b"q 1 0 0 1 72 720 cm BT /F1 12 Tf (Hello) Tj [(W) -120 (orld)] TJ ET Q "
               b"0 0 m 100 100 l S BI /W 2 /H 2 ID \x00\xff EI",
    "deep": b"[" * 300 + b"<<" * 300,
    "text_string": b"(\xfe\xff\x00A\x20\xac) (\x80\x9f\xad)",
    "xref_stream_dict": b"<< /Type /XRef /W [1 2 1] /Index [0 5] /Size 5 /Filter /FlateDecode "
                        b"/DecodeParms << /Predictor 12 /Columns 4 >> /Root 1 0 R /ID [<01AB><01AB>] >>",
}
for name, data in parser_seeds.items():
    write("syntax_parser", name, data)


def filt(sel, p1, p2, p3, p4, data):
    return bytes([sel, p1, p2, p3, p4]) + data


text = b"BT /F1 12 Tf 72 712 Td (A line of text) Tj ET\n" * 20
rows = b"".join(bytes([2]) + bytes((i * 7 + j) % 256 for j in range(5)) for i in range(8))

# LZW: the classic "-----A---B" vector.
lzw = bytes([0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01])

filter_seeds = {
    "flate": filt(0, 0, 1, 3, 1, zlib.compress(text)),
    "flate_truncated": filt(0, 0, 1, 3, 1, zlib.compress(text)[:40]),
    "flate_png": filt(1, 0x82, 1, 3, 5, zlib.compress(rows)),
    "flate_tiff": filt(1, 2, 3, 3, 4, zlib.compress(bytes(range(48)))),
    "flate_tiff_1bit": filt(1, 2, 1, 0, 16, zlib.compress(bytes([0x80, 0x01] * 8))),
    "lzw_early": filt(2 | 0x10, 0, 1, 3, 1, lzw),
    "lzw_late": filt(2, 0, 1, 3, 1, lzw),
    "a85": filt(3, 0, 0, 0, 0, base64.a85encode(text) + b"~>"),
    "a85_z": filt(3, 0, 0, 0, 0, b"87z@:E^~>"),
    "hex": filt(4, 0, 0, 0, 0, text.hex().encode() + b">"),
    "runlength": filt(5, 0, 0, 0, 0, bytes([2, 97, 98, 99, 254, 120, 128, 1, 121])),
    "predictor_only": filt(6, 0x84, 3, 3, 3, rows),
    "chain": filt(7, 0, 0, 0, 0,
                  b"<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>stream"
                  + base64.a85encode(zlib.compress(rows)) + b"~>"),
    "chain_dp": filt(7, 0, 0, 0, 0,
                     b"<< /Filter /Fl /DP << /Predictor 12 /Columns 5 >> >>stream" + zlib.compress(rows)),
    "chain_refs": filt(7, 0, 0, 0, 0, b"<< /Filter [3 0 R /AHx /DCTDecode] /DecodeParms 4 0 R >>stream414243"),
    "chain_lzw": filt(7, 0, 0, 0, 0, b"<< /Filter /LZWDecode /DecodeParms << /EarlyChange 1 >> >>stream" + lzw),
    "chain_rl": filt(7, 0, 0, 0, 0, b"<< /Filter [/RL /ASCIIHexDecode] >>stream" + bytes([3]) + b"4142"),
}
for name, data in filter_seeds.items():
    write("syntax_filters", name, data)


def cmap(body):
    return (b"/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + body +
            b"\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")


cmap_seeds = {
    "shift_jis": cmap(b"/CMapName /Test-RKSJ-H def /WMode 0 def\n"
                      b"2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                      b"1 beginnotdefrange <00> <1f> 231 endnotdefrange\n"
                      b"2 begincidrange <20> <7e> 231 <82a0> <82f1> 843 endcidrange\n"
                      b"1 begincidchar <8140> 633 endcidchar\n") + b"A\x82\xa0\x81@\xfd",
    "multi_byte": cmap(b"3 begincodespacerange <00> <80> <8EA1A1A1> <8EA1FEFE> <8FA1A1> <8FFEFE> endcodespacerange\n"
                       b"2 begincidrange <8fa1a1> <8fa1fe> 5000 <8ea1a1a1> <8ea1a1ff> 9000 endcidrange\n"),
    "utf32": cmap(b"1 begincodespacerange <00000000> <0010FFFF> endcodespacerange\n"
                  b"1 begincidrange <00003041> <00003093> 842 endcidrange\n"
                  b"1 begincidchar <00020b9f> 13803 endcidchar\n"),
    "tounicode": cmap(b"/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                      b"3 beginbfchar <0001> <0041> <0002> <006600660069> <0003> <D835DC00> endbfchar\n"
                      b"3 beginbfrange <0010> <0012> <0061> <0020> <0023> [<0031> (\\000\\062) <D83DDE00>]\n"
                      b"<0000> <FFFF> [<0041> <0042>\nendbfrange\n"),
    "no_codespace": cmap(b"2 begincidrange <20> <7e> 1 <8140> <817e> 633 endcidrange\n"
                         b"1 beginbfchar <41> 66 endbfchar\n"),
    "usecmap": cmap(b"/Parent-H usecmap /WMode 1 def\n"
                    b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    b"1 begincidchar <a14b> 13646 endcidchar\n"),
    "huge_ranges": cmap(b"1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
                        b"2 begincidrange <00000000> <FFFFFFFF> 0 <FFFFFFF0> <FFFFFFFF> 4294967290 endcidrange\n"
                        b"1 beginnotdefrange <00000000> <0000001F> 1 endnotdefrange\n"),
    "broken": b"begincmap 2 begincidrange <01> <05> <06> <09> 10 [<0A>] <0B> (x\n"
              b"1 beginbfrange <00> <ff> [<0041> /x 3\n1 begincodespacerange <00> endcmap",
    "widths": b"[1 [500 600] 10 12 700 0 4294967295 500 20 [-1000 500 880] 30 31 -900 400 800]",
    "font_dict": b"<< /Subtype /CIDFontType2 /DW 900 /W [1 [600 700] 3 3 333] /DW2 [880 -1000] "
                 b"/W2 [2 [-1100 300 800] 10 20 -500 250 700] >>",
}
for name, data in cmap_seeds.items():
    write("fonts_cmap", name, data)

# Two of Adobe's predefined CMaps, when poppler-data is installed.
for coll, name in (("Adobe-Japan1", "90ms-RKSJ-H"), ("Adobe-CNS1", "ETenms-B5-H")):
    path = os.path.join("/usr/share/poppler/cMap", coll, name)
    if os.path.exists(path):
        with open(path, "rb") as f:
            write("fonts_cmap", "predefined_" + name, f.read())


# --- colour spaces and functions: object text, then NUL and stream data ------

color_seeds = {
    "device_rgb": b"/DeviceRGB",
    "cmyk_array": b"[/DeviceCMYK]",
    "indexed": b"[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]",
    "indexed_short_lookup": b"[/Indexed /DeviceCMYK 255 (\x00\x10)]",
    "indexed_self": b"[/Indexed 1 0 R 3 <00112233>]",
    "separation": b"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                  b"/C1 [0 1 1 0] /N 1 >>]",
    "separation_all": b"[/Separation /All /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
    "devicen_stitched": b"[/DeviceN [/A /B] /DeviceRGB << /FunctionType 3 /Domain [0 1] /Bounds [0.5] "
                        b"/Encode [0 1 1 0] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
                        b"/N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 1 1] /N 2.2 >>] >>]",
    "devicen_none": b"[/DeviceN [/None /Cyan] /DeviceCMYK 1 0 R << /Colorants << >> >>]",
    "lab": b"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]",
    "calrgb": b"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
              b"/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
    "calgray": b"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1.8 >>]",
    "iccbased_self": b"[/ICCBased 1 0 R]",
    "pattern": b"[/Pattern /DeviceRGB]",
    "sampled": b"<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8 "
               b"/Encode [0 1 0 1] >>\x00" + bytes(range(0, 240, 20)),
    "sampled_12bit": b"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 12 /Order 3 >>\x00"
                     b"\x00\x08\x00\xff\xf0",
    "calculator": b"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>\x00"
                  b"{ 2 copy add 2 div dup 0.5 gt { pop 1 } { 2 mul } ifelse 3 1 roll exch pop }",
    "calculator_deep": b"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>\x00" + b"{ " * 200 + b"} " * 200,
    "exponential_bad": b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N -0.5 >>",
}
for name, data in color_seeds.items():
    write("color_spaces", name, data)


# --- whole files: loading, the page tree and rendering -------------------------

sys.path.insert(0, os.path.join(here, "..", "tools"))
import pdfwrite  # noqa: E402

ART = b"0.2 g 10 10 80 80 re f 1 0 0 RG 4 w 0 0 m 100 100 l S"


def page_doc(content, resources=b"<< >>", extra=(), size=(100, 100)):
    return pdfwrite.pages_pdf([(size[0], size[1], content)], resources, extra)


image_rgb = (b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
             b"/BitsPerComponent 8 /Length 12 >>\nstream\n" + b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"
             + b"\nendstream")
render_seeds = {
    "paths": page_doc(ART),
    "colour_spaces": page_doc(b"/CS0 cs 0.5 sc 10 10 40 40 re f /CS1 CS 1 SC 2 w 0 0 m 90 90 l S 0 0 1 0 k 50 50 40 40 re f",
                              b"<< /ColorSpace << /CS0 [/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] "
                              b"/C0 [1 1 1] /C1 [0 0.5 0] /N 1 >>] /CS1 [/Indexed /DeviceRGB 1 <FF0000 0000FF>] >> >>"),
    "flate_content": pdfwrite.build([b"<< /Type /Catalog /Pages 2 0 R >>",
                                     b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
                                     pdfwrite.stream(ART, flate=True)]),
    "image": page_doc(b"q 80 0 0 80 10 10 cm /Im Do Q", b"<< /XObject << /Im 5 0 R >> >>", [image_rgb]),
    "image_masked": page_doc(b"q 80 0 0 80 10 10 cm /Im Do Q", b"<< /XObject << /Im 5 0 R >> >>",
                             [image_rgb.replace(b"/BitsPerComponent 8", b"/BitsPerComponent 8 /SMask 6 0 R"),
                              b"<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                              b"/BitsPerComponent 8 /Decode [1 0] /Length 2 >>\nstream\n\x00\xff\nendstream"]),
    "inline_image": page_doc(b"q 50 0 0 50 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID "
                             b"FF000000FF000000FFFFFFFF> EI Q 0 0 1 rg 60 60 30 30 re f"),
    "form_and_clip": page_doc(b"q 10 10 50 50 re W n /Fm Do Q", b"<< /XObject << /Fm 5 0 R >> >>",
                              [pdfwrite.stream(b"0 1 0 rg 0 0 100 100 re f /Fm Do",
                                               b" /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                               b"/Resources << /XObject << /Fm 5 0 R >> >>")]),
    "annotations": pdfwrite.build([b"<< /Type /Catalog /Pages 2 0 R >>",
                                   b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                   b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R 5 0 R] >>",
                                   b"<< /Type /Annot /Subtype /Link /Rect [10 10 90 30] /C [0 0 1] >>",
                                   b"<< /Type /Annot /Subtype /Square /Rect [10 40 90 90] /AP << /N 6 0 R >> >>",
                                   pdfwrite.stream(b"1 0 0 rg 0 0 80 50 re f",
                                                   b" /Type /XObject /Subtype /Form /BBox [0 0 80 50]")]),
    "graphics_state": page_doc(b"/GS gs q 0.5 0 0 0.5 0 0 cm [4 2] 0 d 1 J 1 j 3 w 0 0 1 RG 0 0 m 200 50 l 10 190 l h S Q",
                               b"<< /ExtGState << /GS << /CA 0.5 /ca 0.5 /LW 2 /D [[3] 0] >> >> >>"),
    "rotated_box": pdfwrite.pages_pdf([(200, 100, ART)]).replace(b"/MediaBox [0 0 200 100]",
                                                                  b"/MediaBox [0 0 200 100] /CropBox [10 10 150 90] /Rotate 90"),
}
for name, data in render_seeds.items():
    write("engine_render", name, data)



def incremental_update(base):
    """Page 1 (object 4) replaced by an update appended after the first
    table, whose trailer points back to it with /Prev."""
    prev = int(base.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    obj = b"4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 3 0 R >>\nendobj\n"
    xref = len(base) + len(obj)
    return (base + obj + b"xref\n4 1\n%010d 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\n"
            b"startxref\n%d\n%%%%EOF\n" % (len(base), prev, xref))


two_pages = pdfwrite.pages_pdf([(100, 100, ART), (200, 300, b"0 0 1 rg 0 0 50 50 re f")])
load_seeds = {
    "two_pages": two_pages,
    # Offsets in the table all wrong: the file is scanned for objects.
    "bad_offsets": two_pages.replace(b" 00000 n ", b"0 00000 n"),
    "no_table": two_pages[:two_pages.index(b"xref")] + b"trailer\n<< /Root 1 0 R >>\n%%EOF\n",
    "truncated": two_pages[:len(two_pages) * 2 // 3],
    "incremental": incremental_update(two_pages),
    "kids_cycle": pdfwrite.build([b"<< /Type /Catalog /Pages 2 0 R >>",
                                  b"<< /Type /Pages /Count 3 /Kids [3 0 R 2 0 R] /MediaBox [0 0 90 90] >>",
                                  b"<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [4 0 R 3 0 R] >>",
                                  b"<< /Type /Page /Parent 3 0 R /Contents [5 0 R 5 0 R] >>",
                                  pdfwrite.stream(b"0 g 0 0 9 9 re f")]),
    "huge_count": two_pages.replace(b"/Count 2", b"/Count 999999999"),
    "free_entries": pdfwrite.build({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                                    2: b"<< /Type /Pages /Count 1 /Kids [7 0 R 9 0 R] >>",
                                    7: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R >>"}),
}
for name, data in load_seeds.items():
    write("document_load", name, data)


# render_paint: object 5 (and 6) as shading, pattern, soft mask and group;
# parts separated by NUL bytes: text5, data5, text6, data6.
def paint(text5, data5=None, text6=None, data6=None):
    out = text5
    if data5 is not None or text6 is not None:
        out += b"\0" + (data5 or b"")
    if text6 is not None:
        out += b"\0" + text6
        if data6 is not None:
            out += b"\0" + data6
    return out


red_blue = b"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
mesh = b"/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 60 0 60 0 1 0 1 0 1]"
tri = bytes([0, 10, 10, 255, 0, 0, 0, 200, 10, 0, 255, 0, 0, 100, 200, 0, 0, 255, 1, 200, 200, 255, 0, 0,
             2, 10, 200, 0, 255, 0])
ring = bytes([20, 20, 20, 80, 20, 160, 20, 235, 80, 235, 160, 235, 235, 235, 235, 160, 235, 80, 235, 20, 160, 20, 80, 20])
colours = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
paint_seeds = {
    "axial": paint(b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 60 0] /Extend [true false] /Function "
                   + red_blue + b" >>"),
    "axial_domain_array": paint(b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 60 60] /Domain [2 4] "
                                b"/Function [6 0 R] >>", None,
                                b"<< /FunctionType 2 /Domain [2 4] /C0 [0] /C1 [1] /N 2 >>"),
    "radial": paint(b"<< /ShadingType 3 /ColorSpace /DeviceCMYK /Coords [30 30 0 40 30 30] /Extend [true true] "
                    b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0 1 0] >> /BBox [0 0 50 50] "
                    b"/Background [0 0 0 1] >>"),
    "function_based": paint(b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [60 0 0 60 0 0] "
                            b"/Function 6 0 R >>", None,
                            b"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>", b"{ 2 copy mul }"),
    "triangles": paint(b"<< /ShadingType 4 " + mesh + b" >>", tri),
    "triangles_cut": paint(b"<< /ShadingType 4 " + mesh + b" >>", tri[:17]),
    "triangles_function": paint(b"<< /ShadingType 4 /ColorSpace [/Separation /S /DeviceRGB 6 0 R] /BitsPerCoordinate 16 "
                                b"/BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 60 0 60 0 1] /Function " + red_blue
                                + b" >>", bytes([0, 0, 5, 0, 5, 0, 0, 0, 255, 0, 5, 255, 255, 0, 128, 0, 255, 255, 128]),
                                b"<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 1 0] >>"),
    "lattice": paint(b"<< /ShadingType 5 /VerticesPerRow 2 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                     b"/BitsPerCoordinate 4 /BitsPerComponent 1 /Decode [0 60 0 60 0 1] >>",
                     bytes([0x11, 0x00, 0xE1, 0x80, 0x1E, 0x00, 0xEE, 0x80])),
    "coons": paint(b"<< /ShadingType 6 " + mesh + b" >>",
                   bytes([0]) + ring + colours + bytes([2]) + bytes(range(100, 116)) + bytes([0, 0, 0, 255, 255, 255])),
    "tensor": paint(b"<< /ShadingType 7 " + mesh + b" >>",
                    bytes([0]) + ring + bytes([80, 80, 80, 160, 160, 160, 160, 80]) + colours + bytes([3])),
    "tiling": paint(b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 5 /YStep -12 "
                    b"/Matrix [1 0.5 0 1 3 4] /Resources << /Pattern << /Q 5 0 R >> >> >>",
                    b"1 0 0 rg 0 0 4 4 re f /Pattern cs /Q scn 4 4 4 4 re f"),
    "tiling_tiny": paint(b"<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 0.001 0.001] /XStep 0.001 "
                         b"/YStep 0.001 >>", b"0 0 0.0005 0.0005 re f"),
    "tiling_huge": paint(b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100000 10] /XStep 0 "
                         b"/YStep 1e9 >>", b"0 1 0 rg 0 0 100000 10 re f"),
    "shading_pattern": paint(b"<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading 6 0 R >>", None,
                             b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 30 0] /Function "
                             + red_blue + b" >>"),
    "smask_luminosity": paint(b"<< /Type /Mask /S /Luminosity /G 6 0 R /BC [0.5] /TR << /FunctionType 2 /Domain [0 1] "
                              b"/C0 [1] /C1 [0] >> >>", None,
                              b"<< /Type /XObject /Subtype /Form /BBox [0 0 30 30] /Group << /S /Transparency "
                              b"/CS /DeviceGray >> /Resources << /ExtGState << /M << /SMask 5 0 R >> >> >> >>",
                              b"/M gs 1 g 0 0 20 20 re f /F Do"),
    "smask_alpha_self": paint(b"<< /S /Alpha /G 5 0 R >>"),
    "group": paint(b"<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Group << /S /Transparency /K true /I true >> "
                   b"/Resources << /XObject << /F 5 0 R >> /ExtGState << /B << /BM /Difference >> >> >> >>",
                   b"/B gs 0 1 0 rg 0 0 30 30 re f /F Do"),
}
for name, data in paint_seeds.items():
    write("render_paint", name, data)


# fonts_program: one selector byte (0 TrueType, 1 Type 1, 2 CFF, 3 a font
# dictionary, "%%PROGRAM" and a program; see fuzz/FontProgramFuzzEntries.h)
# and a font program. The program seeds are embedded fonts of the test
# corpus: with --fonts and ../shared/corpus present they are taken again
# (qpdf), one per kind of program; the dictionary seeds are written here.
def font_program_seeds(corpus):
    import glob
    import re
    import subprocess
    import tempfile
    selector = {"FontFile2": b"\x00", "FontFile": b"\x01", "FontFile3": b"\x02"}
    found = set()
    with tempfile.TemporaryDirectory() as tmp:
        qdf = os.path.join(tmp, "q.pdf")
        for pdf in sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True)):
            if subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, qdf],
                              capture_output=True).returncode not in (0, 3):
                continue
            text = open(qdf, "rb").read()
            for m in re.finditer(rb"/(FontFile[23]?) (\d+) 0 R", text):
                kind, num = m.group(1).decode(), int(m.group(2))
                data = subprocess.run(["qpdf", "--show-object=%d" % num, "--filtered-stream-data", qdf],
                                      capture_output=True).stdout
                head = re.search(rb"\n%d 0 obj\s*<<(.*?)>>\s*stream" % num, text, re.S)
                sub = re.search(rb"/Subtype\s*/(\w+)", head.group(1)) if head else None
                key = (kind, sub.group(1).decode() if sub else "x", data[:2])
                if 200 < len(data) < 40000 and key not in found:
                    found.add(key)
                    name = "%s_%s_%s" % (kind, key[1], os.path.basename(pdf)[:24].replace(".pdf", ""))
                    write("fonts_program", name.lower()[:40], selector[kind] + data)


if "--fonts" in sys.argv[1:]:
    font_program_seeds(os.path.join(here, "..", "..", "shared", "corpus"))
write("fonts_program", "dict_type3",
      b"\x03<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /b 6 0 R >>"
      b" /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [500 600] >>\n%%PROGRAM\n")


# Composite fonts (selectors 4 CIDFontType2 and 5 CIDFontType0): CMap text,
# "%%PROGRAM" and the program of a program seed written above.
def composite_seeds():
    d = os.path.join(here, "corpus", "fonts_program")
    programs = sorted(os.listdir(d)) if os.path.isdir(d) else []
    cmaps = {"identity": cmap(
                 b"/CMapName /Own def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                 b"1 begincidrange <0000> <FFFF> 0 endcidrange\n/Identity-V usecmap\n"),
             "rksj": cmap_seeds["shift_jis"]}
    for sel, prefix, kind in ((b"\x04", "fontfile2_", "truetype"), (b"\x05", "fontfile3_cidfonttype0c", "cff")):
        found = [p for p in programs if p.startswith(prefix)]
        if not found:
            continue
        program = open(os.path.join(d, found[0]), "rb").read()[1:]
        for name, text in cmaps.items():
            write("fonts_program", "composite_%s_%s" % (kind, name), sel + text + b"\n%%PROGRAM\n" + program)


composite_seeds()


# document_xref_streams: parts separated by "%%PART\n", part k written at
# offset k * 4096 (see fuzz/document_xref_streams_fuzz.cpp); a part's first
# line is a stream's dictionary entries, "<<"/"[" a plain object's body, or
# "xref"/"trailer" a classic section. The objects of the page live in an
# object stream (part 1), its content in part 2.
SPAN = 4096


def parts(*items):
    return b"%%PART\n".join(items)


def object_stream(objects, extra=b""):
    """Entries and data of an object stream holding objects {number: body}."""
    head, body = b"", b""
    for num, text in objects.items():
        head += b"%d %d " % (num, len(body))
        body += text + b"\n"
    return b"/Type /ObjStm /N %d /First %d%s\n" % (len(objects), len(head), extra) + head + body


def rows(entries, widths=(1, 2, 1)):
    """Cross-reference stream rows: (type, field 2, field 3) each."""
    out = b""
    for entry in entries:
        for value, width in zip(entry, widths):
            out += value.to_bytes(width, "big") if width else b""
    return out


def up_rows(data, columns):
    """Rows of the PNG predictor Up: each row the difference from the one before."""
    out, before = b"", bytes(columns)
    for at in range(0, len(data), columns):
        row = data[at:at + columns]
        out += b"\x02" + bytes((a - b) % 256 for a, b in zip(row, before))
        before = row
    return out


page_objects = {10: b"<< /Type /Catalog /Pages 11 0 R >>",
                11: b"<< /Type /Pages /Count 1 /Kids [12 0 R] >>",
                12: b"<< /Type /Page /Parent 11 0 R /MediaBox [0 0 100 100] /Contents 2 0 R >>"}
objstm_part = object_stream(page_objects)
content_part = b"\n" + ART
compressed = [(2, 1, 0), (2, 1, 1), (2, 1, 2)]
free_rows = [(0, 0, 0)] * 6  # 4 to 9


def xref_part(entries, extra=b"", widths=(1, 2, 1), size=13):
    return (b"/Type /XRef /Size %d /W [%d %d %d] /Root 10 0 R%s\n" % ((size,) + tuple(widths) + (extra,))
            + rows(entries, widths))


plain3 = [(0, 0, 255), (1, SPAN, 0), (1, 2 * SPAN, 0), (1, 3 * SPAN, 0)]
xref_seeds = {
    "objstm_and_xref_stream": parts(objstm_part, content_part, xref_part(plain3 + free_rows + compressed)),
    "index_sections": parts(objstm_part, content_part,
                            xref_part(plain3 + compressed, b" /Index [0 4 10 3]")),
    "wide_fields": parts(objstm_part, content_part,
                         xref_part([(0, 0, 65535), (1, SPAN, 0), (1, 2 * SPAN, 0), (1, 3 * SPAN, 0)] + free_rows
                                   + compressed, widths=(2, 4, 2))),
    # A newer section without a type column (every row in use) over an
    # older one of the compressed objects.
    "type_width_zero": parts(objstm_part, content_part, xref_part(compressed, b" /Index [10 3]"),
                             xref_part([(0, SPAN, 0), (0, 2 * SPAN, 0), (0, 3 * SPAN, 0)],
                                       b" /Index [1 3] /Prev 12288", widths=(0, 2, 1))),
    # An older cross-reference stream for objects 1 to 3, a newer one for
    # the compressed objects and itself, linked by Prev.
    "prev_chain": parts(objstm_part, content_part, xref_part(plain3, b" /Index [0 4]"),
                        xref_part(compressed + [(1, 4 * SPAN, 0)], b" /Index [10 3 4 1] /Prev 12288")),
    # A classic table whose trailer names the stream of compressed objects.
    "hybrid": parts(objstm_part, content_part, xref_part(compressed, b" /Index [10 3]"),
                    b"xref\n0 4\n0000000000 65535 f \n%010d 00000 n \n%010d 00000 n \n%010d 00000 n \n"
                    b"trailer\n<< /Size 13 /Root 10 0 R /XRefStm %d >>\n" % (SPAN, 2 * SPAN, 3 * SPAN, 3 * SPAN)),
    # The page tree split over two object streams, the second extending the
    # first.
    "extends": parts(object_stream({10: page_objects[10], 11: page_objects[11]}), content_part,
                     object_stream({12: page_objects[12]}, b" /Extends 1 0 R"),
                     xref_part([(0, 0, 255), (1, SPAN, 0), (1, 2 * SPAN, 0), (1, 3 * SPAN, 0), (1, 4 * SPAN, 0)]
                               + [(0, 0, 0)] * 5 + [(2, 1, 0), (2, 1, 1), (2, 3, 0)])),
    "flate_predictor": parts(objstm_part, content_part,
                             b"/Type /XRef /Size 13 /W [1 2 1] /Root 10 0 R /Filter /FlateDecode "
                             b"/DecodeParms << /Predictor 12 /Columns 4 >>\n"
                             + zlib.compress(up_rows(rows(plain3 + free_rows + compressed), 4))),
    # Pairs that claim more objects than the header holds, offsets out of
    # order, and an object stream that is its own container.
    "objstm_header_damage": parts(objstm_part.replace(b"/N 3", b"/N 7").replace(b"11 36", b"11 99999"),
                                  content_part,
                                  xref_part(plain3 + free_rows + [(2, 1, 0), (2, 1, 1), (2, 3, 2)])),
}
for name, data in xref_seeds.items():
    write("document_xref_streams", name, data)


# Whole files with object streams and a cross-reference stream, made from
# small files of the test corpus by qpdf (with --xref-streams and
# ../shared/corpus present): once compressed as qpdf writes them, once in
# its QDF form, where they are left uncompressed and their rows and headers
# are plain bytes.
def corpus_xref_seeds(corpus):
    import glob
    import subprocess
    import tempfile
    taken = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "o.pdf")
        for pdf in sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True)):
            if taken >= 4 or os.path.getsize(pdf) > 12000:
                continue
            for label, mode in (("flate", []), ("qdf", ["--qdf"])):
                if subprocess.run(["qpdf", "--object-streams=generate", *mode, pdf, out],
                                  capture_output=True).returncode not in (0, 3):
                    continue
                data = open(out, "rb").read()
                if len(data) < 20000 and b"/ObjStm" in data:
                    write("document_xref_streams", "qpdf_%s_%s" % (label, os.path.basename(pdf)[:24].replace(".pdf", "")),
                          data)
                    taken += 1


if "--xref-streams" in sys.argv[1:]:
    corpus_xref_seeds(os.path.join(here, "..", "..", "shared", "corpus"))
