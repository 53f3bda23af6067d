#include "tape/bit_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_sink.h"
#include "tests/support/tape_synth.h"

namespace {

// The decoded bits as text. The framer starts past its sync search, so every
// eight bits arrive as a byte and the rest stay in its shift register.
std::string decode(const std::vector<std::int16_t>& edges, std::int16_t threshold, std::uint32_t rate) {
    Bytes bytes;
    SyncFramer framer{memorySink(bytes)};
    framer.huntingSync = false;
    decodeBits(edges.data(), edges.size(), threshold, rate, framer);
    std::string bits;
    for (std::uint8_t b : bytes)
        for (int i = 7; i >= 0; --i) bits += static_cast<char>('0' + ((b >> i) & 1));
    for (int i = static_cast<int>(framer.bitCount) - 1; i >= 0; --i)
        bits += static_cast<char>('0' + ((framer.shiftRegister >> i) & 1));
    return bits;
}

// Quiet entries of value 10 with pulses (-100) at the given places.
std::vector<std::int16_t> withPulses(std::size_t size, std::initializer_list<std::size_t> pulses) {
    std::vector<std::int16_t> edges(size, 10);
    for (std::size_t p : pulses) edges[p] = -100;
    return edges;
}

constexpr std::int16_t kThreshold = -25;

TEST(TimingCounts, AtCommonAndExtremeRates) {
    struct Case {
        std::uint32_t rate, windowStart, windowEnd, stepCount;
    };
    const Case cases[] = {
        {8000, 14, 19, 29},     {11025, 20, 27, 40},    {22050, 40, 54, 80},
        {44100, 80, 108, 160},  {48000, 87, 117, 174},  {275, 0, 0, 1},
        {70399, 127, 172, 255}, {96000, 174, 235, 349}, {192000, 348, 470, 698},
    };
    for (const Case& c : cases) {
        const TimingCounts t = timingCounts(c.rate);
        EXPECT_EQ(t.windowStart, c.windowStart) << c.rate;
        EXPECT_EQ(t.windowEnd, c.windowEnd) << c.rate;
        EXPECT_EQ(t.stepCount, c.stepCount) << c.rate;
    }
}

TEST(DecodeBits, DataWindowBoundsAt44100) {
    struct Case {
        std::size_t offset;
        const char* bit;
    };
    const Case cases[] = {{79, "0"}, {80, "1"}, {108, "1"}, {109, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(decode(withPulses(300, {5, 5 + c.offset}), kThreshold, 44100), c.bit);
    }
}

TEST(DecodeBits, CellsAnchorOnTheirOwnClockPulse) {
    // Clock pulses after gaps of different lengths; the step (160) passes
    // over the data pulse of each cell.
    const auto edges = withPulses(1200, {0, 90, 400, 900, 990});
    EXPECT_EQ(decode(edges, kThreshold, 44100), "101");
}

TEST(DecodeBits, EndOfTheBuffer) {
    // A clock pulse needs windowStart + 1 entries, itself included.
    EXPECT_EQ(decode(withPulses(81, {0}), kThreshold, 44100), "0");
    EXPECT_EQ(decode(withPulses(80, {0}), kThreshold, 44100), "");
    // Window cut at the last entry: the bit is still decided.
    EXPECT_EQ(decode(withPulses(90, {0, 89}), kThreshold, 44100), "1");
    EXPECT_EQ(decode(withPulses(100, {0}), kThreshold, 44100), "0");
    // No clock pulse at all, or nothing to read.
    EXPECT_EQ(decode(withPulses(500, {}), kThreshold, 44100), "");
    EXPECT_EQ(decode({}, kThreshold, 44100), "");
}

TEST(DecodeBits, SilenceIsAOneEveryStep) {
    // Every entry is a pulse: cells at 0, 160, 320, 480; the one at 640 has
    // fewer than 81 entries left.
    const std::vector<std::int16_t> silence(700, 0);
    EXPECT_EQ(decode(silence, 0, 44100), "1111");
    // At 275 to 550 Hz the clock pulse lies in its own window.
    EXPECT_EQ(decode(withPulses(10, {0, 3}), kThreshold, 300), "11");
}

TEST(DecodeBits, ZeroStepDecodesNothingInsteadOfSpinning) {
    EXPECT_EQ(decode(std::vector<std::int16_t>(50, 0), 0, 274), "");
}

}  // namespace
