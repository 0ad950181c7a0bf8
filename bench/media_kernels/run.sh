#!/usr/bin/env bash
# The media kit's image jobs against the ffmpeg program on the same raw frames: "p210" → "y420", "y420" → float
# RGBA, 16-bit RGBA → "y420", UHD → 1080p and 1080p → 320 wide. Each side is a whole process converting the same
# frame again and again (ffmpeg reads it again each time with -stream_loop, from the page cache), pinned to one core
# and then to four (taskset), its scaler given as many threads; timed in alternating rounds (bench/lib/measure.py).
# Each side runs twice a round, with FEW frames and with FEW + FRAMES: the difference of the two, divided by FRAMES,
# is the time a frame takes without the process's start-up (loading the libraries, reading the frame), which in a
# process of 50 frames was half of each figure and leaned the ratios toward the kit.
# Prints per job and core count the median milliseconds per frame of each side over the rounds, the spread
# (lowest–highest), and the ratio kit ÷ ffmpeg of the medians.
# Usage: bench/media_kernels/run.sh [build-dir] [rounds] [frames] [few]   (rounds: at least 5, the default; frames
#        100 and few 10 by default)
# JOBS="y420-rgbaf uhd-1080" times only those jobs.
# With BEFORE=path/to/an/older/media_kernels_bench, that program runs as a third side in the same rounds, for a
# before-and-after comparison under the same load (its ratio is printed last).
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build/media-kernels-release}"
ROUNDS="${2:-5}"
FRAMES="${3:-100}"
FEW="${4:-10}"
if ((ROUNDS < 5)); then
    echo "run.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$BUILD/bench/media_kernels/media_kernels_bench" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORIN_SANITIZE= >/dev/null
    cmake --build "$BUILD" -j "${VELLORIN_JOBS:-4}" --target media_kernels_bench >/dev/null
fi
BENCH="$(cd "$BUILD" && pwd)/bench/media_kernels/media_kernels_bench"
BEFORE="${BEFORE:+$(realpath "$BEFORE")}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# One testsrc2 frame per source layout and size.
frame() {
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$1:r=25" -frames:v 1 -vf "format=$2" -f rawvideo "$3"
}
frame 1920x1080 yuv422p10le p210.raw
frame 1920x1080 yuv420p y420.raw
frame 1920x1080 rgba64le l64r.raw
frame 3840x2160 yuv420p uhd.raw

# job: raw file, its format and size, and ffmpeg's scale filter doing what the kit's scaler set-up does for the job
# (bicubic when the chroma layout changes at the same size, bicubic with accurate rounding when the size changes).
declare -A RAW=([p210-y420]=p210 [y420-rgbaf]=y420 [l64r-y420]=l64r [uhd-1080]=uhd [1080-320]=y420)
declare -A FORMAT=([p210]=yuv422p10le [y420]=yuv420p [l64r]=rgba64le [uhd]=yuv420p)
declare -A SIZE=([p210]=1920x1080 [y420]=1920x1080 [l64r]=1920x1080 [uhd]=3840x2160)
declare -A FILTER=(
    [p210-y420]="scale=flags=bicubic:in_color_matrix=bt709:out_color_matrix=bt709:in_range=tv:out_range=tv,format=yuv420p"
    [y420-rgbaf]="scale=flags=bicubic:in_color_matrix=bt709:in_range=tv:out_range=pc,format=gbrapf32le"
    [l64r-y420]="scale=flags=bicubic:out_color_matrix=bt709:in_range=pc:out_range=tv,format=yuv420p"
    [uhd-1080]="scale=w=1920:h=1080:flags=bicubic+accurate_rnd,format=yuv420p"
    [1080-320]="scale=w=320:h=180:flags=bicubic+accurate_rnd,format=yuv420p"
)

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); ms per frame from $FEW and $((FEW + FRAMES)) frames"
printf "%-11s %5s %26s %26s %7s" "job" "cores" "kit ms/frame (min-max)" "ffmpeg ms/frame (min-max)" "ratio"
[[ -n "$BEFORE" ]] && printf " %26s %7s" "before ms/frame (min-max)" "ratio"
printf "\n"
for job in ${JOBS:-p210-y420 y420-rgbaf l64r-y420 uhd-1080 1080-320}; do
    raw="${RAW[$job]}"
    for cores in 1 4; do
        pin="taskset -c 0-$((cores - 1))"
        kit() { echo "$pin $BENCH $job $WORK/$raw.raw $1"; }
        ff() {
            echo "$pin ffmpeg -nostdin -v error -threads $cores -filter_threads $cores -f rawvideo \
-pix_fmt ${FORMAT[$raw]} -s ${SIZE[$raw]} -stream_loop $(($1 - 1)) -i $WORK/$raw.raw \
-vf ${FILTER[$job]/scale=/scale=threads=$cores:} -f null -"
        }
        many=$((FEW + FRAMES))
        sides=(kit-few "$(kit "$FEW")" kit "$(kit "$many")" ffmpeg-few "$(ff "$FEW")" ffmpeg "$(ff "$many")")
        [[ -n "$BEFORE" ]] && sides+=(before-few "$pin $BEFORE $job $WORK/$raw.raw $FEW"
            before "$pin $BEFORE $job $WORK/$raw.raw $many")
        rm -f each.tsv
        python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" "${sides[@]}" --each each.tsv >/dev/null
        # Per round, (wall with FEW + FRAMES frames - wall with FEW) / FRAMES in milliseconds: median, lowest, highest.
        perFrame() {
            python3 - "$1" "$FRAMES" <<'PY'
import statistics, sys
side, frames = sys.argv[1], int(sys.argv[2])
walls = {}
for line in open("each.tsv"):
    name, round_, wall = line.split("\t")[:3]
    walls[(name, round_)] = float(wall)
values = [(walls[(side, r)] - walls[(side + "-few", r)]) * 1000 / frames
          for (name, r) in walls if name == side and (side + "-few", r) in walls]
print(f"{statistics.median(values):.2f} {min(values):.2f} {max(values):.2f}")
PY
        }
        read -r k_med k_min k_max < <(perFrame kit)
        read -r f_med f_min f_max < <(perFrame ffmpeg)
        printf "%-11s %5s %26s %26s %7.2f" "$job" "$cores" "$k_med ($k_min-$k_max)" "$f_med ($f_min-$f_max)" \
            "$(echo "$k_med / $f_med" | bc -l)"
        if [[ -n "$BEFORE" ]]; then
            read -r b_med b_min b_max < <(perFrame before)
            printf " %26s %7.2f" "$b_med ($b_min-$b_max)" "$(echo "$b_med / $f_med" | bc -l)"
        fi
        printf "\n"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
