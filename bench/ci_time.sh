#!/usr/bin/env bash
# Times a fresh clone's .ci/run on two cores without a compiler cache.
#   [CI_TIME_BRANCH=branch] bench/ci_time.sh SOURCE_REPO CLONE_DIR [LOG]
# Clones SOURCE_REPO (its checked-out branch, or CI_TIME_BRANCH) into CLONE_DIR (which must not exist), then runs .ci/run there
# under `taskset -c 0,1` with CCACHE_DISABLE=1. The fuzz stage runs as in CI (30 s a target); CI_TIME_FUZZ_SECONDS
# changes that (0 leaves the fuzz targets out).
# Every output line gets the seconds since the start, so the log shows where set-up, the build and the tests
# begin and end. Prints the line count of the tracked sources, the load before and after, and the total.
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: bench/ci_time.sh SOURCE_REPO CLONE_DIR [LOG]" >&2; exit 2; }
source_repo="$1"
clone="$2"
log="${3:-$clone.log}"
[[ ! -e "$clone" ]] || { echo "ci_time: $clone exists already" >&2; exit 2; }

git clone -q ${CI_TIME_BRANCH:+-b "$CI_TIME_BRANCH"} "$source_repo" "$clone"
cd "$clone"
lines=$(git ls-files -z '*.cpp' '*.h' '*.cmake' '*CMakeLists.txt' '*.sh' '*.py' | xargs -0 cat | wc -l)
echo "commit $(git rev-parse --short HEAD), $lines lines in .cpp/.h/CMake/shell/Python files" | tee "$log"
echo "load before: $(uptime)" | tee -a "$log"

start=$(date +%s.%N)
set +e
CCACHE_DISABLE=1 VELLORIN_FUZZ_SECONDS="${CI_TIME_FUZZ_SECONDS:-30}" taskset -c 0,1 .ci/run 2>&1 | while IFS= read -r line; do
    printf '[%7.1f] %s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "$line"
done >>"$log"
status=${PIPESTATUS[0]}
set -e
end=$(date +%s.%N)

echo "load after: $(uptime)" | tee -a "$log"
printf 'exit status %s, %.1f s (%.1f min) in all\n' "$status" "$(echo "$end - $start" | bc)" \
    "$(echo "($end - $start) / 60" | bc -l)" | tee -a "$log"
