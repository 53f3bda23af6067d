#!/usr/bin/env bash
# tapewren.exe under Wine: for each case the exit code, the message box's
# caption, icon and exact text (read through the wide API, as UTF-8), and
# the files left behind; file names in Cyrillic, Japanese, German and Greek. Screenshots of
# the boxes go to BUILD/wine-shots. Then tapewren-check.exe, a console
# program: its report, exit code and extracted files for names in any script,
# and one recording of each container it reads through libsndfile.
# Usage: run.sh BUILD (the MinGW build).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD}" && pwd)
exe=$build/tapewren.exe
helpers=$build/tests/win32
cases=42

for tool in wine wineboot wineserver Xvfb /usr/bin/import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "wine: $tool is not installed; skipped"
        echo "wine: 0 passed, 0 failed, $cases skipped"
        exit 0
    fi
done

export WINEARCH=win64 WINEPREFIX=$build/wineprefix WINEDEBUG=-all
shots=$build/wine-shots
scratch=$(mktemp -d)
rm -rf "$shots" && mkdir -p "$shots"

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k >/dev/null 2>&1
    kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    # No window manager under Xvfb: unmanaged windows close at once.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
fi
wineserver -p >/dev/null 2>&1

passed=0
failed=0
fail() {
    echo "FAILED: $1: $2"
    failed=$((failed + 1))
}

# Helpers that check the build itself.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
for check in "path_check.exe" "resource_check.exe $exe $version"; do
    if wine $helpers/$check > "$scratch/check.txt" 2>&1; then
        passed=$((passed + 1))
    else
        fail "${check%% *}" "$(cat "$scratch/check.txt")"
    fi
done
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
    headers=$("$objdump" -p "$exe")
    dlls=$(grep 'DLL Name' <<< "$headers" | awk '{print toupper($3)}' | sort | tr '\n' ' ')
    if grep -q 'Subsystem.*(Windows GUI)' <<< "$headers" && [ "$dlls" = "KERNEL32.DLL MSVCRT.DLL USER32.DLL " ]; then
        passed=$((passed + 1))
    else
        fail "imports" "GUI subsystem and KERNEL32, USER32, MSVCRT only; imports are: $dlls"
    fi
fi

usage='TAPEWREN TRS-80 level 1 cassette coverter 1.0\n\nUse:\nTAPEWREN InFile [OutFile]\n\nInFile filename and path of the prerecorded WAV file\n   default extention .WAV\nOutFile optional filename of output file\n   default same name with extention .CAS\n\nNote: If you create a shortcut on the desktop you\ncan use drag&drop, dropping wav files on the icon.'
done_text='Conversion complete\nmin:-100 max:100 lim:25'

# name | setup | arguments | exit code | caption | icon | text | check afterwards
while IFS='|' read -r name setup args code caption icon text check; do
    [ -z "$name" ] && continue
    dir=$scratch/$name
    mkdir -p "$dir"
    cp "$root/examples/hello.wav" "$dir/tape.wav"
    (cd "$dir" && eval "$setup")
    eval "set -- $args"
    (cd "$dir" && exec wine "$exe" "$@") >/dev/null 2>&1 &
    pid=$!
    box=$dir.box
    if ! wine "$helpers/read_box.exe" wait 30 "$box" >/dev/null 2>&1; then
        kill "$pid" 2>/dev/null
        fail "$name" "no message box"
        continue
    fi
    /usr/bin/import -window root "$shots/$name.png" >/dev/null 2>&1
    wine "$helpers/read_box.exe" dismiss >/dev/null 2>&1
    wait "$pid"
    got_code=$?
    expected=$(printf '%s\n%s\n%b' "$caption" "$icon" "$text")
    got=$(cat "$box")
    if [ "$got_code" != "$code" ]; then
        fail "$name" "exit code $got_code, expected $code"
    elif [ "$got" != "$expected" ]; then
        fail "$name" "box reads:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
    elif ! (cd "$dir" && eval "$check"); then
        fail "$name" "files afterwards: $check"
    else
        passed=$((passed + 1))
    fi
