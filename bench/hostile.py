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
time limit (wall time, or CPU time with --judge-cpu on a machine that others
share) and the memory limit; the script exits with 1 when a file does not
pass.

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


# (class, what n counts, sizes, generator)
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
]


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
                kill_after = args.time_limit * (4 if args.judge_cpu else 1)
                code, wall, cpu, rss = run(args.bin, path, os.path.join(folder, "out.csv"), kill_after)
                mib = rss / 1024.0
                spent = cpu if args.judge_cpu else wall
                ok = code in (0, 50) and spent <= args.time_limit and mib <= args.memory_limit_mib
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
