#!/usr/bin/env bash
# Output guard for refactorings: converts one fixture clip with sound (1080p25 H.264 with stereo PCM, 10 frames)
# with each built-in preset through the command line, and keeps `ffmpeg -f framemd5` of every stream of every
# file written (packets as written, not decoded, so any change of the encoded bytes shows). The containers carry
# the program's version and dates, so their bytes are not compared; the names of the files written are, and
# each stream's format, colour and timecode as ffprobe reads them.
#
# Usage: bench/output_guard.sh record REFERENCE [vellorin binary]   before the change: writes the reference folder
#        bench/output_guard.sh check REFERENCE [vellorin binary]    after it: exits 1 on any difference, listed
# The program defaults to the sanitizer build's (build/test-asan/Vano/Program/vellorin).
# BENCH_WORK=folder keeps the work files for a look.
set -euo pipefail
shopt -s inherit_errexit nullglob
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MODE="${1:-}"
REFERENCE="${2:-}"
if [[ "$MODE" != record && "$MODE" != check || -z "$REFERENCE" ]]; then
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
    exit 2
fi
REFERENCE="$(realpath -m "$REFERENCE")"
VELLORIN="$(realpath -m "${3:-$ROOT/build/test-asan/Vano/Program/vellorin}")"
SCRIPT=output_guard.sh
# shellcheck source=bench/lib/workdir.sh
source "$ROOT/bench/lib/workdir.sh"
# The guard looks at outputs: a sanitizer build's leak report at exit (the HEVC encoder's library keeps a block)
# is the tests' business, not a difference of the outputs.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=25" -f lavfi -i "sine=f=440:r=48000" \
    -frames:v 10 -t 0.4 -c:v libx264 -pix_fmt yuv420p -ac 2 -c:a pcm_s16le -timecode 01:00:00:00 A001C001.mov

mkdir -p sums
failed=0
for preset in "$ROOT"/resources/presets/*.vlpreset; do
    name="$(basename "$preset" .vlpreset)"
    out="out/$name"
    mkdir -p "$out"
    if ! "$VELLORIN" -s A001C001.mov -d "$out" -p "$preset" >"$name.stdout" 2>"$name.stderr"; then
        echo "$SCRIPT: $name: the program failed; its standard error:" >&2
        tail -n 20 "$name.stderr" >&2
        failed=1
        continue
    fi
    {
        echo "# files"
        (cd "$out" && find . -type f | LC_ALL=C sort)
        while IFS= read -r file; do
            # A file that is no media (a sidecar) is listed by name only.
            ffprobe -v quiet "$out/$file" || continue
            echo "# streams $file"
            ffprobe -v error -of compact -show_entries "stream=index,codec_name,codec_tag_string,profile,width,height,\
pix_fmt,field_order,color_range,color_space,color_transfer,color_primaries,sample_rate,channels,r_frame_rate:\
stream_tags=timecode" "$out/$file"
            echo "# framemd5 $file"
            ffmpeg -nostdin -v error -i "$out/$file" -map 0 -c copy -f framemd5 - | grep -v '^#software'
        done < <(cd "$out" && find . -type f | LC_ALL=C sort)
    } >"sums/$name.framemd5"
done
((failed == 0)) || exit 1

if [[ "$MODE" == record ]]; then
    mkdir -p "$REFERENCE"
    cp sums/*.framemd5 "$REFERENCE/"
    echo "$SCRIPT: recorded $(ls sums | wc -l) presets in $REFERENCE"
    exit 0
fi
differ=0
for sums in "$REFERENCE"/*.framemd5; do
    name="$(basename "$sums" .framemd5)"
    if ! diff -u "$sums" "sums/$name.framemd5" >"$name.diff"; then
        echo "$SCRIPT: $name: the outputs differ from the reference:" >&2
        head -n 20 "$name.diff" >&2
        differ=1
    fi
done
for sums in sums/*.framemd5; do
    [[ -e "$REFERENCE/$(basename "$sums")" ]] || { echo "$SCRIPT: $(basename "$sums" .framemd5): not in the reference" >&2; differ=1; }
done
((differ == 0)) || exit 1
echo "$SCRIPT: $(ls sums | wc -l) presets: every stream as in the reference"
