#!/usr/bin/env bash
# Batch overhead: 50 one-second clips converted by one `vellorin` run (one folder as the source) against 50 runs
# of the ffmpeg program with the same encoder and options, in alternating rounds. Prints the median wall and
# processor time of both, the time per clip, and the per-clip overhead of vellorin's own set-up (discovery,
# probe, pre-flight, metadata) as (vellorin - ffmpeg) / clips, in milliseconds.
# Usage: bench/batch.sh [vellorin binary] [rounds]     (rounds: at least 5, the default)
#        CLIPS=50 TARGET=apch|dh08|avc1 SIZE=1280x720 to change the batch
#        VIDEO_ONLY=1: clips without sound, the preset with its audio set to none, ffmpeg with -an
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VELLORIN="$(realpath "${1:-$ROOT/build/release/Vano/Program/vellorin}")"
ROUNDS="${2:-5}"
CLIPS="${CLIPS:-50}"
TARGET="${TARGET:-apch}"
SIZE="${SIZE:-1280x720}"
VIDEO_ONLY="${VIDEO_ONLY:-0}"
if ((ROUNDS < 5)); then
    echo "batch.sh: at least 5 rounds give a median worth reading" >&2
    exit 2
fi
if [[ ! -x "$VELLORIN" ]]; then
    echo "batch.sh: no vellorin program at $VELLORIN (build it in Release)" >&2
    exit 2
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export VELLORIN_CONFIG_DIR="$WORK/config" VELLORIN_DATA_DIR="$WORK/data"
# The build tree has no resources beside the program: they are read from the source tree.
export VELLORIN_RESOURCES_DIR="${VELLORIN_RESOURCES_DIR:-$ROOT/resources}"
cd "$WORK"

declare -A PRESET=([apch]=ProRes_422_HQ [dh08]=DNxHR_HQ_MXF [avc1]=H264_MP4)
declare -A EXT=([apch]=mov [dh08]=mxf [avc1]=mp4)
declare -A FFARGS=(
    [apch]="-c:v prores_ks -profile:v 3 -vendor apl0 -pix_fmt yuv422p10le -c:a pcm_s24le"
    [dh08]="-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p -c:a pcm_s24le"
    [avc1]="-c:v libx264 -pix_fmt yuv420p -c:a aac"
)
ext="${EXT[$TARGET]}"
PRESET_FILE="$ROOT/resources/presets/${PRESET[$TARGET]}.vlpreset"
SOUND=(-f lavfi -i "sine=f=440:r=48000")
SOUND_OUT=(-ac 2 -c:a pcm_s16le)
if ((VIDEO_ONLY)); then
    SOUND=()
    SOUND_OUT=(-an)
    FFARGS[$TARGET]="${FFARGS[$TARGET]%% -c:a *} -an"
    PRESET_FILE="$WORK/video-only.vlpreset"
    python3 - "$ROOT/resources/presets/${PRESET[$TARGET]}.vlpreset" "$PRESET_FILE" <<'PY'
import json, sys, uuid
preset = json.load(open(sys.argv[1]))
preset["UUID"] = str(uuid.uuid4()).upper()
preset["presetName"] += " (video only)"
preset["audiosettings"] = {"audiocodec": 1852796517}
json.dump(preset, open(sys.argv[2], "w"), indent=2)
PY
fi

# One source made once, copied under 50 names: the clips differ only in name, as one camera's clips of a day.
mkdir -p src out ff
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$SIZE:r=25" "${SOUND[@]}" -t 1 -c:v libx264 -pix_fmt yuv420p \
    "${SOUND_OUT[@]}" src/A001C001.mov
for i in $(seq 2 "$CLIPS"); do cp src/A001C001.mov "$(printf 'src/A001C%03d.mov' "$i")"; done
# The 50 ffmpeg runs, one after another, as a script would run them.
cat >ffmpeg-batch.sh <<EOF
#!/bin/bash
set -e
for f in "$WORK"/src/*.mov; do
    n=\$(basename "\$f" .mov)
    ffmpeg -nostdin -v error -y -i "\$f" ${FFARGS[$TARGET]} "$WORK/ff/\$n.$ext"
done
EOF
chmod +x ffmpeg-batch.sh

"$VELLORIN" -s "$WORK/src" -d "$WORK/out" -p "$PRESET_FILE" >v.out 2>v.err || true
made=$(find out -maxdepth 1 -type f -name "*.$ext" ! -name "* (partial)*" | wc -l)
if ((made != CLIPS)); then
    echo "batch.sh: vellorin wrote $made of $CLIPS files" >&2
    tail -n 5 v.out v.err >&2
    exit 1
fi

echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vellorin: $VELLORIN; $CLIPS clips of 1 s $SIZE H.264 to ${PRESET[$TARGET]}; rounds: $ROUNDS;" \
    "$( ((VIDEO_ONLY)) && echo "video only" || echo "stereo PCM sound")"
echo
python3 "$ROOT/bench/lib/measure.py" "$ROUNDS" --before "rm -rf '$WORK'/out/* '$WORK'/ff/*" \
    vellorin "$VELLORIN -s $WORK/src -d $WORK/out -p $PRESET_FILE" \
    ffmpeg "$WORK/ffmpeg-batch.sh" \
    one-vellorin "$VELLORIN -s $WORK/src/A001C001.mov -d $WORK/out -p $PRESET_FILE" \
    one-ffmpeg "ffmpeg -nostdin -v error -y -i $WORK/src/A001C001.mov ${FFARGS[$TARGET]} $WORK/ff/one.$ext" >m.tsv
awk -F'\t' -v clips="$CLIPS" '
    { wall[$1] = $2; lo[$1] = $3; hi[$1] = $4; cpu[$1] = $5 }
    END {
        printf "| run | wall s (lowest-highest) | cpu s | per clip ms |\n|---|---:|---:|---:|\n"
        printf "| vellorin, %d clips in one run | %.2f (%.2f-%.2f) | %.2f | %.0f |\n", clips, wall["vellorin"],
               lo["vellorin"], hi["vellorin"], cpu["vellorin"], wall["vellorin"] * 1000 / clips
        printf "| ffmpeg, %d runs | %.2f (%.2f-%.2f) | %.2f | %.0f |\n", clips, wall["ffmpeg"], lo["ffmpeg"],
               hi["ffmpeg"], cpu["ffmpeg"], wall["ffmpeg"] * 1000 / clips
        printf "| vellorin, 1 clip | %.3f (%.3f-%.3f) | %.3f | |\n", wall["one-vellorin"], lo["one-vellorin"],
               hi["one-vellorin"], cpu["one-vellorin"]
        printf "| ffmpeg, 1 clip | %.3f (%.3f-%.3f) | %.3f | |\n", wall["one-ffmpeg"], lo["one-ffmpeg"],
               hi["one-ffmpeg"], cpu["one-ffmpeg"]
        printf "\nper-clip overhead of vellorin over ffmpeg: %.0f ms wall, %.0f ms cpu (ratio %.2f)\n",
               (wall["vellorin"] - wall["ffmpeg"]) * 1000 / clips, (cpu["vellorin"] - cpu["ffmpeg"]) * 1000 / clips,
               wall["vellorin"] / wall["ffmpeg"]
        printf "start-up and single clip: vellorin %.0f ms vs ffmpeg %.0f ms\n", wall["one-vellorin"] * 1000,
               wall["one-ffmpeg"] * 1000 }' m.tsv
awk -F'\t' '$11 != 0 { print "batch.sh: " $1 " failed " $11 " of the timed runs" > "/dev/stderr" }' m.tsv
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
