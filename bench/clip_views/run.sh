#!/usr/bin/env bash
# The clip list and the thumbnail collection with many clips, in a Release build on the offscreen platform:
# how many views the scrolling builds, how long one takes, and the memory for the clips held against the views
# built. Runs the program several times, a fresh process for each view, alternating; the load average is printed before and after.
# Usage: bench/clip_views/run.sh [build-dir] [runs] [clips] [screens]    (5 runs, 5,000 clips, 20 screens)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
RUNS="${2:-5}"
CLIPS="${3:-5000}"
SCREENS="${4:-20}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target clip_views_bench >/dev/null
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
uptime
for ((run = 1; run <= RUNS; run++)); do
    for view in list tiles; do
        "$BUILD/bench/clip_views/clip_views_bench" "$CLIPS" "$SCREENS" "$view"
    done
done
uptime
