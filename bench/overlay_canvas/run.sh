#!/usr/bin/env bash
# Dragging one of 50 overlays (20 of them 1920 x 1080 pictures) over a 960 x 540 overlay canvas in a Release
# build: each move is handled by the canvas, written to the settings pane as the editor's changed handler does,
# and painted whole. The program prints the median, 95th percentile and slowest move, and the paints with every
# picture scaled afresh; the runs repeat so the spread between processes shows. The load average is printed
# before and after.
# Usage: bench/overlay_canvas/run.sh [build-dir] [runs]      (runs: 3 by default)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
RUNS="${2:-3}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target overlay_canvas_bench >/dev/null
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
uptime
for ((run = 1; run <= RUNS; run++)); do
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/overlay_canvas/overlay_canvas_bench"
done
uptime
