#!/usr/bin/env bash
# The kit's player on two cores: 10 seconds of 1080p25 ProRes 422 and of H.264 (each with a stereo tone), and
# 10 seconds of UHD ProRes 422, played to the end through a null audio port (the sound leads, by the steady
# clock) with no view, in alternating rounds. Prints per clip the median (lowest-highest) over the rounds of
# the share of pictures shown on time, the pictures shown, the worst lateness and the peak resident memory.
# Usage: bench/player/run.sh [build-dir] [rounds] [cores]   (rounds: at least 5, the default; cores: "0,1")
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
ROUNDS="${2:-5}"
CORES="${3:-0,1}"
if ((ROUNDS < 5)); then
    echo "run.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$BUILD/bench/player/player_bench" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
    cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target player_bench >/dev/null
fi
BENCH="$BUILD/bench/player/player_bench"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config"

make_clip() {  # name size codec options...
    local name="$1" size="$2"
    shift 2
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$size:r=25" -f lavfi -i "sine=f=440:r=48000" \
        -t 10 -map 0:v -map 1:a "$@" -c:a pcm_s24le -ac 2 "$WORK/$name.mov"
}
make_clip prores-1080 1920x1080 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le
make_clip h264-1080 1920x1080 -c:v libx264 -preset medium -pix_fmt yuv420p
make_clip prores-uhd 3840x2160 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le
CLIPS=(prores-1080 h264-1080 prores-uhd)

echo "load before: $(uptime)"
declare -A RESULTS
for round in $(seq "$ROUNDS"); do
    order=("${CLIPS[@]}")
    # Alternate the order, so no clip always runs first.
    if ((round % 2 == 0)); then order=(prores-uhd h264-1080 prores-1080); fi
    for clip in "${order[@]}"; do
        line="$(taskset -c "$CORES" "$BENCH" "$WORK/$clip.mov")"
        RESULTS[$clip]+="$line"$'\n'
    done
done
echo "load after: $(uptime)"

# shellcheck source=bench/player/spread.sh
source "$ROOT/bench/player/spread.sh"

printf "| clip | pictures | on time %% | shown | worst late ms | underruns | peak MiB |\n|---|---:|---:|---:|---:|---:|---:|\n"
for clip in "${CLIPS[@]}"; do
    lines="${RESULTS[$clip]}"
    printf "| %s | %s | %s | %s | %s | %s | %s |\n" "$clip" \
        "$(printf "%s" "$lines" | head -1 | awk '{ print $1 }')" \
        "$(printf "%s" "$lines" | spread 4)" "$(printf "%s" "$lines" | spread 2)" \
        "$(printf "%s" "$lines" | spread 6)" "$(printf "%s" "$lines" | spread 7)" \
        "$(printf "%s" "$lines" | spread 8)"
done
