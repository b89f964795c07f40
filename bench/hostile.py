#!/usr/bin/env python3
"""Hostile files at growing sizes: time and peak memory of the checker on each.

    bench/hostile.py [--bin build/huecheck] [--only CLASS[,CLASS]] [--keep DIR]
                     [--time-limit 10] [--memory-limit-mib 1024] [--judge-cpu]

Every class is one row of CLASSES: a name, what the size n counts, the sizes,
and a generator that writes the file for n. Each file is checked by the
checker in mode S (`huecheck FILE S 0 OUT.csv`) under a time limit; the
script prints, for every file, its size, the exit status, the wall and CPU
time and the peak memory (resident set of the checker), and how CPU time and
memory grew from the size before against how n grew. A file passes when the
checker ends with exit status 0 or 50 (code 9010: not loadable) within the
time limit, plus 0.15 ms for each page the file holds (wall time, or CPU
time with --judge-cpu on a machine that others share), and the memory
limit; the script exits with 1 when a file does not pass.

To add a class, write a generator make(n) -> bytes (the helpers below write
objects, streams and a cross-reference table) and add a row to CLASSES.
Build the checker first, Release: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
&& cmake --build build --target huecheck (or ./huecheck once).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# --- writing PDF files ------------------------------------------------------

sys.path.insert(0, os.path.join(ROOT, "tools"))
import pdfwrite  # noqa: E402


def pdf(objects, root=1):
    """objects: {number: body bytes}; a classic cross-reference table."""
    return pdfwrite.build(objects, trailer=b"/Root %d 0 R" % root, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


def stream(data, extra=b""):
    return pdfwrite.stream(data, extra)


def flate(data):
    return pdfwrite.stream(data, flate=True)


def one_page(contents, box=b"[0 0 200 200]", extra=None):
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox " + box + b" /Contents " + contents + b" >>"}
    objs.update(extra or {})
    return objs


# --- generators --------------------------------------------------------------

def contents_repeat(n):
    """One page whose Contents names one stream n times; the stream inflates
    to 1 MiB of blanks (the merge used to hold n MiB, then copy it)."""
    refs = b"10 0 R " * n
    return pdf(one_page(b"[" + refs + b"]", extra={10: flate(b" " * (1 << 20))}))


def contents_bombs(n):
    """One page whose Contents names n streams that each inflate to 256 MiB,
    the most one stream may yield."""
    refs = b" ".join(b"%d 0 R" % (10 + i) for i in range(n))
    bomb = flate(b" " * (256 << 20))
    return pdf(one_page(b"[" + refs + b"]", extra={10 + i: bomb for i in range(n)}))


def kids_dangling(n):
    """A Kids array of n references to objects that do not exist (each a
    blank page) and one entry that is no page, so that the tree is not flat
    and every page is found by walking it."""
    kids = b" ".join(b"%d 0 R" % (100 + i) for i in range(n))
    return pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                2: b"<< /Type /Pages /Kids [" + kids + b" null] /Count %d >>" % n})


def kids_repeat(n):
    """One small page object listed n times in Kids (Count one lower)."""
    return pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                2: b"<< /Type /Pages /Kids [" + b"3 0 R " * n + b"] /Count %d >>" % (n - 1),
                3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R >>",
                4: stream(b"0 0 1 rg 0 0 10 10 re f")})


def kids_skipped(n):
    """A Kids array of n entries that are no pages (direct nulls) before 1000
    small pages: every page lookup walked past all of them."""
    pages = b" ".join(b"%d 0 R" % (10 + i) for i in range(1000))
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [" + b"null " * n + pages + b"] /Count 1000 >>",
            3: stream(b"0.5 g 0 0 10 10 re f")}
    for i in range(1000):
        objs[10 + i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 3 0 R >>"
    return pdf(objs)


def garbage(n):
    """n MiB of random bytes: no PDF at all."""
    return os.urandom(n << 20)


def headers_only(n):
    """n object headers and nothing else (no trailer, no catalog): every one
    is found by the rebuild scan and read once."""
    return b"%PDF-1.4\n" + b"".join(b"%d 0 obj\n" % (i + 1) for i in range(n))


def content_bomb(n):
    """One content stream that inflates to n MiB of small filled squares;
    decoding stops at the per-stream limit, painting at the page's work
    budget."""
    c = zlib.compressobj(9)
    chunk = b"0 0 1 1 re f\n" * 80000
    parts, left = [], n << 20
    while left > 0:
        parts.append(c.compress(chunk[:min(left, len(chunk))]))
        left -= len(chunk)
    data = b"".join(parts) + c.flush()
    return pdf(one_page(b"4 0 R", extra={4: stream(data, b" /Filter /FlateDecode")}))


def forms_twice(n):
    """A chain of n forms that each draw the next one twice: 2^n fills,
    without a cycle and within the nesting limit."""
    objs = one_page(b"4 0 R")
    objs[3] = objs[3].replace(b" >>", b" /Resources << /XObject << /F %d 0 R >> >> >>" % (10 + n))
    objs[4] = stream(b"/F Do")
    objs[10] = stream(b"0 0 1 rg 0 0 200 200 re f", b" /Type /XObject /Subtype /Form /BBox [0 0 200 200]")
    for k in range(1, n + 1):
        objs[10 + k] = stream(b"/F Do /F Do", b" /Type /XObject /Subtype /Form /BBox [0 0 200 200]"
                              b" /Resources << /XObject << /F %d 0 R >> >>" % (10 + k - 1))
    return pdf(objs)


def page_shape(n):
    """A MediaBox 10^n points long and one point wide."""
    long_side = b"1" + b"0" * n
    return pdf(one_page(b"4 0 R", box=b"[0 0 1 " + long_side + b"]",
                        extra={4: stream(b"0 0 1 rg 0 0 1 " + long_side + b" re f")}))


def path_segments(n):
    """One filled, self-intersecting path of n random straight segments."""
    import random
    rnd = random.Random(n)
    pts = [b"%d %d" % (rnd.randint(0, 200), rnd.randint(0, 200)) for _ in range(n)]
    return pdf(one_page(b"4 0 R", extra={4: flate(b"1 0 0 rg " + pts[0] + b" m " + b" l ".join(pts[1:]) + b" l f")}))


def j2k_single_tile(side):
    """A JPEG 2000 codestream of side x side gray samples in one tile, every
    packet empty."""
    import struct
    levels = 5
    siz = struct.pack(">HHHIIIIIIIIHBBB", 0xFF51, 41, 0, side, side, 0, 0, side, side, 0, 0, 1, 7, 1, 1)
    cod = struct.pack(">HHBBHBBBBBB", 0xFF52, 12, 0, 0, 1, 0, levels, 4, 4, 0, 1)
    qcd = struct.pack(">HHB", 0xFF5C, 3 + 3 * levels + 1, 0x40) + bytes([9 << 3] * (3 * levels + 1))
    body = bytes(levels + 1)  # one empty packet per resolution
    sot = struct.pack(">HHHIBB", 0xFF90, 10, 0, 12 + 2 + len(body), 0, 1)
    return b"\xff\x4f" + siz + cod + qcd + sot + b"\xff\x93" + body + b"\xff\xd9"


def jpx_single_tile(n):
    """One image of n x n samples in a single JPEG 2000 tile, drawn small."""
    image = stream(j2k_single_tile(n), b" /Type /XObject /Subtype /Image /Width %d /Height %d"
                   b" /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode" % (n, n))
    objs = one_page(b"4 0 R", extra={4: stream(b"q 200 0 0 200 0 0 cm /I Do Q"), 5: image})
    objs[3] = objs[3].replace(b" >>", b" /Resources << /XObject << /I 5 0 R >> >> >>")
    return pdf(objs)


def objstm_claims(n):
    """An object stream whose header really lists n objects, of which the
    page uses the last 2 000 (as properties of marked content); a
    cross-reference stream lists those alone."""
    import struct
    used = min(n, 2000)
    first_used = n - used
    head = b" ".join(b"%d %d" % (10 + i, 0 if i < first_used else 12 * (i - first_used)) for i in range(n)) + b"\n"
    data = head + b"".join(b"<< /K %6d >>" % i for i in range(used))
    comp = zlib.compress(data, 6)
    refs = b" ".join(b"/R%d %d 0 R" % (k, 10 + first_used + k) for k in range(used))
    content = b"/OC /R%d BDC 0 0 1 rg 0 0 50 50 re f EMC" % (used - 1)
    bodies = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
              2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Properties << " + refs +
                 b" >> >> /Contents 5 0 R >>",
              4: b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n" %
                 (n, len(head), len(comp)) + comp + b"\nendstream",
              5: stream(content)}
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for num in sorted(bodies):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + bodies[num] + b"\nendobj\n"
    xref = len(out)
    rows = [b"\x00" + struct.pack(">II", 0, 65535)]
    rows += [b"\x01" + struct.pack(">II", offsets[k], 0) for k in range(1, 6)]
    rows.append(b"\x01" + struct.pack(">II", xref, 0))
    rows += [b"\x02" + struct.pack(">II", 4, first_used + k) for k in range(used)]
    table = b"".join(rows)
    out += (b"6 0 obj\n<< /Type /XRef /Size %d /Root 1 0 R /W [1 4 4] /Index [0 7 %d %d] /Length %d >>\nstream\n"
            % (10 + n, 10 + first_used, used, len(table)) + table + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def pages_distinct(n):
    """n distinct empty pages under nodes of 1 000 kids each."""
    nodes = (n + 999) // 1000
    first = 3 + nodes
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (3 + k) for k in range(nodes)) +
               b"] /Count %d >>" % n}
    for k in range(nodes):
        lo, hi = k * 1000, min(n, k * 1000 + 1000)
        objs[3 + k] = (b"<< /Type /Pages /Parent 2 0 R /Kids [" + b" ".join(b"%d 0 R" % (first + i) for i in range(lo, hi)) +
                       b"] /Count %d >>" % (hi - lo))
    for i in range(n):
        objs[first + i] = b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 200 200] >>" % (3 + i // 1000)
    return pdf(objs)


# --- fonts, CMaps, shadings, patterns, transparency and codecs ----------------

import struct  # noqa: E402


def page_with(content, resources, extra=None, box=b"[0 0 200 200]", compress=True):
    """One page with resources; its content is object 4 (Flate-compressed
    unless asked otherwise), the other objects from 10 on."""
    objs = one_page(b"4 0 R", box=box, extra=extra)
    objs[3] = objs[3].replace(b" >>", b" /Resources " + resources + b" >>")
    objs[4] = flate(content) if compress else stream(content)
    return pdf(objs)



def page_showing_ab(key, program):
    """A page showing "abab" in a simple font whose program (key FontFile,
    FontFile2 or FontFile3) is the stream given."""
    objs = {10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Hostile /FirstChar 97 /LastChar 98 /Widths [600 600]"
                b" /FontDescriptor 12 0 R >>",
            12: b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0"
                b" /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /" + key + b" 13 0 R >>",
            13: program}
    return page_with(b"BT /F 20 Tf 10 100 Td (abab) Tj ET", b"<< /Font << /F 10 0 R >> >>", objs)

def sfnt(tables):
    """A TrueType file of the tables given ({tag: bytes}); the directory's
    lengths may be overridden with a (bytes, claimed length) pair."""
    tags = sorted(tables)
    out = bytearray(struct.pack(">IHHHH", 0x00010000, len(tags), 16, 0, len(tags) * 16 - 16))
    offset = 12 + 16 * len(tags)
    body = bytearray()
    for tag in tags:
        data, claimed = tables[tag] if isinstance(tables[tag], tuple) else (tables[tag], len(tables[tag]))
        out += tag + struct.pack(">III", 0, offset + len(body), claimed)
        body += data + b"\0" * (-len(data) % 4)
    return bytes(out + body)


def truetype(glyphs, num_glyphs=None, hmetrics=None, glyf_claim=None):
    """A TrueType program of the glyph descriptions given (long loca)."""
    loca, glyf = [0], bytearray()
    for g in glyphs:
        glyf += g + b"\0" * (-len(g) % 4)
        loca.append(len(glyf))
    count = len(glyphs) if num_glyphs is None else num_glyphs
    metrics = len(glyphs) if hmetrics is None else hmetrics
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0,
                       0, 0, 1000, 1000, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0,
                       0, 0, 0, 0, 0, metrics)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, 64, 4, 64, 4, 1, 0, 0, 0, 0, 0, 0, 2, 16)
    hmtx = struct.pack(">Hh", 600, 0) * len(glyphs)
    return sfnt({b"head": head, b"hhea": hhea, b"maxp": maxp, b"hmtx": hmtx,
                 b"loca": b"".join(struct.pack(">I", o) for o in loca),
                 b"glyf": (bytes(glyf), glyf_claim) if glyf_claim else bytes(glyf)})


TRIANGLE = struct.pack(">hhhhhHHBBBhhhhhh", 1, 0, 0, 1000, 1000, 2, 0, 1, 1, 1, 0, 1000, 0, 0, 0, 1000)


def composite(*components):
    """A composite glyph of the glyphs given, each shifted a little."""
    out = bytearray(struct.pack(">hhhhh", -1, 0, 0, 1000, 1000))
    for i, g in enumerate(components):
        flags = 0x0001 | 0x0002 | (0x0020 if i + 1 < len(components) else 0)
        out += struct.pack(">HHhh", flags, g, i * 7, i * 5)
    return bytes(out)


def cid_font(font_file_entry, subtype=b"/CIDFontType2", w=b"", encoding=b"/Identity-H", extra=b""):
    """Objects 10 (Type 0 font), 11 (its CIDFont), 12 (descriptor) around
    a font program entry such as b"/FontFile2 13 0 R"."""
    return {10: b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding " + encoding +
                b" /DescendantFonts [11 0 R]" + extra + b" >>",
            11: b"<< /Type /Font /Subtype " + subtype + b" /BaseFont /Hostile /CIDSystemInfo << /Registry (Adobe)"
                b" /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R /CIDToGIDMap /Identity" + w + b" >>",
            12: b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0"
                b" /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " + font_file_entry + b" >>"}


def show_cids(cids, size=20):
    return b"BT /F %d Tf 10 100 Td <" % size + b"".join(b"%04x" % c for c in cids) + b"> Tj ET"


def truetype_composite(n):
    """Composite glyphs: glyph k draws glyph k-1 twice (2^n outlines), and
    one more glyph names itself as its own component."""
    glyphs = [TRIANGLE] + [composite(k - 1, k - 1) for k in range(1, n + 1)]
    glyphs.append(composite(n + 1, 0))
    objs = cid_font(b"/FontFile2 13 0 R")
    objs[13] = flate(truetype(glyphs))
    return page_with(show_cids([n, n + 1, n, n + 1]), b"<< /Font << /F 10 0 R >> >>", objs)


def truetype_claims(n):
    """A TrueType program claiming 65 535 glyphs, metrics and a glyf table
    of 2 GiB, holding 3 glyphs; the page shows n glyph numbers, each one
    read from the claimed table."""
    bad = struct.pack(">hhhhh", 32767, 0, 0, 1000, 1000) + b"\xff\xff" * 8
    objs = cid_font(b"/FontFile2 13 0 R")
    objs[13] = flate(truetype([TRIANGLE, bad, composite(1, 2, 0)], num_glyphs=65535, hmetrics=65535,
                              glyf_claim=0x7FFFFFF0))
    cids = [i % 65536 for i in range(n)]
    return page_with(show_cids(cids, 2), b"<< /Font << /F 10 0 R >> >>", objs)


def charstring_number(v, wide):
    """A number in a Type 1 or Type 2 charstring; beyond +-1131 wide(v)
    writes it (the two formats differ only there)."""
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([((v - 108) >> 8) + 247, (v - 108) & 0xFF])
    if -1131 <= v <= -108:
        return bytes([((-v - 108) >> 8) + 251, (-v - 108) & 0xFF])
    return wide(v)


def t2_number(v):
    return charstring_number(v, lambda x: b"\x1c" + struct.pack(">h", x))


def cff_index(items, off_size=4):
    if not items:
        return b"\0\0"
    offsets, pos = [], 1
    for it in items:
        offsets.append(pos)
        pos += len(it)
    offsets.append(pos)
    return (struct.pack(">HB", len(items), off_size) + b"".join(struct.pack(">I", o)[4 - off_size:] for o in offsets)
            + b"".join(items))


def cff_font(charstrings, gsubrs, charset_sids):
    """A bare CFF font: one name, Top DICT with charset, CharStrings and an
    empty Private DICT, the global subroutines given."""
    def dict_int(v):
        return b"\x1d" + struct.pack(">i", v)
    header = b"\x01\x00\x04\x04"
    name = cff_index([b"Hostile"])
    strings = cff_index([])
    gsub = cff_index(gsubrs)
    top_len = len(cff_index([dict_int(0) + b"\x0f" + dict_int(0) + b"\x11" + dict_int(0) + dict_int(0) + b"\x12"]))
    start = len(header) + len(name) + top_len + len(strings) + len(gsub)
    charset = b"\x00" + b"".join(struct.pack(">H", s) for s in charset_sids)
    chars = cff_index(charstrings)
    charset_at, chars_at = start, start + len(charset)
    private_at = chars_at + len(chars)
    top = cff_index([dict_int(charset_at) + b"\x0f" + dict_int(chars_at) + b"\x11" + dict_int(0) +
                     dict_int(private_at) + b"\x12"])
    return header + name + top + strings + gsub + charset + chars


def cff_subr_fanout(n):
    """A CFF font whose glyph calls global subroutine chains: subroutine k
    calls k+1 twice, n deep (2^n line segments), and one calls itself."""
    bias = 107 if n + 2 < 1240 else 1131
    gsubrs = [t2_number(k + 1 - bias) + b"\x1d" + t2_number(k + 1 - bias) + b"\x1d\x0b" for k in range(n)]
    gsubrs.append(t2_number(1) + t2_number(1) + b"\x05\x0b")  # rlineto, return
    gsubrs.append(t2_number(n + 1 - bias) + b"\x1d\x0b")       # calls itself
    glyph_a = t2_number(100) + t2_number(100) + b"\x15" + t2_number(0 - bias) + b"\x1d\x0e"
    glyph_b = t2_number(100) + t2_number(100) + b"\x15" + t2_number(n + 1 - bias) + b"\x1d\x0e"
    font = cff_font([b"\x0e", glyph_a, glyph_b], gsubrs, [66, 67])  # a, b
    return page_showing_ab(b"FontFile3", stream(font, b" /Subtype /Type1C"))


def t1_number(v):
    return charstring_number(v, lambda x: b"\xff" + struct.pack(">i", x))


def t1_encrypt(data, r, skip=4):
    out = bytearray()
    for b in b"\0" * skip + data:
        c = b ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def type1_subr_fanout(n):
    """A Type 1 program (claiming Length1 and Length2 of 2 GiB and 65 535
    CharStrings) whose glyph a calls subroutine chains, k calling k+1
    twice, n deep; glyph b calls a subroutine that calls itself."""
    subrs = [t1_number(k + 1) + b"\x0a" + t1_number(k + 1) + b"\x0a\x0b" for k in range(n)]
    subrs.append(t1_number(1) + t1_number(1) + b"\x05\x0b")
    subrs.append(t1_number(n + 1) + b"\x0a\x0b")
    chars = {b".notdef": t1_number(0) + t1_number(600) + b"\x0d\x0e",
             b"a": t1_number(0) + t1_number(600) + b"\x0d" + t1_number(0) + b"\x0a\x09\x0e",
             b"b": t1_number(0) + t1_number(600) + b"\x0d" + t1_number(n + 1) + b"\x0a\x09\x0e"}
    private = bytearray(b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                        b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/lenIV 4 def\n"
                        b"/Subrs %d array\n" % len(subrs))
    for k, s in enumerate(subrs):
        enc = t1_encrypt(s, 4330)
        private += b"dup %d %d RD " % (k, len(enc)) + enc + b" NP\n"
    private += b"ND\n2 index /CharStrings 65535 dict dup begin\n"
    for name, s in chars.items():
        enc = t1_encrypt(s, 4330)
        private += b"/" + name + b" %d RD " % len(enc) + enc + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    clear = (b"%!PS-AdobeFont-1.0: Hostile 001\n12 dict begin\n/FontName /Hostile def\n/FontType 1 def\n"
             b"/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n"
             b"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 97 /a put dup 98 /b put readonly def\n"
             b"currentdict end\ncurrentfile eexec\n")
    program = clear + t1_encrypt(bytes(private), 55665) + b"0" * 512 + b"\ncleartomark\n"
    return page_showing_ab(b"FontFile", stream(program, b" /Length1 2147483647 /Length2 2147483647 /Length3 0"))


def type3_fanout(n):
    """A chain of n Type 3 fonts: glyph a of font k shows aa in font k-1
    (2^n glyphs); font 0's glyph b shows itself."""
    objs = {}
    for k in range(n + 1):
        proc_a = b"0 0 1 rg 0 0 1 1 re f" if k == 0 else b"BT /G 1 Tf (aa) Tj ET"
        objs[100 + 3 * k] = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.5 0 0 0.5 0 0]"
                             b" /CharProcs << /a %d 0 R /b %d 0 R >> /Encoding << /Differences [97 /a /b] >>"
                             b" /FirstChar 97 /LastChar 98 /Widths [1 1] /Resources << /Font << /G %d 0 R /S %d 0 R >> >> >>"
                             % (101 + 3 * k, 102 + 3 * k, 100 + 3 * max(k - 1, 0), 100 + 3 * k))
        objs[101 + 3 * k] = stream(b"1 0 d0 " + proc_a)
        objs[102 + 3 * k] = stream(b"1 0 d0 BT /S 1 Tf (bb) Tj ET")
    return page_with(b"BT /F 100 Tf 10 100 Td (ab) Tj ET", b"<< /Font << /F %d 0 R >> >>" % (100 + 3 * n), objs)


