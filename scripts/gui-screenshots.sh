#!/usr/bin/env bash
# Runs the graphical mode's journey (tests/gui) with the sanitizer build's program and copies the pictures the
# README shows into docs/screenshots/. Exits as the journey does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
build=build/test-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORIN_SANITIZE=address >/dev/null
cmake --build "$build" -j "${VELLORIN_JOBS:-$(nproc)}" --target vellorin JourneyDragSource >&2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
exec /usr/bin/python3 tests/gui/gui_acceptance.py --program "$build/Vano/Program/vellorin" \
    --drag-source "$build/tests/gui/JourneyDragSource" --artefacts "$build/test-artefacts/GuiAcceptance" \
    --asan-suppressions "$root/tests/support/asan.supp" --screenshots docs/screenshots
