#!/usr/bin/env python3
"""Plants known faults in a copy of the tree, one at a time, and tells which
ones the test suite does not catch.

Each row of the fault table (tools/mutation-faults.tsv) names a file, a text
that occurs exactly once in it, and the text that replaces it. The tree as it
stands (tracked files and new ones not ignored) is copied into WORK/tree, with
WORK/shared pointing at ../shared so that the corpus tests run too. The copy
is built once (Release, tests on, benchmarks off) and the suite must pass on
it. Then, for each fault: the file is changed, the build brought up to date,
CTest run until the first failure, and the file restored. A fault is
"caught" when some test fails, "MISSED" when the whole suite passes, and
"no build" when the changed tree does not compile (a row to mend).

Prints one line a fault and a summary; exits 1 when a fault was missed or did
not build, 2 when the unchanged copy does not build or pass.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_faults(path):
    faults = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) != 5:
                sys.exit(f"{path}:{number}: expected 5 tab-separated columns, found {len(cols)}")
            faults.append(dict(zip(("name", "file", "text", "replacement", "what"), cols)))
    return faults


def copy_tree(work):
    tree = os.path.join(work, "tree")
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=ROOT, check=True, capture_output=True).stdout.split(b"\0")
    for name in files:
        if not name:
            continue
        name = os.fsdecode(name)
        src = os.path.join(ROOT, name)
        if not os.path.isfile(src):
            continue  # deleted in the working tree
        dst = os.path.join(tree, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst, follow_symlinks=False)
    shared = os.path.join(os.path.dirname(ROOT), "shared")
    link = os.path.join(work, "shared")
    if os.path.isdir(shared) and not os.path.exists(link):
        os.symlink(shared, link)
    return tree


def run(cmd, cwd, log):
    with open(log, "wb") as out:
        return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def first_failed(build):
    path = os.path.join(build, "Testing", "Temporary", "LastTestsFailed.log")
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if ":" in line:
                    return line.strip().split(":", 1)[1]
    except OSError:
        pass
    return "?"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--faults", default=os.path.join(ROOT, "tools", "mutation-faults.tsv"))
    ap.add_argument("--only", help="comma-separated fault names")
    ap.add_argument("--work", help="folder for the copy (default: a new temporary folder, removed at the end)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()

    faults = read_faults(args.faults)
    if args.only:
        wanted = set(args.only.split(","))
        unknown = wanted - {f["name"] for f in faults}
        if unknown:
            sys.exit("unknown fault: " + ", ".join(sorted(unknown)))
        faults = [f for f in faults if f["name"] in wanted]
    for f in faults:
        with open(os.path.join(ROOT, f["file"]), encoding="utf-8") as src:
            count = src.read().count(f["text"])
        if count != 1:
            sys.exit(f"{f['name']}: its text occurs {count} times in {f['file']} (must be once)")

    work = args.work or tempfile.mkdtemp(prefix="huecheck-mutation-")
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    tree = copy_tree(work)
    build = os.path.join(tree, "build-probe")
    log = os.path.join(work, "log.txt")
    configure = ["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DHUECHECK_TESTS=ON",
                 "-DHUECHECK_BENCH=OFF"]
    make = ["cmake", "--build", build, "-j", str(args.jobs)]
    ctest = ["ctest", "-j", str(args.jobs), "--stop-on-failure", "--timeout", "600"]
    print(f"copy in {work}; building and running the suite on the unchanged tree", flush=True)
    if run(configure, tree, log) or run(make, tree, log):
        print(f"the unchanged tree does not build (see {log})")
        return 2
    if run(ctest, build, log):
        print(f"the suite fails on the unchanged tree: {first_failed(build)} (see {log})")
        return 2

    results = []
    for f in faults:
        path = os.path.join(tree, f["file"])
        with open(path, encoding="utf-8") as src:
            original = src.read()
        t0 = time.monotonic()
        with open(path, "w", encoding="utf-8") as dst:
            dst.write(original.replace(f["text"], f["replacement"], 1))
        try:
            if run(make, tree, log):
                verdict, by = "no build", ""
            elif run(ctest, build, log):
                verdict, by = "caught", first_failed(build)
            else:
                verdict, by = "MISSED", ""
        finally:
            with open(path, "w", encoding="utf-8") as dst:
                dst.write(original)
        results.append((f, verdict))
        print(f"{verdict:8} {f['name']:28} {time.monotonic() - t0:6.0f} s  {by or f['what']}", flush=True)

    run(make, tree, log)  # leave the copy as it was
    missed = [f["name"] for f, v in results if v == "MISSED"]
    broken = [f["name"] for f, v in results if v == "no build"]
    caught = len(results) - len(missed) - len(broken)
    minutes = (time.monotonic() - started) / 60
    print(f"{len(results)} faults: {caught} caught, {len(missed)} missed, {len(broken)} did not build "
          f"({minutes:.0f} min)")
    if missed:
        print("missed: " + ", ".join(missed))
    if broken:
        print("did not build: " + ", ".join(broken))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if missed or broken else 0


if __name__ == "__main__":
    sys.exit(main())
