#!/usr/bin/env bash
# The README's commands as a newcomer runs them: the convert command in a
# fresh copy of the tree (and once more with GoogleTest out of reach), the
# install, the packages and the manual page. Usage: readme_commands.sh BUILD
# (a configured build of this tree). Ends with: readme: N passed, N failed, N skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: readme_commands.sh BUILD}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAILED: $1"; failed=$((failed + 1)); }
skip() { echo "skipped: $1"; skipped=$((skipped + 1)); }

# A fresh copy of the tracked files, as a clone would have them.
fresh_copy() {
    mkdir -p "$1" && (cd "$root" && git ls-files -z | xargs -0 tar cf -) | tar xf - -C "$1"
}

# The first command of the README: build and convert the bundled example.
convert=$(awk '/convert the bundled example/ { found = 1 } found && /^    / { sub(/^    /, ""); print; exit }' "$root/README.md")
if [ -z "$convert" ]; then
    fail "the README's convert command is not found"
else
    fresh_copy "$scratch/clone"
    if (cd "$scratch/clone" && eval "$convert") > "$scratch/convert.log" 2>&1 &&
        cmp -s "$scratch/clone/build/hello.cas" "$root/examples/hello.cas" &&
        grep -q 'build/hello.cas' "$scratch/convert.log"; then
        pass
    else
        fail "convert command: $convert"; tail -5 "$scratch/convert.log"
    fi
    # The README's next command checks the example: one good BASIC program.
    check=$(awk '/check what is on it/ { found = 1 } found && /^    / { sub(/^    /, ""); print; exit }' "$root/README.md")
    if [ -n "$check" ] && (cd "$scratch/clone" && eval "$check") > "$scratch/check.log" 2>&1 &&
        grep -q 'hello.wav: 1 at 0:02.0  BASIC  4200-4228  40 bytes  2 lines  checksum OK' "$scratch/check.log" &&
        grep -q '^10 PRINT "HELLO FROM TAPEWREN"$' "$scratch/check.log"; then
        pass
    else
        fail "check command: $check"; tail -5 "$scratch/check.log"
    fi
    # The default configuration on a machine without GoogleTest.
    fresh_copy "$scratch/nogtest"
    if (cd "$scratch/nogtest" && cmake -S . -B build -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > cmake.log 2>&1 &&
        grep -q 'GoogleTest not found: the tests are left out' cmake.log &&
        cmake --build build --parallel >/dev/null 2>&1 &&
        ./build/tapewren examples/hello.wav build/hello.cas >/dev/null) &&
        cmp -s "$scratch/nogtest/build/hello.cas" "$root/examples/hello.cas"; then
        pass
    else
        fail "converter without GoogleTest"
    fi
fi

# cmake --install into a prefix of its own, then the installed program.
prefix=$scratch/prefix
if cmake --install "$build" --prefix "$prefix" >/dev/null &&
    [ -x "$prefix/bin/tapewren" ] && [ -f "$prefix/share/man/man1/tapewren.1" ] &&
    [ -x "$prefix/bin/tapewren-check" ] && [ -f "$prefix/share/man/man1/tapewren-check.1" ] &&
    "$prefix/bin/tapewren-check" "$root/examples/hello.cas" >/dev/null &&
    [ -x "$prefix/bin/tapewren-write" ] && [ -f "$prefix/share/man/man1/tapewren-write.1" ] &&
    "$prefix/bin/tapewren-write" "$root/examples/hello.cas" "$scratch/written.cas" >/dev/null &&
    [ -f "$prefix/share/doc/tapewren/README.md" ] && [ -f "$prefix/share/doc/tapewren/LICENSE" ] &&
    (cd "$scratch" && cp "$root/examples/hello.wav" . && "$prefix/bin/tapewren" hello.wav >/dev/null) &&
    cmp -s "$scratch/hello.CAS" "$root/examples/hello.cas"; then
    pass
else
    fail "cmake --install and the installed program"
fi

# The manual pages render, and the linters find nothing.
for page in "$root/doc/tapewren.1" "$root/doc/tapewren-check.1" "$root/doc/tapewren-write.1"; do
    if command -v man >/dev/null 2>&1; then
        if MANPAGER=cat MANWIDTH=80 man -l "$page" 2>&1 | grep -q 'EXIT STATUS'; then pass; else fail "man -l $page"; fi
    else
        skip "man is not installed"
    fi
    if command -v mandoc >/dev/null 2>&1; then
        lint=$(mandoc -T lint "$page" 2>&1)
        if [ -z "$lint" ]; then pass; else fail "mandoc -T lint: $lint"; fi
    else
        skip "mandoc is not installed"
    fi
    # A font macro alternates its arguments with no space between them: a
    # third argument of words (".BR x ): 255 zero bytes") runs them together.
    joined=$(awk '/^\.(BR|RB|IR|RI|BI|IB) / {
            line = $0; gsub(/"[^"]*"/, "Q", line); n = split(line, w, " ")
            for (i = 4; i <= n; ++i) if (w[i] ~ /^[A-Za-z][A-Za-z]+$/) { print FILENAME ":" FNR ": " $0; next }
        }' "$page")
    if [ -z "$joined" ]; then pass; else fail "words run together: $joined"; fi
    if command -v groff >/dev/null 2>&1; then
        lint=$(groff -ww -z -man "$page" 2>&1)
        if [ -z "$lint" ]; then pass; else fail "groff -ww -z: $lint"; fi
    else
        skip "groff is not installed"
    fi
done

