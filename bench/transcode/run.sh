#!/usr/bin/env bash
# Transcode throughput of the kit against the ffmpeg program: same sources, encoders and options, each side
# timed as a whole process (opening the source and writing the output included), in alternating rounds.
# Prints the median frames per second of each side with the spread (lowest–highest) over the rounds.
# Usage: bench/transcode/run.sh [build-dir] [rounds]      (rounds: at least 5, the default)
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/transcode-release}"
ROUNDS="${2:-5}"
if ((ROUNDS < 5)); then
    echo "run.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$BUILD/bench/transcode/transcode_bench" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
    cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target transcode_bench >/dev/null
fi
BENCH="$BUILD/bench/transcode/transcode_bench"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# The kit reads its settings from a folder of the run's own, never the user's.
export VELLORIN_CONFIG_DIR="$WORK/config"

# Sources: ProRes 422 camera-like clips, 1080p (120 frames) and UHD (48 frames).
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 120 -c:v prores_ks -profile:v 2 \
    -pix_fmt yuv422p10le "$WORK/src-1080.mov"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=3840x2160:r=25 -frames:v 48 -c:v prores_ks -profile:v 2 \
    -pix_fmt yuv422p10le "$WORK/src-uhd.mov"
declare -A FRAMES=([1080]=120 [uhd]=48)

declare -A FFARGS=(
    [apch]="-c:v prores_ks -profile:v 3 -vendor apl0 -pix_fmt yuv422p10le"
    [dh08]="-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p"
    [avc1]="-c:v libx264 -pix_fmt yuv420p"
)
declare -A LABEL=([apch]="ProRes 422 HQ" [dh08]="DNxHR HQ" [avc1]="H.264")

now() { date +%s.%N; }

# Frames per second of one timed run of a whole process; fails when the process does.
timed() {
    local frames="$1"
    shift
    local start end
    start=$(now)
    "$@" >/dev/null || { echo "run.sh: failed: $*" >&2; return 1; }
    end=$(now)
    echo "$frames / ($end - $start)" | bc -l
}

# "median lowest highest" of the numbers given, one per line.
spread() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}

printf "%-14s %-6s %24s %24s %8s\n" "codec" "source" "kit fps (min-max)" "ffmpeg fps (min-max)" "ratio"
for code in apch dh08 avc1; do
    for size in 1080 uhd; do
        src="$WORK/src-$size.mov"
        frames="${FRAMES[$size]}"
        kit=()
        ff=()
        for round in $(seq "$ROUNDS"); do
            rm -f "$WORK/kit.mov" "$WORK/ff.mov"
            # Alternate which side goes first, so neither always runs on a warmer cache.
            if ((round % 2)); then
                kit+=("$(timed "$frames" "$BENCH" "$src" "$code" "$WORK/kit.mov")")
                # shellcheck disable=SC2086
                ff+=("$(timed "$frames" ffmpeg -nostdin -v error -y -i "$src" -an ${FFARGS[$code]} "$WORK/ff.mov")")
            else
                # shellcheck disable=SC2086
                ff+=("$(timed "$frames" ffmpeg -nostdin -v error -y -i "$src" -an ${FFARGS[$code]} "$WORK/ff.mov")")
                kit+=("$(timed "$frames" "$BENCH" "$src" "$code" "$WORK/kit.mov")")
            fi
        done
        read -r kit_median kit_low kit_high < <(printf "%s\n" "${kit[@]}" | spread)
        read -r ff_median ff_low ff_high < <(printf "%s\n" "${ff[@]}" | spread)
        ratio=$(echo "$kit_median / $ff_median" | bc -l)
        printf "%-14s %-6s %24s %24s %8.2f\n" "${LABEL[$code]}" "$size" \
            "$kit_median ($kit_low-$kit_high)" "$ff_median ($ff_low-$ff_high)" "$ratio"
    done
done
