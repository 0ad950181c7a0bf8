#!/usr/bin/env bash
# Builds the movie reader's libFuzzer target with clang++ and runs it on seeds made with the ffmpeg program.
#   tests/fuzz/run_movie_reader_fuzzer.sh [seconds]     (default 60)
# Findings (crash-*, leak-*, timeout-*) land in build/fuzz-movie-reader/findings/; inputs worth keeping go to
# tests/fuzz/MovieReader/regressions/, which the kit's tests open one by one.
set -euo pipefail
seconds="${1:-60}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$repo/build/fuzz-movie-reader"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is not installed; the fuzzer needs clang's libFuzzer (apt-get install clang)." >&2
    exit 2
fi

cmake -S "$repo/tests/fuzz/MovieReader" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${VELLORIN_JOBS:-4}" >/dev/null

# Seeds: tiny files of the containers and codecs the kit reads, made once.
mkdir -p "$build/seeds" "$build/corpus" "$build/findings"
make_seed() {
    local name="$1"
    shift
    [[ -s "$build/seeds/$name" ]] || ffmpeg -nostdin -v error -y "$@" "$build/seeds/$name"
}
video=(-f lavfi -i "testsrc2=size=32x32:rate=25,trim=end_frame=3")
sound=(-f lavfi -i "sine=sample_rate=48000:duration=0.12")
make_seed prores.mov "${video[@]}" "${sound[@]}" -c:v prores_ks -profile:v 0 -c:a pcm_s16le -timecode 01:00:00:00
make_seed h264.mp4 "${video[@]}" "${sound[@]}" -c:v libx264 -preset ultrafast -bf 2 -c:a aac
make_seed mpeg2.mxf "${video[@]}" "${sound[@]}" -c:v mpeg2video -c:a pcm_s16le -ac 1
make_seed dnxhr.mov -f lavfi -i "testsrc2=size=256x120:rate=25,trim=end_frame=1" -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p
make_seed mpeg2.mts "${video[@]}" "${sound[@]}" -c:v mpeg2video -c:a mp2
make_seed tone.wav "${sound[@]}" -c:a pcm_s24le
cp -n "$build/seeds/"* "$build/corpus/"
[[ -d "$repo/tests/fuzz/MovieReader/regressions" ]] && cp -n "$repo/tests/fuzz/MovieReader/regressions/"* "$build/corpus/" 2>/dev/null || true

"$build/MovieReaderFuzzer" "$build/corpus" -dict="$repo/tests/fuzz/MovieReader/media.dict" \
    -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/" -print_final_stats=1