def fonts_many(n):
    """n distinct embedded TrueType fonts (Type 0, Identity), each showing
    one glyph on the page."""
    program = flate(truetype([TRIANGLE, composite(0, 0)]))
    objs, names, content = {}, [], [b"BT"]
    for k in range(n):
        base = 10 + 4 * k
        font = cid_font(b"/FontFile2 %d 0 R" % (base + 3))
        objs[base] = font[10].replace(b"[11 0 R]", b"[%d 0 R]" % (base + 1))
        objs[base + 1] = font[11].replace(b"12 0 R", b"%d 0 R" % (base + 2))
        objs[base + 2] = font[12].replace(b"13 0 R", b"%d 0 R" % (base + 3))
        objs[base + 3] = program
        names.append(b"/F%d %d 0 R" % (k, base))
        content.append(b"/F%d 4 Tf 1 0 0 1 %d %d Tm <0001> Tj" % (k, k % 190, (k // 190) % 190))
    content.append(b"ET")
    return page_with(b"\n".join(content), b"<< /Font << " + b" ".join(names) + b" >> >>", objs)


def widths_huge(n):
    """A simple font with LastChar n and n widths, and a CIDFont whose W
    array holds n widths and ranges of 2^32 CIDs."""
    objs = cid_font(b"", subtype=b"/CIDFontType2",
                    w=b" /W [0 [" + b"500 " * n + b"] 0 4294967295 600 4294967295 [1 2 3]]")
    objs[20] = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /LastChar %d /Widths [" % n +
                b"500 " * n + b"] >>")
    return page_with(b"BT /F 20 Tf 10 100 Td <0001ffff> Tj /S 20 Tf (abc) Tj ET",
                     b"<< /Font << /F 10 0 R /S 20 0 R >> >>", objs)


def tj_glyphs(n):
    """One TJ of n glyphs of a standard font, a kerning number between
    every ten."""
    parts = [b"(abcdefghij) -10 " for _ in range(n // 10)]
    return page_with(b"BT /F 1 Tf 0 100 Td [" + b"".join(parts) + b"] TJ ET",
                     b"<< /Font << /F 10 0 R >> >>", {10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})


def cmap_stream(body, use=b""):
    return pdfwrite.stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /H def\n" + body +
                           b"\nendcmap CMapName currentdict /CMap defineresource pop end end\n", b" /Type /CMap" + use,
                           flate=True)


def cmap_usecmap_chain(n):
    """n embedded CMaps, each UseCMap the next and naming it by usecmap;
    the last uses the first (a cycle), and one uses itself."""
    objs = cid_font(b"", subtype=b"/CIDFontType2", encoding=b"20 0 R")
    for k in range(n):
        body = (b"/H%d usecmap\n1 begincodespacerange <0000> <ffff> endcodespacerange\n1 begincidrange <0000> <00ff> %d"
                b" endcidrange" % ((k + 1) % n, k))
        objs[20 + k] = cmap_stream(body, b" /UseCMap %d 0 R" % (20 + (k + 1) % n))
    objs[20 + n] = cmap_stream(b"/Self usecmap", b" /UseCMap %d 0 R" % (20 + n))
    objs[9] = b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %d 0 R /DescendantFonts [11 0 R] >>" % (20 + n)
    return page_with(show_cids(range(50)) + b" BT /G 20 Tf (ab) Tj ET", b"<< /Font << /F 10 0 R /G 9 0 R >> >>", objs)


def cmap_ranges_huge(n):
    """An embedded CMap of 4-byte codes whose n cidranges each span all
    2^32 codes; the page shows 1 000 codes."""
    body = (b"1 begincodespacerange <00000000> <ffffffff> endcodespacerange\n" +
            b"".join(b"100 begincidrange\n" + b"<00000000> <ffffffff> %d\n" % k * 100 + b"endcidrange\n"
                     for k in range(n // 100)))
    objs = cid_font(b"", subtype=b"/CIDFontType2", encoding=b"20 0 R")
    objs[20] = cmap_stream(body)
    return page_with(b"BT /F 20 Tf 10 100 Td <" + b"".join(b"%08x" % (i * 4294967) for i in range(1000)) + b"> Tj ET",
                     b"<< /Font << /F 10 0 R >> >>", objs)


def cmap_entries(n):
    """An embedded CMap of n distinct 4-byte cidchar entries and n
    single-code cidranges."""
    chunks = []
    for start in range(0, n, 100):
        chunks.append(b"100 begincidchar\n" + b"".join(b"<%08x> %d\n" % (i * 7, i & 0xFFFF)
                                                      for i in range(start, start + 100)) + b"endcidchar\n")
        chunks.append(b"100 begincidrange\n" + b"".join(b"<%08x> <%08x> 1\n" % (i * 7 + 3, i * 7 + 3)
                                                       for i in range(start, start + 100)) + b"endcidrange\n")
    objs = cid_font(b"", subtype=b"/CIDFontType2", encoding=b"20 0 R")
    objs[20] = cmap_stream(b"1 begincodespacerange <00000000> <ffffffff> endcodespacerange\n" + b"".join(chunks))
    return page_with(b"BT /F 20 Tf 10 100 Td <" + b"".join(b"%08x" % (i * 7001) for i in range(1000)) + b"> Tj ET",
                     b"<< /Font << /F 10 0 R >> >>", objs)


def tounicode_bomb(n):
    """A ToUnicode CMap of n bfranges over all 2-byte codes, each to a
    string of 256 bytes, and bfranges with arrays of n strings."""
    long_dst = b"<" + b"0041" * 128 + b">"
    ranges = b"".join(b"100 beginbfrange\n" + b"<0000> <ffff> " + long_dst + b"\n" * 1 +
                      (b"<0000> <ffff> " + long_dst + b"\n") * 99 + b"endbfrange\n" for _ in range(n // 100))
    arrays = b"1 beginbfrange\n<0000> <ffff> [" + b"<0042> " * n + b"]\nendbfrange\n"
    objs = cid_font(b"", subtype=b"/CIDFontType2", extra=b" /ToUnicode 20 0 R")
    objs[20] = flate(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                     b"1 begincodespacerange <0000> <ffff> endcodespacerange\n" + ranges + arrays +
                     b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    return page_with(show_cids(range(0, 65536, 64)), b"<< /Font << /F 10 0 R >> >>", objs)


def mesh_page(shading, data, extra=b""):
    objs = {10: stream(data, b" /ShadingType " + shading + extra)}
    return page_with(b"/Sh sh", b"<< /Shading << /Sh 10 0 R >> >>", objs)


MESH_RGB = b" /ColorSpace /DeviceRGB /BitsPerCoordinate 32 /BitsPerComponent 16"


def mesh_triangles(n):
    """A free-form triangle mesh of n triangles, 32-bit coordinates: half
    cover the page (overdraw), half are degenerate, a few reach far off."""
    import random
    rnd = random.Random(n)
    top = 0xFFFFFFFF
    vertices = []
    for i in range(n):
        if i % 2:
            tri = [(0, 0), (top, 0), (0, top)]
        else:
            p = (rnd.getrandbits(32), rnd.getrandbits(32))
            tri = [p, p, (p[0], p[1] ^ 1)]
        for x, y in tri:
            vertices.append(struct.pack(">BIIHHH", 0, x, y, i & 0xFFFF, 0x8000, 0xFFFF))
    return mesh_page(b"4", b"".join(vertices), MESH_RGB + b" /BitsPerFlag 8 /Decode [-1e5 1e5 -1e5 1e5 0 1 0 1 0 1]")


def mesh_lattice(n):
    """A lattice mesh of n vertices, 2 a row (n/2 rows of slivers), 32-bit
    coordinates spread over a range far larger than the page."""
    rows = []
    for r in range(n // 2):
        y = (r * 2654435761) & 0xFFFFFFFF
        rows.append(struct.pack(">IIHHHIIHHH", 0, y, r & 0xFFFF, 0, 0, 0xFFFFFFFF, y ^ 0xFFFF, 0, r & 0xFFFF, 0))
    return mesh_page(b"5", b"".join(rows), MESH_RGB + b" /VerticesPerRow 2 /Decode [-1e6 1e6 -1e6 1e6 0 1 0 1 0 1]")


def patches(n, points):
    import random
    rnd = random.Random(n)
    out = []
    for i in range(n):
        coords = b"".join(struct.pack(">II", rnd.getrandbits(32), rnd.getrandbits(32)) for _ in range(points))
        colours = b"".join(struct.pack(">HHH", rnd.getrandbits(16), rnd.getrandbits(16), rnd.getrandbits(16))
                           for _ in range(4))
        out.append(b"\0" + coords + colours)
    return b"".join(out)


def mesh_coons(n):
    """n Coons patches whose control points are scattered over a million
    times the page (a subdivision by size would never end)."""
    return mesh_page(b"6", patches(n, 12), MESH_RGB + b" /BitsPerFlag 8 /Decode [-1e8 1e8 -1e8 1e8 0 1 0 1 0 1]")


def mesh_tensor(n):
    """n tensor-product patches, control points scattered as for Coons."""
    return mesh_page(b"7", patches(n, 16), MESH_RGB + b" /BitsPerFlag 8 /Decode [-1e8 1e8 -1e8 1e8 0 1 0 1 0 1]")


def mesh_claims(n):
    """Shadings of types 4 to 7 whose streams hold 100 bytes, with flags
    of 32 bits, coordinates of 32 and components of 32, and a Function
    of n samples per input."""
    objs = {}
    names = []
    for k, kind in enumerate(b"4567"):
        extra = (b" /ColorSpace /DeviceGray /BitsPerCoordinate 32 /BitsPerComponent 16 /Decode [-1e30 1e30 -1e30 1e30 0 1]"
                 b" /Function 30 0 R")
        extra += b" /VerticesPerRow 2147483647" if kind == ord("5") else b" /BitsPerFlag 8"
        objs[10 + k] = stream(bytes(range(100)), b" /ShadingType " + bytes([kind]) + extra)
        names.append(b"/S%d %d 0 R" % (k, 10 + k))
    objs[30] = stream(b"\x80" * 16, b" /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [%d] /BitsPerSample 32" % n)
    return page_with(b"/S0 sh /S1 sh /S2 sh /S3 sh", b"<< /Shading << " + b" ".join(names) + b" >> >>", objs)


def sampled_claims(n):
    """A function-based shading whose sampled function claims Size [n n]
    of 32-bit samples (16 bytes held), and an axial shading whose function
    claims n^2 samples of 12 outputs."""
    objs = {10: b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0] /Function 20 0 R >>",
            11: b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 200] /Function 21 0 R >>",
            20: stream(b"\x55" * 16, b" /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [%d %d]"
                                     b" /BitsPerSample 32" % (n, n)),
            21: stream(b"\xaa" * 16, b" /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [%d]"
                                     b" /BitsPerSample 32 /Order 3 /Encode [0 %d] /Decode [0 1 0 1 0 1]" % (n * n, n * n))}
    return page_with(b"/A sh /B sh", b"<< /Shading << /A 10 0 R /B 11 0 R >> >>", objs)


def sampled_real(n):
    """A function-based shading over a sampled function of n x n 8-bit RGB
    samples the stream really holds."""
    import random
    data = random.Random(n).randbytes(3 * n * n)
    objs = {10: b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0] /Function 20 0 R >>",
            20: pdfwrite.stream(data, b" /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [%d %d]"
                                      b" /BitsPerSample 8" % (n, n), flate=True)}
    return page_with(b"/A sh", b"<< /Shading << /A 10 0 R >> >>", objs)


def stitching_fanout(n):
    """Stitching functions n deep, each naming the next twice (2^n leaves
    if not shared), for an axial shading."""
    objs = {10: b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function 20 0 R >>"}
    for k in range(n):
        objs[20 + k] = (b"<< /FunctionType 3 /Domain [0 1] /Functions [%d 0 R %d 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"
                        % (21 + k, 21 + k))
    objs[20 + n] = b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
    return page_with(b"/A sh", b"<< /Shading << /A 10 0 R >> >>", objs)


def postscript_depth(n):
    """A PostScript calculator function of n procedures nested in one
    another by if, for a function-based shading."""
    program = b"{ " + b"dup 0.5 gt { " * n + b"0.5 mul " + b"} if " * n + b"}"
    objs = {10: b"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [200 0 0 200 0 0]"
                b" /Function 20 0 R >>",
            20: pdfwrite.stream(b"{ pop " + program[2:], b" /FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", flate=True)}
    return page_with(b"/A sh", b"<< /Shading << /A 10 0 R >> >>", objs)


def tiling(step, content, resources=b"<< >>", extra=b""):
    return stream(content, b" /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep %s"
                           b" /YStep %s /Resources %s%s" % (step, step, resources, extra))


def tiling_tiny_step(n):
    """A tiling pattern whose steps make n cells on the page."""
    step = b"%.9g" % (200.0 / n ** 0.5)
    return page_with(b"/Pattern cs /P scn 0 0 200 200 re f", b"<< /Pattern << /P 10 0 R >> >>",
                     {10: tiling(step, b"0 0 1 rg 0 0 1 1 re f")})


def pattern_self(n):
    """A tiling pattern that fills with itself; the page fills n
    rectangles with it."""
    return page_with(b"/Pattern cs /P scn " + b"0 0 200 200 re f " * n, b"<< /Pattern << /P 10 0 R >> >>",
                     {10: tiling(b"10", b"/Pattern cs /P scn 0 0 1 1 re f", b"<< /Pattern << /P 10 0 R >> >>")})


def pattern_fanout(n):
    """n patterns, each filling two rectangles with the next; each pattern
    also tiles 100 cells of the one below (2^n, then 100^n cells)."""
    objs = {10: tiling(b"1", b"0 0 1 rg 0 0 1 1 re f")}
    for k in range(1, n + 1):
        objs[10 + k] = tiling(b"0.1", b"/Pattern cs /P scn 0 0 1 1 re f 0 0 0.5 0.5 re f",
                              b"<< /Pattern << /P %d 0 R >> >>" % (10 + k - 1))
    return page_with(b"/Pattern cs /P scn 0 0 200 200 re f", b"<< /Pattern << /P %d 0 R >> >>" % (10 + n), objs)


def group_form(content, resources=b"<< >>", bbox=b"[0 0 200 200]", extra=b""):
    return stream(content, b" /Type /XObject /Subtype /Form /BBox %s /Resources %s /Group << /S /Transparency%s >>"
                           % (bbox, resources, extra))


def smask_self(n):
    """A graphics state whose soft mask's group sets that same state; the
    page sets it and fills n times."""
    objs = {10: b"<< /Type /ExtGState /SMask << /S /Luminosity /G 11 0 R /BC [0.5] >> >>",
            11: group_form(b"/GS gs 1 g 0 0 200 200 re f", b"<< /ExtGState << /GS 10 0 R >> >>",
                           extra=b" /CS /DeviceGray")}
    return page_with(b"/GS gs 0 0 1 rg " + b"0 0 200 200 re f " * n, b"<< /ExtGState << /GS 10 0 R >> >>", objs)


def smask_fanout(n):
    """Soft masks n deep: the group of mask k sets mask k-1 twice, filling
    after each (2^n group renderings if nothing is shared)."""
    objs = {}
    for k in range(n + 1):
        inner = b"/GS gs 0.8 g 0 0 200 200 re f /GS gs 0 0 100 100 re f" if k else b"0.8 g 0 0 200 200 re f"
        objs[10 + 2 * k] = b"<< /Type /ExtGState /SMask << /S /Luminosity /G %d 0 R >> >>" % (11 + 2 * k)
        objs[11 + 2 * k] = group_form(inner, b"<< /ExtGState << /GS %d 0 R >> >>" % (10 + 2 * max(k - 1, 0)),
                                      extra=b" /CS /DeviceGray")
    return page_with(b"/GS gs 0 0 1 rg 0 0 200 200 re f", b"<< /ExtGState << /GS %d 0 R >> >>" % (10 + 2 * n), objs)


def group_depth(n):
    """n transparency groups (isolated, knockout) nested in one another."""
    objs = {}
    for k in range(n):
        inner = b"0 0 1 rg 0 0 200 200 re f" if k == 0 else b"0.5 0 0 rg 0 0 100 100 re f /F Do"
        res = b"<< /XObject << /F %d 0 R >> >>" % (10 + k - 1) if k else b"<< >>"
        objs[10 + k] = group_form(inner, res, extra=b" /I true /K true")
    return page_with(b"/F Do", b"<< /XObject << /F %d 0 R >> >>" % (10 + n - 1), objs)


def knockout_fills(n):
    """One knockout transparency group of n half-transparent fills over the
    whole page, each with a blend mode (every fill knocks out the ones
    before it)."""
    fills = b"".join(b"/GS gs %.3f g 0 0 200 200 re f " % ((k % 97) / 97.0) for k in range(n))
    objs = {10: group_form(fills, b"<< /ExtGState << /GS 11 0 R >> >>", extra=b" /K true"),
            11: b"<< /Type /ExtGState /ca 0.5 /BM /Multiply >>"}
    return page_with(b"/F Do", b"<< /XObject << /F 10 0 R >> >>", objs)


def group_huge_bbox(n):
    """n transparency groups with a bounding box of 10^9 points a side,
    scaled up a million times, under a luminosity soft mask with a
    backdrop and a blend mode."""
    objs = {10: group_form(b"0 0 1 rg -1e9 -1e9 2e9 2e9 re f", bbox=b"[-1e9 -1e9 1e9 1e9]",
                           extra=b" /I true /K true").replace(b" /Type /XObject", b" /Matrix [1e6 0 0 1e6 0 0] /Type /XObject"),
            11: b"<< /Type /ExtGState /BM /Multiply /CA 0.5 /ca 0.5 /SMask << /S /Luminosity /G 12 0 R /BC [0.3] >> >>",
            12: group_form(b"0.7 g -1e9 -1e9 2e9 2e9 re f", bbox=b"[-1e9 -1e9 1e9 1e9]", extra=b" /CS /DeviceGray")}
    return page_with(b"/GS gs " + b"/F Do " * n, b"<< /XObject << /F 10 0 R >> /ExtGState << /GS 11 0 R >> >>", objs)


def image_page(images, draw=b"q 200 0 0 200 0 0 cm /I%d Do Q "):
    """A page drawing the image streams given (objects from 10 on)."""
    objs = {10 + k: im for k, im in enumerate(images)}
    names = b" ".join(b"/I%d %d 0 R" % (k, 10 + k) for k in range(len(images)))
    content = b"".join(draw % k for k in range(len(images)))
    return page_with(content, b"<< /XObject << " + names + b" >> >>", objs)


def image(data, width, height, extra, cs=b"/DeviceGray", bpc=8):
    return stream(data, b" /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s /BitsPerComponent %d%s"
                        % (width, height, cs, bpc, extra))


def dct_claims(side):
    """A baseline JPEG whose frame claims side x side RGB samples and holds
    a few hundred bytes of scan."""
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, side, side, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"
    dht_dc = b"\xff\xc4" + struct.pack(">H", 3 + 16 + 1) + b"\x00" + b"\x01" + b"\x00" * 15 + b"\x00"
    dht_ac = b"\xff\xc4" + struct.pack(">H", 3 + 16 + 1) + b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\x01\x00\x02\x00\x03\x00" + b"\x00\x3f\x00"
    jpeg = b"\xff\xd8" + dqt + sof + dht_dc + dht_ac + sos + b"\x00" * 300 + b"\xff\xd9"
    return image_page([image(jpeg, side, side, b" /Filter /DCTDecode", b"/DeviceRGB")])


def jbig2_segment(number, kind, data, page=1):
    return struct.pack(">IBBBI", number, kind, 0, page, len(data)) + data


def jbig2_region(side):
    """Embedded JBIG2: a page and an immediate generic region of side x
    side pixels, arithmetic-coded, with 8 bytes of data (the decoder reads
    on past the end as the coding rules say)."""
    info = struct.pack(">IIIIBH", side, side, 0, 0, 0, 0)
    region = struct.pack(">IIIIB", side, side, 0, 0, 0) + b"\x00" + bytes([3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE]) + b"\x00" * 8
    data = jbig2_segment(0, 48, info) + jbig2_segment(1, 38, region) + jbig2_segment(2, 49, b"")
    return image_page([image(data, side, side, b" /Filter /JBIG2Decode", bpc=1)])


def jbig2_symbols(n):
    """Embedded JBIG2: a symbol dictionary claiming n new and n exported
    symbols with 8 bytes of data, and a text region of n instances that
    refers to it."""
    info = struct.pack(">IIIIBH", 1000, 1000, 0, 0, 0, 0)
    symbols = (struct.pack(">H", 0) + bytes([3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE]) +
               struct.pack(">II", n, n) + b"\x00" * 8)
    text = (struct.pack(">IIIIB", 1000, 1000, 0, 0, 0) + struct.pack(">H", 0) + struct.pack(">I", n) + b"\x00" * 8)
    referring = struct.pack(">IBBBBI", 2, 6, 0x20, 1, 1, len(text)) + text
    data = jbig2_segment(0, 48, info) + jbig2_segment(1, 0, symbols) + referring + jbig2_segment(3, 49, b"")
    return image_page([image(data, 100, 100, b" /Filter /JBIG2Decode", bpc=1)])


def ccitt_claims(side):
    """CCITT images of side x side (Group 4, Group 3 1-D and 2-D) whose
    data is 64 bytes of zeros and of all-white codes."""
    imgs = []
    for k, data in ((-1, b"\x00" * 64), (0, b"\x35" * 64), (1, b"\x00" * 64)):
        imgs.append(image(data, side, side, b" /Filter /CCITTFaxDecode /DecodeParms << /K %d /Columns %d /Rows %d"
                                            b" /EndOfBlock false >>" % (k, side, side), bpc=1))
    return image_page(imgs)


def lzw_runs(mib):
    """An LZW stream (early change) of mib MiB of zeros: the codes of ever
    longer runs, a clear code before the table is full."""
    out, acc, bits = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, bits
        acc = (acc << width) | code
        bits += width
        while bits >= 8:
            bits -= 8
            out.append((acc >> bits) & 0xFF)
        acc &= (1 << bits) - 1
    left, width = mib << 20, 9
    while left > 0:
        put(256, width)
        next_code, width, run = 258, 9, 2
        put(0, width)
        left -= 1
        while left > 0 and next_code < 4093:
            put(next_code, width)
            left -= run
            run += 1
            next_code += 1
            if next_code + 1 >= (1 << width) and width < 12:
                width += 1
    put(257, width)
    if bits:
        put(0, 8 - bits)
    return bytes(out)


def lzw_bomb(mib):
    """A 4096-wide gray image whose LZW data decodes to mib MiB."""
    return image_page([image(lzw_runs(mib), 4096, mib * 256, b" /Filter /LZWDecode")])


def runlength_bomb(mib):
    """A 4096-wide image whose Flate over RunLength data decodes to mib
    MiB (runs of 128)."""
    rle = b"\x81\x00" * (mib << 13)
    return image_page([image(zlib.compress(rle, 9), 4096, mib * 256, b" /Filter [/FlateDecode /RunLengthDecode]")])


def ascii85_bomb(mib):
    """A 4096-wide image whose Flate over ASCII85 data (z for four zeros)
    decodes to mib MiB."""
    c = zlib.compressobj(9)
    chunk = b"z" * (1 << 20)
    data = b"".join(c.compress(chunk) for _ in range(mib // 4)) + c.compress(b"~>") + c.flush()
    return image_page([image(data, 4096, mib * 256, b" /Filter [/FlateDecode /ASCII85Decode]")])


def predictor_columns(n):
    """Images whose Flate data claims predictors over rows of n columns of
    4 colours of 16 bits (PNG and TIFF), holding a few bytes."""
    imgs = []
    for predictor in (15, 2, 12):
        imgs.append(image(zlib.compress(b"\x02" * 4096), n, 4, b" /Filter /FlateDecode /DecodeParms << /Predictor %d"
                                                            b" /Colors 4 /BitsPerComponent 16 /Columns %d >>" % (predictor, n),
                          b"/DeviceCMYK", 16))
    return image_page(imgs)


def jpx_tile_claims(side):
    """A JPEG 2000 codestream of side x side samples of 16 components in
    tiles of one sample (side^2 tiles), one tile part present."""
    levels, comps = 0, 16
    siz = (struct.pack(">HHHIIIIIIIIH", 0xFF51, 38 + 3 * comps, 0, side, side, 0, 0, 1, 1, 0, 0, comps) +
           bytes([7, 1, 1]) * comps)
    cod = struct.pack(">HHBBHBBBBBB", 0xFF52, 12, 0, 0, 1, 0, levels, 4, 4, 0, 1)
    qcd = struct.pack(">HHB", 0xFF5C, 3 + 3 * levels + 1, 0x40) + bytes([9 << 3] * (3 * levels + 1))
    body = bytes(levels + 1)
    sot = struct.pack(">HHHIBB", 0xFF90, 10, 0, 12 + 2 + len(body), 0, 1)
    code = b"\xff\x4f" + siz + cod + qcd + sot + b"\xff\x93" + body + b"\xff\xd9"
    return image_page([image(code, side, side, b" /Filter /JPXDecode")])


def image_oddities(n):
    """n small images of odd kinds: 16-bit Indexed with a lookup of one
    byte, Decode arrays of huge and reversed values, a 4-bit mask with a
    Decode of n entries, 7 and 32 bits a component; the data is short."""
    kinds = [(b"[/Indexed /DeviceRGB 255 <00>]", 16, b" /Decode [0 65535]"),
             (b"/DeviceRGB", 8, b" /Decode [1e30 -1e30 0 1 -5 5]"),
             (b"/DeviceGray", 4, b" /Decode [" + b"1 0 " * n + b"]"),
             (b"/DeviceCMYK", 7, b""),
             (b"/DeviceGray", 32, b" /Decode [0 1]"),
             (b"[/Indexed /DeviceGray 4294967295 <00ff>]", 8, b"")]
    imgs = [image(b"\x5a" * 50, 64, 64, extra, cs, bpc) for cs, bpc, extra in kinds]
    imgs.append(stream(b"\x0f" * 50, b" /Type /XObject /Subtype /Image /Width 64 /Height 64 /ImageMask true"
                                    b" /BitsPerComponent 1 /Decode [1 0 0 1 1 0]"))
    objs = {10 + k: im for k, im in enumerate(imgs)}
    names = b" ".join(b"/I%d %d 0 R" % (k, 10 + k) for k in range(len(imgs)))
    content = b"".join(b"q 20 0 0 20 %d %d cm /I%d Do Q " % (i % 180, (i // 180) % 180, i % len(imgs)) for i in range(n))
    return page_with(content, b"<< /XObject << " + names + b" >> >>", objs)


# (class, what n counts, sizes, generator)
CLASSES = [
    ("contents-repeat", "references to one 1 MiB stream", [1000, 4000, 16000], contents_repeat),
    ("contents-bombs", "streams of 256 MiB each", [1, 4, 16], contents_bombs),
    ("kids-dangling", "kids that point nowhere", [250, 500, 1000], kids_dangling),
    ("kids-repeat", "listings of one page", [1000, 2000, 4000], kids_repeat),
    ("kids-skipped", "entries that are no pages", [25000, 100000, 400000], kids_skipped),
    ("garbage", "MiB of random bytes", [4, 16, 64], garbage),
    ("headers-only", "object headers", [10000, 100000, 1000000], headers_only),
    ("content-bomb", "MiB one content stream inflates to", [256, 1024, 4096], content_bomb),
    ("forms-twice", "forms that each draw the next twice", [10, 20, 30], forms_twice),
    ("page-shape", "the page is 10^n points long", [6, 9, 12], page_shape),
    ("path-segments", "segments of one filled path", [50000, 200000, 800000], path_segments),
    ("jpx-single-tile", "samples a side, one tile", [10000, 30000, 100000], jpx_single_tile),
    ("objstm-claims", "objects an object stream lists", [100000, 1000000, 4000000], objstm_claims),
    ("pages-distinct", "distinct empty pages", [5000, 20000, 80000], pages_distinct),
    ("truetype-composite", "composite glyphs each drawing the one before twice", [8, 16, 32], truetype_composite),
    ("truetype-claims", "glyphs shown from a program claiming 65 535", [10000, 100000, 1000000], truetype_claims),
    ("cff-subr-fanout", "subroutines each calling the next twice", [4, 8, 16], cff_subr_fanout),
    ("type1-subr-fanout", "subroutines each calling the next twice", [4, 8, 16], type1_subr_fanout),
    ("type3-fanout", "Type 3 fonts each showing two glyphs of the next", [8, 16, 32], type3_fanout),
    ("fonts-many", "distinct embedded fonts, one glyph each", [100, 1000, 10000], fonts_many),
    ("widths-huge", "widths in Widths and in W", [100000, 1000000, 4000000], widths_huge),
    ("tj-glyphs", "glyphs in one TJ", [100000, 1000000, 4000000], tj_glyphs),
    ("cmap-usecmap", "CMaps in a usecmap cycle", [10, 100, 1000], cmap_usecmap_chain),
    ("cmap-ranges-huge", "cidranges over all 2^32 codes", [1000, 10000, 100000], cmap_ranges_huge),
    ("cmap-entries", "cidchar and cidrange entries each", [100000, 400000, 1600000], cmap_entries),
    ("tounicode-bomb", "bfranges over all codes to 128 characters", [1000, 10000, 100000], tounicode_bomb),
    ("mesh-triangles", "triangles, half over the page", [10000, 100000, 1000000], mesh_triangles),
    ("mesh-lattice", "vertices, two a row", [20000, 200000, 2000000], mesh_lattice),
    ("mesh-coons", "Coons patches scattered far off", [1000, 10000, 100000], mesh_coons),
    ("mesh-tensor", "tensor patches scattered far off", [1000, 10000, 100000], mesh_tensor),
    ("mesh-claims", "samples the function claims", [1000, 1000000, 2147483647], mesh_claims),
    ("sampled-claims", "samples a side a function claims", [1000, 65535, 2147483647], sampled_claims),
    ("sampled-real", "samples a side a function holds", [256, 1024, 4096], sampled_real),
    ("stitching-fanout", "stitching functions each naming the next twice", [16, 64, 4096], stitching_fanout),
    ("postscript-depth", "procedures nested by if", [100, 10000, 1000000], postscript_depth),
    ("tiling-tiny-step", "cells of one tiling pattern", [10000, 1000000, 100000000], tiling_tiny_step),
    ("pattern-self", "fills with a pattern that fills with itself", [10, 100, 1000], pattern_self),
    ("pattern-fanout", "patterns each tiling the next", [2, 4, 8, 64], pattern_fanout),
    ("smask-self", "fills under a soft mask whose group sets it", [10, 100, 1000], smask_self),
    ("smask-fanout", "soft masks each setting the next twice", [4, 8, 16, 64], smask_fanout),
    ("group-depth", "transparency groups nested", [100, 1000, 10000], group_depth),
    ("knockout-fills", "blended page-sized fills in one knockout group", [1000, 10000, 100000, 1000000], knockout_fills),
    ("group-huge-bbox", "groups of 10^9 points a side, soft-masked", [10, 100, 1000], group_huge_bbox),
    ("dct-claims", "samples a side a JPEG frame claims", [1000, 16000, 65500], dct_claims),
    ("jbig2-region", "pixels a side of a JBIG2 region of 8 bytes", [2000, 8000, 32000, 46000], jbig2_region),
    ("jbig2-symbols", "symbols a JBIG2 dictionary claims", [1000, 1000000, 4000000000], jbig2_symbols),
    ("ccitt-claims", "columns and rows CCITT images claim", [10000, 1000000, 2000000000], ccitt_claims),
    ("lzw-bomb", "MiB one LZW image decodes to", [64, 256, 1024], lzw_bomb),
    ("runlength-bomb", "MiB a Flate and RunLength image decodes to", [64, 256, 1024], runlength_bomb),
    ("ascii85-bomb", "MiB a Flate and ASCII85 image decodes to", [64, 256, 1024], ascii85_bomb),
    ("predictor-columns", "columns a predictor claims", [1000000, 100000000, 2000000000], predictor_columns),
    ("jpx-tile-claims", "samples a side in tiles of one sample", [25, 50, 100, 255], jpx_tile_claims),
    ("image-oddities", "odd images drawn", [100, 1000, 10000], image_oddities),
]

# Pages each file of a class holds, where more than one: the time limit grows
# by 0.15 ms a page.
PAGES = {"kids-dangling": lambda n: n, "kids-repeat": lambda n: n - 1, "kids-skipped": lambda n: 1000,
         "pages-distinct": lambda n: n}
PAGE_ALLOWANCE_S = 0.00015


# --- running -----------------------------------------------------------------

TIME = shutil.which("time") or ("/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None)


def run(binary, path, out_csv, time_limit):
    """(exit status or None on time-out, wall seconds, CPU seconds, peak
    resident KiB). GNU time measures the checker alone where it is
    installed; a child's own figures would also count what this script held
    when it started the child."""
    report = out_csv + ".time"
    cmd = [binary, path, "S", "0", out_csv]
    if TIME:
        cmd = [TIME, "-q", "-f", "%U %S %M", "-o", report] + cmd
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    timed_out = False
    while True:
        pid, status, rusage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() - start > time_limit:
            os.killpg(proc.pid, signal.SIGKILL)
            _, status, rusage = os.wait4(proc.pid, 0)
            timed_out = True
            break
        time.sleep(0.01)
    wall = time.monotonic() - start
    cpu, rss = rusage.ru_utime + rusage.ru_stime, rusage.ru_maxrss
    if TIME and not timed_out:
        try:
            with open(report) as f:
                user, system, rss = f.read().split()[-3:]
            cpu, rss = float(user) + float(system), int(rss)
        except (OSError, ValueError):
            pass
    code = None if timed_out else os.waitstatus_to_exitcode(status)
    return code, wall, cpu, rss


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "huecheck"))
    ap.add_argument("--only", default="", help="comma-separated class names")
    ap.add_argument("--keep", default="", help="write the files into this folder and keep them")
    ap.add_argument("--time-limit", type=float, default=10.0)
    ap.add_argument("--memory-limit-mib", type=float, default=1024.0)
    ap.add_argument("--judge-cpu", action="store_true",
                    help="hold the CPU time, not the wall time, to the limit (on a machine shared with others)")
    args = ap.parse_args()
    if not os.access(args.bin, os.X_OK):
        sys.exit("no checker at %s: build it first (see --help)" % args.bin)
    only = {c for c in args.only.split(",") if c}
    folder = args.keep or tempfile.mkdtemp(prefix="huecheck-hostile-")
    os.makedirs(folder, exist_ok=True)
    failed = 0
    print("%-16s %8s %10s %6s %8s %8s %9s %20s  %s" % ("class", "n", "file KiB", "exit", "wall s", "CPU s",
                                                         "peak MiB", "growth CPU / mem", "n counts"))
    try:
        for name, counts, sizes, make in CLASSES:
            if only and name not in only:
                continue
            prev = None
            for n in sizes:
                path = os.path.join(folder, "%s-%d.pdf" % (name, n))
                with open(path, "wb") as f:
                    f.write(make(n))
                # Judged by CPU time, a run is stopped only well past the limit:
                # on a shared machine its wall time can be a few times its CPU time.
                limit = args.time_limit + PAGE_ALLOWANCE_S * PAGES.get(name, lambda n: 1)(n)
                kill_after = limit * (4 if args.judge_cpu else 1)
                code, wall, cpu, rss = run(args.bin, path, os.path.join(folder, "out.csv"), kill_after)
                mib = rss / 1024.0
                spent = cpu if args.judge_cpu else wall
                ok = code in (0, 50) and spent <= limit and mib <= args.memory_limit_mib
                failed += not ok
                growth = ""
                if prev:
                    pn, pc, pm = prev
                    growth = "x%.1f / x%.1f (n x%.0f)" % (cpu / max(pc, 1e-2), mib / max(pm, 1e-3), n / pn)
                print("%-16s %8d %10.0f %6s %8.2f %8.2f %9.1f %20s  %s%s" % (
                    name, n, os.path.getsize(path) / 1024.0, "time-out" if code is None else code, wall, cpu, mib,
                    growth, counts, "" if ok else "   <- FAILS"), flush=True)
                prev = (n, cpu, mib)
                if not args.keep:
                    os.remove(path)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