# The packages.
if command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1; then
    rm -f "$build"/tapewren*.deb "$build"/tapewren*.tar.gz
    if (cd "$build" && cpack >/dev/null 2>&1); then
        deb=$(ls "$build"/tapewren_*.deb)
        info=$(dpkg-deb --info "$deb")
        contents=$(dpkg-deb --contents "$deb")
        if grep -q '^ Package: tapewren$' <<< "$info" && grep -q '^ Section: utils$' <<< "$info" &&
            grep -q '^ Depends: .*libc6' <<< "$info" && grep -q '^ Description: TRS-80 cassette tools: convert, check, recover and write tapes$' <<< "$info" &&
            { ! grep -q '^TAPEWREN_SNDFILE_FOUND:INTERNAL=ON' "$build/CMakeCache.txt" ||
                grep -q '^ Depends: .*libsndfile1' <<< "$info"; } &&
            grep -q ' \./usr/bin/tapewren$' <<< "$contents" &&
            grep -q ' \./usr/share/man/man1/tapewren\.1\.gz$' <<< "$contents" &&
            grep -q ' \./usr/bin/tapewren-check$' <<< "$contents" &&
            grep -q ' \./usr/share/man/man1/tapewren-check\.1\.gz$' <<< "$contents" &&
            grep -q ' \./usr/bin/tapewren-write$' <<< "$contents" &&
            grep -q ' \./usr/share/man/man1/tapewren-write\.1\.gz$' <<< "$contents" &&
            grep -q ' \./usr/share/doc/tapewren/copyright$' <<< "$contents"; then
            pass
        else
            fail "the .deb's control fields or contents"; echo "$info"; echo "$contents"
        fi
        # The listing whole first: grep -q would leave tar writing to a closed pipe.
        listing=$(tar tzf "$build"/tapewren-*.tar.gz)
        if grep -q '/bin/tapewren$' <<< "$listing" && grep -q '/bin/tapewren-write$' <<< "$listing"; then
            pass
        else
            fail "the .tar.gz"
        fi
        # In CI, as root on a machine of its own: the package installs and works.
        if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
            if apt-get install -y -qq "$deb" >/dev/null 2>&1 && [ "$(/usr/bin/tapewren --version)" = "tapewren 1.0" ] &&
                [ "$(/usr/bin/tapewren-check --version)" = "tapewren-check 1.0" ] &&
                [ "$(/usr/bin/tapewren-write --version)" = "tapewren-write 1.0" ] &&
                man -w tapewren >/dev/null 2>&1 && man -w tapewren-check >/dev/null 2>&1 &&
                man -w tapewren-write >/dev/null 2>&1; then
                pass
            else
                fail "apt-get install of the .deb"
            fi
            apt-get remove -y -qq tapewren >/dev/null 2>&1
        fi
        if command -v lintian >/dev/null 2>&1; then
            errors=$(lintian "$deb" 2>&1 | grep '^E:')
            if [ -z "$errors" ]; then pass; else fail "lintian: $errors"; fi
        else
            skip "lintian is not installed"
        fi
    else
        fail "cpack"
    fi
else
    skip "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are not installed: no .deb"
fi

# Every command the README and the guides show: run here, in a folder laid
# out as the tree is (build/ holding the programs), or named with the stage
# of tests/run_all.sh that runs it. A command shown and in neither fails.
shown_dir=$scratch/shown
mkdir -p "$shown_dir/build" "$shown_dir/examples"
cp "$root"/examples/* "$shown_dir/examples/"
for exe in tapewren tapewren-check tapewren-write; do ln -s "$build/$exe" "$shown_dir/build/$exe"; done
for name in "side 1.wav" side1.wav in.wav; do cp "$root/examples/hello.wav" "$shown_dir/$name"; done
have_sox=$(command -v sox || true)
if [ -n "$have_sox" ]; then
    sox "$root/examples/hello.wav" "$shown_dir/in.flac" && sox "$root/examples/hello.wav" -b 24 "$shown_dir/in24.wav"
fi
while IFS= read -r line; do
    command=${line%%  #*}
    command=${command%"${command##*[! ]}"}
    case $command in
        *"["* | *" | "* | *InFile* | "tapewren-write INPUT") continue ;;  # a synopsis
        *.wav:* | *.cas:*) continue ;;                                     # a line of a report
        "cmake -S . -B build && cmake --build build --parallel --target tapewren && "* | \
            "cmake --build build --parallel --target tapewren-check && "* | "cmake --install build" | \
            "cd build && cpack")
            continue ;;  # run above
        "bash tests/run_all.sh") continue ;;  # this run
        "bash bench/run.sh") continue ;;      # its benchmark stage
        "cmake --build build --target web") continue ;;  # its page stage
        "CXX=clang++ cmake -S . -B build-fuzz "* | "mkdir -p build-fuzz/corpus && "*) continue ;;  # its fuzzer stage
        "bash cmake/windows-sndfile.sh "* | "cmake -S . -B build-win "* | "cmake -S . -B build-win-lean "*)
            continue ;;  # its Windows stage
        ./build/tapewren* | tapewren* | sox* | ffmpeg*)
            case $command in
                sox* | ffmpeg*)
                    if [ -z "$have_sox" ] || ! command -v ffmpeg >/dev/null 2>&1; then
                        skip "sox or ffmpeg is not installed: $command"
                        continue
                    fi ;;
            esac
            run=${command/#ffmpeg /ffmpeg -y }
            (cd "$shown_dir" && PATH="$shown_dir/build:$PATH" eval "$run" > "$shown_dir/.out" 2>&1)
            code=$?
            if [ "$code" = 0 ]; then pass; else fail "a command shown exits $code: $command"; cat "$shown_dir/.out"; fi
            ;;
        *) fail "a command shown is run by no test: $command" ;;
    esac
done < <(cd "$root" && for f in README.md doc/*.md; do awk '/^    [^ ]/ { sub(/^    /, ""); print }' "$f"; done)

echo "readme: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
