#!/usr/bin/env bash
# Conversion: the same generated sources converted by `vellorin -s SRC -d OUT -p PRESET` and by the ffmpeg program
# with the same encoder and options, each timed as a whole process in alternating rounds. Prints the median wall
# time, processor time and peak resident memory of each side with the lowest and highest, and vellorin ÷ ffmpeg.
# Goal: wall ratio at most 1.0 and peak memory at most 1.1x ffmpeg's.
#
# Sources: 1080p25 H.264 with stereo PCM audio (60 s) and UHD 10-bit ProRes 422 with stereo PCM audio (20 s).
# Targets: ProRes 422 HQ in mov (PCM), DNxHR HQ in mxf (PCM), H.264 in mp4 (AAC) -- the built-in presets.
#
# Usage: bench/conversion.sh [vellorin binary] [rounds]     (rounds: at least 5, the default)
#        SECONDS_1080=60 SECONDS_UHD=20 TARGETS="apch dh08 avc1" SOURCES="1080 uhd" to change the matrix
#        (targets: apch ProRes 422 HQ, apco ProRes 422 Proxy, dh08 DNxHR HQ, avc1 H.264)
#        SOUND_BITS=24: the sources' PCM sound in 24 bits instead of 16 (sources of another depth are made anew)
#        CPUS=4-7: every timed process pinned to those processors (taskset), both sides the same
#        VIDEO_ONLY=1: sources without sound, the presets with their audio set to none, ffmpeg with -an
#        BASELINE=path: also times that vellorin program (an earlier build) in the same alternating rounds, and
#        prints a second table of this program against it, with the baseline's own ratios to ffmpeg
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VELLORIN="$(realpath "${1:-$ROOT/build/release/Vano/Program/vellorin}")"
ROUNDS="${2:-5}"
SECONDS_1080="${SECONDS_1080:-60}"
SECONDS_UHD="${SECONDS_UHD:-20}"
TARGETS="${TARGETS:-apch dh08 avc1}"
SOURCES="${SOURCES:-1080 uhd}"
VIDEO_ONLY="${VIDEO_ONLY:-0}"
SOUND_BITS="${SOUND_BITS:-16}"
CPUS="${CPUS:-}"
PIN=""
[[ -n "$CPUS" ]] && PIN="taskset -c $CPUS "
BASELINE="${BASELINE:+$(realpath "$BASELINE")}"
BASELINE_ROWS=()
if ((ROUNDS < 5)); then
    echo "conversion.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
SCRIPT=conversion.sh
# shellcheck source=bench/lib/workdir.sh
source "$ROOT/bench/lib/workdir.sh"

# Sources, made once (kept between runs when BENCH_WORK names a folder).
SOUND=(-f lavfi -i "sine=f=440:r=48000")
SOUND_OUT=(-ac 2 -c:a "pcm_s${SOUND_BITS}le")
if ((VIDEO_ONLY)); then
    SOUND=()
    SOUND_OUT=(-an)
fi
# A source made with sound of another depth is made again.
for made in src1080.mov srcuhd.mov; do
    if [[ -s $made && $VIDEO_ONLY == 0 ]] &&
        [[ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$made")" != \
            "pcm_s${SOUND_BITS}le" ]]; then
        rm -f "$made"
    fi
