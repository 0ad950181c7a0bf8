#!/usr/bin/env bash
# Writes tiny movies of the containers and codecs the kit reads into the folder given, made with the ffmpeg program.
set -euo pipefail
out="$1"
command -v ffmpeg >/dev/null || exit 0
seed() {
    local name="$1"
    shift
    [[ -s "$out/$name" ]] || ffmpeg -nostdin -v error -y "$@" "$out/$name"
}
video=(-f lavfi -i "testsrc2=size=32x32:rate=25,trim=end_frame=3")
sound=(-f lavfi -i "sine=sample_rate=48000:duration=0.12")
seed prores.mov "${video[@]}" "${sound[@]}" -c:v prores_ks -profile:v 0 -c:a pcm_s16le -timecode 01:00:00:00
seed h264.mp4 "${video[@]}" "${sound[@]}" -c:v libx264 -preset ultrafast -bf 2 -c:a aac
seed mpeg2.mxf "${video[@]}" "${sound[@]}" -c:v mpeg2video -c:a pcm_s16le -ac 1
seed dnxhr.mov -f lavfi -i "testsrc2=size=256x120:rate=25,trim=end_frame=1" -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p
seed mpeg2.mts "${video[@]}" "${sound[@]}" -c:v mpeg2video -c:a mp2
seed tone.wav "${sound[@]}" -c:a pcm_s24le
