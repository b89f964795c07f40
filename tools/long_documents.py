#!/usr/bin/env python3
"""The engine page for page against MuPDF, in one process each: long
documents made by merging the corpus's files, timed paired in one run.

    bench/long-documents [DIR] [--sizes 300,800,2000] [--runs 3] [--threads N]
                         [--keep FOLDER]

Every PDF under DIR (default ../shared/corpus) that both the checker and
`mutool draw` read without failure is kept; in a fixed order (sorted paths)
they are merged with qpdf into documents of about the page counts asked for
(the list repeated as often as needed). Each document is then timed, in
rounds that run every program once one after the other:

  - the checker in mode E on one thread (HUECHECK_JOBS=1) and on N threads;
  - `mutool draw -q -r 36 -F ppm -o /dev/null` on one thread and with -T N;
  - the floor: `huecheck-render --content-only`, which reads every page's
    content streams and forms (decrypted, inflated, tokenised) and draws
    nothing.

For each document the script prints pages per second (median of the runs),
the ratio of the checker's wall time to MuPDF's (below 1: faster), the
checker's one-thread time as a multiple of the floor (what drawing still
costs), and the peak memory of each. The two reports of the checker must be
byte-identical. --keep FOLDER keeps the merged documents there (for
profiling one of them).
Run it through bench/long-documents, which builds the checker and installs
the tools.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerlib  # noqa: E402


def usable(pdfs, work, timeout):
    """The files that both the checker and MuPDF read, with their page counts."""
    kept = []
    for i, pdf in enumerate(pdfs):
        csv = os.path.join(work, "probe.csv")
        ours = peerlib.run([peerlib.HUECHECK, pdf, "S", "0", csv], timeout, keep_output=False)
        mu = peerlib.run(["mutool", "draw", "-q", "-r", "36", "-F", "ppm", "-o", "/dev/null", pdf], timeout,
                         keep_output=True)
        if ours.status != 0 or mu.status != 0 or "error" in mu.stderr.lower():
            continue
        with open(csv, "rb") as f:
            fields = f.read().split(b";")
        try:
            pages = int(fields[1])
        except (IndexError, ValueError):
            continue
        if pages > 0:
            kept.append((pdf, pages))
    return kept


def merge(kept, target, out, work):
    """A document of about target pages: the files in order, repeated."""
    chosen, pages = [], 0
    while pages < target:
        for pdf, n in kept:
            chosen.append(pdf)
            pages += n
            if pages >= target:
                break
    # qpdf reads the list from a file: thousands of arguments fit no command line.
    args = os.path.join(work, "args")
    with open(args, "w") as f:
        f.write("--empty\n--pages\n")
        for pdf in chosen:
            f.write(pdf + "\n")
        f.write("--\n" + out + "\n")
    r = subprocess.run(["qpdf", "--warning-exit-0", "@" + args], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("qpdf could not merge: " + r.stderr[-2000:])
    return pages


def checker_env(jobs):
    env = dict(os.environ)
    env["HUECHECK_JOBS"] = str(jobs)
    env["HUECHECK_PROGRESS"] = "0"
    return env


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", nargs="?", default=os.path.join(peerlib.ROOT, "..", "shared", "corpus"))
    ap.add_argument("--sizes", default="300,800,2000", help="page counts of the documents made")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--threads", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--keep", metavar="FOLDER", help="write the merged documents into FOLDER and keep them")
    args = ap.parse_args()
    pdfs = peerlib.find_pdfs(args.folder)
    if not pdfs:
        raise SystemExit("no PDF files under " + args.folder)
    work = tempfile.mkdtemp(prefix="huecheck-long-")
    try:
        kept = usable(pdfs, work, 120)
        print("files read by both: %d of %d" % (len(kept), len(pdfs)))
        n = args.threads
        print("| document | pages | ours 1 thread p/s | MuPDF 1 thread p/s | ratio | ours %d threads p/s | "
              "MuPDF -T %d p/s | ratio | ours 1 thread / floor | peak MiB ours / MuPDF (1 thread) |" % (n, n))
        print("|---|---|---|---|---|---|---|---|---|---|")
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
        for size in [int(s) for s in args.sizes.split(",") if s]:
            doc = os.path.join(args.keep or work, "long-%d.pdf" % size)
            merge(kept, size, doc, work)
            cmds = {
                "ours1": ([peerlib.HUECHECK, doc, "E", "0", os.path.join(work, "r1.csv")], checker_env(1)),
                "oursN": ([peerlib.HUECHECK, doc, "E", "0", os.path.join(work, "rN.csv")], checker_env(n)),
                "mu1": (["mutool", "draw", "-q", "-r", "36", "-F", "ppm", "-o", "/dev/null", doc], None),
                "muN": (["mutool", "draw", "-q", "-T", str(n), "-r", "36", "-F", "ppm", "-o", "/dev/null", doc], None),
                "floor": ([peerlib.RENDER, "--content-only", doc], None),
            }
            times = {k: [] for k in cmds}
            peak = {k: 0 for k in cmds}
            for _ in range(args.runs):
                for key, (cmd, env) in cmds.items():
                    o = peerlib.run(cmd, args.timeout, keep_output=False, env=env)
                    if o.status != 0:
                        raise SystemExit("%s failed on %s: %s" % (key, doc, o.describe()))
                    times[key].append(o.seconds)
                    peak[key] = max(peak[key], o.max_rss_kb)
            with open(os.path.join(work, "r1.csv"), "rb") as a, open(os.path.join(work, "rN.csv"), "rb") as b:
                if a.read() != b.read():
                    raise SystemExit("the reports of one thread and %d threads differ on %s" % (n, doc))
            with open(os.path.join(work, "r1.csv"), "rb") as f:
                pages = f.read().count(b"\r\n") - 1
            med = {k: statistics.median(v) for k, v in times.items()}
            print("| long-%d | %d | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f | %.1f | %.0f / %.0f |" % (
                size, pages, pages / med["ours1"], pages / med["mu1"], med["ours1"] / med["mu1"],
                pages / med["oursN"], pages / med["muN"], med["oursN"] / med["muN"], med["ours1"] / med["floor"],
                peak["ours1"] / 1024, peak["mu1"] / 1024))
        print("ratio: the checker's wall time over MuPDF's (below 1: the checker is faster); floor: the wall time of "
              "huecheck-render --content-only, which reads every page's content without drawing")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
