#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/."""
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
