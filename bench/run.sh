#!/usr/bin/env bash
# Times whole conversions of long recordings beside `cat` of the same file,
# in pairs, and their peak memory beside the targets; converts a 45-minute
# side at 96 kHz under a 256 MiB memory cgroup, and checks it with
# tapewren-check beside the converter, with recovery and with --exact; checks
# a good side of the same length with and without recovery; writes the side
# with tapewren-write beside the converter reading it; checks a
# 2-hour FLAC side beside sox decoding it; checks the 45-minute side in the
# page (tapewren.html) in headless Chromium beside the native checker.
# Exits 1 when an image differs
# or memory is over its target, 2 when only a speed target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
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
[ -f "$work/t45.cas" ] || make_tape 45 "$work/t45.cas"
[ -f "$work/t15.cas" ] || head -c $(( $(stat -c %s "$work/t30.cas") / 2 )) "$work/t30.cas" > "$work/t15.cas"
declare -A recordings=(
    [stereo30]="44100 16 2 t30"
    [stereo15]="44100 16 2 t15"
    [mono30]="22050 16 1 t30"
    [side96]="96000 16 2 t45"
)
for name in stereo30 stereo15 mono30 side96; do
    read -r rate bits channels tape <<< "${recordings[$name]}"
    [ -f "$work/$name.wav" ] || "$bin/tests/support/tapewren_synth" "$rate" "$bits" "$channels" \
        "$work/$tape.cas" "$work/$name.wav"
done
# Five minutes of 44.1 kHz 16-bit stereo noise: nearly every block can hold a pulse.
if [ ! -f "$work/noise.wav" ]; then
    bytes=$((5 * 60 * 44100 * 4))
    { printf 'RIFF'; printf '%08x' $((bytes + 36)) | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/' | xxd -r -p
      printf 'WAVEfmt \020\0\0\0\001\0\002\0\104\254\0\0\020\261\002\0\004\0\020\0data'
      printf '%08x' $bytes | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1/' | xxd -r -p
      head -c $bytes /dev/urandom; } > "$work/noise.wav"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
frames_of() {  # data bytes / block alignment, from a canonical 44-byte header
    echo $(( ($(stat -c %s "$1") - 44) / $2 ))
}

status=0 slow=0
miss() { echo "  over target: $1"; status=1; }
slow() { echo "  over target: $1"; slow=1; }
declare -A seconds
for name in stereo30 stereo15 mono30 noise; do
    wav="$work/$name.wav"
    ratios=() times=() peak=0
    for _ in $(seq "$runs"); do
        read -r cat_s _ < <("$bin/bench/tapewren_measure" 1 cat "$wav")
        read -r conv_s peak_kib < <("$bin/bench/tapewren_measure" 1 "$bin/tapewren" "$wav" "$work/$name.cas")
        ratios+=("$(awk -v a="$conv_s" -v b="$cat_s" 'BEGIN { print a / b }')")
        times+=("$conv_s")
        [ "$peak_kib" -gt "$peak" ] && peak=$peak_kib
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    conv=$(printf '%s\n' "${times[@]}" | median)
    seconds[$name]=$conv
    if [ "$name" = noise ]; then
        frames=$(frames_of "$wav" 4)
        limit_kib=$(( 2 * frames / 1024 + 16 * 1024 ))
    else
        read -r rate bits channels tape <<< "${recordings[$name]}"
        cmp -s "$work/$name.cas" "$work/$tape.cas" || { echo "$name: CAS image differs from the recorded bytes"; status=1; }
        frames=$(frames_of "$wav" $((bits / 8 * channels)))
        limit_kib=$(( frames / 2 / 1024 + 16 * 1024 ))
    fi
    printf '%-9s %5d MB  tapewren %.3f s  ratio to cat %5.2f (median of %d pairs)  peak %d KiB  limit %d KiB\n' \
        "$name" $(( $(stat -c %s "$wav") / 1000000 )) "$conv" "$ratio" "$runs" "$peak" "$limit_kib"
    case $name in
        stereo30) if awk -v r="$ratio" 'BEGIN { exit !(r > 2.0) }'; then slow "more than 2.0 x cat"; fi ;;
        mono30) if awk -v r="$ratio" 'BEGIN { exit !(r > 3.5) }'; then slow "more than 3.5 x cat"; fi ;;
    esac
    if [ "$peak" -gt "$limit_kib" ]; then miss "peak memory"; fi
