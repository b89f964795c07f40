#!/usr/bin/env python3
"""Compares the checker with MuPDF and Poppler on every PDF under a folder.

For each file: the checker in per-page mode at tolerance 0 and 10, our page
rasters at 36 dpi (huecheck-render), and the same pages drawn at 36 dpi by
`mutool draw` and `pdftoppm`. All rasters are classified by huecheck-classify,
which applies the checker's own thumbnail rule, so the three verdicts differ
only where the renderings do.

Writes REPORT_DIR/index.html (disagreements and worst pixel differences with
the rasters side by side), summary.txt, files.tsv and pages.tsv, and prints
the summary. Run it through tools/compare-peers, which builds what it needs.
"""

import argparse
import concurrent.futures
import datetime
import html
import os
import re
import shutil
import sys
import tempfile
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdfwrite  # noqa: E402
import peerlib  # noqa: E402

TOLERANCES = (0, 10)
PEERS = ("mu", "pp")
PEER_NAMES = {"ours": "Huecheck", "mu": "MuPDF", "pp": "Poppler"}
# Annotation kinds drawn from their own entries when they have no appearance
# stream (Widget: text and choice fields); link borders and stamps aside.
MADE_APPEARANCES = {"Highlight", "Underline", "Squiggly", "StrikeOut", "Square", "Circle", "Line", "Polygon",
                    "PolyLine", "Ink", "FreeText", "Widget"}


def drawn_bare(kinds):
    """Which of these kinds without an appearance stream we draw, in words."""
    made = [k for k in kinds if k in MADE_APPEARANCES]
    if not made:
        return "none of them, as designed"
    if len(made) == len(kinds):
        return "them from their entries"
    return "%s from their entries and the others not, as designed" % ", ".join(made)

OFF_LIMIT = 48  # a pixel is "off" when some channel differs by more than this


# --- what a page looked like to each renderer -------------------------------

@dataclass
class Look:
    """One renderer's raster of one page, classified at both tolerances."""
    raster: str = ""
    verdict: dict = field(default_factory=dict)   # tolerance -> "color"|"bw/gray"
    first: dict = field(default_factory=dict)     # tolerance -> (x, y, "#rrggbb")
    width: int = 0
    height: int = 0


@dataclass
class Page:
    number: int
    checker: dict = field(default_factory=dict)   # tolerance -> verdict of the checker's report
    looks: dict = field(default_factory=dict)     # "ours" | "mu" | "pp" -> Look
    diff: tuple = None    # (mean R, mean G, mean B, share off by > 48) against MuPDF
    sizes: str = ""       # "ours WxH / MuPDF WxH" when they differ
    render_error: str = ""
    notes: dict = field(default_factory=dict)     # tolerance -> (category, explanation)


@dataclass
class FileResult:
    path: str
    name: str
    index: int
    kind: str = "ok"          # the checker's outcome: ok | open-failed | failed | crashed | timeout
    detail: str = ""
    seconds: dict = field(default_factory=dict)   # "ours" | "mu" | "pp" -> seconds
    peer_status: dict = field(default_factory=dict)
    counts: dict = field(default_factory=dict)    # "ours" | "mu" | "pp" -> pages
    pages: list = field(default_factory=list)
    slow: list = field(default_factory=list)      # peers that were more than ten times faster
    note: tuple = None    # (cause, explanation) when the page counts differ


# --- helpers ----------------------------------------------------------------

def classify(files, tolerance, n, timeout):
    """huecheck-classify on many rasters; returns path -> (verdict, x, y, colour)."""
    found = {}
    for start in range(0, len(files), 200):
        chunk = files[start:start + 200]
        o = peerlib.run([peerlib.CLASSIFY, "--first-colour", str(tolerance), str(n)] + chunk, timeout)
        for line in o.stdout.splitlines():
            parts = line.split("\t")
            if parts[0] in ("color", "bw/gray") and len(parts) >= 5:
                first = None if parts[1] == "-" else (int(parts[1]), int(parts[2]), parts[3])
                found[parts[4]] = (parts[0], first)
            elif parts[0] == "error" and len(parts) >= 3:
                found[parts[2]] = ("error", None)
    return found


def diff(pairs, timeout):
    """huecheck-classify --diff; returns ours path -> (wa, ha, wb, hb, r, g, b, share)."""
    found = {}
    for start in range(0, len(pairs), 100):
        args = [p for pair in pairs[start:start + 100] for p in pair]
        o = peerlib.run([peerlib.CLASSIFY, "--diff"] + args, timeout)
        for line in o.stdout.splitlines():
            parts = line.split("\t")
            if len(parts) >= 3 and parts[0] != "error":
                v = parts[0].split()
                found[parts[1]] = tuple(int(x) for x in v[:4]) + tuple(float(x) for x in v[4:])
    return found


def rasters(folder, prefix):
    """Page number -> path of the files prefix-<page>.png in folder (pdftoppm pads
    page numbers with zeros)."""
    pat = re.compile(re.escape(prefix) + r"-0*(\d+)\.png$")
    out = {}
    for name in os.listdir(folder):
        m = pat.match(name)
        if m:
            out[int(m.group(1))] = os.path.join(folder, name)
    return out


