/*
 * Feeds hand-made and random samples to the edge pass and compares the outcome with values worked
 * out by hand or by a plain reference computation. runPass lets the pass read through a reader
 * that can stop early, and Pass holds the result with the two buffers it filled: the packed
 * entries and the map of kept blocks. Neither buffer can be read alone, so stored() joins them
 * into one list by entry number. The last test calls the kernels directly, because there the
 * packed order and the map themselves must agree.
 */
#include "tape/edge_signal.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "tests/support/reference.h"
#include "tests/support/tape_synth.h"

namespace {

WaveFormat format(unsigned channels, unsigned bits) {
    WaveFormat f{};
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    // Zero channels count as one here, so that the alignment is not 0: runPass divides by it to
    // get the number of frames.
    f.nBlockAlign = static_cast<std::uint16_t>(std::max(1u, channels) * bits / 8);
    f.nSamplesPerSec = 44100;
    return f;
}

// Low byte first, negative values in two's complement: -300 is 0xFED4 and goes out as D4, FE.
Bytes le16s(std::initializer_list<int> samples) {
    Bytes out;
    for (int s : samples) {
        out.push_back(static_cast<std::uint8_t>(s));
        out.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return out;
}

// Hands out the first `limit` bytes of the data, then ends.
struct LimitedReader {
    const Bytes* data;
    // Must not exceed the size of the data, since limitedRead copies up to it without looking at
    // the size.
    std::size_t limit;
    std::size_t pos = 0;
};

std::size_t limitedRead(void* context, std::uint8_t* into, std::size_t count) {
    auto& r = *static_cast<LimitedReader*>(context);
    // A request across the limit gets the bytes that are left, and each later one gets 0, which is
    // how the source shows its end.
    std::size_t n = std::min(count, r.limit - r.pos);
    std::copy(r.data->begin() + r.pos, r.data->begin() + r.pos + n, into);
    r.pos += n;
    return n;
}

// The edge pass over a data chunk of which the file holds `available` bytes.
struct Pass {
    EdgeSignalResult r;
    // Entries of the kept blocks only, back to back, so an index here is not an entry number once
    // a block has been left out.
    std::vector<std::int16_t> packed;
    // One bit for each block, the lowest bit of a word standing for its first block.
    std::vector<std::uint64_t> kept;

    bool keptBlock(std::size_t b) const { return (kept[b / kWordBlocks] >> (b % kWordBlocks)) & 1; }
    // The stored entries; nullopt where a block was left out.
    std::vector<std::optional<std::int16_t>> stored() const {
        std::vector<std::optional<std::int16_t>> out(r.signal.storedCount);
        // The slot moves on only through kept blocks, while j counts entries of the whole signal.
        // The last block may be short, hence the min with the size.
        std::size_t slot = 0;
        for (std::size_t first = 0; first < out.size(); first += kBlockEntries) {
            if (!keptBlock(first / kBlockEntries)) continue;
            for (std::size_t j = first; j < std::min(out.size(), first + kBlockEntries); ++j) out[j] = packed[slot++];
        }
        return out;
    }
};

// The data must hold at least one whole frame: n frames give n - 1 entries, and with no frame that
// subtraction would wrap round. The header size and frame count come from the whole data even when
// fewer bytes are available, which is what makes a cut file.
Pass runPass(const Bytes& data, std::size_t available, const WaveFormat& f, EdgeKernel kernel = edgeBlocks) {
    LimitedReader reader{&data, available};
    ByteSource source{&reader, limitedRead, [](void*, std::uint64_t) { return true; }};
    const std::size_t frames = data.size() / f.nBlockAlign;
    Bytes window(data.size());
    Pass p;
    // A slot the pass counts but does not write would come back as 0x5555, where a zero could be
    // taken for the edge of a silent stretch.
    p.packed.assign(frames - 1, 0x5555);
    p.kept.assign(keptMapWords(frames - 1), 0);
    p.r = readEdgeSignal(source, static_cast<std::uint32_t>(data.size()), frames, f, window.data(), p.packed.data(),
                         p.kept.data(), kernel);
    return p;
}

struct EdgeCase {
    const char* what;
    WaveFormat format;
    Bytes samples;
    std::vector<std::int16_t> edges;
};

// Mono entries are a sample minus the next one, kept to 16 bits: 20000 - (-20000) = 40000 comes
// back as 40000 - 65536 = -25536. In 16-bit stereo the sum of the two differences is halved before
// it is stored.
TEST(EdgeSignal, EdgeValuesOfEveryLayout) {
    const EdgeCase cases[] = {
        {"8-bit mono", format(1, 8), {128, 200, 0, 255}, {-72, 200, -255}},
        {"16-bit mono wraps", format(1, 16), le16s({20000, -20000, 32767, -32768}), {-25536, 12769, -1}},
        {"8-bit stereo L=R", format(2, 8), {10, 10, 30, 30}, {-40}},
        // (L[k] - L[k+1]) + (L[k] - R[k+1]); R[k] is never read.
        {"8-bit stereo", format(2, 8), {255, 7, 0, 0, 0, 255}, {510, -255}},
        {"16-bit stereo L=R", format(2, 16), le16s({100, 100, -300, -300}), {400}},
        // (2*-32768 - 32767 - 32767) / 2 = -65535 -> wraps to 1; -3/2 truncates to -1.
        {"16-bit stereo wraps", format(2, 16), le16s({-32768, 0, 32767, 32767, 32767, 32767}), {1, 0}},
        {"16-bit stereo truncates", format(2, 16), le16s({0, 0, 1, 2}), {-1}},
        {"three channels use the stereo step", format(3, 8), {1, 2, 3, 4, 5, 6}, {2 - 7}},
        {"24-bit read as 16-bit stereo", format(2, 24), le16s({0, 0, 5, 5, 0, 0}), {-5}},
        {"zero channels read as mono", format(0, 8), {9, 1}, {8}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One block, kept: the running threshold starts at 8191.
        const Pass p = runPass(c.samples, c.samples.size(), c.format);
        std::vector<std::int16_t> stored;
        for (const auto& e : p.stored()) {
            ASSERT_TRUE(e.has_value());
            stored.push_back(*e);
        }
        EXPECT_EQ(stored, c.edges);
        // The extremes start the wrong way round, so that the first edge replaces both.
        std::int16_t lo = 32767, hi = -32768;
        for (std::int16_t e : c.edges) lo = std::min(lo, e), hi = std::max(hi, e);
        EXPECT_EQ(p.r.result.stats.edgeMin, lo);
        EXPECT_EQ(p.r.result.stats.edgeMax, hi);
        EXPECT_EQ(p.r.signal.entryCount, c.edges.size());
    }
}

// The steepest rise is the most negative entry, because an entry is the earlier sample minus the
// later one. For 0, 255, 0, 200 the entries are -255, 255, -200, and -255 / 4 = -63.75 gives -63.
// With no entries the minimum keeps its start of 32767, and 32767 / 4 gives 8191.
TEST(EdgeSignal, ThresholdIsAQuarterOfTheSteepestRiseTruncated) {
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
        const Pass p = runPass(c.samples, c.samples.size(), format(1, 8));
        EXPECT_EQ(p.r.result.stats.edgeMin, c.edgeMin);
        EXPECT_EQ(p.r.result.stats.edgeMax, c.edgeMax);
        EXPECT_EQ(p.r.result.pulseThreshold, c.threshold);
    }
    // Division truncates towards zero: -1001 / 4 is -250, where an arithmetic shift right by two
    // would give -251.
    EXPECT_EQ(pulseThresholdOf({-1001, 0}), -250);
    EXPECT_EQ(pulseThresholdOf({-1000, 0}), -250);
    EXPECT_EQ(pulseThresholdOf({-32768, 0}), -8192);
}

TEST(EdgeSignal, MissingFramesRepeatTheLastFullFrame) {
    const WaveFormat f = format(2, 8);
    // Frames (L,R): (10,20) (30,40) (50,60) (70,80); the file stops after 5 bytes.
    const Bytes data = {10, 20, 30, 40, 50, 60, 70, 80};
    // Five bytes are two full frames and half of a third; the odd byte, 50, must not reach any
    // entry.
    Pass p = runPass(data, 5, f);
    // Full frames: 0 and 1. Entry 0 is real; later entries compare frame 1
    // with itself: 2*30 - (30 + 40) = -10.
    EXPECT_EQ(p.r.signal.storedCount, 1u);
    // entryCount goes by the declared frames, four of them and so three entries, while storedCount
    // covers only pairs of frames that were both read.
    EXPECT_EQ(p.r.signal.entryCount, 3u);
    EXPECT_EQ(p.stored(), (std::vector<std::optional<std::int16_t>>{2 * 10 - (30 + 40)}));
    EXPECT_EQ(p.r.signal.steadyValue, -10);
    // The figures take in the repeated entries as well: the one real entry is -50, so the maximum
    // of -10 can only come from the steady value.
    EXPECT_EQ(p.r.result.stats.edgeMin, -50);
    EXPECT_EQ(p.r.result.stats.edgeMax, -10);

    // Nothing read in full: all frames count as zeros.
    p = runPass(data, 1, f);
    EXPECT_EQ(p.r.signal.storedCount, 0u);
    EXPECT_EQ(p.r.signal.steadyValue, 0);
    EXPECT_EQ(p.r.result.stats.edgeMin, 0);
    EXPECT_EQ(p.r.result.stats.edgeMax, 0);
}

// Quiet noise with a spike now and then, so that blocks with and without
// a pulse are met.
Bytes noisyData(const WaveFormat& f, std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    const unsigned channels = f.nChannels > 1 ? 2 : 1;
    Bytes data;
    for (std::size_t i = 0; i < frames * channels; ++i) {
        const unsigned r = random();
        // About one sample in 97 is a spike. The quiet 8-bit samples lie between 124 and 131, so
        // two quiet mono neighbours differ by 7 at most.
        const bool spike = r % 97 == 0;
        if (f.wBitsPerSample <= 8) {
            data.push_back(static_cast<std::uint8_t>(spike ? (r >> 8) : 124 + (r >> 8) % 8));
        } else {
            const int v = spike ? static_cast<int>((r >> 8) % 40000) - 20000 : static_cast<int>((r >> 8) % 400) - 200;
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return data;
}

// Every block left out holds no pulse under the final threshold, every
// block kept holds the true values, whichever kernel runs: the reason the
// decoder cannot tell the difference.
TEST(EdgeSignal, BlocksLeftOutHoldNoPulse) {
    // A block is judged while the minimum is still being gathered. The minimum can only fall, and
    // a quarter of it with it, so the final threshold is no higher than the one a block was left
    // out against, and that decision stays right.
    const struct {
        unsigned channels, bits;
    } layouts[] = {{1, 8}, {1, 16}, {2, 8}, {2, 16}};
    for (const auto& l : layouts) {
        for (EdgeKernel kernel : {edgeBlocksPortable, edgeBlocks}) {
            SCOPED_TRACE(testing::Message() << l.channels << " ch " << l.bits << "-bit"
                                            << (kernel == edgeBlocks ? " dispatched" : " portable"));
            const WaveFormat f = format(l.channels, l.bits);
            // Over two read chunks, ending inside a block.
            const Bytes data = noisyData(f, ((2u << 20) + 37) / f.nBlockAlign, l.channels * 10 + l.bits);
            const Pass p = runPass(data, data.size(), f, kernel);
            const std::vector<std::int16_t> all = referenceEdges(data, data.size() / f.nBlockAlign, f);
            ASSERT_EQ(p.r.signal.storedCount, all.size());
            const auto stored = p.stored();
            std::size_t left = 0;
            for (std::size_t k = 0; k < all.size(); ++k) {
                if (stored[k]) {
                    ASSERT_EQ(*stored[k], all[k]) << k;
                } else {
                    ++left;
                    // Strictly above: an entry equal to the threshold must be stored too.
                    ASSERT_GT(all[k], p.r.result.pulseThreshold) << k;
                }
            }
            EXPECT_GT(left, all.size() / 4);  // the point of it: most blocks are not stored
            // Taken over every entry, those of left-out blocks included, so leaving a block out
            // must not keep it from the figures.
            const std::int16_t lo = *std::min_element(all.begin(), all.end());
            const std::int16_t hi = *std::max_element(all.begin(), all.end());
            EXPECT_EQ(p.r.result.stats.edgeMin, lo);
            EXPECT_EQ(p.r.result.stats.edgeMax, hi);
        }
    }
}

// The vector kernel stores exactly what the plain loop stores.
TEST(EdgeSignal, VectorKernelMatchesThePlainLoop) {
    if (!vectorKernelInUse()) GTEST_SKIP() << "skipped: this processor has no AVX2";
    for (FrameLayout layout : {FrameLayout::Mono8, FrameLayout::Mono16, FrameLayout::Stereo8, FrameLayout::Stereo16}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const std::size_t entries = 7 * kWordEntries + 300;
        std::mt19937 random(static_cast<unsigned>(layout) + 1);
        // One frame more than entries, because the last entry needs the frame after it.
        Bytes frames((entries + 1) * frameStep(layout));
        for (auto& b : frames) b = static_cast<std::uint8_t>(random());  // full-range values: wrap-around
        for (std::size_t i = 0; i < frames.size(); i += 1 + random() % 700) frames[i] = 0x80;
        struct Out {
            std::vector<std::int16_t> packed;
            std::vector<std::uint64_t> kept;
            EdgePass pass;
        };
        auto run = [&](EdgeKernel kernel) {
            Out o{std::vector<std::int16_t>(entries, 0), std::vector<std::uint64_t>(keptMapWords(entries), 0), {}};
            // The pass points into the vectors of o. Returning o hands on their storage rather
            // than copying it, and after the run only the counts and figures of the pass are read.
            o.pass = {o.packed.data(), o.kept.data(), 0, 0, kEdgeStatsStart};
            kernel(frames.data(), layout, entries, o.pass);
            // Cut to what was counted, so that the comparison below covers stored entries and not
            // the zeros behind them.
            o.packed.resize(o.pass.packedCount);
            return o;
        };
        const Out plain = run(edgeBlocksPortable);
        const Out vector = run(edgeBlocks);
        EXPECT_EQ(vector.pass.packedCount, plain.pass.packedCount);
        EXPECT_EQ(vector.packed, plain.packed);
        EXPECT_EQ(vector.kept, plain.kept);
        EXPECT_EQ(vector.pass.stats.edgeMin, plain.pass.stats.edgeMin);
        EXPECT_EQ(vector.pass.stats.edgeMax, plain.pass.stats.edgeMax);
        EXPECT_EQ(vector.pass.entriesDone, entries);
    }
}

}  // namespace
