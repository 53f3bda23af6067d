#!/usr/bin/env bash
# Builds and runs every test. First installs what the tests need when it is
# missing (Debian and Ubuntu, through apt-get as root or through sudo), or
# names the missing packages. Then: the unit and end-to-end tests; the same
# with the plain loops only; under AddressSanitizer and UndefinedBehaviorSanitizer;
# the commands the README and the guides show (the convert command without
# GoogleTest, install, packages, manual pages); the fuzzer for a minute
# (clang); the Windows programs under Wine and the release zips; the
# benchmark. JOBS caps the compilers and tests run at once (default: one a
# processor). Ends with one line: N passed, N failed, N skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-60}

# Debian packages the tests use.
packages=(cmake g++ libgtest-dev libgmock-dev clang libclang-rt-14-dev sox libsox-fmt-base ffmpeg mame mame-tools
    libsndfile1-dev pkg-config gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 ninja-build wine wine64 fonts-wine xvfb imagemagick icoutils
    mandoc groff-base man-db lintian dpkg-dev xxd chromium chromium-driver python3-selenium emscripten firefox-esr)
if command -v dpkg-query >/dev/null 2>&1; then
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        sudo=""
        [ "$(id -u)" != 0 ] && command -v sudo >/dev/null 2>&1 && sudo=sudo
        if [ "$(id -u)" = 0 ] || [ -n "$sudo" ]; then
            echo "== installing: ${missing[*]}"
            apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get)
            if "${apt[@]}" update -qq && ! "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
                # One that cannot be had must not keep the others out.
                for p in "${missing[@]}"; do
                    "${apt[@]}" install -y -qq --no-install-recommends "$p" >/dev/null 2>&1 || echo "could not install: $p"
                done
            fi
        else
            echo "missing Debian packages (install them as root): ${missing[*]}"
        fi
    fi
else
    echo "not a Debian system: the tests use CMake, a C++20 compiler, GoogleTest, clang with libFuzzer," \
        "sox, ffmpeg, MAME's castool, MinGW-w64, Wine, Xvfb, ImageMagick, mandoc, groff and lintian"
fi

passed=0 failed=0 skipped=0
tally() {  # passed failed skipped
    passed=$((passed + $1)) failed=$((failed + $2)) skipped=$((skipped + $3))
}
count() {  # suite passed failed skipped
    echo "$1: $2 passed, $3 failed, $4 skipped"
    tally "$2" "$3" "$4"
}
# ctest's summary: "N% tests passed, F tests failed out of T", skipped ones listed.
run_ctest() {  # suite build-dir [ctest args...]
    local suite=$1 dir=$2 log
    shift 2
    log=$(mktemp)
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' || true
    local total failures skips
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    failures=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
    skips=$(grep -c '(Skipped)' "$log" || true)
    rm -f "$log"
    if [ -z "$total" ]; then count "$suite" 0 1 0; return; fi
    count "$suite" $((total - failures - skips)) "$failures" "$skips"
}
# A script's own closing line: "suite: N passed, N failed[, N skipped]".
summary() {  # suite log
    local line p f s
    line=$(grep -E "^$1: [0-9]+ passed, [0-9]+ failed" "$2" | tail -1)
    if [ -z "$line" ]; then count "$1" 0 1 0; return; fi
    p=$(sed -n 's/^[a-z]*: \([0-9]*\) passed.*/\1/p' <<< "$line")
    f=$(sed -n 's/.* \([0-9]*\) failed.*/\1/p' <<< "$line")
    s=$(sed -n 's/.* \([0-9]*\) skipped.*/\1/p' <<< "$line")
    tally "$p" "$f" "${s:-0}"  # the script printed its own line
}
# A check that passes or fails as a whole.
check() {  # suite command...
    local suite=$1
    shift
    if "$@"; then count "$suite" 1 0 0; else echo "FAILED: $suite"; count "$suite" 0 1 0; fi
}

