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

// The two programs played as castool plays them, or by our pulses off speed.
Playback playback(bool castool, double rate, double speed) {
    Playback p;
    p.castool = castool;
    p.rate = rate;
    p.speed = speed;
    return p;
}

std::vector<MethodTrack> tracksOf(const Bytes& wav, const std::vector<const RecoveryMethod*>& methods = mixMethods()) {
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    EXPECT_EQ(header.outcome, HeaderOutcome::Ok);
    return recoverTracks(source, header, methods);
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
        const Playback p = castool ? playback(true, 22050, 1.0) : playback(false, 44100, 0.97);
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
        // Two blocks, one after the other, as two instances hand them over.
        const auto half = static_cast<std::ptrdiff_t>(tracks.size() / 2);
        std::vector<std::uint8_t> two = trackBytes({tracks.begin(), tracks.begin() + half});
        const std::vector<std::uint8_t> rest = trackBytes({tracks.begin() + half, tracks.end()});
        two.insert(two.end(), rest.begin(), rest.end());
        const auto both = tracksFromBytes(two.data(), two.size());
        ASSERT_TRUE(both);
        expectSame(tracks, *both);
    }
}

// The page reads the methods in two parts, one instance each: a method's
// track is the same whichever others run beside it.
TEST(TrackBytes, EachMethodReadsAloneAsWithTheOthers) {
    for (const bool castool : {true, false}) {
        SCOPED_TRACE(castool ? "castool" : "ours");
        const Playback p = castool ? playback(true, 22050, 1.0) : playback(false, 48000, 1.03);
        Signal s = playTape(twoPrograms(), p);
        addClick(s, p.rate, 1.0, 1.5);
        addNoise(s, p.rate, 0.05, 7);
        dropout(s, p.rate, 3.0, 0.2, 0.1);
        const Bytes wav = agedWav(s, p.rate);
        const std::vector<const RecoveryMethod*> all = mixMethods(false);
        const auto half = static_cast<std::ptrdiff_t>(all.size() / 2);
        std::vector<MethodTrack> apart = tracksOf(wav, {all.begin(), all.begin() + half});
        for (MethodTrack& t : tracksOf(wav, {all.begin() + half, all.end()})) apart.push_back(std::move(t));
        expectSame(tracksOf(wav, all), apart);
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
    std::vector<std::uint8_t> unknown = bytes;
    unknown[8] = static_cast<std::uint8_t>(kMethodCount);
    EXPECT_FALSE(tracksFromBytes(unknown.data(), unknown.size()));
    std::vector<std::uint8_t> huge = bytes;
    for (unsigned i = 0; i < 8; ++i) huge[8 + 1 + 12 + i] = 0xFF;  // the first array's length
    EXPECT_FALSE(tracksFromBytes(huge.data(), huge.size()));
}

}  // namespace