def render_errors(stderr):
    """Page number -> first error text huecheck-render reported for it."""
    errs = {}
    for line in stderr.splitlines():
        m = re.match(r"huecheck-render: page (\d+): (.*)", line)
        if m:
            errs.setdefault(int(m.group(1)), m.group(2)[:160])
    return errs


# --- engine probes: which features does our renderer draw yet? -------------

def tiny_pdf(content, resources="", extra_objects=()):
    """A one-page 100 x 100 pt PDF with a correct cross-reference table."""
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
            " /Resources << %s >> >>" % resources,
            pdfwrite.stream(content)]
    objs += list(extra_objects)
    return pdfwrite.build(objs, header=b"%PDF-1.4\n")


PROBES = {
    # A red square: the engine loads files and draws paths.
    "paths": tiny_pdf("1 0 0 rg 10 10 80 80 re f"),
    # Red text in a standard font.
    "text": tiny_pdf("BT /F1 90 Tf 1 0 0 rg 5 15 Td (HH) Tj ET", "/Font << /F1 5 0 R >>",
                     ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"]),
    # A red-to-blue axial shading over the page.
    "shadings": tiny_pdf("/Sh1 sh", "/Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB"
                         " /Coords [0 0 100 0] /Extend [true true] /Function << /FunctionType 2"
                         " /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"),
    # A red tiling pattern over the page (cells of 10 x 10 pt, half painted).
    "patterns": tiny_pdf("/Pattern cs /P1 scn 0 0 100 100 re f", "/Pattern << /P1 5 0 R >>",
                         ["<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
                          " /Length 22 >>\nstream\n1 0 0 rg 0 0 5 10 re f\nendstream"]),
    # A red square under a luminosity soft mask from a white group.
    "softmasks": tiny_pdf("/G1 gs 1 0 0 rg 0 0 100 100 re f", "/ExtGState << /G1 << /SMask << /S /Luminosity"
                          " /G 5 0 R >> >> >>",
                          ["<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency"
                           " /CS /DeviceGray >> /Length 20 >>\nstream\n1 g 0 0 100 100 re f\nendstream"]),
    # A 2 x 2 red image over the page.
    "images": tiny_pdf("q 100 0 0 100 0 0 cm /Im1 Do Q", "/XObject << /Im1 5 0 R >>",
                       ["<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
                        " /BitsPerComponent 8 /Length 12 >>\nstream\n" + "\xff\x00\x00" * 4 + "\nendstream"]),
}


# `mutool run` script: what one page holds that our engine may not draw yet.
# Prints its annotations as /Subtype+AP or /Subtype-AP (with or without an
# appearance stream), "shading" when its resources (or those of its forms
# and tiling patterns) hold shadings, and "font:composite" and
# "font:cjk-noembed" when they hold composite (Type 0) fonts, the latter for
# CJK fonts that are not embedded.
PAGE_JS = """var doc = new PDFDocument(scriptArgs[0]);
var page = doc.findPage(parseInt(scriptArgs[1]) - 1);
var out = [], seen = 0, shading = false, composite = false, cjk = false;
function has(o) { return o && !o.isNull(); }
function pick(a, b) { return (a && typeof a == "object" && a.isDictionary) ? a : b; }
function walk(res, depth) {
  if (!res || !res.isDictionary() || depth > 8 || ++seen > 500) return;
  var sh = res.get("Shading");
  if (sh && sh.isDictionary()) sh.forEach(function () { shading = true; });
  var pat = res.get("Pattern");
  if (pat && pat.isDictionary()) pat.forEach(function (a, b) {
    var v = pick(a, b);
    if (v.isDictionary() && v.get("PatternType").valueOf() == 2) shading = true;
    else if (v.isDictionary()) walk(v.get("Resources"), depth + 1);
  });
  var fo = res.get("Font");
  if (fo && fo.isDictionary()) fo.forEach(function (a, b) {
    var v = pick(a, b);
    if (!v.isDictionary() || v.get("Subtype").toString() != "/Type0") return;
    composite = true;
    var df = v.get("DescendantFonts"), d = (df && df.isArray() && df.length) ? df.get(0) : null;
    var fd = (d && d.isDictionary()) ? d.get("FontDescriptor") : null;
    var embedded = fd && fd.isDictionary() &&
        (has(fd.get("FontFile")) || has(fd.get("FontFile2")) || has(fd.get("FontFile3")));
    var si = (d && d.isDictionary()) ? d.get("CIDSystemInfo") : null;
    var ord = (si && si.isDictionary() && has(si.get("Ordering"))) ? si.get("Ordering").toString() : "";
    if (!embedded && /Japan1|GB1|CNS1|Korea1/.test(ord)) cjk = true;
  });
  var xo = res.get("XObject");
  if (xo && xo.isDictionary()) xo.forEach(function (a, b) {
    var v = pick(a, b);
    if (v.isDictionary() && v.get("Subtype").toString() == "/Form") walk(v.get("Resources"), depth + 1);
  });
}
var node = page, res = page.get("Resources");
for (var up = 0; (!res || !res.isDictionary()) && up < 32; ++up) {
  node = node.get("Parent");
  if (!node || !node.isDictionary()) break;
  res = node.get("Resources");
}
walk(res, 0);
var annots = page.get("Annots");
if (annots && annots.isArray())
  for (var i = 0; i < annots.length; ++i) {
    var a = annots.get(i);
    if (!a.isDictionary()) continue;
    var ap = a.get("AP");
    out.push(a.get("Subtype").toString() + (ap && ap.isDictionary() ? "+AP" : "-AP"));
  }
if (shading) out.push("shading");
if (composite) out.push("font:composite");
if (cjk) out.push("font:cjk-noembed");
print(out.join(" "));
"""


def probe_engine(work, timeout):
    """Feature -> True when our renderer draws it (the probe page comes out colour)."""
    drawn = {}
    for name, data in PROBES.items():
        pdf = os.path.join(work, "probe-%s.pdf" % name)
        png = os.path.join(work, "probe-%s.png" % name)
        with open(pdf, "wb") as f:
            f.write(data)
        peerlib.run([peerlib.RENDER, pdf, "1", "36", png], timeout)
        drawn[name] = os.path.exists(png) and classify([png], 0, 128, timeout).get(png, ("",))[0] == "color"
    return drawn


# --- one file ----------------------------------------------------------------

def compare_file(pdf, name, index, args, work_root, drawn):
    r = FileResult(path=pdf, name=name, index=index)
    work = os.path.join(work_root, "f%04d" % index)
    os.makedirs(work)
    t = args.timeout

    checks = {tol: peerlib.run_checker(pdf, tol, args.n, os.path.join(work, "t%d.csv" % tol), t)
              for tol in TOLERANCES}
    r.kind, r.detail = checks[0].kind, checks[0].detail
    r.seconds["ours"] = checks[0].outcome.seconds
    r.counts["ours"] = len(checks[0].verdicts)

    ours = peerlib.run([peerlib.RENDER, pdf, "all", "36", os.path.join(work, "ours-%d.png")], t)
    mu = peerlib.run(["mutool", "draw", "-q", "-r", "36", "-o", os.path.join(work, "mu-%d.png"), pdf], t)
    pp = peerlib.run(["pdftoppm", "-r", "36", "-png", pdf, os.path.join(work, "pp")], t)
    for key, o in (("mu", mu), ("pp", pp)):
        r.seconds[key] = o.seconds
        r.peer_status[key] = "" if o.status == 0 else o.describe()
    found = {"ours": rasters(work, "ours"), "mu": rasters(work, "mu"), "pp": rasters(work, "pp")}
    r.counts["mu"], r.counts["pp"] = len(found["mu"]), len(found["pp"])
    errors = render_errors(ours.stderr)

    all_rasters = [p for d in found.values() for p in d.values()]
    verdicts = {tol: classify(all_rasters, tol, args.n, t) for tol in TOLERANCES}
    pairs = [(found["ours"][p], found["mu"][p]) for p in sorted(found["ours"]) if p in found["mu"]]
    diffs = diff(pairs, t)

    numbers = set(checks[0].verdicts) | set(checks[10].verdicts)
    for d in found.values():
        numbers |= set(d)
    for num in sorted(numbers):
        page = Page(number=num, render_error=errors.get(num, ""))
        for tol in TOLERANCES:
            if num in checks[tol].verdicts:
                page.checker[tol] = checks[tol].verdicts[num]
        for key, d in found.items():
            if num not in d:
                continue
            look = Look(raster=d[num])
            for tol in TOLERANCES:
                v, first = verdicts[tol].get(d[num], ("error", None))
                look.verdict[tol] = v
                if first:
                    look.first[tol] = first
            page.looks[key] = look
        if num in found["ours"] and found["ours"][num] in diffs:
            d = diffs[found["ours"][num]]
            page.looks["ours"].width, page.looks["ours"].height = d[0], d[1]
            page.looks["mu"].width, page.looks["mu"].height = d[2], d[3]
            page.diff = d[4:]
            if d[:2] != d[2:4]:
                page.sizes = "%dx%d / %dx%d" % d[:4]
        r.pages.append(page)

    explain_file(r, pdf, work, args, drawn)
    r.note = count_note(r)
    keep_images(r, args)

    fastest = {k: r.seconds[k] for k in PEERS if not r.peer_status[k]}
    for k, s in fastest.items():
        if r.seconds["ours"] > 10 * s and r.seconds["ours"] >= args.slow_floor:
            r.slow.append(k)
    shutil.rmtree(work, ignore_errors=True)
    return r


def count_note(r):
    """Why the page counts of ours and the peers differ, if they do."""
    c = r.counts
    if c["ours"] == c["mu"] == c["pp"]:
        return None
    failed = ["%s failed (%s)" % (PEER_NAMES[k], r.peer_status[k]) for k in PEERS if r.peer_status.get(k)]
    what = {"ok": "we read", "open-failed": "we could not open it", "crashed": "we crashed",
            "timeout": "we ran out of time", "failed": "we failed"}[r.kind]
    ours = "%s: %d page(s)" % (what, c["ours"]) if r.kind == "ok" else "%s (%s)" % (what, r.detail)
    peers = "MuPDF %d, Poppler %d" % (c["mu"], c["pp"])
    if c["mu"] == c["pp"]:
        return ("to fix", "%s; both peers read %d page(s)" % (ours, c["mu"]))
    return ("peers differ", "%s; %s%s" % (ours, peers, "; " + ", ".join(failed) if failed else ""))


def disagrees(page, tol):
    ours = page.checker.get(tol)
    if ours is None:
        return False
    return any(k in page.looks and page.looks[k].verdict.get(tol) not in (None, ours) for k in PEERS)


def consensus(page, tol):
    v = [page.looks[k].verdict.get(tol) for k in PEERS if k in page.looks]
    return v[0] if len(v) == 2 and v[0] == v[1] else None


def explain_file(r, pdf, work, args, drawn):
    """Gives every disagreement a category and an explanation. Pages where ours
    sees no colour but the peers do are drawn again by the peers without text
    (MuPDF -K), without annotations (Poppler -hide-annotations), and without
    images, vector art, or images and text (Ghostscript's filters): when the
    verdict then matches ours, the left-out part holds the colour we miss.
    Tiny probe pages tell which features our engine draws at all."""
    todo = [p for p in r.pages if any(disagrees(p, tol) for tol in TOLERANCES)]
    if not todo:
        return
    t = args.timeout
    redraw = {}   # (page, what) -> raster
    need = sorted(p.number for p in todo)
    if need:
        listed = ",".join(str(n) for n in need)
        # One run of each program per file: a page list for MuPDF and
        # Ghostscript, the span of the pages for Poppler.
        peerlib.run(["mutool", "draw", "-q", "-K", "-r", "36", "-o", os.path.join(work, "notext-%d.png"), pdf,
                     listed], t)
        peerlib.run(["pdftoppm", "-r", "36", "-png", "-hide-annotations", "-f", str(need[0]), "-l", str(need[-1]),
                     pdf, os.path.join(work, "noannots")], t)
        noannots = rasters(work, "noannots")
        for num in need:
            redraw[(num, "notext")] = os.path.join(work, "notext-%d.png" % num)
            redraw[(num, "noannots")] = noannots.get(num, "")
        for what, flags in (("noimage", ["-dFILTERIMAGE"]), ("novector", ["-dFILTERVECTOR"]),
                            ("neither", ["-dFILTERIMAGE", "-dFILTERTEXT"])):
            cmd = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r36"] + flags + [
                "-sPageList=" + listed, "-o", os.path.join(work, what + "-%d.png"), pdf]
            peerlib.run(cmd, t)
            if not os.path.exists(os.path.join(work, what + "-1.png")):
                # Ghostscript 10.0's new PDF reader gives up on some files its
                # older reader still draws.
                peerlib.run(cmd[:1] + ["-dNEWPDF=false"] + cmd[1:], t)
            # Ghostscript numbers its output pages 1, 2, ... in list order.
            for i, num in enumerate(need, 1):
                redraw[(num, what)] = os.path.join(work, "%s-%d.png" % (what, i))
    present = [p for p in redraw.values() if os.path.exists(p)]
    again = {tol: classify(present, tol, args.n, t) for tol in TOLERANCES} if present else {}

    def without(num, what, tol):
        path = redraw.get((num, what))
        return again.get(tol, {}).get(path, (None,))[0] if path else None

    annots = {}

    def features(num):
        if num not in annots:
            o = peerlib.run(["mutool", "run", os.path.join(os.path.dirname(work), "page.js"), pdf, str(num)], t)
            annots[num] = o.stdout.split() if o.status == 0 else None
        return annots[num]

    for p in todo:
        for tol in TOLERANCES:
            if disagrees(p, tol):
                p.notes[tol] = explain(p, tol, drawn, lambda what: without(p.number, what, tol),
                                       lambda: features(p.number))


