#!/usr/bin/env bash
# The media kit's frame pump and thumbnail generator against the ffmpeg program on the same clips, each job a whole
# process pinned to the same cores, in alternating rounds; prints the medians of the rounds (wall time, peak resident
# memory) and their ratios. The pump's memory is also measured on a short and an eight times longer source.
# Usage: bench/media_pump/run.sh [BUILD_DIR] [ROUNDS] [CORES] [SECONDS]; 0 rounds measures the memory only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
rounds=${2:-5}
cores=${3:-2-5}
seconds=${4:-10}
cmake --build "$build" --target media_pump_bench >/dev/null
bench="$build/bench/media_pump/media_pump_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@"; }

# 1080p ProRes 422 HQ with stereo PCM; 1080p H.264 for the thumbnail; H.264 of 20 s and 160 s for the memory.
ff -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -filter_complex '[1]aformat=channel_layouts=stereo' -t "$seconds" -c:v prores_ks -profile:v 3 \
    -pix_fmt yuv422p10le -c:a pcm_s16le "$work/prores.mov"
ff -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 4 -c:v libx264 -pix_fmt yuv420p "$work/h264.mov"
for length in 20 160; do
    ff -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t "$length" -c:v libx264 \
        -preset ultrafast -crf 35 -pix_fmt yuv420p -c:a pcm_s16le "$work/long$length.mov"
done

threads=$(nproc --all)
measure() { # OUTPUT_FILE COMMAND...: appends "seconds kilobytes"
    local out=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$cores" "$@" 2>/dev/null >/dev/null
    cat "$work/time" >>"$out"
}
for ((round = 0; round < rounds; ++round)); do
    rm -f "$work"/out*.mov "$work"/*.png
    measure "$work/pump" "$bench" convert "$work/prores.mov" "$work/out-ours.mov" 1280 720 8000000
    measure "$work/ffpump" ffmpeg -nostdin -v error -y -i "$work/prores.mov" \
        -vf scale=1280:720:flags=bicubic+accurate_rnd,format=yuv420p -c:v libx264 -b:v 8M -c:a copy \
        "$work/out-ffmpeg.mov"
    measure "$work/thumb" "$bench" thumbnail "$work/h264.mov" "$work/ours.png" 320 2
    measure "$work/ffthumb" ffmpeg -nostdin -v error -y -ss 2 -i "$work/h264.mov" -frames:v 1 \
        -vf scale=320:180:flags=bicubic+accurate_rnd -pix_fmt rgb24 "$work/ffmpeg.png"
done
for length in 20 160; do
    for ((round = 0; round < 2; ++round)); do
        rm -f "$work"/out*.mov
        measure "$work/mem$length" "$bench" convert "$work/long$length.mov" "$work/out-long.mov" 1280 720 2000000
    done
done
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
col() { awk -v c="$1" '{print $c}' "$2" | median; }
report() { # NAME OURS THEIRS
    local t1 t2 m1 m2
    t1=$(col 1 "$work/$2") t2=$(col 1 "$work/$3") m1=$(col 2 "$work/$2") m2=$(col 2 "$work/$3")
    echo "$1: ours $(awk '{printf "%s ", $1}' "$work/$2")s (median $t1 s, peak $m1 KB); ffmpeg $(awk '{printf "%s ", $1}' "$work/$3")s (median $t2 s, peak $m2 KB)"
    awk -v a="$t1" -v b="$t2" -v c="$m1" -v d="$m2" 'BEGIN {printf "  ratios ours / ffmpeg: time %.2f, memory %.2f\n", a / b, c / d}'
}
echo "cores $cores of $threads, $rounds rounds, ProRes source ${seconds} s"
if ((rounds > 0)); then
    report "ProRes 422 HQ + PCM -> H.264 1280x720" pump ffpump
    report "thumbnail at 2 s of 1080p H.264, box 320" thumb ffthumb
fi
m20=$(col 2 "$work/mem20") m160=$(col 2 "$work/mem160")
echo "pump peak memory, 20 s source: $m20 KB; 160 s source: $m160 KB"
awk -v a="$m20" -v b="$m160" 'BEGIN {printf "  160 s / 20 s: %.3f\n", b / a}'
