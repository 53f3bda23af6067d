#!/usr/bin/env bash
# Times whole conversions of long recordings beside `cat` of the same file,
# and their peak memory beside the size of the two buffers.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
work=${BENCH_DIR:-build-bench/recordings}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAPEWREN_TESTS=OFF -DTAPEWREN_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
bin=build-bench
mkdir -p "$work"

# A tape of the given minutes: 256 leader bytes, the sync byte, then random
# data at 250 baud (31.25 bytes a second).
make_tape() {
    local minutes=$1 out=$2
    { head -c 256 /dev/zero; printf '\245'; head -c $((minutes * 60 * 125 / 4 - 257)) /dev/urandom; } > "$out"
}

[ -f "$work/t30.cas" ] || make_tape 30 "$work/t30.cas"
[ -f "$work/t15.cas" ] || head -c $(( $(stat -c %s "$work/t30.cas") / 2 )) "$work/t30.cas" > "$work/t15.cas"
declare -A recordings=(
    [stereo30]="44100 16 2 t30"
    [stereo15]="44100 16 2 t15"
    [mono30]="22050 8 1 t30"
)
for name in stereo30 stereo15 mono30; do
    read -r rate bits channels tape <<< "${recordings[$name]}"
    [ -f "$work/$name.wav" ] || "$bin/tests/support/tapewren_synth" "$rate" "$bits" "$channels" \
        "$work/$tape.cas" "$work/$name.wav"
done

status=0
declare -A seconds
for name in stereo30 stereo15 mono30; do
    wav="$work/$name.wav"
    read -r rate bits channels tape <<< "${recordings[$name]}"
    read -r cat_s _ < <("$bin/bench/tapewren_measure" "$runs" cat "$wav")
    read -r conv_s peak_kib < <("$bin/bench/tapewren_measure" "$runs" "$bin/tapewren" "$wav" "$work/$name.cas")
    cmp -s "$work/$name.cas" "$work/$tape.cas" || { echo "$name: CAS image differs from the recorded bytes"; status=1; }
    seconds[$name]=$conv_s
    data=$(( $(stat -c %s "$wav") - 44 ))
    frames=$(( data / (bits / 8 * channels) ))
    buffers_kib=$(( (data + 2 * (frames - 1)) / 1024 ))
    limit_kib=$(( (data + 2 * frames) / 1024 + 16 * 1024 ))
    ratio=$(awk -v a="$conv_s" -v b="$cat_s" 'BEGIN { printf "%.2f", a / b }')
    printf '%-9s %4d MB  tapewren %.3f s  cat %.3f s  ratio %5s  peak %d KiB  buffers %d KiB  limit %d KiB\n' \
        "$name" $((data / 1000000)) "$conv_s" "$cat_s" "$ratio" "$peak_kib" "$buffers_kib" "$limit_kib"
    if [ "$name" = stereo30 ] && awk -v r="$ratio" 'BEGIN { exit !(r > 5) }'; then
        echo "  over target: more than 5 x cat"; status=1
    fi
    if [ "$peak_kib" -gt "$limit_kib" ]; then echo "  over target: peak memory"; status=1; fi
done
growth=$(awk -v a="${seconds[stereo30]}" -v b="${seconds[stereo15]}" 'BEGIN { printf "%.2f", a / b }')
echo "30 minutes / 15 minutes: $growth"
if awk -v g="$growth" 'BEGIN { exit !(g > 2.2) }'; then echo "  over target: more than 2.2"; status=1; fi
exit $status