done
growth=$(awk -v a="${seconds[stereo30]}" -v b="${seconds[stereo15]}" 'BEGIN { printf "%.2f", a / b }')
echo "30 minutes / 15 minutes: $growth"
if awk -v g="$growth" 'BEGIN { exit !(g > 2.2) }'; then slow "more than 2.2"; fi

# The 96 kHz side under a memory cgroup of 256 MiB (v1, else v2).
wav="$work/side96.wav"
group=""
if [ "$(id -u)" = 0 ] && [ -f /sys/fs/cgroup/memory/memory.limit_in_bytes ]; then
    group=/sys/fs/cgroup/memory/tapewren-bench-$$
    mkdir "$group" && echo $((256 << 20)) > "$group/memory.limit_in_bytes" || group=""
elif [ "$(id -u)" = 0 ] && grep -qw memory /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null; then
    group=/sys/fs/cgroup/tapewren-bench-$$
    mkdir "$group" && echo $((256 << 20)) > "$group/memory.max" || group=""
fi
if [ -z "$group" ]; then
    echo "side96: skipped (no memory cgroup can be made here: needs root and cgroups)"
else
    if read -r conv_s peak_kib < <(sh -c 'echo 0 > "$1/cgroup.procs" && shift && exec "$@"' sh "$group" \
            "$bin/bench/tapewren_measure" 1 "$bin/tapewren" "$wav" "$work/side96.cas"); then
        frames=$(frames_of "$wav" 4)
        limit_kib=$(( frames / 2 / 1024 + 16 * 1024 ))
        printf '%-9s %5d MB  tapewren %.3f s  under 256 MiB  peak %d KiB  limit %d KiB\n' \
            side96 $(( $(stat -c %s "$wav") / 1000000 )) "$conv_s" "$peak_kib" "$limit_kib"
        cmp -s "$work/side96.cas" "$work/t45.cas" || { echo "side96: CAS image differs from the recorded bytes"; status=1; }
        if [ "$peak_kib" -gt "$limit_kib" ]; then miss "peak memory"; fi
    else
        echo "side96: the conversion did not finish under 256 MiB (killed?)"; status=1
    fi
    rmdir "$group"
fi
# The checker on the same side, beside the converter in pairs. The side
# opens with a damaged block, so recovery runs over all of it, after the
# exact decoding: the check within 4 times the converter's time, and the
# exact check too (recovery places its break); both within the converter's
# memory target.
frames=$(frames_of "$wav" 4)
limit_kib=$(( frames / 2 / 1024 + 16 * 1024 ))
for variant in exact check; do
    args=(--exact "$wav")
    target=4.0
    if [ "$variant" = check ]; then args=("$wav"); fi
    ratios=() check_peak=0 conv_peak=0
    for _ in $(seq "$runs"); do
        read -r conv_s conv_kib < <("$bin/bench/tapewren_measure" 1 "$bin/tapewren" "$wav" "$work/side96.cas")
        read -r check_s check_kib < <("$bin/bench/tapewren_measure" --any-status 1 "$bin/tapewren-check" "${args[@]}")
        ratios+=("$(awk -v a="$check_s" -v b="$conv_s" 'BEGIN { print a / b }')")
        [ "$check_kib" -gt "$check_peak" ] && check_peak=$check_kib
        [ "$conv_kib" -gt "$conv_peak" ] && conv_peak=$conv_kib
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    printf '%-9s %5d MB  tapewren-check %.3f s  ratio to tapewren %5.2f (median of %d pairs)  peak %d KiB (tapewren %d KiB)  limit %d KiB\n' \
        "$variant"96 $(( $(stat -c %s "$wav") / 1000000 )) "$check_s" "$ratio" "$runs" "$check_peak" "$conv_peak" "$limit_kib"
    if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r > t) }'; then slow "more than $target x tapewren"; fi
    if [ "$check_peak" -gt "$limit_kib" ]; then miss "peak memory"; fi
done

