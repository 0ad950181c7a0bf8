#!/usr/bin/env bash
# Builds the program (release) and runs it with the options given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >&2

program="$build/Vano/Program/vellorin"
if [[ ! -x "$program" ]]; then
    echo "vellorin: the program is not built yet" >&2
    exit 0
fi
exec "$program" "$@"
