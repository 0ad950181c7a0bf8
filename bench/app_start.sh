#!/usr/bin/env bash
# Start-up times of the program's two modes.
# 1. Graphical mode, start to first window: `vellorin` started on a private Xvfb (no window manager), timed from
#    the start of the process until its first window is mapped (xdotool, polled every few milliseconds), with a
#    profile of its own each run (so there is no instance to hand over to) and the announcement feed's address
#    empty. Median, lowest and highest of ROUNDS runs, and the program's processor time until then. Goal: at
#    most 1 s.
# 2. Command-line start, this program against BEFORE (a build from before the program linked the widget
#    libraries), in alternating rounds (bench/lib/measure.py): the clip index of an empty folder (the road under
#    a core application) and the metadata XML of one small clip (the batch road). Goal: at most 5 % slower.
# Usage: bench/app_start.sh [vellorin binary] [before binary] [rounds]   (rounds: at least 5, the default)
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VELLORIN="$(realpath "${1:-$ROOT/build/release/Vano/Program/vellorin}")"
BEFORE="${2:+$(realpath "$2")}"
ROUNDS="${3:-5}"
if ((ROUNDS < 5)); then
    echo "app_start.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$VELLORIN" ]]; then
    echo "app_start.sh: no vellorin program at $VELLORIN (build it in Release)" >&2
    exit 2
fi
WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
    [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
cd "$WORK"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Start to first window.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [[ -s "$WORK/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$WORK/display")"
python3 - "$VELLORIN" "$ROUNDS" "$WORK" <<'PY'
import os, signal, statistics, subprocess, sys, time
program, rounds, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times, cpus = [], []
ticks = os.sysconf("SC_CLK_TCK")
for r in range(rounds):
    profile = os.path.join(work, f"profile{r}")
    for folder in ("home", "runtime", "config", "data"):
        os.makedirs(os.path.join(profile, folder), mode=0o700)
    env = dict(os.environ, HOME=f"{profile}/home", XDG_RUNTIME_DIR=f"{profile}/runtime",
               VELLORIN_CONFIG_DIR=f"{profile}/config", VELLORIN_DATA_DIR=f"{profile}/data")
    start = time.perf_counter()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "vellorin"],
                               capture_output=True).stdout.strip()
        if found:
            # Processor time (user + system) the program spent until then: what a loaded machine does not stretch.
            fields = open(f"/proc/{process.pid}/stat").read().rsplit(")", 1)[1].split()
            cpus.append((int(fields[11]) + int(fields[12])) / ticks)
            break
        if process.poll() is not None or time.perf_counter() - start > 30:
            sys.exit(f"app_start.sh: no window (exit status {process.poll()})")
    times.append(time.perf_counter() - start)
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)
ms = sorted(t * 1000 for t in times)
print(f"start to first window, ms: median {statistics.median(ms):.0f} (lowest {ms[0]:.0f}, highest {ms[-1]:.0f}),"
      f" {rounds} runs")
cpu = sorted(c * 1000 for c in cpus)
print(f"processor time until then, ms: median {statistics.median(cpu):.0f} (lowest {cpu[0]:.0f}, highest {cpu[-1]:.0f})")
PY
kill "$XVFB_PID" 2>/dev/null || true
XVFB_PID=""
unset DISPLAY

# 2. Command-line start, before and after.
if [[ -z "$BEFORE" ]]; then
    echo "app_start.sh: no program built before the widget libraries given; the command-line start is not compared"
    exit 0
fi
mkdir -p empty config data
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data"
ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25:d=1 -f lavfi -i sine=r=48000:d=1 -c:v mpeg4 -c:a pcm_s16le \
    -shortest clip.mov
CLIP_ROUNDS=$((ROUNDS * 4 + 1))
echo "command-line start, $CLIP_ROUNDS alternating rounds; wall ms median (lowest highest), processor ms median:"
python3 "$ROOT/bench/lib/measure.py" "$CLIP_ROUNDS" --before "rm -f $WORK/index.json $WORK/meta.xml" \
    "index-before" "$BEFORE -s $WORK/empty -i $WORK/index.json" \
    "index-after" "$VELLORIN -s $WORK/empty -i $WORK/index.json" \
    "metadata-before" "$BEFORE -s $WORK/clip.mov -m $WORK/meta.xml" \
    "metadata-after" "$VELLORIN -s $WORK/clip.mov -m $WORK/meta.xml" |
    awk -F"\t" '{ printf "  %-16s %7.0f (%.0f %.0f)  cpu %.0f  failed runs %d\n", $1, $2 * 1000, $3 * 1000, $4 * 1000, $5 * 1000, $11 }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