# On a good side recovery costs nothing: five BASIC programs of 15 KB each
# at 96 kHz (about 42 minutes, every program good), the check beside the
# exact check in pairs, within a tenth of its time; both beside the converter.
good="$work/good96.wav"
if [ ! -f "$good" ]; then
    for n in $(seq 10 10 2900); do printf '%d PRINT "LINE %d OF A LONG PROGRAM ON A GOOD SIDE"\n' "$n" "$n"; done > "$work/good.bas"
    "$bin/tapewren-write" --force --rate 96000 "$work/good.bas" "$work/good.bas" "$work/good.bas" "$work/good.bas" \
        "$work/good.bas" "$good" >/dev/null
fi
ratios=() exacts=() checks=()
for _ in $(seq "$runs"); do
    read -r conv_s _ < <("$bin/bench/tapewren_measure" --any-status 1 "$bin/tapewren" "$good" "$work/good96.cas")
    read -r exact_s _ < <("$bin/bench/tapewren_measure" 1 "$bin/tapewren-check" --exact "$good")
    read -r check_s _ < <("$bin/bench/tapewren_measure" 1 "$bin/tapewren-check" "$good")
    ratios+=("$(awk -v a="$check_s" -v b="$exact_s" 'BEGIN { print a / b }')")
    exacts+=("$(awk -v a="$exact_s" -v b="$conv_s" 'BEGIN { print a / b }')")
    checks+=("$(awk -v a="$check_s" -v b="$conv_s" 'BEGIN { print a / b }')")
done
ratio=$(printf '%s\n' "${ratios[@]}" | median)
printf '%-9s %5d MB  tapewren-check %.3f s  ratio to --exact %5.2f, to tapewren %5.2f (--exact %5.2f) (medians of %d)\n' \
    good96 $(( $(stat -c %s "$good") / 1000000 )) "$check_s" "$ratio" "$(printf '%s\n' "${checks[@]}" | median)" \
    "$(printf '%s\n' "${exacts[@]}" | median)" "$runs"
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.1) }'; then slow "recovery costs more than a tenth on a good side"; fi

# The writer: the 45-minute side written at 96 kHz into a new file, in pairs
# beside the converter reading the benchmark's recording of that side
# (side96): no slower than that. Replacing a file of that size costs the
# system as much again (dd over it does too), so each run writes a new one.
# Then the written side through the converter: its exact bytes.
ratios=() write_peak=0
for _ in $(seq "$runs"); do
    read -r write_s write_kib < <("$bin/bench/tapewren_measure" 1 sh -c \
        'exec "$0" --as-is --rate 96000 "$1" "$(mktemp -u "$2/written96-XXXXXX.wav")"' \
        "$bin/tapewren-write" "$work/t45.cas" "$work")
    rm -f "$work"/written96-*.wav
    read -r conv_s _ < <("$bin/bench/tapewren_measure" 1 "$bin/tapewren" "$wav" "$work/side96.cas")
    ratios+=("$(awk -v a="$write_s" -v b="$conv_s" 'BEGIN { print a / b }')")
    [ "$write_kib" -gt "$write_peak" ] && write_peak=$write_kib
done
ratio=$(printf '%s\n' "${ratios[@]}" | median)
"$bin/tapewren-write" --force --as-is --rate 96000 "$work/t45.cas" "$work/written96.wav" >/dev/null
"$bin/tapewren" "$work/written96.wav" "$work/written96.cas" >/dev/null
printf '%-9s %5d MB  tapewren-write %.3f s  ratio to tapewren on side96 %5.2f (median of %d pairs)  peak %d KiB\n' \
    write96 $(( $(stat -c %s "$work/written96.wav") / 1000000 )) "$write_s" "$ratio" "$runs" "$write_peak"
cmp -s "$work/written96.cas" "$work/t45.cas" || { echo "write96: the converter's image differs from the side"; status=1; }
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.0) }'; then slow "slower than tapewren reads the side"; fi
rm -f "$work/written96.wav" "$work/written96.cas"

