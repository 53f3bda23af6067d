// The written signal: cells that keep time over a whole side, castool's
// pulse shape at any rate, the level's limits, the WAV header.
#include "write/recording.h"

#include <gtest/gtest.h>

#include <vector>

#include "tape/level1_signal.h"

namespace {

std::vector<std::uint8_t> written(const SignalFormat& f, const std::vector<std::uint8_t>& tape) {
    std::vector<std::uint8_t> out;
    SignalWriter w{f, {&out, [](void* c, const std::uint8_t* b, std::size_t n) {
                           auto* o = static_cast<std::vector<std::uint8_t>*>(c);
                           o->insert(o->end(), b, b + n);
                           return true;
                       }}};
    w.tape(tape.data(), tape.size());
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(w.samples, cellsSamples(tape.size() * 8, f.rate));
    return out;
}

TEST(Recording, CellsKeepTimeOverA45MinuteSide) {
    for (const std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        const std::uint64_t cells = 45ull * 60 * 250;
        // Exactly the side's length in samples: no drift from summing cells.
        EXPECT_EQ(cellsSamples(cells, rate), 45ull * 60 * rate);
        for (std::uint64_t k = 1; k < 2000; ++k) {
            const std::uint64_t length = cellsSamples(k, rate) - cellsSamples(k - 1, rate);
            EXPECT_LE(length * 1000, (rate * 4 + 1000) * 1ull);
            EXPECT_GE(length * 1000 + 1000, rate * 4ull);
        }
    }
}

TEST(Recording, CastoolsPulseShapeAtItsRate) {
    // At 22,050 Hz: 88 or 89 samples a cell, each lobe 6 samples, the data pulse 44 in.
    const SignalFormat f{22050, 16, 16383};
    const std::vector<std::uint8_t> s = written(f, {0x80});
    auto at = [&](std::size_t n) { return static_cast<std::int16_t>(s[2 * n] | s[2 * n + 1] << 8); };
    for (std::size_t n = 0; n < 6; ++n) EXPECT_EQ(at(n), 16383);
    for (std::size_t n = 6; n < 12; ++n) EXPECT_EQ(at(n), -16383);
    for (std::size_t n = 12; n < 44; ++n) EXPECT_EQ(at(n), 0);
    for (std::size_t n = 44; n < 50; ++n) EXPECT_EQ(at(n), 16383);
    for (std::size_t n = 50; n < 56; ++n) EXPECT_EQ(at(n), -16383);
    EXPECT_EQ(at(88), 16383);  // the next cell's clock
    EXPECT_EQ(at(88 + 44), 0); // a 0: no data pulse
    // 8-bit samples centred on 128.
    const std::vector<std::uint8_t> e = written({8000, 8, 64}, {0xFF});
    EXPECT_EQ(e[0], 192);
    EXPECT_EQ(e[2], 64);
    EXPECT_EQ(e[16], 192);
}

TEST(Recording, LevelsStayWithinWhatTheConverterReads) {
    EXPECT_EQ(peakForLevel(-6, 16), 16383);  // half scale: the fall between lobes fits 16 bits
    EXPECT_EQ(peakForLevel(-20, 16), 3277);
    EXPECT_EQ(peakForLevel(-6, 8), 64);
    EXPECT_EQ(peakForLevel(-40, 8), 1);
}

TEST(Recording, TheCanonicalHeader) {
    const std::vector<std::uint8_t> h = waveHeader({44100, 16, 1}, 1000);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    EXPECT_EQ(h[4] | h[5] << 8, 36 + 2000);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(h[22], 1);           // mono
    EXPECT_EQ(h[32], 2);           // block alignment
    EXPECT_EQ(h[34], 16);          // bits
    EXPECT_EQ(h[40] | h[41] << 8, 2000);
    EXPECT_EQ(waveHeader({8000, 8, 1}, 5)[32], 1);
}

}  // namespace
