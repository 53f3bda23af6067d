// The 500-baud cells read as the Level II ROM reads them: each bit timed
// from its own clock pulse, so that gaps after bits, spread cells, displaced
// pulses and a leader ramping up to speed give the tape's bytes with no cell
// in doubt; and the pulses as the machine's latch sees them, which read a
// quiet 8-bit tape through a steep band-pass, with a click standing out.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "level1/bit_view.h"
#include "reading/tape_bits.h"
#include "tests/support/irregular_tape.h"
#include "tests/support/memory_sink.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

// A leader of zero bytes, the sync byte, and bytes of every value.
Bytes payload() {
    Bytes b;
    std::mt19937 random(5);
    for (int k = 0; k < 300; ++k) b.push_back(static_cast<std::uint8_t>(random()));
    return b;
}

Bytes image(const Bytes& after) {
    Bytes t(64, 0);
    t.push_back(0xA5);
    t.insert(t.end(), after.begin(), after.end());
    return t;
}

RecordingBits read(const Bytes& wav) {
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    EXPECT_EQ(header.outcome, HeaderOutcome::Ok);
    return decodeRecordingBits(source, header);
}

// The bytes after the first sync byte behind a leader, and the cells in
// doubt among them.
struct After {
    Bytes bytes;
    std::size_t doubts = 0;
};

After afterSync(const BitTrack& t, const std::vector<std::uint8_t>& doubt, std::size_t count) {
    const BitView view{t.packed.data(), t.count};
    std::size_t zeros = 0;
    for (std::size_t i = 0; i + 8 <= t.count; ++i) {
        if (bitAt(view, i) == 0) {
            ++zeros;
            continue;
        }
        if (zeros < 32 || byteAt(view, i) != 0xA5) {
            zeros = 0;
            continue;
        }
        After a;
        for (std::size_t k = i + 8; k + 8 <= t.count && a.bytes.size() < count; k += 8) {
            a.bytes.push_back(byteAt(view, k));
            for (std::size_t b = k; b < k + 8 && b < doubt.size(); ++b) a.doubts += doubt[b];
        }
        return a;
    }
    return {};
}

Irregular settings(const std::string& words, double rate) {
    Irregular how;
    how.baud = 500;
    how.rate = rate;
    std::istringstream in(words);
    std::string word, error;
    while (in >> word) EXPECT_TRUE(parseIrregular(word, how, error)) << error;
    return how;
}

TEST(MachineCells, TheTapesBytesWhereverItsCellsLie) {
    const Bytes bytes = payload();
    const struct {
        const char* name;
        const char* words;
    } cases[] = {
        {"gaps of 0.1-1.0 ms after bits", "gapChance=0.3 gapLo=0.0001 gapHi=0.001"},
        {"gaps of 4.4 ms every 8 cells", "gapEvery8=0.0044"},
        {"cells spread to 2.03-2.39 ms", "cellLo=0.00203 cellHi=0.00239 byteStretch=0.00025"},
        {"pulses displaced 0.13-0.18 ms", "displaceChance=0.05 displaceLo=0.00013 displaceHi=0.00018"},
        {"clock to data 0.84-1.11 ms", "clockToDataLo=0.00084 clockToDataHi=0.00111"},
        {"a leader ramping from 0.7 ms", "leaderRampFrom=0.0007"},
        {"3 % slow, three-lobed", "speed=0.97 form=threelobe pulseSeconds=0.0004"},
    };
    for (const double rate : {44100.0, 22050.0})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + " Hz");
            const Irregular how = settings(c.words, rate);
            const RecordingBits bits = read(agedWav(drawIrregular(image(bytes), how), rate, how.bits));
            const After machine = afterSync(bits.level2Machine, bits.level2MachineDoubt, bytes.size());
            EXPECT_EQ(machine.bytes, bytes);
            EXPECT_EQ(machine.doubts, 0u);
        }
    // castool's pulses, 3 % fast and slow: the same.
    for (const double speed : {0.97, 1.03}) {
        Playback pb;
        pb.baud = 500;
        pb.castool = true;
        pb.speed = speed;
        pb.rate = 22050;
        pb.bandwidthHz = 0;
        const RecordingBits bits = read(agedWav(playTape(image(bytes), pb), pb.rate));
        const After machine = afterSync(bits.level2Machine, bits.level2MachineDoubt, bytes.size());
        EXPECT_EQ(machine.bytes, bytes) << speed;
        EXPECT_EQ(machine.doubts, 0u) << speed;
    }
}

TEST(FallingPulses, AQuietTapeThroughASteepBandPass) {
    const Bytes bytes = payload();
    for (const double rate : {44100.0, 22050.0})
        for (const double speed : {0.98, 1.02}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, speed " + std::to_string(speed));
            Irregular how = settings("amplitude=0.9 bits=8 hiss=0.01 bandLow=300 bandHigh=3000 form=sine pulseSeconds=0.0004", rate);
            how.speed = speed;
            const RecordingBits bits = read(agedWav(drawIrregular(image(bytes), how), rate, how.bits));
            const After fallen = afterSync(bits.level2Fall, bits.level2FallDoubt, bytes.size());
            EXPECT_EQ(fallen.bytes, bytes);
            EXPECT_EQ(fallen.doubts, 0u);
        }
}

TEST(FallingPulses, AClickInACellStandsOut) {
    const Bytes bytes = payload();
    Irregular how = settings("", 44100);
    Signal s = drawIrregular(image(bytes), how);
    // In the data window of a 0 cell after the sync byte (and its pause of
    // 1 ms): a click four times a pulse, which falls steeply through the level.
    std::size_t cell = 8 * 100;
    while (bytes[cell / 8] >> (7 - cell % 8) & 1) ++cell;
    addClick(s, how.rate, 0.3 + static_cast<double>(65 * 8 + cell) * 0.002 + 0.001 + 0.0009, 4 * how.amplitude);
    const RecordingBits bits = read(agedWav(s, how.rate));
    const After fallen = afterSync(bits.level2Fall, bits.level2FallDoubt, bytes.size());
    ASSERT_EQ(fallen.bytes.size(), bytes.size());
    EXPECT_GT(fallen.doubts, 0u);
}

}  // namespace