done
if [[ ! -s src1080.mov ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25" "${SOUND[@]}" \
        -t "$SECONDS_1080" -c:v libx264 -pix_fmt yuv420p "${SOUND_OUT[@]}" src1080.mov
fi
if [[ ! -s srcuhd.mov && " $SOURCES " == *" uhd "* ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=3840x2160:r=25" "${SOUND[@]}" \
        -t "$SECONDS_UHD" -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le "${SOUND_OUT[@]}" srcuhd.mov
fi

declare -A PRESET=([apch]=ProRes_422_HQ [apco]=ProRes_422_Proxy [dh08]=DNxHR_HQ_MXF [avc1]=H264_MP4)
declare -A EXT=([apch]=mov [apco]=mov [dh08]=mxf [avc1]=mp4)
# What the presets ask of the kit: 24-bit PCM (the default audio bit depth) or AAC, and the kit's encoder options.
declare -A FFARGS=(
    [apch]="-c:v prores_ks -profile:v 3 -vendor apl0 -pix_fmt yuv422p10le -c:a pcm_s24le"
    [apco]="-c:v prores_ks -profile:v 0 -vendor apl0 -pix_fmt yuv422p10le -c:a pcm_s24le"
    [dh08]="-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p -c:a pcm_s24le"
    [avc1]="-c:v libx264 -pix_fmt yuv420p -c:a aac"
)
declare -A LABEL=([apch]="ProRes 422 HQ mov" [apco]="ProRes 422 Proxy mov" [dh08]="DNxHR HQ mxf" [avc1]="H.264 mp4")
PRESETS="$ROOT/resources/presets"
if ((VIDEO_ONLY)); then
    # The built-in presets with their audio set to 'none' (0x6E6F6E65), and ffmpeg without sound.
    PRESETS="$WORK/presets"
    mkdir -p "$PRESETS"
    for name in "${PRESET[@]}"; do
        python3 - "$ROOT/resources/presets/$name.vlpreset" "$PRESETS/$name.vlpreset" <<'PY'
import json, sys, uuid
preset = json.load(open(sys.argv[1]))
preset["UUID"] = str(uuid.uuid4()).upper()
preset["presetName"] += " (video only)"
preset["audiosettings"] = {"audiocodec": 1852796517}
json.dump(preset, open(sys.argv[2], "w"), indent=2)
PY
    done
    for target in "${!FFARGS[@]}"; do FFARGS[$target]="${FFARGS[$target]%% -c:a *} -an"; done
fi

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo);" \
    "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vellorin: $VELLORIN; rounds: $ROUNDS; sources: 1080p25 H.264 ${SECONDS_1080} s, UHD ProRes ${SECONDS_UHD} s;" \
    "$( ((VIDEO_ONLY)) && echo "video only" || echo "stereo ${SOUND_BITS}-bit PCM sound")${CPUS:+; pinned to processors $CPUS}"
echo "cells: median (lowest-highest); wall and processor time in seconds, peak memory in MiB"
echo
printf "| target | source | vellorin wall | ffmpeg wall | wall ratio | vellorin cpu | ffmpeg cpu | cpu ratio |"
printf " vellorin peak MiB | ffmpeg peak MiB | memory ratio |\n"
printf "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
for target in $TARGETS; do
    for size in $SOURCES; do
        src="$WORK/src$size.mov"
        ext="${EXT[$target]}"
        mkdir -p out
        # One untimed run of each side checks that both convert and write the same codec.
        rm -rf out/* "ff.$ext"
        "$VELLORIN" -s "$src" -d "$WORK/out" -p "$PRESETS/${PRESET[$target]}.vlpreset" \
            >vellorin.out 2>vellorin.err || true
        made=$(find out -maxdepth 1 -type f -name "*.$ext" ! -name "* (partial)*" | head -1)
        if [[ -z "$made" ]]; then
            echo "conversion.sh: vellorin wrote no $ext for $src:" >&2
            tail -n 5 vellorin.out vellorin.err >&2
            exit 1
        fi
        # shellcheck disable=SC2086
        ffmpeg -nostdin -v error -y -i "$src" ${FFARGS[$target]} "ff.$ext"
        for side in "$made" "ff.$ext"; do
            codecs=$(ffprobe -v error -show_entries stream=codec_name,profile,pix_fmt -of csv=p=0 "$side" | tr '\n' ' ')
            echo "  $side: $codecs" >&2
        done
        baseline=()
        [[ -n "$BASELINE" ]] &&
            baseline=(baseline "${PIN}$BASELINE -s $src -d $WORK/out -p $PRESETS/${PRESET[$target]}.vlpreset")
        python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" --before "rm -rf '$WORK'/out/* '$WORK/ff.$ext'" \
            vellorin "${PIN}$VELLORIN -s $src -d $WORK/out -p $PRESETS/${PRESET[$target]}.vlpreset" \
            ffmpeg "${PIN}ffmpeg -nostdin -v error -y -i $src ${FFARGS[$target]} $WORK/ff.$ext" "${baseline[@]}" >m.tsv
        awk -F'\t' -v target="${LABEL[$target]}" -v size="$size" '
            { for (k = 2; k <= 10; ++k) v[$1, k] = $k }
            function cell(side, k, scale, digits) {
                return sprintf("%." digits "f (%." digits "f-%." digits "f)", v[side, k] * scale,
                               v[side, k + 1] * scale, v[side, k + 2] * scale) }
            END { printf "| %s | %s | %s | %s | %.2f | %s | %s | %.2f | %s | %s | %.2f |\n", target, size,
                  cell("vellorin", 2, 1, 2), cell("ffmpeg", 2, 1, 2), v["vellorin", 2] / v["ffmpeg", 2],
                  cell("vellorin", 5, 1, 2), cell("ffmpeg", 5, 1, 2), v["vellorin", 5] / v["ffmpeg", 5],
                  cell("vellorin", 8, 1, 0), cell("ffmpeg", 8, 1, 0), v["vellorin", 8] / v["ffmpeg", 8] }' m.tsv
        awk -F'\t' '$11 != 0 { print "conversion.sh: " $1 " failed " $11 " of the timed runs" > "/dev/stderr" }' m.tsv
        if [[ -n "$BASELINE" ]]; then
            BASELINE_ROWS+=("$(awk -F'\t' -v target="${LABEL[$target]}" -v size="$size" '
                { for (k = 2; k <= 10; ++k) v[$1, k] = $k }
                function cell(side, k, digits) {
                    return sprintf("%." digits "f (%." digits "f-%." digits "f)", v[side, k], v[side, k + 1],
                                   v[side, k + 2]) }
                END { printf "| %s | %s | %s | %s | %.2f | %s | %s | %.2f | %.2f | %.2f |", target, size,
                      cell("vellorin", 2, 2), cell("baseline", 2, 2), v["vellorin", 2] / v["baseline", 2],
                      cell("vellorin", 8, 0), cell("baseline", 8, 0), v["vellorin", 8] / v["baseline", 8],
                      v["baseline", 2] / v["ffmpeg", 2], v["baseline", 8] / v["ffmpeg", 8] }' m.tsv)")
        fi
    done
done
if [[ -n "$BASELINE" ]]; then
    echo
    echo "against the baseline $BASELINE, in the same rounds:"
    echo
    echo "| target | source | vellorin wall | baseline wall | wall ratio | vellorin peak MiB | baseline peak MiB |" \
        "memory ratio | baseline ÷ ffmpeg wall | baseline ÷ ffmpeg memory |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    printf "%s\n" "${BASELINE_ROWS[@]}"
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
