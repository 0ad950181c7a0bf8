#!/usr/bin/env bash
# The preview window on two cores: 30 seconds of 1080p25 ProRes 422 and of H.264 (each with a stereo tone) played
# to the end in the window (offscreen), without and with a 33-point LUT, in alternating rounds; then the LUT call
# alone on 100 pictures of each. Prints per case the median (lowest-highest) over the rounds of the share of
# pictures shown on time, the pictures shown, the worst lateness and the peak resident memory of the process, and
# per clip the LUT call's median wall time on those cores and its processor time on one core.
# Usage: bench/player/preview.sh [build-dir] [rounds] [cores]   (rounds: at least 3, the default; cores: "0,1")
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
ROUNDS="${2:-3}"
CORES="${3:-0,1}"
if ((ROUNDS < 3)); then
    echo "preview.sh: at least 3 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$BUILD/bench/player/preview_bench" || ! -x "$BUILD/bench/player/display_lut_bench" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
    cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target preview_bench display_lut_bench >/dev/null
fi
PREVIEW="$BUILD/bench/player/preview_bench"
LUTCALL="$BUILD/bench/player/display_lut_bench"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config"
export QT_QPA_PLATFORM=offscreen

make_clip() {  # name codec options...
    local name="$1"
    shift
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25" -f lavfi -i "sine=f=440:r=48000" \
        -t 30 -map 0:v -map 1:a "$@" -c:a pcm_s24le -ac 2 "$WORK/$name.mov"
}
make_clip prores-1080 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le
make_clip h264-1080 -c:v libx264 -preset medium -pix_fmt yuv420p
CLIPS=(prores-1080 h264-1080)

# A 33-point cube that is not the identity (red and blue swapped, green lowered): every lookup interpolates.
python3 - "$WORK/bench.cube" <<'PY'
import sys
n = 33
with open(sys.argv[1], "w") as out:
    out.write(f"LUT_3D_SIZE {n}\n")
    for b in range(n):
        for g in range(n):
            for r in range(n):
                out.write(f"{b / (n - 1):.6f} {g / (n - 1) * 0.9:.6f} {r / (n - 1):.6f}\n")
PY

echo "load before: $(uptime)"
declare -A RESULTS
for round in $(seq "$ROUNDS"); do
    cases=()
    for clip in "${CLIPS[@]}"; do cases+=("$clip" "$clip+lut"); done
    # Alternate the order, so no case always runs first.
    if ((round % 2 == 0)); then cases=("h264-1080+lut" "h264-1080" "prores-1080+lut" "prores-1080"); fi
    for case in "${cases[@]}"; do
        clip="${case%+lut}"
        lut=()
        [[ "$case" == *+lut ]] && lut=("$WORK/bench.cube")
        line="$(taskset -c "$CORES" "$PREVIEW" "$WORK/$clip.mov" "${lut[@]}")"
        RESULTS[$case]+="$line"$'\n'
    done
done
echo "load after: $(uptime)"

# shellcheck source=bench/player/spread.sh
source "$ROOT/bench/player/spread.sh"

printf "| case | pictures | on time %% | shown | median late ms | worst late ms | peak MiB |\n"
printf "|---|---:|---:|---:|---:|---:|---:|\n"
for clip in "${CLIPS[@]}"; do
    for case in "$clip" "$clip+lut"; do
        lines="${RESULTS[$case]}"
        printf "| %s | %s | %s | %s | %s | %s | %s |\n" "$case" \
            "$(printf "%s" "$lines" | head -1 | awk '{ print $1 }')" \
            "$(printf "%s" "$lines" | spread 4)" "$(printf "%s" "$lines" | spread 2)" \
            "$(printf "%s" "$lines" | spread 5)" "$(printf "%s" "$lines" | spread 6)" \
            "$(printf "%s" "$lines" | spread 7)"
    done
done

# The wall time on the given cores (the picture in bands side by side), the processor time on the first of them
# alone: one band, so the calling thread's processor time is the whole picture's.
printf "\n| clip | LUT calls | median ms | lowest ms | highest ms | median processor ms, one core |\n"
printf "|---|---:|---:|---:|---:|---:|\n"
for clip in "${CLIPS[@]}"; do
    read -r calls median low high _ _ _ < <(taskset -c "$CORES" "$LUTCALL" "$WORK/$clip.mov" 100)
    read -r _ _ _ _ cpu _ _ < <(taskset -c "${CORES%%[,-]*}" "$LUTCALL" "$WORK/$clip.mov" 100)
    printf "| %s | %s | %s | %s | %s | %s |\n" "$clip" "$calls" "$median" "$low" "$high" "$cpu"
done
