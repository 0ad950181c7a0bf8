#!/usr/bin/env bash
# MicroPNG against the ffmpeg program's PNG encoder without compression on the same raw 1080p testsrc2 frame, each a
# whole process pinned to one core, in alternating rounds; prints the medians of the rounds (wall time) and
# MicroPNG's encoding alone. Usage: bench/images/run.sh [BUILD_DIR] [ROUNDS] [CORE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/release}
rounds=${2:-5}
core=${3:-2}
cmake --build "$build" --target micropng_bench >/dev/null
bench="$build/bench/images/micropng_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=1 -frames:v 1 -pix_fmt rgba -f rawvideo "$work/frame.rgba"

ours=() theirs=() encode=()
now() { date +%s%N; }
for ((round = 0; round < rounds; ++round)); do
    t0=$(now)
    encode+=("$(taskset -c "$core" "$bench" 1920 1080 "$work/frame.rgba" "$work/micro.png" 2>&1 | awk '/encode_ms/ {print $2}')")
    t1=$(now)
    taskset -c "$core" ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frame.rgba" \
        -frames:v 1 -c:v png -compression_level 0 "$work/ffmpeg.png"
    t2=$(now)
    ours+=($(((t1 - t0) / 1000000)))
    theirs+=($(((t2 - t1) / 1000000)))
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
m_ours=$(median "${ours[@]}") m_theirs=$(median "${theirs[@]}")
echo "MicroPNG process ms: ${ours[*]} (median $m_ours); encode alone ms: ${encode[*]} (median $(median "${encode[@]}"))"
echo "ffmpeg png -compression_level 0 ms: ${theirs[*]} (median $m_theirs)"
echo "sizes: MicroPNG $(stat -c %s "$work/micro.png") bytes, ffmpeg $(stat -c %s "$work/ffmpeg.png") bytes"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN {printf "ratio MicroPNG / ffmpeg: %.2f (goal <= 1)\n", a / b}'
