# Sourced by the whole-program benchmarks once ROOT, VELLORIN and SCRIPT (the script's name for messages) are set:
# checks that the program is there, makes the work folder (kept when BENCH_WORK names one, else removed at the
# end), gives the program a profile of its own there, and enters it.
if [[ ! -x "$VELLORIN" ]]; then
    echo "$SCRIPT: no vellorin program at $VELLORIN (build it in Release)" >&2
    exit 2
fi
WORK="${BENCH_WORK:-$(mktemp -d)}"
mkdir -p "$WORK"
[[ -n "${BENCH_WORK:-}" ]] || trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data"
# The build tree has no resources beside the program: they are read from the source tree.
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
cd "$WORK"
