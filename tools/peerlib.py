"""Pieces shared by tools/compare_peers.py and tools/throughput.py: running a
program with a time limit while measuring its wall time and peak memory,
finding PDF files, and the outcome of a checker run."""

import os
import re
import signal
import subprocess
import threading
import time
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tool_path(env_name, default_name):
    return os.environ.get(env_name) or os.path.join(ROOT, "build", default_name)


HUECHECK = tool_path("HUECHECK_BIN", "huecheck")
RENDER = tool_path("HUECHECK_RENDER", "huecheck-render")
CLASSIFY = tool_path("HUECHECK_CLASSIFY", "huecheck-classify")


@dataclass
class Outcome:
    """How one program run ended."""
    cmd: list
    status: int = 0          # exit status; -SIG when a signal ended it
    seconds: float = 0.0     # wall time
    max_rss_kb: int = 0      # peak resident memory of the process
    timed_out: bool = False
    stdout: str = ""
    stderr: str = ""

    @property
    def signalled(self):
        return self.status < 0 and not self.timed_out

    def describe(self):
        if self.timed_out:
            return "timed out after %.0f s" % self.seconds
        if self.status < 0:
            try:
                name = signal.Signals(-self.status).name
            except ValueError:
                name = "signal %d" % -self.status
            return "killed by " + name
        return "exit status %d" % self.status


def run(cmd, timeout, cwd=None, keep_output=True, stdout_path=None, env=None):
    """Runs cmd (a list) with a wall-time limit (and the environment env, or
    ours). Returns an Outcome with the process's own peak memory from wait4.
    Output goes to temporary files, never pipes, so a chatty program cannot
    block."""
    import tempfile
    with tempfile.TemporaryFile() as err, (open(stdout_path, "wb") if stdout_path
                                           else tempfile.TemporaryFile()) as out:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=err, cwd=cwd,
                                start_new_session=True, env=env)
        fired = threading.Event()

        def kill():
            fired.set()
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        try:
            _, wstatus, usage = os.wait4(proc.pid, 0)
        finally:
            timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(wstatus)
        result = Outcome(cmd=cmd, status=proc.returncode, seconds=time.monotonic() - start,
                         max_rss_kb=usage.ru_maxrss, timed_out=fired.is_set())
        if keep_output:
            err.seek(0)
            result.stderr = err.read(200000).decode("utf-8", "replace")
            if not stdout_path:
                out.seek(0)
                result.stdout = out.read(2000000).decode("utf-8", "replace")
        return result


def find_pdfs(folder):
    """Every *.pdf (any letter case) under folder, recursively, sorted."""
    found = []
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".pdf"):
                found.append(os.path.join(base, name))
    return found


# Exit codes of the checker that mean "this document could not be opened".
OPEN_FAILURES = {9010: "could not be loaded", 9011: "needs a user password",
                 9013: "could not be loaded (structure problems)"}
_RUNTIME_ERROR = re.compile(r"Runtime error(\d+) at")


@dataclass
class CheckerResult:
    """The checker run in mode E over one file."""
    outcome: Outcome
    verdicts: dict = field(default_factory=dict)   # page -> "color" | "bw/gray"
    sizes: dict = field(default_factory=dict)      # page -> (height, width) in points
    kind: str = "ok"      # ok | open-failed | failed | crashed | timeout
    detail: str = ""


def run_checker(pdf, tolerance, n, csv_path, timeout):
    """Runs the checker on one file in per-page mode and reads its report."""
    if os.path.exists(csv_path):
        os.remove(csv_path)
    o = run([HUECHECK, pdf, "E", str(tolerance), csv_path, str(n)], timeout)
    r = CheckerResult(outcome=o)
    if os.path.exists(csv_path):
        with open(csv_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        for line in text.split("\r\n"):
            parts = line.rsplit(";", 5)
            if len(parts) == 6 and parts[1].isdigit():
                page = int(parts[1])
                r.verdicts[page] = parts[4]
                r.sizes[page] = (parts[2], parts[3])
    m = _RUNTIME_ERROR.search(o.stdout)
    code = int(m.group(1)) if m else None
    if o.timed_out:
        r.kind, r.detail = "timeout", o.describe()
    elif o.status < 0:
        r.kind, r.detail = "crashed", o.describe()
    elif code in OPEN_FAILURES:
        r.kind, r.detail = "open-failed", "%d: %s" % (code, OPEN_FAILURES[code])
    elif o.status != 0 or code is not None:
        r.kind = "failed"
        r.detail = (o.stderr.strip().splitlines() or [o.describe()])[-1][:200]
        if code is not None:
            r.detail = "%d: %s" % (code, r.detail)
    return r


def commit():
    """The commit the figures belong to: HUECHECK_COMMIT, else the checkout's HEAD."""
    if os.environ.get("HUECHECK_COMMIT"):
        return os.environ["HUECHECK_COMMIT"]
    try:
        return subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip() or "?"
    except OSError:
        return "?"
