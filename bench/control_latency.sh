#!/usr/bin/env bash
# Cancel and pause latency: how soon a conversion stops once it is cancelled or paused, and how soon the command
# line ends after SIGINT. Each run converts a source until the progress reaches 10 %, then:
#   cancel          cancel() of the file converter, to its finish notice (bench/control/control_bench)
#   pause           pause(), to the moment the process comes to rest (100 ms with under 20 ms of processor time)
#   paused cancel   cancel() of that paused converter, to its finish notice
#   SIGINT          `vellorin -s SRC -d OUT -p PRESET` sent SIGINT, to the end of the process
# Prints the median and the highest of RUNS runs, in milliseconds, for each output, source and load: "idle" is
# the machine as it is (its load average is printed), "busy" runs `stress-ng --cpu $(nproc)` beside it.
# Goal: at most 500 ms for cancel and pause, and 1 s plus the time to close the file for SIGINT.
#
# Usage: bench/control_latency.sh [build dir] [runs]        (build dir: a Release build, default build/release)
#        TARGETS="apch dh08 avc1" SOURCES="1080 uhd" LOADS="idle busy" SECONDS_1080=10 SECONDS_UHD=8 to narrow it
#        OLD_VELLORIN=path: also times SIGINT with that program (an earlier build), OLD_RUNS times (3 by default)
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(realpath "${1:-$ROOT/build/release}")"
RUNS="${2:-10}"
TARGETS="${TARGETS:-apch dh08 avc1}"
SOURCES="${SOURCES:-1080 uhd}"
LOADS="${LOADS:-idle busy}"
SECONDS_1080="${SECONDS_1080:-10}"
SECONDS_UHD="${SECONDS_UHD:-8}"
FRACTION=0.1
if [[ " $LOADS " == *" busy "* ]] && ! command -v stress-ng >/dev/null; then
    echo "control_latency.sh: the busy load needs stress-ng (apt-get install stress-ng), or LOADS=idle" >&2
    exit 2
fi
cmake --build "$BUILD" -j "${VELLORIN_JOBS:-3}" --target vellorin control_bench >/dev/null
VELLORIN="$BUILD/Vano/Program/vellorin"
BENCH="$BUILD/bench/control/control_bench"
WORK="${BENCH_WORK:-$(mktemp -d)}"
mkdir -p "$WORK"
STRESS=""
cleanup() {
    [[ -n "$STRESS" ]] && kill "$STRESS" 2>/dev/null && wait "$STRESS" 2>/dev/null
    [[ -n "${BENCH_WORK:-}" ]] || rm -rf "$WORK"
}
trap cleanup EXIT
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data"
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
cd "$WORK"

# The sources of bench/conversion.sh, with stereo PCM sound: 1080p25 H.264 (long GOP) and UHD 10-bit ProRes 422.
if [[ ! -s src1080.mov ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25" -f lavfi -i "sine=f=440:r=48000" \
        -t "$SECONDS_1080" -c:v libx264 -pix_fmt yuv420p -ac 2 -c:a pcm_s16le src1080.mov
fi
if [[ ! -s srcuhd.mov && " $SOURCES " == *" uhd "* ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=3840x2160:r=25" -f lavfi -i "sine=f=440:r=48000" \
        -t "$SECONDS_UHD" -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -ac 2 -c:a pcm_s16le srcuhd.mov
fi

declare -A PRESET=([apch]=ProRes_422_HQ [dh08]=DNxHR_HQ_MXF [avc1]=H264_MP4)
declare -A LABEL=([apch]="ProRes 422 HQ" [dh08]="DNxHR HQ" [avc1]="H.264")

# "median (highest)" of the numbers in the first column of standard input.
summary() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.0f (%.0f)", m, v[NR] }'
}

echo "machine: $(nproc) cores; program: $VELLORIN; runs: $RUNS; trigger: progress $FRACTION"
echo "cells: median (highest) in milliseconds; pause -1 means the process did not come to rest within 3 s"
echo
header="| output | source | load | load average | cancel | pause | paused cancel | SIGINT to exit |"
rule="|---|---|---|---|---:|---:|---:|---:|"
if [[ -n "${OLD_VELLORIN:-}" ]]; then
    header="$header SIGINT to exit, earlier program |"
    rule="$rule---:|"
fi
echo "$header"
echo "$rule"
for load in $LOADS; do
    if [[ "$load" == busy ]]; then
        stress-ng --cpu "$(nproc)" --quiet &
        STRESS=$!
        sleep 2
    fi
    for target in $TARGETS; do
        for size in $SOURCES; do
            preset="$ROOT/resources/presets/${PRESET[$target]}.vlpreset"
            src="$WORK/src$size.mov"
            average="$(cut -d' ' -f1 /proc/loadavg)"
            "$BENCH" "$preset" "$src" "$WORK/out" cancel "$RUNS" "$FRACTION" >cancel.txt
            "$BENCH" "$preset" "$src" "$WORK/out" pause "$RUNS" "$FRACTION" >pause.txt
            python3 "$ROOT/bench/lib/signal_latency.py" "$RUNS" "$FRACTION" "$WORK/cli" \
                "$VELLORIN" -s "$src" -d "$WORK/cli" -p "$preset" >signal.txt
            row="| ${LABEL[$target]} | $size | $load | $average | $(awk '{ print $2 }' cancel.txt | summary) |"
            row="$row $(awk '{ print $2 }' pause.txt | summary) | $(awk '{ print $4 }' pause.txt | summary) |"
            row="$row $(summary <signal.txt) |"
            if [[ -n "${OLD_VELLORIN:-}" ]]; then
                python3 "$ROOT/bench/lib/signal_latency.py" "${OLD_RUNS:-3}" "$FRACTION" "$WORK/cli" \
                    "$(realpath "$OLD_VELLORIN")" -s "$src" -d "$WORK/cli" -p "$preset" >old-signal.txt
                row="$row $(summary <old-signal.txt) |"
            fi
            echo "$row"
        done
    done
    if [[ -n "$STRESS" ]]; then
        kill "$STRESS"
        wait "$STRESS" 2>/dev/null || true
        STRESS=""
    fi
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