echo "== release build and tests"
if cmake -S . -B build -DTAPEWREN_WERROR=ON -DTAPEWREN_TESTS=ON >/dev/null && cmake --build build -j "$jobs" >/dev/null; then
    run_ctest tests build
else
    count tests 0 1 0
fi

echo "== the page (tapewren.html), in headless Chromium and Firefox"
if ! command -v emcmake >/dev/null 2>&1; then
    echo "web: Emscripten is not installed; skipped"
    count web 0 0 1
elif cmake --build build --target web >/dev/null; then
    # Selenium where Debian's Python has it, whatever python3 comes first.
    python=python3
    for p in python3 /usr/bin/python3; do "$p" -c "import selenium" 2>/dev/null && { python=$p; break; }; done
    "$python" tests/web/web_test.py build build/web/tapewren.html | tee build/web.log
    summary web build/web.log
else
    count web 0 1 0
fi

echo "== the same with the plain loops only (no vector kernel), and without libsndfile"
if cmake -S . -B build-portable -DTAPEWREN_WERROR=ON -DTAPEWREN_PORTABLE_ONLY=ON -DTAPEWREN_SNDFILE=OFF >/dev/null &&
    cmake --build build-portable -j "$jobs" >/dev/null; then
    run_ctest portable build-portable
else
    count portable 0 1 0
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAPEWREN_SANITIZE=ON -DTAPEWREN_WERROR=ON >/dev/null &&
    cmake --build build-asan -j "$jobs" >/dev/null; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=$root/tests/sound-library.supp run_ctest sanitizers build-asan
else
    count sanitizers 0 1 0
fi

echo "== the README's commands"
bash tests/readme_commands.sh build | tee build/readme.log
summary readme build/readme.log

echo "== fuzzer, ${fuzz_seconds} s"
if command -v clang++ >/dev/null 2>&1; then
    fuzz_build() {
        CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAPEWREN_FUZZ=ON \
            -DTAPEWREN_TESTS=OFF -DTAPEWREN_WERROR=ON >/dev/null && cmake --build build-fuzz -j "$jobs" >/dev/null
    }
    fuzz() {  # target: the converter's stages, or the checker's
        rm -rf "build-fuzz/corpus-$1" && mkdir -p "build-fuzz/corpus-$1" &&
            "build-fuzz/fuzz/$1" -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 \
                -artifact_prefix="build-fuzz/$1-" "build-fuzz/corpus-$1" fuzz/corpus > "build-fuzz/$1.log" 2>&1
        local status=$?
        tail -n 12 "build-fuzz/$1.log"
        return $status
    }
    if fuzz_build; then
        check fuzz fuzz tapewren_fuzz
        check fuzz-check fuzz tapewren_check_fuzz
        check fuzz-tracks fuzz tapewren_tracks_fuzz
        # The sound library's reading, where the build found libsndfile.
        if [ -x build-fuzz/fuzz/tapewren_sound_fuzz ]; then
            LSAN_OPTIONS=suppressions=$root/tests/sound-library.supp check fuzz-sound fuzz tapewren_sound_fuzz
        else
            echo "fuzz-sound: built without libsndfile; skipped"
            count fuzz-sound 0 0 1
        fi
    else
        count fuzz 0 1 0
    fi
else
    echo "fuzz: no clang++; skipped"
    count fuzz 0 0 4
fi

