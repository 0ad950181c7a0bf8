#!/usr/bin/env bash
# Picture fidelity: the same sources converted by `vellorin -s SRC -d OUT -p PRESET` and by the ffmpeg program with
# the same encoder and options, each output measured against its source: both outputs are converted back to the
# source's pixel format by the same filter (FFmpeg's `format`, its default scaler), then compared with FFmpeg's
# `psnr` and `ssim` filters, plane by plane. Prints a Markdown table, ours beside ffmpeg's, and whether the two
# outputs hold the same pictures (decoded frame checksums). Goal: ours at least as close to the source on every plane.
#
# Sources (1080p25, 2 s each): testsrc2 (sharp edges and colour bars) and mandelbrot (fine detail, smooth colour),
# as H.264 4:2:0 8-bit (for the 4:2:2 10-bit and 8-bit targets: 8 -> 10 bit and 4:2:0 -> 4:2:2) and as ProRes 422
# 10-bit (for H.264: 4:2:2 -> 4:2:0 and 10 -> 8 bit).
# Targets: ProRes 422 HQ (mov), DNxHR HQ (mxf), DNxHR HQX (mxf, a preset made here), H.264 (mp4).
#
# Usage: bench/quality.sh [vellorin binary]     CORES=0-3 pins both programs to the same cores (x264's pictures
#        depend on its thread count, which both take from the cores they may use). BENCH_WORK=DIR keeps the files.
set -euo pipefail
shopt -s inherit_errexit
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VELLORIN="$(realpath "${1:-$ROOT/build/release/Vano/Program/vellorin}")"
CORES="${CORES:-0-3}"
SCRIPT=quality.sh
# shellcheck source=bench/lib/workdir.sh
source "$ROOT/bench/lib/workdir.sh"
PIN=(taskset -c "$CORES")

for pattern in testsrc2 mandelbrot; do
    [[ -s "$pattern-420.mov" ]] || ffmpeg -nostdin -v error -y -f lavfi -i "$pattern=s=1920x1080:r=25" -t 2 \
        -c:v libx264 -crf 12 -pix_fmt yuv420p "$pattern-420.mov"
    [[ -s "$pattern-422.mov" ]] || ffmpeg -nostdin -v error -y -f lavfi -i "$pattern=s=1920x1080:r=25" -t 2 \
        -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le "$pattern-422.mov"
done

mkdir -p presets
cp "$ROOT/resources/presets/ProRes_422_HQ.vlpreset" "$ROOT/resources/presets/DNxHR_HQ_MXF.vlpreset" \
    "$ROOT/resources/presets/H264_MP4.vlpreset" presets/
# DNxHR HQX ('dh10', 10-bit 4:2:2) has no built-in preset: the HQ one with the codec changed.
python3 - "$ROOT/resources/presets/DNxHR_HQ_MXF.vlpreset" presets/DNxHR_HQX_MXF.vlpreset <<'PY'
import json, sys, uuid
preset = json.load(open(sys.argv[1]))
preset["UUID"] = str(uuid.uuid4()).upper()
preset["presetName"] = "DNxHR HQX MXF"
preset["videosettings"]["videocodec"] = int.from_bytes(b"dh10", "big")
json.dump(preset, open(sys.argv[2], "w"), indent=2)
PY

declare -A PRESET=([apch]=ProRes_422_HQ [dh08]=DNxHR_HQ_MXF [dh10]=DNxHR_HQX_MXF [avc1]=H264_MP4)
declare -A EXT=([apch]=mov [dh08]=mxf [dh10]=mxf [avc1]=mp4)
declare -A SOURCE=([apch]=420 [dh08]=420 [dh10]=420 [avc1]=422)
declare -A SOURCEFMT=([420]=yuv420p [422]=yuv422p10le)
declare -A FFARGS=(
    [apch]="-c:v prores_ks -profile:v 3 -vendor apl0 -pix_fmt yuv422p10le"
    [dh08]="-c:v dnxhd -profile:v dnxhr_hq -pix_fmt yuv422p"
    [dh10]="-c:v dnxhd -profile:v dnxhr_hqx -pix_fmt yuv422p10le"
    [avc1]="-c:v libx264 -pix_fmt yuv420p"
)
declare -A LABEL=([apch]="ProRes 422 HQ" [dh08]="DNxHR HQ" [dh10]="DNxHR HQX" [avc1]="H.264")

# "y u v" PSNR and SSIM of an output against its source, after the output is brought back to the source's format.
measure() {
    local output=$1 source=$2 format=$3
    local psnr ssim
    psnr=$(ffmpeg -nostdin -v info -i "$output" -i "$source" -lavfi "[0:v]format=$format[a];[a][1:v]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' | tail -1)
    ssim=$(ffmpeg -nostdin -v info -i "$output" -i "$source" -lavfi "[0:v]format=$format[a];[a][1:v]ssim" -f null - 2>&1 |
        sed -n 's/.*SSIM Y:\([0-9.]*\) .*U:\([0-9.]*\) .*V:\([0-9.]*\) .*/\1 \2 \3/p' | tail -1)
    echo "$psnr $ssim"
}

echo "machine: $(nproc) cores, both programs pinned to cores $CORES; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "vellorin: $VELLORIN"
echo
echo "| target | source | plane | vellorin PSNR dB | ffmpeg PSNR dB | vellorin SSIM | ffmpeg SSIM | same pictures |"
echo "|---|---|---|---:|---:|---:|---:|---|"
for target in apch dh08 dh10 avc1; do
    for pattern in testsrc2 mandelbrot; do
        kind=${SOURCE[$target]}
        src="$WORK/$pattern-$kind.mov"
        ext=${EXT[$target]}
        rm -rf out && mkdir out
        "${PIN[@]}" "$VELLORIN" -s "$src" -d "$WORK/out" -p "$WORK/presets/${PRESET[$target]}.vlpreset" \
            >vellorin.out 2>vellorin.err || true
        ours="out/$pattern-$kind.$ext"
        if [[ ! -s "$ours" ]]; then
            echo "quality.sh: vellorin wrote no $ours:" >&2
            tail -n 5 vellorin.out vellorin.err >&2
            exit 1
        fi
        theirs="ff-$pattern-$target.$ext"
        # shellcheck disable=SC2086
        "${PIN[@]}" ffmpeg -nostdin -v error -y -i "$src" ${FFARGS[$target]} -an "$theirs"
        read -r -a a <<<"$(measure "$ours" "$src" "${SOURCEFMT[$kind]}")"
        read -r -a b <<<"$(measure "$theirs" "$src" "${SOURCEFMT[$kind]}")"
        same=no
        if [[ "$(ffmpeg -nostdin -v error -i "$ours" -map 0:v -f framemd5 - | grep -v '^#' | awk '{print $NF}' | md5sum)" == \
            "$(ffmpeg -nostdin -v error -i "$theirs" -map 0:v -f framemd5 - | grep -v '^#' | awk '{print $NF}' | md5sum)" ]]; then
            same=yes
        fi
        planes=(Y U V)
        for k in 0 1 2; do
            printf "| %s | %s %s | %s | %s | %s | %s | %s | %s |\n" "${LABEL[$target]}" "$pattern" "${SOURCEFMT[$kind]}" \
                "${planes[$k]}" "${a[$k]}" "${b[$k]}" "${a[$((k + 3))]}" "${b[$((k + 3))]}" "$same"
        done
    done
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