done <<CASES
about|:||0|About TAPEWREN|none|$usage|[ ! -e tape.CAS ]
converts|:|tape.wav|0|TAPEWREN finished|none|$done_text|cmp -s tape.CAS "$root/examples/hello.cas"
blanks|mv tape.wav "my tape.wav"|"my tape.wav"|0|TAPEWREN finished|none|$done_text|cmp -s "my tape.CAS" "$root/examples/hello.cas"
missing|:|nothere|2|TAPEWREN Error|error|nothere.WAV\nUnable to open file!|[ ! -e nothere.CAS ]
text|echo hello > notes.txt|notes.txt|2|TAPEWREN Error|error|notes.txt\nis not a proper WAV file!|[ ! -e notes.CAS ]
nofolder|:|tape.wav 'missing\\out'|3|TAPEWREN Error|error|Cannot open/create missing\\\\out.CAS!|[ ! -e missing ]
letters|:|tape.wav TAPE.WAV|3|TAPEWREN Error|error|TAPE.WAV\nwould overwrite the input file!|cmp -s tape.wav "$root/examples/hello.wav"
dotslash|:|tape.wav '.\\tape.wav'|3|TAPEWREN Error|error|.\\\\tape.wav\nwould overwrite the input file!|cmp -s tape.wav "$root/examples/hello.wav"
cyrillic|mv tape.wav Кассета.wav|Кассета.wav|0|TAPEWREN finished|none|$done_text|cmp -s Кассета.CAS "$root/examples/hello.cas"
japanese|mv tape.wav "テープ 1.wav"|"テープ 1.wav"|0|TAPEWREN finished|none|$done_text|cmp -s "テープ 1.CAS" "$root/examples/hello.cas"
german|mv tape.wav "Größe – Seite A.wav"|"Größe – Seite A.wav"|0|TAPEWREN finished|none|$done_text|cmp -s "Größe – Seite A.CAS" "$root/examples/hello.cas"
folder|mkdir 日本 && mv tape.wav 日本/|'日本\\tape.wav'|0|TAPEWREN finished|none|$done_text|cmp -s 日本/tape.CAS "$root/examples/hello.cas"
greekmissing|:|Κασέτα.wav|2|TAPEWREN Error|error|Κασέτα.wav\nUnable to open file!|[ ! -e Κασέτα.CAS ]
help|:|--help|0|About TAPEWREN|none|$usage|[ ! -e tape.CAS ]
dashh|:|-h|0|About TAPEWREN|none|$usage|[ ! -e tape.CAS ]
slash|:|'/?'|0|About TAPEWREN|none|$usage|[ ! -e tape.CAS ]
version|:|--version|0|About TAPEWREN|none|tapewren $version|[ ! -e tape.CAS ]
tworecs|cp tape.wav second.wav|tape.wav second.wav|3|TAPEWREN Error|error|second.wav\nwould overwrite a WAV recording!|cmp -s tape.wav "$root/examples/hello.wav" && cmp -s second.wav "$root/examples/hello.wav" && [ ! -e tape.CAS ]
CASES

# The checker: name | setup | arguments | exit code | standard output | standard error | check afterwards
check=$build/tapewren-check.exe
program='  BASIC  4200-4228  40 bytes  2 lines  checksum OK'
listing='10 PRINT "HELLO FROM TAPEWREN"\n20 GOTO 10'
tail -c +65 "$root/examples/hello.cas" > "$scratch/body"
extracted() {  # the extracted image: 255 leader bytes, then the example's sync byte and block
    { head -c 255 /dev/zero; cat "$scratch/body"; } | cmp -s - "$1"
}
# What the build's libsndfile reads: BUILD/codecs.txt, from cmake/windows-sndfile.sh.
codecs=$build/codecs.txt
skipped=0
while IFS='|' read -r name setup args code out err check_after; do
    [ -z "$name" ] && continue
    case $name in
        flac | vorbis | opus) need=$name ;;
        mp3) need=mpg123 ;;
        wav24 | float | aiff | w64 | rf64) need=sndfile ;;
        *) need= ;;
    esac
    if [ -n "$need" ] && ! { grep -qx "sndfile built" "$codecs" 2>/dev/null && grep -qx "$need built" "$codecs"; }; then
        echo "check-$name: skipped: this build's libsndfile has no $need"
        skipped=$((skipped + 1))
        continue
    fi
    dir=$scratch/check-$name
    mkdir -p "$dir"
    cp "$root/examples/hello.wav" "$dir/tape.wav"
    cp "$root/examples/hello.cas" "$dir/tape.cas"
    (cd "$dir" && eval "$setup")
    eval "set -- $args"
    (cd "$dir" && exec wine "$check" "$@" </dev/null >"$dir.out" 2>"$dir.err")
    got_code=$?
    # The console's line ends are CR LF; the report is compared without the CRs.
    got_out=$(tr -d '\r' < "$dir.out")
    got_err=$(tr -d '\r' < "$dir.err" | grep -v '^wine: ')
    if [ "$got_code" != "$code" ]; then
        fail "check-$name" "exit code $got_code, expected $code; $got_out $got_err"
    elif [ "$got_out" != "$(printf '%b' "$out")" ]; then
        fail "check-$name" "report reads:"$'\n'"$got_out"$'\n'"expected:"$'\n'"$(printf '%b' "$out")"
    elif [ "$got_err" != "$(printf '%b' "$err")" ]; then
        fail "check-$name" "errors read: $got_err"
    elif ! (cd "$dir" && eval "$check_after"); then
        fail "check-$name" "files afterwards: $check_after"
    else
        passed=$((passed + 1))
    fi
