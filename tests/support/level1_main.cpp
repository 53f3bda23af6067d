// tapewren_level1 LEADER LISTING.txt OUT.cas
// Writes the tape of a Level I BASIC program, typed as lines of "NUMBER TEXT",
// with LEADER zero bytes before its sync byte.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/level1_tape.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tapewren_level1 LEADER LISTING.txt OUT.cas\n");
        return 2;
    }
    const Bytes listing = readFileBytes(argv[2]);
    const std::string text(listing.begin(), listing.end());
    const Bytes tape = level1Tape(0x4200, basicMemory(parseBasicText(text)), std::strtoul(argv[1], nullptr, 10));
    if (!writeFileBytes(argv[3], tape)) {
        std::fprintf(stderr, "tapewren_level1: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
