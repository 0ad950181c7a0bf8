#!/usr/bin/env python3
"""Times whole processes in alternating rounds and prints, per case, the median with the lowest and highest of
wall time, processor time (user + system, children included) and peak resident memory.

Usage: measure.py ROUNDS NAME 'COMMAND' [NAME 'COMMAND' ...] [--before 'COMMAND'] [--stdout FILE] [--each FILE]

Each COMMAND is split like a shell line (no shell runs it, so no shell start-up is timed). Round r runs the cases
in order when r is odd and in reverse order when r is even, so no side always meets the warmer cache. --before
runs (untimed, through the shell) before every timed run, e.g. to remove the output of the run before.
Standard output of the timed commands goes to /dev/null (or --stdout FILE), standard error to
measure-stderr.log in the current folder when a run fails. --each FILE also writes every run, one tab-separated line
each: NAME ROUND wall cpu rss_mib.

Prints one tab-separated line per case:
NAME  wall_median wall_min wall_max  cpu_median cpu_min cpu_max  rss_mib_median rss_min rss_max  failures
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv, stdout_path):
    with open(stdout_path, "wb") as out, open("measure-stderr.log", "ab") as err:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    # ru_maxrss is in KiB on Linux, and covers the process and its waited-for descendants.
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, process.returncode


def main(args):
    before = None
    stdout_path = os.devnull
    each_path = None
    rest = []
    i = 0
    while i < len(args):
        if args[i] == "--before":
            before = args[i + 1]
            i += 2
        elif args[i] == "--stdout":
            stdout_path = args[i + 1]
            i += 2
        elif args[i] == "--each":
            each_path = args[i + 1]
            i += 2
        else:
            rest.append(args[i])
            i += 1
    rounds = int(rest[0])
    cases = [(rest[k], shlex.split(rest[k + 1])) for k in range(1, len(rest), 2)]
    results = {name: [] for name, _ in cases}
    failures = {name: 0 for name, _ in cases}
    for r in range(1, rounds + 1):
        order = cases if r % 2 else list(reversed(cases))
        for name, argv in order:
            if before:
                subprocess.run(before, shell=True, check=True)
            wall, cpu, rss, code = run_once(argv, stdout_path)
            if code != 0:
                failures[name] += 1
                print(f"measure.py: {name} exited with {code}", file=sys.stderr)
            results[name].append((wall, cpu, rss))
            if each_path:
                with open(each_path, "a") as each:
                    each.write(f"{name}\t{r}\t{wall:.6f}\t{cpu:.6f}\t{rss:.1f}\n")
    for name, _ in cases:
        columns = [name]
        for k in range(3):
            values = [row[k] for row in results[name]]
            columns += [f"{statistics.median(values):.4f}", f"{min(values):.4f}", f"{max(values):.4f}"]
        columns.append(str(failures[name]))
        print("\t".join(columns))


if __name__ == "__main__":
    main(sys.argv[1:])
