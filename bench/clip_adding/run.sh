#!/usr/bin/env bash
# Drops folders of 1,000, 5,000 and 10,000 short clips (copies of one 1-second 160x90 H.264 clip with stereo PCM)
# on the main window, offscreen, in a Release build: a fresh process per drop, the counts alternating, ROUNDS
# rounds. Each run prints its line (see clip_adding_bench.cpp); the medians per count follow, with the load average
# before and after. The folders are made once and kept in the build folder (bench-media/).
#
# Usage: bench/clip_adding/run.sh [build dir] [rounds] [list|tiles]
#        COUNTS="1000 5000 10000" by default; SIZE=160x90 and FRAMES=25 make the clip; BENCH_PROGRAM runs another
#        build of the bench (a copy kept from before a change) instead of building it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
ROUNDS="${2:-3}"
VIEW="${3:-list}"
COUNTS="${COUNTS:-1000 5000 10000}"
SIZE="${SIZE:-160x90}"
FRAMES="${FRAMES:-25}"
PROGRAM="${BENCH_PROGRAM:-$BUILD/bench/clip_adding/clip_adding_bench}"
[[ -n "${BENCH_PROGRAM:-}" ]] || cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target clip_adding_bench >/dev/null
MEDIA="$BUILD/bench-media/clips-$SIZE-$FRAMES"
mkdir -p "$MEDIA"
if [[ ! -f "$MEDIA/C.mov" ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$SIZE:r=25" -f lavfi -i sine=f=440:r=48000 -ac 2 \
        -frames:v "$FRAMES" -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -shortest "$MEDIA/C.part.mov"
    mv "$MEDIA/C.part.mov" "$MEDIA/C.mov"
fi
for count in $COUNTS; do
    folder="$MEDIA/card-$count"
    [[ -d "$folder" ]] && continue
    mkdir -p "$folder.part"
    for ((i = 0; i < count; i++)); do cp "$MEDIA/C.mov" "$(printf '%s/C%05d.mov' "$folder.part" "$i")"; done
    mv "$folder.part" "$folder"
done
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data" HOME="$WORK"
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}" QT_QPA_PLATFORM=offscreen
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= ROUNDS; round++)); do
    for count in $COUNTS; do
        "$PROGRAM" "$MEDIA/card-$count" "$VIEW" | tee -a "$WORK/lines" || true
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Medians per count of every number that follows a name on the lines.
python3 - "$WORK/lines" <<'EOF'
import re, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    fields = re.findall(r"([a-z-]+) (-?[0-9.]+)", line)
    if not fields or fields[0][0] != "clips":
        continue
    runs.setdefault(fields[0][1], []).append(fields[1:])
for count, lines in runs.items():
    names = [name for name, _ in lines[0]]
    medians = [statistics.median(float(line[i][1]) for line in lines) for i in range(len(names))]
    print(f"median of {len(lines)}, {count} clips: " + "  ".join(f"{n} {m:g}" for n, m in zip(names, medians)))
EOF
