#!/usr/bin/env bash
# The preset manager with 300 user presets beside the built-in ones, in a Release build: the list read when the
# sheet opens, and read again after one preset file is imported. The program prints the median and the slowest of
# its rounds; the runs repeat so the spread between processes shows. The load average is printed before and after.
# Usage: bench/preset_manager/run.sh [build-dir] [runs]      (runs: 3 by default)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
RUNS="${2:-3}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target preset_manager_bench >/dev/null
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
uptime
for ((run = 1; run <= RUNS; run++)); do
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/preset_manager/preset_manager_bench"
done
uptime
