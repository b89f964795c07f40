#!/usr/bin/env python3
"""huecheck-batch over one folder of generated files: one run, N shards on
the one-node Slurm cluster of cluster/slurm/local-cluster, and N shards with
GNU parallel (cluster/huecheck-parallel); wall times, and whether the merged
reports are the one run's bytes. Needs root and scripts/deps.sh cluster."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import batch_scale  # noqa: E402


def timed(cmd, env=None, cwd=None):
    start = time.monotonic()
    r = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return time.monotonic() - start, r


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--shards", type=int, default=4)
    args = ap.parse_args()
    batch = os.path.abspath(os.path.join(args.bin_dir, "huecheck-batch"))
    work = tempfile.mkdtemp(prefix="huecheck-cluster-bench-")
    cluster = os.path.join(ROOT, "cluster", "slurm", "local-cluster")
    env = dict(os.environ, HUECHECK_BATCH=batch, TMPDIR=work)
    try:
        batch_scale.write_pages_folder(os.path.join(work, "docs"), args.files)
        names = sorted(os.listdir(os.path.join(work, "docs")))
        with open(os.path.join(work, "list"), "w") as f:
            f.writelines("docs/%s\n" % n for n in names)
        pages = sum(1 + i % 8 for i in range(args.files))
        t_one, r = timed([batch, "--no-progress", "--files-from", "list", "-o", "one.csv"], env, work)
        want = open(os.path.join(work, "one.csv"), "rb").read()
        print("files %d, pages %d" % (args.files, pages))
        print("one run: %.2f s, %.0f pages/s (exit %d)" % (t_one, pages / t_one, r.returncode))

        t_par, r = timed([os.path.join(ROOT, "cluster", "huecheck-parallel"), "--shards", str(args.shards),
                          "--jobs", "2", "list", "par"], env, work)
        same = open(os.path.join(work, "par", "report.csv"), "rb").read() == want
        print("GNU parallel, %d shards, 2 at a time: %.2f s, identical: %s (exit %d)"
              % (args.shards, t_par, same, r.returncode))

        up = subprocess.run([cluster, "up"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        m = re.search(r"SLURM_CONF=(\S+)", up.stdout)
        if up.returncode != 0 or not m:
            print("local-cluster up failed:\n" + up.stdout)
            return 1
        env["SLURM_CONF"] = m.group(1)
        t_slurm, r = timed([os.path.join(ROOT, "cluster", "slurm", "huecheck-slurm"), "--shards", str(args.shards),
                            "--wait", "list", "slurm"], env, work)
        same = open(os.path.join(work, "slurm", "report.csv"), "rb").read() == want
        print("Slurm one node, %d shards (1 CPU each, 2 at a time): %.2f s, identical: %s (exit %d)"
              % (args.shards, t_slurm, same, r.returncode))
        t_merge, r = timed([os.path.join(ROOT, "cluster", "huecheck-merge"), "slurm"], env, work)
        print("merge alone: %.3f s" % t_merge)
    finally:
        subprocess.run([cluster, "down"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
