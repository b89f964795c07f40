#!/usr/bin/env python3
"""Pages per second of the checker's folder run beside MuPDF (mutool draw),
Poppler (pdftoppm) and Ghostscript's ink-coverage device, over the same PDF
files at 36 dpi, with the peak memory of each.

A folder run of the checker stops at the first document it cannot load, so a
first pass runs every program on every file alone and keeps only the files
that all of them handle; the files left out are listed with the reason. Each
timed run is repeated and the median is printed. The checker runs twice in
each round, on one thread (HUECHECK_JOBS=1) and on all the processors it may
use; the two reports must be byte-identical, and the speed-up of each round
is the ratio of its two times. Each round also runs as many one-thread runs
side by side as there are processors, which share nothing but the machine:
their speed-up is the most threads could reach on it (processors that slow
each other down, or that are not equally fast, lower it), and the threaded
run's speed-up is given as a share of it. Run it through bench/throughput,
which builds the checker and installs the peers.
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peerlib  # noqa: E402

GS = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=inkcov", "-r36"]


def first_pass(pdfs, work, timeout):
    """Returns (kept files with their page counts, [(file, reason)] left out)."""
    kept, left = [], []
    for pdf in pdfs:
        out = os.path.join(work, "one")
        os.makedirs(out)
        ours = peerlib.run_checker(pdf, 0, 128, os.path.join(out, "r.csv"), timeout)
        reason = "" if ours.kind == "ok" else "Huecheck: %s %s" % (ours.kind, ours.detail)
        if not reason:
            for name, cmd in (("MuPDF", ["mutool", "draw", "-q", "-r", "36", "-o", os.path.join(out, "%d.ppm"), pdf]),
                              ("Poppler", ["pdftoppm", "-r", "36", pdf, os.path.join(out, "p")]),
                              ("Ghostscript", GS + ["-o", os.path.join(out, "ink.txt"), pdf])):
                o = peerlib.run(cmd, timeout)
                if o.status != 0:
                    reason = "%s: %s" % (name, o.describe())
                    break
        if reason:
            left.append((pdf, reason))
        else:
            kept.append((pdf, len(ours.verdicts)))
        shutil.rmtree(out)
    return kept, left


def checker_env(jobs):
    env = dict(os.environ)
    env.pop("HUECHECK_JOBS", None)
    env.pop("HUECHECK_PROGRESS", None)
    if jobs:
        env["HUECHECK_JOBS"] = str(jobs)
    return env


def timed_runs(kept, work, runs, timeout, n, peers=True):
    """Tool -> list of (seconds, peak kB) per run."""
    links = os.path.join(work, "folder")   # no ".pdf" in the path: it must read as a folder
    os.makedirs(links)
    for i, (pdf, _) in enumerate(kept):
        os.symlink(os.path.abspath(pdf), os.path.join(links, "%05d.pdf" % i))
    files = [p for p, _ in kept]
    out = os.path.join(work, "out")
    results = {k: [] for k in ("Huecheck", "Huecheck, 1 thread", "MuPDF", "Poppler", "Ghostscript", "side by side")}

    def fresh():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    limit = timeout * max(1, len(files))
    for _ in range(runs):
        fresh()
        reports = []
        for tool, jobs in (("Huecheck, 1 thread", 1), ("Huecheck", 0)):
            csv = os.path.join(out, "r%d.csv" % jobs)
            o = peerlib.run([peerlib.HUECHECK, links + "/", "E", "0", csv, str(n)], limit, env=checker_env(jobs))
            if o.status != 0:
                sys.exit("throughput: the checker's folder run failed: %s\n%s" % (o.describe(), o.stderr[-2000:]))
            results[tool].append((o.seconds, o.max_rss_kb))
            with open(csv, "rb") as f:
                reports.append(f.read())
        if reports[0] != reports[1]:
            sys.exit("throughput: the reports of the runs on one and on all threads differ")
        # The machine's own ceiling for the speed-up: as many one-thread runs
        # as there are processors, side by side, share nothing but the machine.
        cmds = [[peerlib.HUECHECK, links + "/", "E", "0", os.path.join(out, "side%d.csv" % i), str(n)]
                for i in range(len(os.sched_getaffinity(0)))]
        start = time.monotonic()
        procs = [subprocess.Popen(c, env=checker_env(1), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                 for c in cmds]
        for p in procs:
            p.wait(timeout=limit)
        results["side by side"].append((time.monotonic() - start, 0))
        if not peers:
            continue

        fresh()
        o = peerlib.run(["mutool", "draw", "-q", "-r", "36", "-o", os.path.join(out, "%d.ppm")] + files, limit)
        results["MuPDF"].append((o.seconds, o.max_rss_kb))

        fresh()
        total, peak = 0.0, 0
        for pdf in files:
            o = peerlib.run(["pdftoppm", "-r", "36", pdf, os.path.join(out, "p")], timeout)
            total += o.seconds
            peak = max(peak, o.max_rss_kb)
        results["Poppler"].append((total, peak))

        fresh()
        o = peerlib.run(GS + ["-o", os.path.join(out, "ink.txt")] + files, limit)
        results["Ghostscript"].append((o.seconds, o.max_rss_kb))
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder", help="folder searched recursively for *.pdf")
    ap.add_argument("--runs", type=int, default=3, help="timed runs of each program (median printed)")
    ap.add_argument("--timeout", type=float, default=120, help="time limit per file, seconds")
    ap.add_argument("--n", type=int, default=128, help="thumbnail edge N for the checker")
    ap.add_argument("--no-peers", action="store_true", help="time the checker only (one and all threads)")
    args = ap.parse_args()
    if not os.access(peerlib.HUECHECK, os.X_OK):
        sys.exit("throughput: %s is not built (run bench/throughput, which builds it)" % peerlib.HUECHECK)
    pdfs = peerlib.find_pdfs(args.folder)
    if not pdfs:
        sys.exit("throughput: no PDF files under " + args.folder)

    with tempfile.TemporaryDirectory(prefix="huecheck-throughput-") as work:
        kept, left = first_pass(pdfs, work, args.timeout)
        if not kept:
            for pdf, why in left:
                print("left out %s: %s" % (os.path.relpath(pdf, args.folder), why))
            sys.exit("throughput: no file that every program opens")
        load_before = os.getloadavg()[0]
        results = timed_runs(kept, work, args.runs, args.timeout, args.n, not args.no_peers)
        load_after = os.getloadavg()[0]
    side = results.pop("side by side")
    if args.no_peers:
        for tool in ("MuPDF", "Poppler", "Ghostscript"):
            del results[tool]

    pages = sum(n for _, n in kept)
    ours = statistics.median(s for s, _ in results["Huecheck"])
    print("Throughput at 36 dpi, %s, commit %s, %d of %d files (%d pages) under %s, median of %d runs, %d CPUs"
          % (datetime.date.today().isoformat(), peerlib.commit(), len(kept), len(pdfs), pages, args.folder,
             args.runs, os.cpu_count() or 0))
    print()
    print("Load average (1 min) %.2f before the timed runs, %.2f after them." % (load_before, load_after))
    print()
    print("| program | how it runs | median s | pages/s | time vs Huecheck | peak memory MB |")
    print("|---|---|---|---|---|---|")
    threads = len(os.sched_getaffinity(0))
    how = {"Huecheck": "folder run, mode E, N %d, %d threads" % (args.n, threads),
           "Huecheck, 1 thread": "the same with HUECHECK_JOBS=1",
           "MuPDF": "`mutool draw -r 36`, all files in one call, PPM",
           "Poppler": "`pdftoppm -r 36`, one call per file, PPM",
           "Ghostscript": "`gs -sDEVICE=inkcov -r36`, all files in one call"}
    for tool, runs in results.items():
        sec = statistics.median(s for s, _ in runs)
        peak = max(k for _, k in runs) / 1024.0
        print("| %s | %s | %.2f | %.1f | %.2fx | %.0f |" % (tool, how[tool], sec, pages / sec if sec else 0,
                                                         sec / ours if ours else 0, peak))
    print()
    print("time vs Huecheck: the program's time divided by ours (below 1: faster than ours).")
    ratios = [one / many for (one, _), (many, _) in zip(results["Huecheck, 1 thread"], results["Huecheck"]) if many]
    print("Speed-up of %d threads over one, each round's ratio: %s (median %.2f); reports byte-identical."
          % (threads, ", ".join("%.2f" % r for r in ratios), statistics.median(ratios) if ratios else 0))
    ceilings = [threads * one / both for (one, _), (both, _) in zip(results["Huecheck, 1 thread"], side) if both]
    if ceilings:
        print("The machine's ceiling for that speed-up (%d one-thread runs side by side: %d times one run's time "
              "over their time), each round: %s (median %.2f); the threaded run reaches %.0f%% of it."
              % (threads, threads, ", ".join("%.2f" % c for c in ceilings), statistics.median(ceilings),
                 100.0 * statistics.median(r / c for r, c in zip(ratios, ceilings))))
    if left:
        print("left out (%d):" % len(left))
        for pdf, why in left:
            print("  %s: %s" % (os.path.relpath(pdf, args.folder), why))


if __name__ == "__main__":
    main()
