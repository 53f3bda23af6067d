#include "tape/edge_signal.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tape_synth.h"

namespace {

WaveFormat format(unsigned channels, unsigned bits) {
    WaveFormat f{};
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nSamplesPerSec = 44100;
    return f;
}

Bytes le16s(std::initializer_list<int> samples) {
    Bytes out;
    for (int s : samples) {
        out.push_back(static_cast<std::uint8_t>(s));
        out.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return out;
}

struct EdgeCase {
    const char* what;
    WaveFormat format;
    Bytes samples;
    std::size_t frameCount;
    std::vector<std::int16_t> edges;
};

TEST(BuildEdges, EdgeValuesOfEveryLayout) {
    const EdgeCase cases[] = {
        {"8-bit mono", format(1, 8), {128, 200, 0, 255}, 4, {-72, 200, -255}},
        {"16-bit mono wraps", format(1, 16), le16s({20000, -20000, 32767, -32768}), 4, {-25536, 12769, -1}},
        {"8-bit stereo L=R", format(2, 8), {10, 10, 30, 30}, 2, {-40}},
        // (L[k] - L[k+1]) + (L[k] - R[k+1]); R[k] is never read.
        {"8-bit stereo", format(2, 8), {255, 7, 0, 0, 0, 255}, 3, {510, -255}},
        {"16-bit stereo L=R", format(2, 16), le16s({100, 100, -300, -300}), 2, {400}},
        // (2*-32768 - 32767 - 32767) / 2 = -65535 -> wraps to 1; -3/2 truncates to -1.
        {"16-bit stereo wraps", format(2, 16), le16s({-32768, 0, 32767, 32767, 32767, 32767}), 3, {1, 0}},
        {"16-bit stereo truncates", format(2, 16), le16s({0, 0, 1, 2}), 2, {-1}},
        {"three channels use the stereo step", format(3, 8), {1, 2, 3, 4, 5, 6}, 2, {2 - 7}},
        {"24-bit read as 16-bit stereo", format(2, 24), le16s({0, 0, 5, 5}), 2, {-5}},
        {"zero channels read as mono", format(0, 8), {9, 1}, 2, {8}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int16_t> edges(c.frameCount - 1, 0x5555);
        const EdgeResult r = buildEdges(c.samples.data(), c.frameCount, c.format, edges.data());
        EXPECT_EQ(edges, c.edges);
        std::int16_t lo = 32767, hi = -32768;
        for (std::int16_t e : c.edges) lo = std::min(lo, e), hi = std::max(hi, e);
        EXPECT_EQ(r.stats.edgeMin, lo);
        EXPECT_EQ(r.stats.edgeMax, hi);
    }
}

TEST(BuildEdges, ThresholdIsAQuarterOfTheSteepestRiseTruncated) {
    struct Case {
        Bytes samples;
        std::int16_t edgeMin, edgeMax, threshold;
    };
    const Case cases[] = {
        {{7}, 32767, -32768, 8191},          // one frame: no entries
        {{50, 50, 50}, 0, 0, 0},             // silence
        {{0, 3, 3}, -3, 0, 0},               // a rise of 1 to 3 gives 0
        {{0, 4}, -4, -4, -1},
        {{0, 255, 0, 200}, -255, 255, -63},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> edges(c.samples.size() - 1);
        const EdgeResult r = buildEdges(c.samples.data(), c.samples.size(), format(1, 8), edges.data());
        EXPECT_EQ(r.stats.edgeMin, c.edgeMin);
        EXPECT_EQ(r.stats.edgeMax, c.edgeMax);
        EXPECT_EQ(r.pulseThreshold, c.threshold);
    }
    EXPECT_EQ(pulseThresholdOf({-1001, 0}), -250);
    EXPECT_EQ(pulseThresholdOf({-1000, 0}), -250);
    EXPECT_EQ(pulseThresholdOf({-32768, 0}), -8192);
}

// Hands out the first `limit` bytes of the data, then ends.
struct LimitedReader {
    const Bytes* data;
    std::size_t limit;
    std::size_t pos = 0;
};

std::size_t limitedRead(void* context, std::uint8_t* into, std::size_t count) {
    auto& r = *static_cast<LimitedReader*>(context);
    std::size_t n = std::min(count, r.limit - r.pos);
    std::copy(r.data->begin() + r.pos, r.data->begin() + r.pos + n, into);
    r.pos += n;
    return n;
}

EdgeResult readEdges(const Bytes& data, std::size_t available, const WaveFormat& f,
                     std::vector<std::int16_t>& edges) {
    LimitedReader reader{&data, available};
    ByteSource source{&reader, limitedRead, [](void*, std::uint64_t) { return true; }};
    const std::size_t frames = data.size() / f.nBlockAlign;
    Bytes buffer(data.size());
    edges.assign(frames - 1, 0x5555);
    return readAndBuildEdges(source, static_cast<std::uint32_t>(data.size()), frames, f, buffer.data(),
                             edges.data());
}

TEST(ReadAndBuildEdges, MatchesTheWholePassAcrossChunks) {
    // Over 2 MiB of 16-bit stereo, so entries span the boundaries of read chunks.
    SynthFormat sf{44100, 16, 2};
    Bytes payload(20, 0x3C);
    Bytes data = synthesiseSamples(tapeImage(payload, 1500), sf);
    data.resize(data.size() - data.size() % 4);
    ASSERT_GT(data.size(), 2u << 20);
    const WaveFormat f = format(2, 16);
    std::vector<std::int16_t> whole(data.size() / 4 - 1);
    const EdgeResult expected = buildEdges(data.data(), data.size() / 4, f, whole.data());

    std::vector<std::int16_t> edges;
    const EdgeResult r = readEdges(data, data.size(), f, edges);
    EXPECT_EQ(edges, whole);
    EXPECT_EQ(r.stats.edgeMin, expected.stats.edgeMin);
    EXPECT_EQ(r.stats.edgeMax, expected.stats.edgeMax);
    EXPECT_EQ(r.pulseThreshold, expected.pulseThreshold);
}

TEST(ReadAndBuildEdges, MissingFramesRepeatTheLastFullFrame) {
    const WaveFormat f = format(2, 8);
    // Frames (L,R): (10,20) (30,40) (50,60) (70,80); the file stops after 5 bytes.
    const Bytes data = {10, 20, 30, 40, 50, 60, 70, 80};
    std::vector<std::int16_t> edges;
    const EdgeResult r = readEdges(data, 5, f, edges);
    // Full frames: 0 and 1. Entry 0 is real; later entries compare frame 1
    // with itself: 2*30 - (30 + 40) = -10.
    EXPECT_EQ(edges, (std::vector<std::int16_t>{2 * 10 - (30 + 40), -10, -10}));
    EXPECT_EQ(r.stats.edgeMin, -50);
    EXPECT_EQ(r.stats.edgeMax, -10);

    // Nothing read in full: all frames count as zeros.
    readEdges(data, 1, f, edges);
    EXPECT_EQ(edges, (std::vector<std::int16_t>{0, 0, 0}));
}

}  // namespace
