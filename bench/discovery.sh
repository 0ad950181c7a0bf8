#!/usr/bin/env bash
# Discovery: time from start to a written clip list (`vellorin -s CARD -i LIST`, a whole process) against `find`
# over the same tree, for P2, AVCHD and loose-file cards of 1,000, 20,000 and 100,000 files. Both read a warm
# cache; rounds alternate which goes first. Goal: vellorin at most 2x find.
# Usage: bench/discovery.sh [vellorin binary] [rounds]       (rounds: at least 5, the default)
#        SIZES="1000 20000" bench/discovery.sh ...           to choose the tree sizes
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VELLORIN="$(realpath "${1:-$ROOT/build/release/Vano/Program/vellorin}")"
ROUNDS="${2:-5}"
SIZES="${SIZES:-1000 20000 100000}"
if ((ROUNDS < 5)); then
    echo "discovery.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$VELLORIN" ]]; then
    echo "discovery.sh: no vellorin program at $VELLORIN (build it in Release: cmake -S . -B build/release" \
        "-G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target vellorin)" >&2
    exit 2
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data"
# The build tree has no resources beside the program: they are read from the source tree.
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
cd "$WORK"

echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vellorin: $VELLORIN"
echo "rounds: $ROUNDS (median, lowest-highest); wall and processor time in ms"
# The program's fixed start-up (loading Qt and FFmpeg, a clip list of an empty folder), timed the same way, so
# that the discovery's own share can be read apart from it.
mkdir -p "$WORK/empty"
python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" vellorin "$VELLORIN -s $WORK/empty -i $WORK/list.json" \
    find "find $WORK/empty" >"$WORK/m.tsv"
read -r startup startup_cpu < <(awk -F'\t' '$1 == "vellorin" { print $2, $5 }' "$WORK/m.tsv")
awk -F'\t' '{ printf "start-up (empty folder): %s %.1f ms wall (%.1f-%.1f), %.1f ms cpu\n", $1, $2 * 1000,
               $3 * 1000, $4 * 1000, $5 * 1000 }' "$WORK/m.tsv"
echo
printf "| card | files | clips | vellorin wall | find wall | vellorin cpu | find cpu | wall ratio |"
printf " ratio without start-up |\n"
printf "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n"
for shape in p2 avchd loose; do
    for files in $SIZES; do
        tree="$WORK/card-$shape-$files"
        python3 "$ROOT/bench/lib/make_card.py" "$shape" "$files" "$tree"
        # One untimed run of each warms the cache and checks that both succeed.
        find "$tree" >/dev/null
        "$VELLORIN" -s "$tree" -i "$WORK/list.json" >/dev/null 2>"$WORK/vellorin.err" ||
            { cat "$WORK/vellorin.err" >&2; exit 1; }
        clips=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(len(d["clips"]) if isinstance(d, dict) and "clips" in d else len(d))' "$WORK/list.json")
        python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" \
            vellorin "$VELLORIN -s $tree -i $WORK/list.json" \
            find "find $tree" >"$WORK/m.tsv"
        awk -F'\t' -v shape="$shape" -v files="$files" -v clips="$clips" -v startup="$startup" '
            { wall[$1] = sprintf("%.1f (%.1f-%.1f)", $2 * 1000, $3 * 1000, $4 * 1000); w[$1] = $2
              cpu[$1] = sprintf("%.1f (%.1f-%.1f)", $5 * 1000, $6 * 1000, $7 * 1000) }
            END { printf "| %s | %d | %d | %s | %s | %s | %s | %.2f | %.2f |\n", shape, files, clips,
                  wall["vellorin"], wall["find"], cpu["vellorin"], cpu["find"], w["vellorin"] / w["find"],
                  (w["vellorin"] - startup) / w["find"] }' "$WORK/m.tsv"
        rm -rf "$tree"
    done
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
