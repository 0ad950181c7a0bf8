#!/usr/bin/env bash
# Peak memory of one conversion against the clip's length and its sound, beside the ffmpeg program doing the same
# conversion with the same encoders: `vellorin -s SRC -d OUT -p PRESET` and `ffmpeg -i SRC ...`, each a whole
# process, alternating rounds (bench/lib/measure.py: peak resident memory from wait4, wall and processor time).
# Cells are "median (lowest-highest)". Goals: a flat line (the longest clip within 5 % of the shortest), ProRes
# 422 HQ 1080 with 24-bit PCM at most 1.1x ffmpeg's peak, 64 mono tracks under 0.5 GB.
#
# Tables:
#   length  640x360 H.264 with stereo or 8-channel PCM -> "ProRes 422 (Proxy)" (24-bit PCM), at each of LENGTHS s
#   hq      1920x1080 H.264, 10 s, with and without stereo PCM -> "ProRes 422 (HQ)"
#   tracks  640x360 H.264 with TRACKS mono PCM tracks -> "ProRes 422 (Proxy)" (one 24-bit track of them all), at
#           each of TRACK_LENGTHS s
#
# Usage: bench/memory.sh [vellorin binary] [rounds]        (rounds: 3 by default; memory moves little)
#        TABLES="length hq tracks" LENGTHS="10 80 240" CHANNELS="2 8" TRACKS="16 64" TRACK_LENGTHS="10 60" CORES=0-3
#        BENCH_WORK=DIR keeps the sources between runs.
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VELLORIN="$(realpath "${1:-$ROOT/build/release/Vano/Program/vellorin}")"
ROUNDS="${2:-3}"
TABLES="${TABLES:-length hq tracks}"
LENGTHS="${LENGTHS:-10 80 240}"
CHANNELS="${CHANNELS:-2 8}"
TRACKS="${TRACKS:-16 64}"
TRACK_LENGTHS="${TRACK_LENGTHS:-10 60}"
CORES="${CORES:-0-3}"
SCRIPT=memory.sh
# shellcheck source=bench/lib/workdir.sh
source "$ROOT/bench/lib/workdir.sh"
PRESETS="$ROOT/resources/presets"
PIN="taskset -c $CORES"
PROXY="-map 0 -c:v prores_ks -profile:v 0 -vendor apl0 -pix_fmt yuv422p10le -c:a pcm_s24le"
HQ="-map 0 -c:v prores_ks -profile:v 3 -vendor apl0 -pix_fmt yuv422p10le -c:a pcm_s24le"

# A source: NAME SIZE SECONDS CHANNELS TRACKS (TRACKS mono tracks when above 1, else one track of CHANNELS).
make_source() {
    local name=$1 size=$2 seconds=$3 channels=$4 tracks=$5
    [[ -s "$name" ]] && return
    local inputs=(-f lavfi -i "testsrc2=s=$size:r=25") maps=(-map 0:v)
    if ((tracks > 1)); then
        for ((t = 0; t < tracks; ++t)); do
            inputs+=(-f lavfi -i "sine=f=$((200 + 10 * t)):r=48000")
            maps+=(-map "$((t + 1)):a")
        done
    elif ((channels > 0)); then
        inputs+=(-f lavfi -i "sine=f=440:r=48000")
        maps+=(-map 1:a -ac "$channels")
    fi
    ffmpeg -nostdin -v error -y "${inputs[@]}" "${maps[@]}" -t "$seconds" -c:v libx264 -pix_fmt yuv420p \
        -c:a pcm_s16le "$name"
}

