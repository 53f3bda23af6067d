#include "tape/bit_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/memory_sink.h"
#include "tests/support/tape_synth.h"

namespace {

// An edge signal as the decoder reads it: the entries before storedCount in
// blocks (each kept, or left out when it holds no pulse and dropEmpty is
// set), the rest one steady value.
struct Signal {
    std::vector<std::int16_t> packed;
    std::vector<std::uint64_t> kept;
    EdgeSignal signal;
};

Signal signalOf(const std::vector<std::int16_t>& edges, std::size_t storedCount, std::int16_t threshold,
                bool dropEmpty) {
    Signal s;
    s.kept.assign(keptMapWords(storedCount) + 1, 0);
    for (std::size_t first = 0; first < storedCount; first += kBlockEntries) {
        const std::size_t end = std::min(storedCount, first + kBlockEntries);
        const bool pulse = std::any_of(edges.begin() + first, edges.begin() + end,
                                       [&](std::int16_t e) { return e <= threshold; });
        if (dropEmpty && !pulse) continue;
        const std::size_t b = first / kBlockEntries;
        s.kept[b / kWordBlocks] |= std::uint64_t{1} << (b % kWordBlocks);
        s.packed.insert(s.packed.end(), edges.begin() + first, edges.begin() + end);
    }
    s.packed.push_back(0x5555);  // never read: past the stored blocks
    s.signal = {s.packed.data(), s.kept.data(), storedCount, edges.size(),
                storedCount < edges.size() ? edges[storedCount] : std::int16_t{0}};
    return s;
}

std::string bitsOf(const Bytes& bytes, const SyncFramer& framer) {
    std::string bits;
    for (std::uint8_t b : bytes)
        for (int i = 7; i >= 0; --i) bits += static_cast<char>('0' + ((b >> i) & 1));
    for (int i = static_cast<int>(framer.bitCount) - 1; i >= 0; --i)
        bits += static_cast<char>('0' + ((framer.shiftRegister >> i) & 1));
    return bits;
}

// The decoded bits as text. The framer starts past its sync search, so every
// eight bits arrive as a byte and the rest stay in its shift register.
std::string decodeSignal(const Signal& s, std::int16_t threshold, std::uint32_t rate) {
    Bytes bytes;
    auto framer = memoryFramer(bytes);
    framer->huntingSync = false;
    decodeBits(s.signal, threshold, rate, *framer);
    flushFramer(*framer);
    return bitsOf(bytes, *framer);
}

std::string decode(const std::vector<std::int16_t>& edges, std::int16_t threshold, std::uint32_t rate) {
    return decodeSignal(signalOf(edges, edges.size(), threshold, false), threshold, rate);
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

// Blocks without a pulse left out, and a steady tail given as one value,
// decode exactly as the full buffer does: every cut of a recording at
// several rates, with the steady level a pulse and not a pulse.
TEST(DecodeBits, LeftOutBlocksAndSteadyTailDecodeAsTheFullBuffer) {
    for (std::uint32_t rate : {300u, 500u, 11025u, 44100u, 96000u}) {
        const TimingCounts t = timingCounts(rate);
        // Cells with bits 1, 0, 1, 1 and gaps, then the cut.
        std::vector<std::int16_t> recorded(12 * t.stepCount + 7, 10);
        for (std::size_t cell : {0u, 1u, 3u, 4u, 7u}) {
            const std::size_t clock = cell * t.stepCount + cell % 3;
            recorded[clock] = -100;
            if (cell != 1) recorded[clock + (t.windowStart + t.windowEnd) / 2] = -100;
        }
        for (std::int16_t steady : {std::int16_t{-100}, std::int16_t{-25}, std::int16_t{10}}) {
            for (std::size_t cut = 0; cut < recorded.size(); cut += 1 + cut % 5) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, steady " << steady << ", cut at " << cut);
                std::vector<std::int16_t> edges(recorded.begin(), recorded.begin() + cut);
                edges.resize(cut + 3 * t.stepCount + 1 + cut % 2, steady);
                const std::string full = decode(edges, kThreshold, rate);
                ASSERT_EQ(decodeSignal(signalOf(edges, cut, kThreshold, true), kThreshold, rate), full);
                ASSERT_EQ(decodeSignal(signalOf(edges, cut, kThreshold, false), kThreshold, rate), full);
            }
        }
    }
}

TEST(DecodeBits, SteadyPulseTailIsAOneEveryStepUpToTheEnd) {
    // 4 GiB of a steady pulse at 11025 Hz: counted, not walked.
    const std::size_t entries = (std::size_t{1} << 32) - 2;
    const std::vector<std::int16_t> none;
    Signal s = signalOf(none, 0, 0, true);
    s.signal.entryCount = entries;
    s.signal.steadyValue = 0;
    Bytes bytes;
    auto framer = memoryFramer(bytes);
    decodeBits(s.signal, 0, 11025, *framer);
    flushFramer(*framer);
    const TimingCounts t = timingCounts(11025);
    const std::size_t bits = (entries - t.windowStart - 1) / t.stepCount + 1;
    EXPECT_EQ(bytes, Bytes(bits / 8, 0x00));  // all leader: no sync byte in a run of ones
}

}  // namespace
