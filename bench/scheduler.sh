#!/usr/bin/env bash
# The main window's scheduler without widgets: every clip of a folder converted through the window's core with 1,
# 2 and 4 conversions at once ("maxThreadCount"), in alternating rounds. Prints median wall time, processor
# time and peak resident memory per limit, and the speed-up of each limit over 1.
# Usage: bench/scheduler.sh [scheduler_bench binary] [rounds]      (rounds: at least 5, the default)
#        CLIPS=16 SIZE=640x360 CLIP_SECONDS=2 PRESET="ProRes 422 (Proxy)" LIMITS="1 2 4" to change the batch;
#        CPUS=0-1 runs every case under taskset on those processors.
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BENCH="$(realpath "${1:-$ROOT/build/release/bench/scheduler/scheduler_bench}")"
ROUNDS="${2:-5}"
CLIPS="${CLIPS:-16}"
SIZE="${SIZE:-640x360}"
SECONDS_PER_CLIP="${CLIP_SECONDS:-2}"
PRESET="${PRESET:-ProRes 422 (Proxy)}"
LIMITS="${LIMITS:-1 2 4}"
CPUS="${CPUS:-}"
if ((ROUNDS < 5)); then
    echo "scheduler.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
VELLORIN="$BENCH"
SCRIPT=scheduler.sh
# shellcheck source=bench/lib/workdir.sh
source "$ROOT/bench/lib/workdir.sh"

mkdir -p src out
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$SIZE:r=25" -f lavfi -i "sine=f=440:r=48000" \
    -t "$SECONDS_PER_CLIP" -c:v libx264 -pix_fmt yuv420p -ac 2 -c:a pcm_s16le src/A001C001.mov
for i in $(seq 2 "$CLIPS"); do cp src/A001C001.mov "$(printf 'src/A001C%03d.mov' "$i")"; done

TASKSET=()
[[ -n "$CPUS" ]] && TASKSET=(taskset -c "$CPUS")
cases=()
for limit in $LIMITS; do
    cases+=("limit-$limit" "${TASKSET[*]} $BENCH $limit '$PRESET' $WORK/out $WORK/src")
done
"${TASKSET[@]}" "$BENCH" 1 "$PRESET" "$WORK/out" "$WORK/src"
rm -rf "$WORK"/out/*

echo "machine: $(nproc) cores${CPUS:+, run on processors $CPUS}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$CLIPS clips of $SECONDS_PER_CLIP s $SIZE H.264 to $PRESET; rounds: $ROUNDS"
echo
python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" --before "rm -rf '$WORK'/out/*" "${cases[@]}" >m.tsv
awk -F'\t' '
    { name[NR] = $1; wall[$1] = $2; lo[$1] = $3; hi[$1] = $4; cpu[$1] = $5; rss[$1] = $8 }
    END {
        printf "| limit | wall s (lowest-highest) | cpu s | cores busy | peak MiB | speed-up over 1 |\n"
        printf "|---|---:|---:|---:|---:|---:|\n"
        for (i = 1; i <= NR; ++i) {
            n = name[i]
            printf "| %s | %.2f (%.2f-%.2f) | %.2f | %.1f | %.0f | %.2f |\n", substr(n, 7), wall[n], lo[n], hi[n],
                   cpu[n], cpu[n] / wall[n], rss[n], wall["limit-1"] / wall[n]
        }
    }' m.tsv
awk -F'\t' '$11 != 0 { print "scheduler.sh: " $1 " failed " $11 " of the timed runs" > "/dev/stderr" }' m.tsv
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