def explain(p, tol, drawn, without, features):
    ours = p.checker[tol]
    peers = {k: p.looks[k].verdict.get(tol) for k in PEERS if k in p.looks}
    both = consensus(p, tol)
    raster = p.looks.get("ours")
    if raster and raster.verdict.get(tol) not in (None, ours):
        return ("fault", "huecheck-render's raster says %s but the checker %s" % (raster.verdict[tol], ours))
    if len(peers) == 2 and both is None:
        why = "MuPDF says %s, Poppler %s" % (peers["mu"], peers["pp"])
        if ours == "color" and peers["pp"] == "color" and without("noannots") == "bw/gray" and \
                "/Link-AP" in (features() or []):
            why += ("; the colour is in the borders of links without an appearance stream, which we and "
                    "Poppler draw and MuPDF does not")
        elif ours == "bw/gray" and not drawn.get("text") and without("notext") == ours:
            why += "; the colour is in text, which we do not draw yet"
        elif ours == "bw/gray":
            bare = sorted({a[1:-3] for a in (features() or []) if a.endswith("-AP") and a != "/Link-AP"})
            if bare:
                why += ("; the page has annotations without an appearance stream (%s), for which a peer may "
                        "make one up; we draw %s" % (", ".join(bare), drawn_bare(bare)))
        return ("peers differ", why)
    if len(peers) < 2:
        missing = [PEER_NAMES[k] for k in PEERS if k not in peers]
        return ("peer failed", "%s drew no raster for this page" % " and ".join(missing))
    if p.render_error:
        note = "our renderer reported: " + p.render_error
    else:
        note = ""
    if ours == "bw/gray":
        if not drawn.get("paths"):
            return ("not built", "our engine draws nothing yet")
        if not drawn.get("text") and without("notext") == ours:
            return ("not built", "text: our engine draws no text yet; MuPDF without text also sees no colour")
        if not drawn.get("images") and without("noimage") == ours:
            return ("not built", "images: our engine draws no images yet; Ghostscript without images "
                    "also sees no colour")
        if not drawn.get("text") and not drawn.get("images") and without("neither") == ours:
            return ("not built", "text and images: our engine draws neither yet; Ghostscript without "
                    "both also sees no colour")
        if without("noannots") == ours:
            listed = features() or []
            bare = sorted({a[1:-3] for a in listed if a.endswith("-AP")})
            if bare and not set(bare) & MADE_APPEARANCES:
                return ("by design", "annotations without an appearance stream (%s): the peers make one up; "
                        "we draw these kinds only from appearance streams, as designed" % ", ".join(bare))
            if bare:
                return ("to fix", "annotations without an appearance stream (%s): we draw %s, and the colour "
                        "lies there" % (", ".join(bare), drawn_bare(bare)) + ("; " + note if note else ""))
            return ("to fix", "colour lies in annotations with appearance streams (Poppler without "
                    "annotations sees none)" + ("; " + note if note else ""))
        if not drawn.get("shadings") and without("novector") == ours and "shading" in (features() or []):
            return ("not built", "shadings: our engine draws no shadings yet; the page uses shadings and "
                    "Ghostscript without vector art also sees no colour")
        if not (drawn.get("patterns") and drawn.get("softmasks")) and without("novector") == ours:
            return ("not built", "tiling patterns or soft masks: our engine does not draw them yet, and "
                    "Ghostscript without vector art also sees no colour")
        if "shading" in (features() or []):
            note = "the page uses shadings, which we draw" + ("; " + note if note else "")
        hints = [label for what, label in (("notext", "text"), ("noimage", "images"), ("novector", "vector art"))
                 if without(what) == ours]
        hint = ("; the colour goes away without " + ", ".join(hints)) if hints else ""
        if without("notext") == ours:
            listed = features() or []
            if "font:cjk-noembed" in listed:
                return ("not built", "text: the page uses CJK fonts that are not embedded (composite fonts), "
                        "which our engine does not draw yet; MuPDF without text also sees no colour")
            if "font:composite" in listed:
                return ("not built", "text: the page uses composite (Type 0) fonts, which our engine does not "
                        "draw yet; MuPDF without text also sees no colour")
            return ("to fix", "colour lies in the text, which we draw without it" + ("; " + note if note else ""))
        if without("noimage") == ours:
            return ("to fix", "colour lies in the images, which we draw without it" + ("; " + note if note else ""))
        return ("to fix", "the peers find colour we do not draw" + hint + ("; " + note if note else ""))
    first = raster.first.get(tol) if raster else None
    if first:
        rgb = [int(first[2][i:i + 2], 16) for i in (1, 3, 5)]
        spread = max(rgb) - min(rgb)
        where = "first colour pixel %s at (%d, %d)" % (first[2], first[0], first[1])
        if spread <= 12:
            return ("colour conversion", "%s is a near-gray (spread %d): colour conversion differs from the "
                    "peers (for example CMYK black)" % (where, spread))
        return ("to fix", where + " is not in the peers' rasters" + ("; " + note if note else ""))
    return ("to fix", "the checker sees colour the raster does not show" + ("; " + note if note else ""))


