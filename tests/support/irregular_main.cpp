// tapewren_irregular IN.cas OUT.wav [key=value]...
// Records the bytes of IN.cas with the irregular timing the settings give
// (tests/support/irregular_tape.h names them), as a WAV file.
#include <cstdio>
#include <string>

#include "tests/support/irregular_tape.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tapewren_irregular IN.cas OUT.wav [key=value]...\n");
        return 2;
    }
    Irregular how;
    for (int k = 3; k < argc; ++k) {
        std::string error;
        if (!parseIrregular(argv[k], how, error)) {
            std::fprintf(stderr, "tapewren_irregular: %s\n", error.c_str());
            return 2;
        }
    }
    const Bytes tape = readFileBytes(argv[1]);
    if (tape.empty() || (how.baud != 250 && how.baud != 500 && how.baud != 1500) || (how.bits != 8 && how.bits != 16)) {
        std::fprintf(stderr, "tapewren_irregular: an image, baud 250, 500 or 1500, bits 8 or 16\n");
        return 2;
    }
    if (!writeFileBytes(argv[2], agedWav(drawIrregular(tape, how), how.rate, how.bits))) {
        std::fprintf(stderr, "tapewren_irregular: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
