#!/usr/bin/env python3
"""huecheck-batch beside the checker, and its memory over many files.

    bench/batch_scale.py [--bin-dir build] [--pages-dir DIR] [--many 100000] [--few 1000] [--runs 3]

1. Speed: the checker's folder run (huecheck DIR E 0 out.csv) and
   huecheck-batch over the same folder, both on every processor, the median
   of --runs rounds each; pages per second, and the two outputs compared
   (the batch lines plus the checker's last CR LF must be its report).
   DIR is --pages-dir, else a generated folder of 200 documents of 1 to 8
   pages with text, shapes and colour.
2. Memory: the peak resident size of huecheck-batch over --few and --many
   generated one-page files, given as a folder and as a --files-from list.
   Memory that stays flat from --few to --many is what "bounded" means.

The files are written under a temporary folder, removed at the end.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))


def pdf(pages):
    """A small PDF file whose pages hold the given content streams."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    font = b"<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"
    for i, content in enumerate(pages):
        c, p = 10 + 2 * i, 11 + 2 * i
        objs[c] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
        objs[p] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources %s /Contents %d 0 R >>" % (font, c)
        kids.append(b"%d 0 R" % p)
    objs[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (n, objs[n])
    top = max(objs)
    xref = len(out)
    out += b"xref\n0 %d\n" % (top + 1)
    for n in range(top + 1):
        out += b"%010d %05d %s \n" % (offsets.get(n, 0), 65535 if n == 0 else 0, b"n" if n in offsets else b"f")
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (top + 1, xref)
    return bytes(out)


def page(i):
    colour = b"1 0 0 rg" if i % 3 == 0 else b"0.4 g"
    return (b"BT /F1 11 Tf 72 760 Td (Page %d of a generated file, some words to draw.) Tj ET\n"
            b"%s 72 %d 300 120 re f 0.2 G 2 w 72 72 m 520 700 l S" % (i, colour, 100 + (i * 37) % 500))


def write_pages_folder(folder, count=200):
    os.makedirs(folder, exist_ok=True)
    for f in range(count):
        with open(os.path.join(folder, "doc%04d.pdf" % f), "wb") as out:
            out.write(pdf([page(f + p) for p in range(1 + f % 8)]))


def write_tiny_files(folder, count):
    """count one-page files, a thousand to a sub-folder; returns the list file."""
    os.makedirs(folder, exist_ok=True)
    data = pdf([b"0 0 1 rg 10 10 20 20 re f"])
    listing = os.path.join(folder, "list.txt")
    with open(listing, "w") as lst:
        for i in range(count):
            sub = os.path.join(folder, "d%03d" % (i // 1000))
            if i % 1000 == 0:
                os.makedirs(sub, exist_ok=True)
            path = os.path.join(sub, "f%06d.pdf" % i)
            with open(path, "wb") as out:
                out.write(data)
            lst.write(path + "\n")
    return listing


def run(cmd, env=None):
    """Runs cmd; returns (seconds, peak resident KiB, exit status)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin-dir", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--pages-dir")
    ap.add_argument("--many", type=int, default=100000)
    ap.add_argument("--few", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    checker = os.path.join(args.bin_dir, "huecheck")
    batch = os.path.join(args.bin_dir, "huecheck-batch")
    for program in (checker, batch):
        if not os.access(program, os.X_OK):
            sys.exit("%s is not built" % program)
    env = dict(os.environ, HUECHECK_PROGRESS="0")
    work = tempfile.mkdtemp(prefix="huecheck-batch-bench-")
    try:
        pages_dir = args.pages_dir
        if not pages_dir:
            pages_dir = os.path.join(work, "pages")
            write_pages_folder(pages_dir)
        pages_dir = pages_dir.rstrip("/") + "/"
        report, lines = os.path.join(work, "checker.csv"), os.path.join(work, "batch.csv")
        checker_times, batch_times = [], []
        for _ in range(args.runs):
            checker_times.append(run([checker, pages_dir, "E", "0", report], env)[0])
            batch_times.append(run([batch, "-m", "E", "-o", lines, pages_dir], env)[0])
        with open(report, "rb") as a, open(lines, "rb") as b:
            checker_bytes, batch_bytes = a.read(), b.read()
        pages = checker_bytes.count(b"\r\n") - 1
        same = checker_bytes == batch_bytes + b"\r\n"
        c, b = statistics.median(checker_times), statistics.median(batch_times)
        print("speed over %s (%d pages, median of %d runs):" % (pages_dir, pages, args.runs))
        print("  huecheck folder run  %7.2f s  %8.1f pages/s" % (c, pages / c))
        print("  huecheck-batch       %7.2f s  %8.1f pages/s  (%.2f x the checker's time)" % (b, pages / b, b / c))
        print("  outputs %s" % ("identical" if same else "DIFFER"))

        print("peak memory of huecheck-batch -m S (one-page files):")
        for count in (args.few, args.many):
            folder = os.path.join(work, "tiny%d" % count)
            listing = write_tiny_files(folder, count)
            out = os.path.join(work, "tiny.csv")
            for form, cmd in (("folder -r", [batch, "-m", "S", "-r", "-o", out, folder]),
                              ("--files-from", [batch, "-m", "S", "--files-from", listing, "-o", out])):
                seconds, peak, status = run(cmd, env)
                with open(out, "rb") as f:
                    done = f.read().count(b"\n")
                print("  %7d files, %-12s  %8.1f MiB peak  %7.1f s  %6.0f files/s  exit %d, %d lines" %
                      (count, form, peak / 1024.0, seconds, count / seconds, status, done))
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