# An archive's transfer: a 2-hour side at 96 kHz, 24-bit stereo FLAC. The
# check within 1.5 times sox's own decoding of it to 16 bits, and within the
# memory target of the WAV of it.
if grep -q '^TAPEWREN_SNDFILE_FOUND:INTERNAL=ON' "$bin/CMakeCache.txt" && command -v sox >/dev/null 2>&1; then
    flac="$work/side120.flac"
    if [ ! -f "$flac" ]; then
        [ -f "$work/t120.cas" ] || make_tape 120 "$work/t120.cas"
        "$bin/tests/support/tapewren_synth" 96000 16 2 "$work/t120.cas" "$work/side120.wav"
        sox "$work/side120.wav" -b 24 "$flac"
        rm -f "$work/side120.wav"
    fi
    frames=$(soxi -s "$flac")
    limit_kib=$(( frames / 2 / 1024 + 16 * 1024 ))
    ratios=() check_peak=0
    for _ in $(seq "$runs"); do
        read -r sox_s _ < <("$bin/bench/tapewren_measure" 1 sox "$flac" -t raw -b 16 /dev/null)
        read -r check_s check_kib < <("$bin/bench/tapewren_measure" --any-status 1 "$bin/tapewren-check" "$flac")
        ratios+=("$(awk -v a="$check_s" -v b="$sox_s" 'BEGIN { print a / b }')")
        [ "$check_kib" -gt "$check_peak" ] && check_peak=$check_kib
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    printf '%-9s %5d MB  tapewren-check %.3f s  sox %.3f s  ratio to sox %5.2f (median of %d pairs)  peak %d KiB  limit %d KiB\n' \
        flac120 $(( $(stat -c %s "$flac") / 1000000 )) "$check_s" "$sox_s" "$ratio" "$runs" "$check_peak" "$limit_kib"
    if awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then slow "more than 1.5 x sox"; fi
    if [ "$check_peak" -gt "$limit_kib" ]; then miss "peak memory"; fi
else
    echo "flac120: skipped (no libsndfile in this build, or no sox)"
fi

# The page: the same 45-minute side checked in tapewren.html in headless
# Chromium, dropped as a user drops it (the check, the listings, the images
# and the HTML report), beside the native checker doing the same; within 3
# times its time, and the page under 3 MB.
page=${PAGE:-build/web/tapewren.html}
python=python3
for p in python3 /usr/bin/python3; do "$p" -c "import selenium" 2>/dev/null && { python=$p; break; }; done
if [ -f "$page" ] && "$python" -c "import selenium" 2>/dev/null && command -v chromedriver >/dev/null 2>&1; then
    natives=()
    for _ in $(seq 3); do
        rm -rf "$work/page-out" && mkdir -p "$work/page-out"
        read -r native_s _ < <("$bin/bench/tapewren_measure" --any-status 1 "$bin/tapewren-check" --json --list \
            --extract "$work/page-out" --html "$work/page-out/report.html" "$wav")
        natives+=("$native_s")
    done
    native_s=$(printf '%s\n' "${natives[@]}" | median)
    if read -r page_s page_bytes < <("$python" bench/page.py "$page" "$wav" 3 | tail -1); then
        ratio=$(awk -v a="$page_s" -v b="$native_s" 'BEGIN { print a / b }')
        printf '%-9s %5d MB  the page %.3f s  ratio to tapewren-check %5.2f (medians of 3)  the page %d bytes\n' \
            page96 $(( $(stat -c %s "$wav") / 1000000 )) "$page_s" "$ratio" "$page_bytes"
        if awk -v r="$ratio" 'BEGIN { exit !(r > 3) }'; then slow "the page takes more than 3 x the native checker"; fi
        [ "$page_bytes" -gt $((3 << 20)) ] && slow "the page is over 3 MB"
    else
        echo "page96: the page did not check the side"; status=1
    fi
else
    echo "page96: skipped (no page at $page, or no Selenium or chromedriver)"
fi

# The machine as judge: of the variant table's recordings that the ROM loads
# in MAME, how many the checker reads good; and one check beside one load.
if [ -x build/tests/support/tapewren_irregular ]; then
    rom=$(python3 tests/rom/rom_test.py build --only variants --figures 2>&1)
    grep -E "recordings the ROM loads|one check|skipped" <<< "$rom"
    grep -qE " [1-9][0-9]* good with wrong bytes" <<< "$rom" && miss "a recording the ROM loads read good with wrong bytes"
else
    echo "rom: skipped (no test build with the tape generator)"
fi

# 1: wrong bytes or too much memory; 2: only slower than the targets.
[ "$status" -ne 0 ] && exit 1
[ "$slow" -ne 0 ] && exit 2
exit 0
