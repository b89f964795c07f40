#!/usr/bin/env python3
"""Writes the seed corpus of the fax codec fuzz targets into fuzz/corpus/:
the CCITT and JBIG2 streams of ../shared/corpus (when present, read with
qpdf) and Group 3 / Group 4 data that libtiff's tiffcp makes from a small
picture."""
import os
import random
import re
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
shared = os.path.join(here, "..", "..", "shared", "corpus")


def write(target, name, data):
    d = os.path.join(here, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def ccitt_header(k, columns, align=False, eol=False, eob=True, black1=False, damaged=0):
    kbits = {-1: 0, 0: 1, 1: 2}.get(k, 3)
    flags = kbits | (4 if align else 0) | (8 if eol else 0) | (16 if eob else 0) | (32 if black1 else 0)
    return bytes([flags]) + struct.pack(">H", columns - 1) + bytes([damaged])


def qpdf(*args):
    return subprocess.run(["qpdf", *args], capture_output=True).stdout


# Streams of the shared corpus.
if os.path.isdir(shared):
    for root, _, files in os.walk(shared):
        for f in sorted(files):
            if not f.endswith(".pdf"):
                continue
            path = os.path.join(root, f)
            text = qpdf("--qdf", "--object-streams=disable", "--stream-data=preserve", path, "-")
            for m in re.finditer(rb"%% Original object ID: (\d+) 0\n\d+ 0 obj\n<<((?:(?!endobj).)*?)>>\nstream", text, re.S):
                num, d = int(m.group(1)), m.group(2)
                if b"/CCITTFaxDecode" not in d and b"/JBIG2Decode" not in d:
                    continue
                raw = qpdf("--show-object=%d" % num, "--raw-stream-data", path)
                stem = "%s-%d" % (os.path.splitext(f)[0], num)
                if b"/JBIG2Decode" in d:
                    write("images_jbig2", stem, b"\x00\x00" + raw)
                else:
                    k = int((re.search(rb"/K (-?\d+)", d) or [0, b"0"])[1])
                    cols = int((re.search(rb"/Columns (\d+)", d) or [0, b"1728"])[1])
                    write("images_ccitt", stem, ccitt_header(k, cols) + raw)


def tiff(width, height, rows):
    """An uncompressed one-strip bilevel TIFF (1 is black)."""
    data = b"".join(rows)
    entries = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 1), (262, 3, 0),
               (273, 4, 8), (277, 3, 1), (278, 4, height), (279, 4, len(data))]
    ifd = struct.pack("<H", len(entries))
    for tag, typ, val in entries:
        ifd += struct.pack("<HHII", tag, typ, 1, val) if typ == 4 else struct.pack("<HHIHH", tag, typ, 1, val, 0)
    ifd += b"\0\0\0\0"
    return b"II*\0" + struct.pack("<I", 8 + len(data)) + data + ifd


def strip(path):
    b = open(path, "rb").read()
    off = struct.unpack("<I", b[4:8])[0]
    n = struct.unpack("<H", b[off:off + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, cnt, val = struct.unpack("<HHII", b[off + 2 + 12 * i:off + 14 + 12 * i])
        tags[tag] = val if typ == 4 else val & 0xFFFF
    return b[tags[273]:tags[273] + tags[279]]


rng = random.Random(7)
w, h = 100, 24
rows = []
for y in range(h):
    bits = 0
    x = 0
    black = False
    while x < w:
        run = rng.randint(1, 30)
        if black:
            bits |= ((1 << min(run, w - x)) - 1) << (w - x - min(run, w - x))
        x += run
        black = not black
    rows.append((bits << 4).to_bytes(13, "big"))
with tempfile.TemporaryDirectory() as t:
    src = os.path.join(t, "in.tif")
    open(src, "wb").write(tiff(w, h, rows))
    for name, comp, k, align in [("g4", "g4", -1, False), ("g3", "g3", 0, False), ("g3_2d", "g3:2d", 1, False),
                                 ("g3_fill", "g3:fill", 0, True)]:
        out = os.path.join(t, name + ".tif")
        if subprocess.run(["tiffcp", "-c", comp, src, out], capture_output=True).returncode == 0:
            data = strip(out)
            write("images_ccitt", "tiffcp-" + name, ccitt_header(k, w, align=align, eol=k >= 0) + data)
            write("images_ccitt", "tiffcp-" + name + "-blackis1", ccitt_header(k, w, black1=True, damaged=3) + data)
            if name == "g4":
                # The same rows as one MMR generic region of a JBIG2 page.
                seg = lambda n, t, d: struct.pack(">IBBBI", n, t, 0, 1, len(d)) + d
                page = seg(0, 48, struct.pack(">IIIIBH", w, h, 0, 0, 0, 0))
                region = seg(1, 38, struct.pack(">IIIIB", w, h, 0, 0, 0) + b"\x01" + data)
                write("images_jbig2", "mmr-region", b"\x00\x00" + page + region)
                striped = seg(0, 48, struct.pack(">IIIIBH", w, 0xFFFFFFFF, 0, 0, 0, 0x8000 | h))
                write("images_jbig2", "striped-mmr", b"\x00\x00" + striped + region +
                      seg(2, 50, struct.pack(">I", h - 1)) + seg(3, 49, b""))
