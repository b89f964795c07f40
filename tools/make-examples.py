#!/usr/bin/env python3
"""Writes the small sample PDFs of examples/ (vector art only)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402


def write_pdf(path, pages):
    """pages: list of (width, height, content bytes)."""
    pdfwrite.write(path, pdfwrite.pages_pdf(pages))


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