done <<CASES
cyrillic|mv tape.wav Кассета.wav|Кассета.wav|0|Кассета.wav: 1 at 0:02.0$program\nКассета.wav: 1 program, 1 good||true
japanese|mv tape.cas "テープ 1.cas"|--list "テープ 1.cas"|0|テープ 1.cas: 1 at byte 64 bit 0$program\n$listing\nテープ 1.cas: 1 program, 1 good||true
extract|mv tape.wav "Größe.wav"|--extract 日本 "Größe.wav"|0|Größe.wav: 1 at 0:02.0$program\nGröße.wav: 1 program, 1 good\nGröße.wav: extracted to 日本: Größe-1.cas, Größe-1.txt||extracted 日本/Größe-1.cas && [ -s 日本/Größe-1.txt ]
greekmissing|:|Κασέτα.wav|2||tapewren-check: Κασέτα.wav: unable to open file: File not found|true
case|:|tape|0|tape.wav: 1 at 0:02.0$program\ntape.wav: 1 program, 1 good||true
recover|sox -R -V1 -n -r 11025 -c 1 -b 8 n.wav synth 3.5 whitenoise vol 0.35 && sox -R -V1 -m tape.wav n.wav -b 8 Шум.wav|--recover Шум.wav|0|Шум.wav: 1 at 0:02.0$program, recovered: smoothed against hiss\nШум.wav: 1 program, 1 good||true
recording|cp tape.wav tape-1.cas|--extract . tape.cas|2|tape.cas: 1 at byte 64 bit 0$program\ntape.cas: 1 program, 1 good\ntape.cas: extracted to .: tape-1.txt|tapewren-check: ./tape-1.cas: would overwrite a WAV recording; not written|cmp -s tape-1.cas tape.wav
flac|sox tape.wav -b 24 Лента.flac|Лента.flac|0|Лента.flac: 1 at 0:02.0$program\nЛента.flac: note: FLAC, 24-bit, 11,025 Hz, mono, read as 16-bit PCM\nЛента.flac: 1 program, 1 good||true
wav24|sox tape.wav -b 24 t24.wav|t24.wav|0|t24.wav: 1 at 0:02.0$program\nt24.wav: note: WAV, 24-bit, 11,025 Hz, mono, read as 16-bit PCM\nt24.wav: 1 program, 1 good||true
float|sox tape.wav -e float -b 32 tf.wav|tf.wav|0|tf.wav: 1 at 0:02.0$program\ntf.wav: note: WAV, 32-bit float, 11,025 Hz, mono, read as 16-bit PCM\ntf.wav: 1 program, 1 good||true
aiff|sox tape.wav -b 16 t.aiff|t.aiff|0|t.aiff: 1 at 0:02.0$program\nt.aiff: note: AIFF, 16-bit, 11,025 Hz, mono, read as 16-bit PCM\nt.aiff: 1 program, 1 good||true
w64|sox tape.wav -b 16 -t w64 t.w64|t.w64|0|t.w64: 1 at 0:02.0$program\nt.w64: note: Wave64, 16-bit, 11,025 Hz, mono, read as 16-bit PCM\nt.w64: 1 program, 1 good||true
rf64|ffmpeg -v error -i tape.wav -c:a pcm_s24le -rf64 always t.rf64.wav|t.rf64.wav|0|t.rf64.wav: 1 at 0:02.0$program\nt.rf64.wav: note: RF64, 24-bit, 11,025 Hz, mono, read as 16-bit PCM\nt.rf64.wav: 1 program, 1 good||true
vorbis|sox tape.wav -r 44100 -b 16 up.wav gain -3 2>/dev/null && sox up.wav t.ogg|t.ogg|0|t.ogg: 1 at 0:02.0$program\nt.ogg: note: Ogg Vorbis, 44,100 Hz, mono, read as 16-bit PCM\nt.ogg: 1 program, 1 good||true
opus|sox tape.wav -r 44100 -b 16 up.wav gain -3 2>/dev/null && ffmpeg -v error -i up.wav -c:a libopus t.opus|t.opus|0|t.opus: 1 at 0:02.0$program\nt.opus: note: Ogg Opus, 48,000 Hz, mono, read as 16-bit PCM\nt.opus: 1 program, 1 good||true
mp3|sox tape.wav -r 44100 -b 16 up.wav gain -3 2>/dev/null && ffmpeg -v error -i up.wav -c:a libmp3lame t.mp3|t.mp3|0|t.mp3: 1 at 0:02.0$program\nt.mp3: note: MP3, 44,100 Hz, mono, read as 16-bit PCM\nt.mp3: 1 program, 1 good||true
CASES

