// The methods' tracks handed over as bytes come back as they were, and bytes
// that are not such tracks give none.
#include "recover/track_bytes.h"

#include <gtest/gtest.h>

#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

// A made-up machine-code program, twice over with its leaders.
Bytes twoPrograms() {
    Bytes memory(300);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 37 + 11);
    Bytes tape = level1Tape(0x4A00, memory, 64);
    const Bytes again = tape;
    tape.insert(tape.end(), again.begin(), again.end());
    return tape;
}

std::vector<MethodTrack> tracksOf(const Bytes& wav) {
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    EXPECT_EQ(header.outcome, HeaderOutcome::Ok);
    return recoverTracks(source, header);
}

void expectSame(const std::vector<MethodTrack>& a, const std::vector<MethodTrack>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].method->name);
        EXPECT_EQ(a[i].method, b[i].method);
        EXPECT_EQ(a[i].bits.count, b[i].bits.count);
        EXPECT_EQ(a[i].bits.lastClock, b[i].bits.lastClock);
        EXPECT_EQ(a[i].bits.packed, b[i].bits.packed);
        EXPECT_EQ(a[i].bits.steps, b[i].bits.steps);
        EXPECT_EQ(a[i].bits.marks, b[i].bits.marks);
        EXPECT_EQ(a[i].bits.marksFar, b[i].bits.marksFar);
        EXPECT_EQ(a[i].bits.far, b[i].bits.far);
        EXPECT_EQ(a[i].doubtful, b[i].doubtful);
    }
}

// castool's pulses and ours, off speed, with clicks (bits in doubt) and a
// silence long enough that clocks stand apart (far steps).
TEST(TrackBytes, TracksComeBackAsTheyWere) {
    for (const bool castool : {true, false}) {
        SCOPED_TRACE(castool ? "castool" : "ours");
        Playback p;
        p.castool = castool;
        p.rate = castool ? 22050 : 44100;
        p.speed = castool ? 1.0 : 0.97;
        Signal s = playTape(twoPrograms(), p);
        addClick(s, p.rate, 1.0, 1.5);
        addClick(s, p.rate, 2.5, 0.8);
        dropout(s, p.rate, 3.0, 4.0, 0);
        const std::vector<MethodTrack> tracks = tracksOf(agedWav(s, p.rate));
        std::size_t far = 0, doubtful = 0;
        for (const MethodTrack& t : tracks) {
            far += t.bits.far.size();
            for (const std::uint8_t d : t.doubtful) doubtful += d != 0;
        }
        EXPECT_GT(far, 0u) << "the fixture gives no far step";
        EXPECT_GT(doubtful, 0u) << "the fixture gives no bit in doubt";
        const std::vector<std::uint8_t> bytes = trackBytes(tracks);
        const auto again = tracksFromBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(again);
        expectSame(tracks, *again);
    }
}

TEST(TrackBytes, BytesThatAreNotTracksGiveNone) {
    Playback p;
    Signal s = playTape(twoPrograms(), p);
    dropout(s, p.rate, 2.0, 2.0, 0);
    const std::vector<std::uint8_t> bytes = trackBytes(tracksOf(agedWav(s, p.rate)));
    // Cut short anywhere, or one byte too many.
    for (std::size_t n = 0; n < bytes.size(); n += 1 + n / 64)
        EXPECT_FALSE(tracksFromBytes(bytes.data(), n)) << "cut at " << n;
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(tracksFromBytes(longer.data(), longer.size()));
    // A method this build lacks, and a length no bytes can hold.
    std::vector<std::uint8_t> renamed = bytes;
    renamed[9] ^= 0x20;
    EXPECT_FALSE(tracksFromBytes(renamed.data(), renamed.size()));
    std::vector<std::uint8_t> huge = bytes;
    const std::size_t nameLength = huge[8];
    for (unsigned i = 0; i < 8; ++i) huge[9 + nameLength + 12 + i] = 0xFF;  // the first array's length
    EXPECT_FALSE(tracksFromBytes(huge.data(), huge.size()));
}

}  // namespace
