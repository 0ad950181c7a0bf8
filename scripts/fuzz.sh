#!/usr/bin/env bash
# Builds the libFuzzer targets under tests/fuzz/ with clang (in build/fuzz) and runs them.
#   scripts/fuzz.sh NAME [SECONDS]    runs the target in tests/fuzz/NAME for SECONDS (default 60)
#   scripts/fuzz.sh all [SECONDS]     runs every target, VELLORIN_JOBS (default: the cores) at a time
#   scripts/fuzz.sh --build NAME|all  only builds them (scripts/test.sh builds them while the tests run)
# Each target grows its own corpus in build/fuzz/NAME/corpus, starting from the folder's corpus/ and
# regressions/ and whatever its make-seeds.sh writes. Findings (crash-*, leak-*, timeout-*, oom-*) land in
# build/fuzz/NAME/findings/; the fuzzer's output goes to build/fuzz/NAME/fuzz.log.
# Exit status: 0 when no run found anything, 1 when one did or the build failed, 2 for a wrong call or no clang.
set -euo pipefail
shopt -s nullglob
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/fuzz"
jobs="${VELLORIN_JOBS:-$(nproc)}"

usage() {
    echo "usage: scripts/fuzz.sh [--build] NAME|all [SECONDS]" >&2
    exit 2
}
build_only=0
if [[ "${1:-}" == --build ]]; then
    build_only=1
    shift
fi
[[ $# -ge 1 && $# -le 2 ]] || usage
seconds="${2:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || usage

targets=()
for list in "$repo"/tests/fuzz/*/CMakeLists.txt; do targets+=("$(basename "$(dirname "$list")")"); done
if [[ "$1" != all ]]; then
    if [[ ! -f "$repo/tests/fuzz/$1/CMakeLists.txt" ]]; then
        echo "fuzz: there is no target $1; the targets are: ${targets[*]}" >&2
        exit 2
    fi
    targets=("$1")
fi

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is not installed; the fuzzers need clang and its libFuzzer (scripts/setup.sh installs them)." >&2
    exit 2
fi

# One configure for every target; Ninja re-runs it by itself when a CMakeLists.txt changes.
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$repo/tests/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
if ! cmake --build "$build" -j "$jobs" --target "${targets[@]/%/Fuzzer}" >"$build/build.log" 2>&1; then
    tail -n 100 "$build/build.log" >&2
    echo "fuzz: the build failed; its whole output is in $build/build.log" >&2
    exit 1
fi
if ((build_only)); then exit 0; fi

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$repo/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Fuzzers that write each input to a file write it to memory where they can: a disk is a hundred times slower.
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi

# One fuzzer runs on one core, so up to VELLORIN_JOBS of them run at once; each reports when it ends, in turn.
fuzz_one() {
    local target="$1" source="$repo/tests/fuzz/$1" out="$build/$1"
    mkdir -p "$out/corpus" "$out/findings"
    # The shipped seeds stay untouched; the fuzzer grows its own copy.
    for seed in "$source"/corpus/* "$source"/regressions/*; do cp -n "$seed" "$out/corpus/"; done
    if [[ -x "$source/make-seeds.sh" ]]; then "$source/make-seeds.sh" "$out/corpus"; fi
    local options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$out/findings/")
    local dictionaries=("$source"/*.dict)
    if ((${#dictionaries[@]})); then options+=(-dict="${dictionaries[0]}"); fi

    if "$out/${target}Fuzzer" "${options[@]}" "$out/corpus" >"$out/fuzz.log" 2>&1; then
        awk -v target="$target" -v seconds="$seconds" '
            /DONE/ { for (i = 1; i <= NF; ++i) if ($i == "cov:") coverage = $(i + 1); else if ($i == "corp:") corpus = $(i + 1) }
            /^stat::number_of_executed_units:/ { runs = $2 }
            /^stat::average_exec_per_sec:/ { rate = $2 }
            END { printf "fuzz: %s: %s s, %s inputs (%s/s), coverage %s, corpus %s\n", target, seconds, runs, rate, coverage, corpus }
        ' "$out/fuzz.log"
    else
        tail -n 60 "$out/fuzz.log" >&2
        echo "fuzz: $target found a fault; the input is in $out/findings/, the whole output in $out/fuzz.log" >&2
        return 1
    fi
}

status=0
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || status=1
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || status=1
    running=$((running - 1))
done
exit "$status"
