#!/usr/bin/env python3
"""Times how soon the command line ends after SIGINT: each run starts the program, waits until one of its
STATUS lines shows the progress at or above FRACTION, sends SIGINT and times the rest of the process's life.

Usage: signal_latency.py RUNS FRACTION CLEAN_DIR PROGRAM [ARGUMENT ...]

CLEAN_DIR is emptied before every run (the program's destination). Prints one line per run: the milliseconds
from the signal to the end of the process and its exit status.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

PROGRESS = re.compile(rb'"progress": "([0-9.]+)"')


def main(args):
    runs, fraction, clean = int(args[0]), float(args[1]), args[2]
    command = args[3:]
    for _ in range(runs):
        shutil.rmtree(clean, ignore_errors=True)
        os.makedirs(clean)
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL)
        reached = False
        for line in process.stdout:
            match = PROGRESS.search(line)
            if match and float(match.group(1)) >= fraction:
                reached = True
                break
        if not reached:
            process.wait()
            sys.exit("signal_latency.py: the program ended before the progress reached %.2f" % fraction)
        start = time.perf_counter()
        process.send_signal(signal.SIGINT)
        process.communicate()
        elapsed = (time.perf_counter() - start) * 1000.0
        print("%.1f %d" % (elapsed, process.returncode), flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
