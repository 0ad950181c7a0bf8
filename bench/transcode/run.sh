#!/usr/bin/env bash
# Transcode throughput of the kit against the ffmpeg program, same sources, encoders and options,
# alternating runs. Usage: bench/transcode/run.sh [build-dir] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/transcode-release}"
ROUNDS="${2:-2}"
if [[ ! -x "$BUILD/bench/transcode/transcode_bench" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
    cmake --build "$BUILD" -j4 --target transcode_bench >/dev/null
fi
BENCH="$BUILD/bench/transcode/transcode_bench"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Sources: ProRes 422 camera-like clips, 1080p (120 frames) and UHD (48 frames).
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 120 -c:v prores_ks -profile:v 2 \
    -pix_fmt yuv422p10le "$WORK/src-1080.mov"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=3840x2160:r=25 -frames:v 48 -c:v prores_ks -profile:v 2 \
    -pix_fmt yuv422p10le "$WORK/src-uhd.mov"

declare -A FFARGS=(
    [apch]="-c:v prores_ks -profile:v 3 -vendor apl0 -pix_fmt yuv422p10le"
    [dh08]="-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p"
    [avc1]="-c:v libx264 -pix_fmt yuv420p"
)
declare -A LABEL=([apch]="ProRes 422 HQ" [dh08]="DNxHR HQ" [avc1]="H.264")

printf "%-14s %-6s %10s %10s %8s\n" "codec" "source" "kit fps" "ffmpeg fps" "ratio"
for code in apch dh08 avc1; do
    for size in 1080 uhd; do
        src="$WORK/src-$size.mov"
        kit_total=0; ff_total=0; frames=0
        for round in $(seq "$ROUNDS"); do
            rm -f "$WORK/kit.mov" "$WORK/ff.mov"
            read -r frames kit_s < <("$BENCH" "$src" "$code" "$WORK/kit.mov")
            start=$(date +%s.%N)
            # shellcheck disable=SC2086
            ffmpeg -nostdin -v error -y -i "$src" -an ${FFARGS[$code]} "$WORK/ff.mov"
            end=$(date +%s.%N)
            ff_s=$(echo "$end - $start" | bc -l)
            kit_total=$(echo "$kit_total + $kit_s" | bc -l)
            ff_total=$(echo "$ff_total + $ff_s" | bc -l)
        done
        kit_fps=$(echo "$frames * $ROUNDS / $kit_total" | bc -l)
        ff_fps=$(echo "$frames * $ROUNDS / $ff_total" | bc -l)
        ratio=$(echo "$kit_fps / $ff_fps" | bc -l)
        printf "%-14s %-6s %10.1f %10.1f %8.2f\n" "${LABEL[$code]}" "$size" "$kit_fps" "$ff_fps" "$ratio"
    done
done
