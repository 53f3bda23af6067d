#!/usr/bin/env bash
# Writes the fuzzer's seed corpus: small recordings in each layout and a
# few odd headers. Usage: make_seeds.sh SYNTH OUTDIR
set -euo pipefail
synth=$1 out=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '\0\0\245\1\376' > "$tmp/tape.cas"
"$synth" 2000 8 1 "$tmp/tape.cas" "$out/mono8.wav"
"$synth" 2000 16 1 "$tmp/tape.cas" "$out/mono16.wav"
"$synth" 1000 8 2 "$tmp/tape.cas" "$out/stereo8.wav"
"$synth" 1000 16 2 "$tmp/tape.cas" "$out/stereo16.wav"
"$synth" 300 8 1 "$tmp/tape.cas" "$out/rate300.wav"
# Cut short: the data chunk says more than the file holds.
head -c 300 "$out/mono16.wav" > "$out/cut.wav"
# A chunk passed over before the form type, and an 18-byte fmt chunk.
printf 'RIFF\100\0\0\0JUNK\4\0\0\0abcdWAVEfmt \22\0\0\0\1\0\1\0\320\7\0\0\320\7\0\0\1\0\10\0\0\0data\4\0\0\0\200\377\200\377' \
    > "$out/junk18.wav"
# CAS images for the checker: the example program, and two blocks, one damaged.
here=$(cd "$(dirname "$0")/.." && pwd)
cp "$here/examples/hello.cas" "$out/hello.cas"
printf '\0\0\0\0\245\100\0\100\2\1\2\375\0\0\0\0\0\245\102\0\102\4\12\0\101\15\1' > "$out/two.cas"
# Each container the sound library reads, a fraction of a second at 8 kHz
# (sox and ffmpeg, where they are installed).
if command -v sox >/dev/null 2>&1; then
    "$synth" 8000 16 1 "$tmp/tape.cas" "$tmp/s.wav"
    sox "$tmp/s.wav" -b 24 "$out/s24.wav"
    sox "$tmp/s.wav" -e float -b 32 "$out/float.wav"
    sox "$tmp/s.wav" -b 16 "$out/s.flac"
    sox "$tmp/s.wav" -b 24 "$out/s.aiff"
    sox "$tmp/s.wav" -t w64 "$out/s.w64"
    sox "$tmp/s.wav" "$out/s.ogg"
    head -c 2000 "$out/s.flac" > "$out/cut.flac"
fi
if command -v ffmpeg >/dev/null 2>&1; then
    ffmpeg -v error -y -i "$tmp/s.wav" -c:a pcm_s24le -rf64 always "$out/rf64.wav"
    ffmpeg -v error -y -i "$tmp/s.wav" -c:a libopus "$out/s.opus"
    ffmpeg -v error -y -i "$tmp/s.wav" -c:a libmp3lame -b:a 32k "$out/s.mp3"
fi
