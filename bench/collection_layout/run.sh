#!/usr/bin/env bash
# The collection view's layout pass over 5,000, 20,000 and 80,000 tiles, in a Release build: the flow layout
# alone and the view model's whole pass. Each run of the program times its passes and prints their median and
# range; the runs repeat so the spread between processes shows too. The load average is printed before and after.
# Usage: bench/collection_layout/run.sh [build-dir] [runs]      (runs: 5 by default)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
RUNS="${2:-5}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target collection_layout_bench >/dev/null
uptime
for ((run = 1; run <= RUNS; run++)); do
    "$BUILD/bench/collection_layout/collection_layout_bench"
done
uptime