echo "== Windows program under Wine"
if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 && command -v x86_64-w64-mingw32-windres >/dev/null 2>&1; then
    # libsndfile and its codecs for the Windows programs, built from Debian's
    # source packages: apt-get source needs a deb-src entry beside each deb one.
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 &&
        ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/src-$(basename "$f")"
        done
        [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/src.list
        apt-get update -qq >/dev/null 2>&1
    fi
    echo "== libsndfile for Windows (cmake/windows-sndfile.sh)"
    bash cmake/windows-sndfile.sh -j "$jobs" "$root/build-win-deps" | sed 's/^/  /'
    mkdir -p build-win && cp build-win-deps/codecs.txt build-win/codecs.txt 2>/dev/null
    if cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTAPEWREN_WERROR=ON \
        -DTAPEWREN_TESTS=ON -DTAPEWREN_SNDFILE_PREFIX="$root/build-win-deps" \
        -DTAPEWREN_WEB_PAGE="$root/build/web/tapewren.html" >/dev/null &&
        cmake --build build-win -j "$jobs" >/dev/null; then
        bash tests/wine/run.sh build-win | tee build-win/wine.log
        summary wine build-win/wine.log
        # The release zip: the three exes, README.txt for Windows users (CR LF
        # line ends, every file it names in the zip), the licence and the
        # manual pages as HTML. A build without the codecs makes no zip but
        # names the command that is missing; marked lean, it makes one whose
        # README says what it lacks.
        zipcheck() {  # zip, then "whole" or "lean"
            python3 - "$1" "$2" <<'PY'
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
whole = sys.argv[2] == "whole"
names = set(z.namelist())
raw = z.read("README.txt")
readme = raw.decode()
problems = []
if b"\n" in raw.replace(b"\r\n", b""):
    problems.append("README.txt has a line end without CR")
held = readme.split("This zip holds:")[1].split("\r\n\r\n")[0]
named = {line.split()[0] for line in held.split("\r\n") if line.strip()}
named |= set(re.findall(r"tapewren[\w-]*\.(?:exe|html)", readme))
problems += [n + " is named but not in the zip" for n in sorted(named - names)]
expected = {"LICENSE", "README.txt", "tapewren.exe", "tapewren-check.exe", "tapewren-write.exe"}
manuals = {"tapewren.html", "tapewren-check.html", "tapewren-write.html"}
# The page, where the web stage built it, and only if the README names it.
expected |= {"tapewren-page.html"} & named
if whole or manuals & named:
    expected |= manuals
if whole:
    if "tapewren-check.html" in names and "JSON" not in z.read("tapewren-check.html").decode():
        problems.append("tapewren-check.html has no JSON section")
    if "FLAC" not in readme or "reads no FLAC" in readme:
        problems.append("the whole zip's README does not say it reads FLAC")
elif "reads no FLAC" not in readme:
    problems.append("the lean zip's README does not say it lacks the codecs")
if names != expected:
    problems.append("zip holds " + " ".join(sorted(names)))
print("zip holds:", " ".join(sorted(names)))
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
PY
        }
        winzip() {
            rm -f build-win/tapewren-*-win64.zip
            cmake --build build-win --target package >/dev/null && zipcheck build-win/tapewren-*-win64.zip whole
        }
        leanzip() {
            rm -rf build-win-lean
            cmake -S . -B build-win-lean -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTAPEWREN_SNDFILE=OFF \
                -DTAPEWREN_TESTS=OFF >/dev/null && cmake --build build-win-lean -j "$jobs" >/dev/null || return 1
            refused=$(cmake --build build-win-lean --target package 2>&1) && { echo "a zip without codecs was made"; return 1; }
            grep -q "cmake/windows-sndfile.sh" <<< "$refused" || { echo "the refusal names no command: $refused"; return 1; }
            cmake -S . -B build-win-lean -DTAPEWREN_LEAN_ZIP=ON >/dev/null &&
                cmake --build build-win-lean --target package >/dev/null && zipcheck build-win-lean/tapewren-*-win64.zip lean
        }
        check winzip winzip
        check leanzip leanzip
    else
        count wine 0 1 0
    fi
else
    echo "wine: MinGW-w64 is not installed; skipped"
    count wine 0 0 1
fi

echo "== benchmark"
# Exact bytes and memory must hold anywhere; the speed targets are this
# project's measuring machine's, so a slower machine only reports them.
RUNS=${BENCH_RUNS:-3} bash bench/run.sh
case $? in
    0) count bench 1 0 0 ;;
    2) echo "bench: speed targets missed on this machine (reported, not failed)"; count bench 1 0 0 ;;
    *) count bench 0 1 0 ;;
esac

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
