#!/usr/bin/env python3
"""Writes the seed corpus of the core fuzz targets into fuzz/corpus/."""
import base64
import os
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
    write("core_parser", name, data)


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
    write("core_filters", name, data)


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
