#!/usr/bin/env bash
# Builds libsndfile and its codecs (libogg, FLAC, libvorbis, Opus, mpg123,
# LAME) as static libraries for 64-bit Windows with MinGW-w64, from the
# Debian source packages (apt-get source; a deb-src entry must be there).
#   cmake/windows-sndfile.sh [-j JOBS] PREFIX [WORK]
# PREFIX gets include/ and lib/; WORK (default PREFIX-src) the sources and
# build folders; JOBS compilers at once (default: one a processor). A
# library already in PREFIX is not built again. Writes PREFIX/codecs.txt:
# one line per codec, "built" or "not built".
set -uo pipefail
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = -j ] || [ "${1:-}" = --jobs ]; then
    jobs=${2:-}
    shift 2 2>/dev/null || shift
fi
if [ $# -lt 1 ] || ! [ "$jobs" -ge 1 ] 2>/dev/null; then
    echo "usage: cmake/windows-sndfile.sh [-j JOBS] PREFIX [WORK]" >&2
    exit 2
fi
prefix=$(realpath -m "$1")
work=$(realpath -m "${2:-$1-src}")
here=$(cd "$(dirname "$0")" && pwd)
host=x86_64-w64-mingw32
mkdir -p "$prefix" "$work"
log="$work/build.log"
: >"$log"
rm -f "$work/.sources-said"

toolchain="$work/toolchain.cmake"
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc)
set(CMAKE_CXX_COMPILER $host-g++)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# The package's source tree, with Debian's patches, in WORK.
source_tree() {  # package folder-glob
    local dir
    dir=$(find "$work" -maxdepth 1 -type d -name "$2" | head -1)
    if [ -z "$dir" ]; then
        (cd "$work" && apt-get source -qq "$1" >>"$log" 2>&1)
        # An unsigned tarball's missing .asc fails the download, not the tarball.
        if ! find "$work" -maxdepth 1 -type d -name "$2" | grep -q .; then
            local dsc
            dsc=$(find "$work" -maxdepth 1 -name "${1}_*.dsc" | head -1)
            [ -n "$dsc" ] && (cd "$work" && dpkg-source -x --no-check "$(basename "$dsc")" >>"$log" 2>&1)
        fi
        dir=$(find "$work" -maxdepth 1 -type d -name "$2" | head -1)
        [ -z "$dir" ] && said_sources
    fi
    echo "$dir"
}

# Said once, at the first source that cannot be had: apt-get source needs
# the archive's source packages listed. (Each step asks in a subshell.)
said_sources() {
    [ -f "$work/.sources-said" ] && return
    : >"$work/.sources-said"
    echo "windows-sndfile: apt-get source found no source package. It needs a deb-src" >&2
    echo "entry beside each deb one: in /etc/apt/sources.list.d/debian.sources make" >&2
    echo "\"Types: deb\" read \"Types: deb deb-src\" (or, in /etc/apt/sources.list, copy" >&2
    echo "each \"deb \" line as \"deb-src \"), then run apt-get update, as root." >&2
}

cmake_build() {  # source-dir name [cmake args...]
    local src=$1 name=$2
    shift 2
    cmake -S "$src" -B "$work/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >>"$log" 2>&1 &&
        cmake --build "$work/build-$name" -j "$jobs" >>"$log" 2>&1 &&
        cmake --install "$work/build-$name" >>"$log" 2>&1
}

built() { [ -f "$prefix/lib/$1" ]; }

status=()
step() {  # codec library package glob builder...
    local codec=$1 lib=$2 package=$3 glob=$4
    shift 4
    if built "$lib"; then status+=("$codec built"); return 0; fi
    local src
    src=$(source_tree "$package" "$glob")
    if [ -n "$src" ] && "$@" "$src" && built "$lib"; then
        status+=("$codec built")
    else
        status+=("$codec not built")
        echo "windows-sndfile: $codec not built (see $log)" >&2
    fi
}

ogg() { cmake_build "$1" ogg -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF; }
flac() {
    cmake_build "$1" flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}
vorbis() { cmake_build "$1" vorbis; }
# Opus 1.3.1's tarball lacks a file its CMake build includes: configure it.
autotools_build() {  # source-dir name [configure args...]
    local src=$1 b="$work/build-$2"
    shift 2
    mkdir -p "$b" && (cd "$b" && "$src/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
        "$@" >>"$log" 2>&1 && make -j "$jobs" >>"$log" 2>&1 && make install >>"$log" 2>&1)
}
# No fortified string calls: MinGW has them only in libssp.
opus() { autotools_build "$1" opus --disable-doc --disable-extra-programs --disable-stack-protector CFLAGS="-O2 -D_FORTIFY_SOURCE=0"; }
mpg123() { cmake_build "$1/ports/cmake" mpg123 -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF -DNETWORK=OFF; }
lame() { autotools_build "$1" lame --disable-frontend --disable-decoder --disable-gtktest; }
# FLAC is linked statically: its headers must not ask for a DLL.
sndfile() {
    cmake_build "$1" sndfile -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
        -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
}

step ogg libogg.a libogg 'libogg-*' ogg
step flac libFLAC.a flac 'flac-*' flac
step vorbis libvorbis.a libvorbis 'libvorbis-*' vorbis
step opus libopus.a opus 'opus-*' opus
step mpg123 libmpg123.a mpg123 'mpg123-*' mpg123
step lame libmp3lame.a lame 'lame-*' lame
step sndfile libsndfile.a libsndfile 'libsndfile-*' sndfile
printf '%s\n' "${status[@]}" >"$prefix/codecs.txt"
cat "$prefix/codecs.txt"
built libsndfile.a
