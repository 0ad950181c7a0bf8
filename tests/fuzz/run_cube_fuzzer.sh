#!/usr/bin/env bash
# Builds the Cube LUT parser's libFuzzer target with clang++ and runs it.
#   tests/fuzz/run_cube_fuzzer.sh [seconds]     (default 60)
# Findings (crash-*, leak-*, timeout-*) land in build/fuzz-cube/findings/.
set -euo pipefail
seconds="${1:-60}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$repo/build/fuzz-cube"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is not installed; the fuzzer needs clang's libFuzzer (apt-get install clang)." >&2
    exit 2
fi

cmake -S "$repo/tests/fuzz/CubeParser" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j4 >/dev/null

# The shipped seeds stay untouched; the fuzzer grows its own copy.
mkdir -p "$build/corpus" "$build/findings"
cp -n "$repo/tests/fuzz/CubeParser/corpus/"* "$build/corpus/"
"$build/CubeParserFuzzer" "$build/corpus" \
    -dict="$repo/tests/fuzz/CubeParser/cube.dict" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/" -print_final_stats=1
