// tapewren_synth RATE BITS CHANNELS IN.cas OUT.wav
// Records the bytes of IN.cas as a Level I tape.
#include <cstdio>
#include <cstdlib>

#include "tests/support/tape_synth.h"

// Turns a file of tape bytes into a WAV recording by way of synthesiseSamples and waveFile. The
// format is checked before any file is touched, and text that is no number parses as 0 and is
// refused there. Exit code 2 means bad arguments, 1 a failed write.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: tapewren_synth RATE BITS CHANNELS IN.cas OUT.wav\n");
        return 2;
    }
    SynthFormat format;
    format.rate = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    format.bits = static_cast<unsigned>(std::atoi(argv[2]));
    format.channels = static_cast<unsigned>(std::atoi(argv[3]));
    if (format.rate == 0 || (format.bits != 8 && format.bits != 16) ||
        (format.channels != 1 && format.channels != 2)) {
        std::fprintf(stderr, "tapewren_synth: rate > 0, bits 8 or 16, channels 1 or 2\n");
        return 2;
    }
    const Bytes tape = readFileBytes(argv[4]);
    if (!writeFileBytes(argv[5], waveFile(format, synthesiseSamples(tape, format)))) {
        std::fprintf(stderr, "tapewren_synth: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
