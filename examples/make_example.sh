#!/usr/bin/env bash
# Rewrites the bundled example: the BASIC program in hello.bas as a Level I
# tape (64 leader bytes), recorded at 11,025 Hz 8-bit mono by the project's
# own tape writer. Usage: make_example.sh BUILD (a build with the tests).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: make_example.sh BUILD}
"$build/tests/support/tapewren_level1" 64 "$here/hello.bas" "$here/hello.cas"
"$build/tests/support/tapewren_synth" 11025 8 1 "$here/hello.cas" "$here/hello.wav"
