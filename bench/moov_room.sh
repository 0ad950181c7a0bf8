#!/usr/bin/env bash
# What the room kept at the start of a QuickTime movie for its index costs: the same 1080p25 H.264 source with
# stereo PCM sound converted to ProRes 422 (the built-in preset) by two builds of vellorin, timed as whole
# processes in alternating rounds (bench/lib/measure.py). Prints the median wall and processor time of each with
# the lowest and highest, the ratio of the medians, and the output sizes.
#
# The build without the room is the same source with the line of XQVKFFmpegMovieWriter.cpp that sets FFmpeg's
# "moov_size" option removed (the writer then keeps no room and writes the index at the end, as FFmpeg does by
# default).
#
# Usage: bench/moov_room.sh WITH_ROOM_BINARY WITHOUT_ROOM_BINARY [rounds]    (rounds: at least 5; 7 by default)
#        SECONDS_1080=30 to change the source's length; PRESET=Rewrap_Passthrough to time the writer alone
#        (the pictures and sound copied, not encoded)
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if (($# < 2)); then
    sed -n '2,14p' "$0" >&2
    exit 2
fi
WITH="$(realpath "$1")"
WITHOUT="$(realpath "$2")"
ROUNDS="${3:-7}"
SECONDS_1080="${SECONDS_1080:-30}"
if ((ROUNDS < 5)); then
    echo "moov_room.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
WORK="${BENCH_WORK:-$(mktemp -d)}"
mkdir -p "$WORK/with" "$WORK/without"
[[ -n "${BENCH_WORK:-}" ]] || trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data"
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
cd "$WORK"
if [[ ! -s src1080.mov ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25" -f lavfi -i "sine=f=440:r=48000" \
        -t "$SECONDS_1080" -c:v libx264 -pix_fmt yuv420p -ac 2 -c:a pcm_s16le src1080.mov
fi
PRESET="$ROOT/resources/presets/${PRESET:-ProRes_422}.vlpreset"

echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "source: 1080p25 H.264, stereo PCM, ${SECONDS_1080} s; preset: $(basename "$PRESET"); rounds: $ROUNDS"
python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" --before "rm -rf '$WORK'/with/* '$WORK'/without/*" \
    with "$WITH -s $WORK/src1080.mov -d $WORK/with -p $PRESET" \
    without "$WITHOUT -s $WORK/src1080.mov -d $WORK/without -p $PRESET" >m.tsv
awk -F'\t' '
    { for (k = 2; k <= 11; ++k) v[$1, k] = $k }
    END {
        printf "| build | wall s | cpu s | failed runs |\n|---|---:|---:|---:|\n"
        split("with without", sides, " ")
        for (i = 1; i <= 2; ++i) {
            s = sides[i]
            printf "| %s room | %.2f (%.2f-%.2f) | %.2f (%.2f-%.2f) | %d |\n", s, v[s, 2], v[s, 3], v[s, 4],
                   v[s, 5], v[s, 6], v[s, 7], v[s, 11]
        }
        printf "\nwall with ÷ without: %.4f; cpu with ÷ without: %.4f\n", v["with", 2] / v["without", 2],
               v["with", 5] / v["without", 5]
    }' m.tsv
# One more run of each side, untimed: the same pictures and sound, the index in a different place.
for side in with without; do
    rm -rf "${WORK:?}/$side"/*
    binary=$WITH
    [[ $side == with ]] || binary=$WITHOUT
    "$binary" -s "$WORK/src1080.mov" -d "$WORK/$side" -p "$PRESET" >/dev/null 2>&1
    file=$(find "$side" -maxdepth 1 -name '*.mov' | head -1)
    echo "$side room: $(stat -c %s "$file") bytes, $(ffprobe -v error -count_packets -select_streams v \
        -show_entries stream=nb_read_packets -of csv=p=0 "$file") pictures"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
