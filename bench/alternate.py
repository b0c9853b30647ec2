#!/usr/bin/env python3
"""Times two shell commands against each other: whole processes, alternating A B A B, ratio pair by pair.

Each command runs as `sh -c LINE` after WARMUP uncounted pairs, then RUNS counted pairs. For every run it
measures the wall time, the CPU time (user + system of the command and the processes it waited for) and
the peak resident memory of its largest process (by /usr/bin/time). It prints the minimum, median and
maximum of each for A and for B, and of the ratio A/B taken pair by pair, so that load which changes
during the measurement touches both sides of a ratio alike.

    bench/alternate.py -n 9 'karovel-rmp build --join -o j.rmp m.gmap' 'karovel-rmp build -o s.rmp m.gmap'
    bench/alternate.py -n 3 'sleep 0.1' 'sleep 0.2'     # a quick check that it works

Standard library and /usr/bin/time (GNU time) only; Linux or another system with wait4. A command that
fails or runs past --timeout stops the measurement with its exit status and the end of its error output.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1024.0 * 1024.0


def kill_group(pid, timed_out):
    """Kills the process group of a run that took too long, and notes it in timed_out."""
    timed_out.append(True)
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:  # it ended just now
        pass


def run_once(line, timeout):
    """Runs `sh -c line`; returns (wall s, cpu s, peak RSS bytes). Exits on failure or timeout."""
    with tempfile.TemporaryFile() as errors, tempfile.NamedTemporaryFile("r") as peak:
        # /usr/bin/time reports the peak memory: a child forked from this interpreter would start its count
        # at the interpreter's own size.
        start = time.perf_counter()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name, "sh", "-c", line],
                                 stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
        # A blocking wait keeps the wall time exact; a timer kills the run's process group past the timeout.
        timed_out = []
        killer = threading.Timer(timeout, kill_group, (child.pid, timed_out)) if timeout else None
        if killer:
            killer.start()
        _, status, usage = os.wait4(child.pid, 0)
        if killer:
            killer.cancel()
        wall = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)  # so Popen does not wait for it again
        if timed_out:
            sys.exit("timed out after %g s: %s" % (timeout, line))
        if child.returncode != 0:
            errors.seek(0)
            tail = errors.read()[-2000:].decode(errors="replace")
            sys.exit("failed (exit %d): %s\n%s" % (child.returncode, line, tail))
        kib = peak.read().split()[-1]  # after a "Command exited" line if the command failed
    return wall, usage.ru_utime + usage.ru_stime, int(kib) * 1024


def spread(values):
    """'median (min-max)' of values."""
    return "%.3f (%.3f-%.3f)" % (statistics.median(values), min(values), max(values))


def report(a_line, b_line, a_runs, b_runs):
    """The table of both sides and of the ratios A/B, pair by pair."""
    print("A: %s" % a_line)
    print("B: %s" % b_line)
    print("%d counted runs each, alternating A B A B; median (minimum-maximum)\n" % len(a_runs))
    print("| | wall (s) | cpu (s) | peak memory (MiB) |")
    print("|---|---:|---:|---:|")
    for name, runs in (("A", a_runs), ("B", b_runs)):
        print("| %s | %s | %s | %s |" % (name, spread([r[0] for r in runs]), spread([r[1] for r in runs]),
                                           spread([r[2] / MIB for r in runs])))
    ratios = []
    for column in range(3):
        # A side that took no measurable CPU (a sleep) has no CPU ratio.
        pairs = [(a[column], b[column]) for a, b in zip(a_runs, b_runs) if b[column] > 0]
        ratios.append(spread([a / b for a, b in pairs]) if pairs else "-")
    print("| A/B (pair by pair) | %s | %s | %s |" % tuple(ratios))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("a", metavar="A", help="first command, a shell line")
    parser.add_argument("b", metavar="B", help="second command, a shell line")
    parser.add_argument("-n", "--runs", type=int, default=5, help="counted runs of each (default 5)")
    parser.add_argument("--warmup", type=int, default=1, help="uncounted pairs before them (default 1)")
    parser.add_argument("--timeout", type=float, default=0, help="seconds one run may take (default none)")
    args = parser.parse_args()
    if args.runs < 1 or args.warmup < 0:
        parser.error("--runs must be at least 1 and --warmup at least 0")

    for _ in range(args.warmup):
        run_once(args.a, args.timeout)
        run_once(args.b, args.timeout)
    a_runs, b_runs = [], []
    for _ in range(args.runs):
        a_runs.append(run_once(args.a, args.timeout))
        b_runs.append(run_once(args.b, args.timeout))
    report(args.a, args.b, a_runs, b_runs)


if __name__ == "__main__":
    main()
