#!/usr/bin/env python3
"""Writes the small sample PDFs of examples/ (vector art only)."""
import os
import sys


def write_pdf(path, pages):
    """pages: list of (width, height, content bytes)."""
    objs = []  # object bodies, numbered from 1

    def add(body):
        objs.append(body)
        return len(objs)

    catalog = add(None)
    tree = add(None)
    kids = []
    for w, h, content in pages:
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %g %g] /Contents %d 0 R "
                        b"/Resources << >> >>" % (tree, w, h, stream)))
    objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
    objs[tree - 1] = (b"<< /Type /Pages /Count %d /Kids [" % len(kids) +
                      b" ".join(b"%d 0 R" % k for k in kids) + b"] >>")
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, catalog, xref)
    with open(path, "wb") as f:
        f.write(out)


A4 = (595.28, 841.89)
LETTER = (612, 792)

gray_page = b"0.2 g 72 600 451 150 re f 0.5 G 4 w 72 400 m 523 400 l S 0 g 100 100 200 200 re f"
red_page = b"1 0 0 rg 72 600 451 150 re f 0 g 100 100 200 200 re f"
blue_stroke = b"0 0 1 RG 6 w 72 72 m 523 770 l S"
cmyk_black = b"0 0 0 1 k 72 72 451 698 re f"
near_gray = b"0.784 0.765 0.745 rg 0 0 612 792 re f"  # (200, 195, 190)

def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples")
    os.makedirs(out, exist_ok=True)
    write_pdf(os.path.join(out, "gray-report.pdf"), [(*A4, gray_page)])
    write_pdf(os.path.join(out, "color-flyer.pdf"), [(*A4, red_page)])
    write_pdf(os.path.join(out, "mixed-pages.pdf"),
              [(*LETTER, gray_page), (*LETTER, blue_stroke), (*LETTER, cmyk_black), (*LETTER, near_gray)])


if __name__ == "__main__":
    main()
