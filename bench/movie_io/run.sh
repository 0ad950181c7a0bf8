#!/usr/bin/env bash
# The media kit's movie reader and writer against the ffmpeg program, each a whole process pinned to the same cores,
# in alternating rounds; prints every round and the medians (wall time). Decoding: a 1080p H.264 clip (ffmpeg
# -i … -f null -). Encoding: the same raw 1080p pictures to H.264 with libx264's own rate control and the encoder
# threads ours run. Usage: bench/movie_io/run.sh [BUILD_DIR] [ROUNDS] [CORES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
rounds=${2:-5}
cores=${3:-2-5}
cmake --build "$build" --target movie_io_bench >/dev/null
bench="$build/bench/movie_io/movie_io_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 250 -c:v libx264 -preset fast \
    -pix_fmt yuv420p "$work/clip.mov"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 30 -pix_fmt yuv420p -f rawvideo \
    "$work/raw.yuv"
# x264 runs three frame threads for every two cores, ours as its own.
ncores=$(taskset -c "$cores" nproc)
threads=$((ncores * 3 / 2))

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
dec_ours=() dec_theirs=() enc_ours=() enc_theirs=()
for ((round = 0; round < rounds; ++round)); do
    t0=$(now)
    taskset -c "$cores" "$bench" decode "$work/clip.mov" >/dev/null
    t1=$(now)
    taskset -c "$cores" ffmpeg -nostdin -v error -i "$work/clip.mov" -f null -
    t2=$(now)
    rm -f "$work/ours.mov" "$work/theirs.mov"
    taskset -c "$cores" "$bench" encode "$work/raw.yuv" 1920 1080 "$work/ours.mov" >/dev/null
    t3=$(now)
    taskset -c "$cores" ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 25 -i "$work/raw.yuv" \
        -threads "$threads" -c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv \
        "$work/theirs.mov"
    t4=$(now)
    dec_ours+=($(((t1 - t0) / 1000000))) dec_theirs+=($(((t2 - t1) / 1000000)))
    enc_ours+=($(((t3 - t2) / 1000000))) enc_theirs+=($(((t4 - t3) / 1000000)))
done
echo "decode 250 pictures, ours ms: ${dec_ours[*]} (median $(median "${dec_ours[@]}")); ffmpeg: ${dec_theirs[*]} (median $(median "${dec_theirs[@]}"))"
echo "encode 30 pictures, ours ms: ${enc_ours[*]} (median $(median "${enc_ours[@]}")); ffmpeg: ${enc_theirs[*]} (median $(median "${enc_theirs[@]}"))"
awk -v a="$(median "${dec_ours[@]}")" -v b="$(median "${dec_theirs[@]}")" -v c="$(median "${enc_ours[@]}")" \
    -v d="$(median "${enc_theirs[@]}")" 'BEGIN {printf "ratios ours / ffmpeg: decode %.2f, encode %.2f (goal <= 1.1)\n", a / b, c / d}'
