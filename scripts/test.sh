#!/usr/bin/env bash
# Checks formatting and layering, builds the project with AddressSanitizer + UndefinedBehaviorSanitizer
# (or ThreadSanitizer with --tsan), runs every test and then the fuzz targets. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=address
build=build/test-asan
ctest_args=()
for arg in "$@"; do
    case "$arg" in
        --tsan) sanitize=thread; build=build/test-tsan ;;
        *) ctest_args+=("$arg") ;;
    esac
done

scripts/setup.sh

jobs="${VELLORIN_JOBS:-$(nproc)}"

# The quick checks come first, so a mis-formatted file or a wrong include fails before the long build.
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 -P "$jobs" clang-format --dry-run -Werror
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORIN_SANITIZE="$sanitize" -DVELLORIN_WERROR=ON >/dev/null
python3 scripts/check_layering.py --build-dir "$build" --ffmpeg-allowlist scripts/layering-ffmpeg-leaks-TEMPORARY.txt
cmake --build "$build" -j "$jobs"

# Test media is made once per run and shared by the test executables. The screenshots widget tests keep in
# "$build/test-artefacts" stay after the run, to be looked at.
rm -rf "$build/test-media"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/support/tsan.supp"
export QT_QPA_PLATFORM=offscreen

# The fuzz targets compile while the tests run, at the lowest priority: the tests leave the cores idle much of the
# time (waiting on the programs and X servers they start, on timers), and a compiler at nice 19 takes only what
# they leave, so the fuzz stage after them only runs the fuzzers. The ThreadSanitizer run leaves the fuzz targets
# out: they run no threads of their own. VELLORIN_FUZZ_SECONDS sets each target's time (30 by default; 0 skips
# them).
fuzz_seconds="${VELLORIN_FUZZ_SECONDS:-30}"
fuzz=0
fuzz_build=""
if [[ "$sanitize" == address && "$fuzz_seconds" != 0 ]]; then
    if command -v clang++ >/dev/null; then
        fuzz=1
        nice -n 19 scripts/fuzz.sh --build all 2>/dev/null &
        fuzz_build=$!
    else
        echo "test: clang++ is not installed, so the fuzz targets do not run" >&2
    fi
fi

tests=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_args[@]}" || tests=$?
# A failed fuzz build is reported by the run below, which builds again and shows the errors.
if [[ -n "$fuzz_build" ]]; then wait "$fuzz_build" || true; fi
if ((tests != 0)); then exit "$tests"; fi

if ((fuzz)); then scripts/fuzz.sh all "$fuzz_seconds"; fi