# On a console of its own (a terminal here, as files dropped on the icon
# get one): the report through the console's wide API, names in any script
# shown right, each program extracted beside its recording, and the window
# kept until Enter. Run in a terminal of 80 x 25.
console() {  # folder, then the command line run in the terminal
    local dir=$1
    shift
    (cd "$dir" && { sleep 5; printf '\r'; sleep 2; } |
        timeout 60 script -qfec "stty cols 80 rows 25 2>/dev/null; wine $*" /dev/null > "$dir.out" 2>&1)
    # The terminal's own escapes and carriage returns left out.
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$dir.out" | tr -d '\r'
}
if command -v script >/dev/null 2>&1; then
    dir=$scratch/console
    mkdir -p "$dir"
    cp "$root/examples/hello.wav" "$dir/Кассета.wav"
    cp "$root/examples/hello.wav" "$dir/second.wav"
    got=$(console "$dir" "'$check' Кассета.wav second.wav")
    if grep -q "Кассета.wav: 1 program, 1 good" <<< "$got" && grep -q "Press Enter to close this window." <<< "$got" &&
        grep -q "Кассета.wav: extracted beside it: Кассета-1.cas, Кассета-1.txt" <<< "$got" &&
        grep -q "second.wav: extracted beside it: second-1.cas, second-1.txt" <<< "$got" &&
        extracted "$dir/Кассета-1.cas" && extracted "$dir/second-1.cas" &&
        [ -s "$dir/second-1.txt" ] && ! grep -q $'\r' "$dir/second-1.txt"; then  # listings keep LF line ends
        passed=$((passed + 1))
    else
        fail "drop" "two files dropped on the checker; the console shows: $got"
    fi
    # Started with no file (a double click): the reason, a short usage and
    # the window's last line, within one screen of 80 columns.
    for program in "$check" "$build/tapewren-write.exe"; do
        got=$(console "$dir" "'$program'")
        lines=$(grep -c '' <<< "$got")
        widest=$(awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' <<< "$got")
        if grep -q "no file named" <<< "$got" && grep -q -- "--help" <<< "$got" &&
            grep -q "Press Enter to close this window." <<< "$got" && [ "$lines" -le 25 ] && [ "$widest" -le 80 ]; then
            passed=$((passed + 1))
        else
            fail "nofile-$(basename "$program")" "$lines lines, the widest $widest columns: $got"
        fi
    done
else
    echo "console: script (util-linux) is not installed; skipped"
    skipped=$((skipped + 3))
fi

# The writer: a listing with a name in any script, dropped on it (one name),
# becomes NAME.wav beside it, which the checker finds good; and on a
# console of its own it keeps the window until Enter.
write=$build/tapewren-write.exe
dir=$scratch/write
mkdir -p "$dir"
printf '10 PRINT "HELLO"\r\n20 GOTO 10\r\n' > "$dir/Программа.txt"
(cd "$dir" && wine "$write" Программа.txt </dev/null >"$dir.out" 2>"$dir.err")
got_code=$?
if [ "$got_code" = 0 ] && [ "$(tr -d '\r' < "$dir.out")" = "Программа.wav: 1 program, 0:10.1 of tape" ] &&
    (cd "$dir" && wine "$check" Программа.wav </dev/null 2>/dev/null | tr -d '\r' | grep -q "1 program, 1 good"); then
    passed=$((passed + 1))
else
    fail "write" "exit code $got_code: $(cat "$dir.out" "$dir.err")"
fi
if command -v script >/dev/null 2>&1; then
    # Dropped again with a second listing: Программа.wav is there, and a
    # drop cannot take --force; each file of the drop is written beside itself.
    printf '10 PRINT "TWO"\r\n' > "$dir/two.txt"
    got=$(console "$dir" "'$write' Программа.txt two.txt")
    if grep -q "Программа.wav exists: written as Программа-2.wav instead" <<< "$got" &&
        grep -q "Программа-2.wav: 1 program" <<< "$got" && grep -q "two.wav: 1 program" <<< "$got" &&
        grep -q "Press Enter to close this window." <<< "$got" &&
        [ -s "$dir/Программа-2.wav" ] && [ -s "$dir/Программа.wav" ] && [ -s "$dir/two.wav" ]; then
        passed=$((passed + 1))
    else
        fail "write-console" "the console shows: $got"
    fi
else
    skipped=$((skipped + 1))
fi

echo "wine: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