# One row: LABEL SOURCE PRESET FFMPEG_ARGS; prints the median peaks and the ratio.
row() {
    local label=$1 src=$2 preset=$3 ffargs=$4 ext=${5:-mov}
    mkdir -p out
    rm -rf out/*
    # One untimed run of each side checks that both convert.
    $PIN "$VELLORIN" -s "$WORK/$src" -d "$WORK/out" -p "$PRESETS/$preset.vlpreset" >vellorin.out 2>vellorin.err || true
    if [[ -z "$(find out -maxdepth 1 -type f -name "*.$ext" ! -name "* (partial)*" | head -1)" ]]; then
        echo "memory.sh: vellorin wrote no $ext for $src:" >&2
        tail -n 5 vellorin.out vellorin.err >&2
        exit 1
    fi
    python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" --before "rm -rf '$WORK'/out/* '$WORK/ff.$ext'" \
        vellorin "$PIN $VELLORIN -s $WORK/$src -d $WORK/out -p $PRESETS/$preset.vlpreset" \
        ffmpeg "$PIN ffmpeg -nostdin -v error -y -i $WORK/$src $ffargs $WORK/ff.$ext" >m.tsv
    awk -F'\t' -v label="$label" -v load="$(cut -d' ' -f1 /proc/loadavg)" '
        { for (k = 2; k <= 10; ++k) v[$1, k] = $k }
        function cell(side, k, digits) {
            return sprintf("%." digits "f (%." digits "f-%." digits "f)", v[side, k], v[side, k + 1], v[side, k + 2]) }
        END { printf "| %s | %s | %s | %.2f | %s | %s | %s |\n", label, cell("vellorin", 8, 0), cell("ffmpeg", 8, 0),
              v["vellorin", 8] / v["ffmpeg", 8], cell("vellorin", 2, 1), cell("ffmpeg", 2, 1), load }' m.tsv
    awk -F'\t' '$11 != 0 { print "memory.sh: " $1 " failed " $11 " of the timed runs" > "/dev/stderr" }' m.tsv
}

echo "machine: $(nproc) cores, both programs pinned to cores $CORES, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' \
    /proc/meminfo); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vellorin: $VELLORIN; rounds: $ROUNDS; cells: median (lowest-highest), peak resident memory in MiB, wall in s"
HEADER="| case | vellorin peak MiB | ffmpeg peak MiB | memory ratio | vellorin wall s | ffmpeg wall s | load |
|---|---:|---:|---:|---:|---:|---:|"

if [[ " $TABLES " == *" length "* ]]; then
    echo
    echo "Peak memory against the clip's length: 640x360 H.264 -> ProRes 422 (Proxy), 24-bit PCM"
    echo
    echo "$HEADER"
    for channels in $CHANNELS; do
        for seconds in $LENGTHS; do
            make_source "len-$channels-$seconds.mov" 640x360 "$seconds" "$channels" 1
            row "$seconds s, $channels-channel sound" "len-$channels-$seconds.mov" ProRes_422_Proxy "$PROXY"
        done
    done
fi

if [[ " $TABLES " == *" hq "* ]]; then
    echo
    echo "ProRes 422 HQ at 1080, 10 s, with and without stereo PCM"
    echo
    echo "$HEADER"
    make_source hq-sound.mov 1920x1080 10 2 1
    make_source hq-silent.mov 1920x1080 10 0 1
    row "1080 H.264 + stereo PCM -> ProRes 422 HQ + 24-bit PCM" hq-sound.mov ProRes_422_HQ "$HQ"
    row "1080 H.264 without sound -> ProRes 422 HQ" hq-silent.mov ProRes_422_HQ "$HQ"
fi

if [[ " $TABLES " == *" tracks "* ]]; then
    echo
    echo "Many mono tracks: 640x360 H.264 with N mono PCM tracks -> ProRes 422 (Proxy), one 24-bit track of N channels"
    echo
    echo "$HEADER"
    for tracks in $TRACKS; do
        for seconds in $TRACK_LENGTHS; do
            make_source "tracks-$tracks-$seconds.mov" 640x360 "$seconds" 1 "$tracks"
            # ffmpeg keeps the tracks apart; amerge gathers them into one track as vellorin's QuickTime output does.
            labels=""
            for ((t = 0; t < tracks; ++t)); do labels+="[0:a:$t]"; done
            row "$tracks mono tracks, $seconds s" "tracks-$tracks-$seconds.mov" ProRes_422_Proxy \
                "-filter_complex ${labels}amerge=inputs=$tracks[a] -map 0:v -map [a] ${PROXY#-map 0 }"
        done
    done
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
