#!/usr/bin/env bash
# Adding a folder of COUNT short clips (1280x720 H.264, 10 frames, stereo PCM, copies of one) to the main
# window: rows, first and last thumbnail, the main thread's longest pause while the clips open, memory per clip.
# Goals: rows within 1 s of the drop, the first thumbnail within 2 s, no pause over 100 ms, at most 0.3 MB a clip.
#
# Usage: bench/clip_adding/run.sh [build dir] [rounds]      COUNT=1000 by default; BENCH_WORK=DIR keeps the clips.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
ROUNDS="${2:-5}"
COUNT="${COUNT:-1000}"
WORK="${BENCH_WORK:-$(mktemp -d)}"
[[ -n "${BENCH_WORK:-}" ]] || trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clip_adding_bench >/dev/null
FOLDER="$WORK/card-$COUNT"
if [[ ! -d "$FOLDER" ]]; then
    mkdir -p "$FOLDER.part"
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=25 -f lavfi -i sine=f=440:r=48000 -ac 2 \
        -frames:v 10 -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -shortest "$FOLDER.part/C0000.mov"
    for ((i = 1; i < COUNT; i++)); do cp "$FOLDER.part/C0000.mov" "$(printf '%s/C%04d.mov' "$FOLDER.part" "$i")"; done
    mv "$FOLDER.part" "$FOLDER"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= ROUNDS; round++)); do
    VELLORIN_RESOURCES_DIR="$ROOT/resources" QT_QPA_PLATFORM=offscreen "$BUILD/bench/clip_adding/clip_adding_bench" "$FOLDER"
done