def keep_images(r, args):
    """Copies the rasters of pages the HTML page may show into REPORT_DIR/img."""
    img = os.path.join(args.out, "img")
    for p in r.pages:
        wanted = any(disagrees(p, tol) for tol in TOLERANCES) or (p.diff and p.diff[3] > 0)
        if not wanted:
            continue
        for key, look in p.looks.items():
            dest = os.path.join(img, "f%04d-p%d-%s.png" % (r.index, p.number, key))
            shutil.copyfile(look.raster, dest)
            look.raster = dest


# --- summaries ---------------------------------------------------------------

def agreement(pages, tol):
    """(agree, compared) against MuPDF, Poppler, and the pages where both agree."""
    out = {}
    for key in ("mu", "pp", "both"):
        agree = total = 0
        for p in pages:
            ours = p.checker.get(tol)
            other = consensus(p, tol) if key == "both" else (
                p.looks[key].verdict.get(tol) if key in p.looks else None)
            if ours is None or other in (None, "error"):
                continue
            total += 1
            agree += ours == other
        out[key] = (agree, total)
    return out


def pct(pair):
    a, n = pair
    return "%d/%d (%.1f%%)" % (a, n, 100.0 * a / n) if n else "-"


def summarise(results, args, drawn, elapsed):
    pages = [p for r in results for p in r.pages]
    lines = []
    add = lines.append
    add("Huecheck against MuPDF (mutool draw) and Poppler (pdftoppm), 36 dpi, N %d" % args.n)
    add("date %s  commit %s  folder %s" % (datetime.date.today().isoformat(), peerlib.commit(), args.folder))
    add("our engine draws: " + ", ".join("%s %s" % (k, "yes" if v else "NO") for k, v in drawn.items()))
    add("")
    kinds = {}
    for r in results:
        kinds.setdefault(r.kind, []).append(r)
    add("files %d: opened %d, failed to open %d, other failure %d, crashed %d, timed out %d"
        % (len(results), len(kinds.get("ok", [])), len(kinds.get("open-failed", [])),
           len(kinds.get("failed", [])), len(kinds.get("crashed", [])), len(kinds.get("timeout", []))))
    add("peers failed: MuPDF %d files, Poppler %d files"
        % tuple(sum(1 for r in results if r.peer_status.get(k)) for k in PEERS))
    same = lambda a, b: sum(1 for r in results if r.counts.get(a) == r.counts.get(b))
    add("page-count agreement: with MuPDF %d/%d files, with Poppler %d/%d, MuPDF with Poppler %d/%d"
        % (same("ours", "mu"), len(results), same("ours", "pp"), len(results), same("mu", "pp"), len(results)))
    add("pages: ours %d, MuPDF %d, Poppler %d" % tuple(sum(r.counts.get(k, 0) for r in results)
                                                    for k in ("ours", "mu", "pp")))
    add("")
    add("| tolerance | agree with MuPDF | agree with Poppler | agree where both peers agree |")
    add("|---|---|---|---|")
    for tol in TOLERANCES:
        a = agreement(pages, tol)
        add("| %d | %s | %s | %s |" % (tol, pct(a["mu"]), pct(a["pp"]), pct(a["both"])))
    add("")
    diffed = [p for p in pages if p.diff]
    if diffed:
        mean = [sum(p.diff[c] for p in diffed) / len(diffed) for c in range(3)]
        shares = sorted(p.diff[3] for p in diffed)
        add("raster against MuPDF over %d pages: mean absolute difference R %.2f G %.2f B %.2f; "
            "pixels off by more than %d: median %.2f%%, mean %.2f%%, worst %.2f%%; size differs on %d pages"
            % (len(diffed), mean[0], mean[1], mean[2], OFF_LIMIT, 100 * shares[len(shares) // 2],
               100 * sum(shares) / len(shares), 100 * shares[-1], sum(1 for p in diffed if p.sizes)))
    notes = {}
    for p in pages:
        for tol, (cat, _) in p.notes.items():
            notes.setdefault(cat, [0, 0])[TOLERANCES.index(tol)] += 1
    if notes:
        add("disagreements by cause (tolerance 0 / 10): " +
            "; ".join("%s %d/%d" % (c, v[0], v[1]) for c, v in sorted(notes.items())))
    slow = [r for r in results if r.slow]
    tot = {k: sum(r.seconds.get(k, 0) for r in results) for k in ("ours", "mu", "pp")}
    add("time per file run, summed: ours %.1f s, MuPDF %.1f s, Poppler %.1f s; more than ten times "
        "a peer's time (and at least %.2f s): %d files" % (tot["ours"], tot["mu"], tot["pp"], args.slow_floor,
                                                           len(slow)))
    for r in results:
        if r.kind != "ok":
            add("  %s: %s %s" % (r.name, r.kind, r.detail))
    counted = [r for r in results if r.note]
    if counted:
        add("page counts differ on %d files:" % len(counted))
        for r in counted:
            add("  %s: %s: %s" % (r.name, r.note[0], r.note[1]))
    for r in slow:
        add("  %s: slow, ours %.2f s, MuPDF %.2f s, Poppler %.2f s"
            % (r.name, r.seconds["ours"], r.seconds["mu"], r.seconds["pp"]))
    add("whole comparison took %.0f s" % elapsed)
    return lines


def write_tables(results, out):
    with open(os.path.join(out, "files.tsv"), "w") as f:
        f.write("file\tchecker\tdetail\tpages ours\tpages MuPDF\tpages Poppler\t"
                "agree T0 MuPDF\tagree T0 Poppler\tagree T10 MuPDF\tagree T10 Poppler\t"
                "seconds ours\tseconds MuPDF\tseconds Poppler\tslow against\tpage-count cause\n")
        for r in results:
            a0, a10 = agreement(r.pages, 0), agreement(r.pages, 10)
            f.write("\t".join([r.name, r.kind, r.detail] + [str(r.counts.get(k, 0)) for k in ("ours", "mu", "pp")] +
                              [pct(a0["mu"]), pct(a0["pp"]), pct(a10["mu"]), pct(a10["pp"])] +
                              ["%.3f" % r.seconds.get(k, 0) for k in ("ours", "mu", "pp")] +
                              [",".join(PEER_NAMES[k] for k in r.slow), ": ".join(r.note) if r.note else ""]) +
                    "\n")
    with open(os.path.join(out, "pages.tsv"), "w") as f:
        f.write("file\tpage\tchecker T0\tMuPDF T0\tPoppler T0\tchecker T10\tMuPDF T10\tPoppler T10\t"
                "mean R\tmean G\tmean B\toff>48\tsizes\tcause T0\tcause T10\n")
        for r in results:
            for p in r.pages:
                row = [r.name, str(p.number)]
                for tol in TOLERANCES:
                    row += [p.checker.get(tol, "-")] + [p.looks[k].verdict.get(tol, "-") if k in p.looks else "-"
                                                        for k in PEERS]
                row += ["%.3f" % v for v in p.diff] if p.diff else ["-"] * 4
                row.append(p.sizes)
                row += [": ".join(p.notes[tol]) if tol in p.notes else "" for tol in TOLERANCES]
                f.write("\t".join(row) + "\n")


# --- the HTML page -------------------------------------------------------------

CSS = """
body { font: 14px sans-serif; margin: 1em 2em; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
td, th { border: 1px solid #ccc; padding: 3px 6px; vertical-align: top; text-align: left; }
.fig { display: inline-block; margin-right: 10px; text-align: center; }
.frame { position: relative; display: inline-block; border: 1px solid #888; line-height: 0; }
.frame img { width: 220px; image-rendering: pixelated; }
.mark { position: absolute; width: 14px; height: 14px; margin: -8px 0 0 -8px; border: 2px solid #f0f;
        border-radius: 50%; box-shadow: 0 0 0 2px #fff; }
.fault, .to-fix { background: #fdd; } .not-built { background: #eef; } .peers-differ { background: #efe; }
pre { background: #f6f6f6; padding: 0.6em; }
"""


def figure(look, label, tol, out):
    if look is None:
        return '<div class="fig"><div>%s</div><i>no raster</i></div>' % label
    mark = ""
    first = look.first.get(tol)
    if first and look.width is not None:
        w, h = look.width, look.height
        if not w:  # size not known from the diff: read it from the PNG header
            w, h = png_size(look.raster)
        if w and h:
            mark = '<div class="mark" style="left:%.2f%%;top:%.2f%%" title="%s at %d,%d"></div>' % (
                100.0 * (first[0] + 0.5) / w, 100.0 * (first[1] + 0.5) / h, first[2], first[0], first[1])
    verdict = look.verdict.get(tol, "?")
    src = html.escape(os.path.relpath(look.raster, out))
    detail = " first colour %s at %d,%d" % (first[2], first[0], first[1]) if first else ""
    return ('<div class="fig"><div>%s: <b>%s</b><small>%s</small></div><div class="frame"><img src="%s">%s'
            '</div></div>' % (label, verdict, detail, src, mark))


def png_size(path):
    try:
        with open(path, "rb") as f:
            head = f.read(24)
        return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")
    except OSError:
        return 0, 0


def write_html(results, summary, args):
    out = args.out
    h = ["<!DOCTYPE html><html><head><meta charset='utf-8'><title>Huecheck against peer renderers</title>"
         "<style>%s</style></head><body>" % CSS]
    h.append("<h1>Huecheck against MuPDF and Poppler</h1><pre>%s</pre>" % html.escape("\n".join(summary)))

    h.append("<h2>Disagreements</h2><p>Each row: the checker's verdict against the verdicts of the peers' "
             "rasters under the same rule. The magenta ring marks the first colour sample of each raster.</p>")
    h.append("<table><tr><th>file, page, tolerance</th><th>cause</th><th>rasters</th></tr>")
    for r in results:
        for p in r.pages:
            for tol in TOLERANCES:
                if tol not in p.notes:
                    continue
                cat, why = p.notes[tol]
                figs = "".join(figure(p.looks.get(k), PEER_NAMES[k], tol, out) for k in ("ours", "mu", "pp"))
                h.append('<tr class="%s"><td>%s<br>page %d<br>tolerance %d<br>checker: <b>%s</b></td>'
                         '<td><b>%s</b><br>%s</td><td>%s</td></tr>'
                         % (cat.replace(" ", "-"), html.escape(r.name), p.number, tol, p.checker.get(tol),
                            html.escape(cat), html.escape(why), figs))
    h.append("</table>")

    worst = sorted((p for r in results for p in r.pages if p.diff and p.diff[3] > 0),
                   key=lambda p: (p.diff[3], sum(p.diff[:3])), reverse=True)[:args.worst]
    owner = {id(p): r for r in results for p in r.pages}
    h.append("<h2>Largest pixel differences against MuPDF</h2><table><tr><th>file, page</th>"
             "<th>mean |difference| R, G, B</th><th>off by &gt; %d</th><th>rasters (tolerance 0)</th></tr>"
             % OFF_LIMIT)
    for p in worst:
        r = owner[id(p)]
        figs = "".join(figure(p.looks.get(k), PEER_NAMES[k], 0, out) for k in ("ours", "mu", "pp"))
        h.append("<tr><td>%s<br>page %d%s</td><td>%.1f, %.1f, %.1f</td><td>%.1f%%</td><td>%s</td></tr>"
                 % (html.escape(r.name), p.number, "<br>sizes " + p.sizes if p.sizes else "",
                    p.diff[0], p.diff[1], p.diff[2], 100 * p.diff[3], figs))
    h.append("</table>")

    h.append("<h2>Files</h2><table><tr><th>file</th><th>checker</th><th>pages ours / MuPDF / Poppler</th>"
             "<th>agree T0 MuPDF, Poppler</th><th>agree T10 MuPDF, Poppler</th>"
             "<th>seconds ours / MuPDF / Poppler</th></tr>")
    for r in results:
        a0, a10 = agreement(r.pages, 0), agreement(r.pages, 10)
        status = r.kind + (": " + r.detail if r.detail else "")
        if r.slow:
            status += "; more than ten times slower than " + " and ".join(PEER_NAMES[k] for k in r.slow)
        if r.note:
            status += "; page counts: %s: %s" % r.note
        cls = "" if r.kind == "ok" and not r.slow else ' class="fault"'
        h.append("<tr%s><td>%s</td><td>%s</td><td>%d / %d / %d</td><td>%s, %s</td><td>%s, %s</td>"
                 "<td>%.2f / %.2f / %.2f</td></tr>"
                 % (cls, html.escape(r.name), html.escape(status), r.counts.get("ours", 0), r.counts.get("mu", 0),
                    r.counts.get("pp", 0), pct(a0["mu"]), pct(a0["pp"]), pct(a10["mu"]), pct(a10["pp"]),
                    r.seconds.get("ours", 0), r.seconds.get("mu", 0), r.seconds.get("pp", 0)))
    h.append("</table></body></html>")
    page = "\n".join(h)
    with open(os.path.join(out, "index.html"), "w") as f:
        f.write(page)
    # Rasters were kept for every page that might be shown; drop the rest.
    shown = set(re.findall(r'src="img/([^"]+)"', page))
    for name in os.listdir(os.path.join(out, "img")):
        if name not in shown:
            os.remove(os.path.join(out, "img", name))


# --- manual notes ----------------------------------------------------------------

def apply_notes(results, path):
    """tools/peer-notes.tsv: FILE<TAB>PAGE or *<TAB>CAUSE<TAB>EXPLANATION, FILE as in
    the report; a note replaces the automatic explanation of that page."""
    if not path or not os.path.exists(path):
        return
    notes = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 4:
                notes[(parts[0], parts[1])] = (parts[2], parts[3])
    for r in results:
        if r.note and (r.name, "*") in notes:
            r.note = notes[(r.name, "*")]
        for p in r.pages:
            note = notes.get((r.name, str(p.number))) or notes.get((r.name, "*"))
            if note:
                for tol in p.notes:
                    p.notes[tol] = note


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", help="folder searched recursively for *.pdf")
    ap.add_argument("--out", default=os.path.join(peerlib.ROOT, "build", "peer-report"),
                    help="report folder (default build/peer-report)")
    ap.add_argument("--timeout", type=float, default=120, help="time limit per program run, seconds")
    ap.add_argument("--jobs", type=int, default=1, help="files compared at the same time")
    ap.add_argument("--n", type=int, default=128, help="thumbnail edge N")
    ap.add_argument("--worst", type=int, default=20, help="pixel differences shown in the HTML page")
    ap.add_argument("--slow-floor", type=float, default=0.5,
                    help="a file counts as slow only when our run takes at least this many seconds")
    ap.add_argument("--notes", default=os.path.join(peerlib.ROOT, "tools", "peer-notes.tsv"),
                    help="hand-written explanations of disagreements")
    args = ap.parse_args()
    for tool in (peerlib.HUECHECK, peerlib.RENDER, peerlib.CLASSIFY):
        if not os.access(tool, os.X_OK):
            sys.exit("compare-peers: %s is not built (run tools/compare-peers, which builds it)" % tool)
    pdfs = peerlib.find_pdfs(args.folder)
    if not pdfs:
        sys.exit("compare-peers: no PDF files under " + args.folder)
    if os.path.isdir(os.path.join(args.out, "img")):
        shutil.rmtree(os.path.join(args.out, "img"))
    os.makedirs(os.path.join(args.out, "img"), exist_ok=True)

    start = datetime.datetime.now()
    with tempfile.TemporaryDirectory(prefix="huecheck-peers-") as work:
        drawn = probe_engine(work, args.timeout)
        with open(os.path.join(work, "page.js"), "w") as f:
            f.write(PAGE_JS)
        names = [os.path.relpath(p, args.folder) for p in pdfs]
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            jobs = [pool.submit(compare_file, pdf, name, i, args, work, drawn)
                    for i, (pdf, name) in enumerate(zip(pdfs, names))]
            results = []
            for i, job in enumerate(jobs):
                results.append(job.result())
                print("\r%d/%d files" % (i + 1, len(jobs)), end="", file=sys.stderr, flush=True)
        print(file=sys.stderr)
    apply_notes(results, args.notes)
    summary = summarise(results, args, drawn, (datetime.datetime.now() - start).total_seconds())
    write_tables(results, args.out)
    write_html(results, summary, args)
    with open(os.path.join(args.out, "summary.txt"), "w") as f:
        f.write("\n".join(summary) + "\n")
    print("\n".join(summary))
    print("report: " + os.path.join(args.out, "index.html"))


if __name__ == "__main__":
    main()
