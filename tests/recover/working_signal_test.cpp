// Working samples: the vector path against the plain loop, and the builder
// fed in pieces of any size against one read of the whole.
#include "recover/working_signal.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Block size comes out in whole bytes for the 8 and 16 bits used here: 2 channels of 16 bits make
// 4. Fields not set stay zero.
WaveFormat formatOf(std::uint32_t rate, unsigned bits, unsigned channels) {
    WaveFormat f{};
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nSamplesPerSec = rate;
    return f;
}

struct Collect {
    std::vector<std::int32_t> values;
    // Appends a copy, so values stay in call order and the pointer need hold only during the call.
    void take(const std::int32_t* v, std::size_t n) { values.insert(values.end(), v, v + n); }
};

TEST(WorkingSignal, FactorsAndSums) {
    EXPECT_EQ(workingFormat(formatOf(44100, 16, 2)).factor, 4u);
    EXPECT_EQ(workingFormat(formatOf(96000, 16, 2)).factor, 10u);
    EXPECT_EQ(workingFormat(formatOf(11025, 8, 1)).factor, 1u);
    EXPECT_EQ(workingFormat(formatOf(8000, 8, 1)).factor, 1u);
    // 8-bit samples centred, channels added, frames summed.
    const std::uint8_t frames[] = {130, 126, 200, 100};
    std::int32_t out[2];
    workingSamples(frames, 2, workingFormat(formatOf(22050, 8, 2)), out);
    // 2 - 2 + 72 - 28 = 44: the factor at 22,050 Hz is 2, so both stereo frames go into one value.
    EXPECT_EQ(out[0], (130 - 128) + (126 - 128) + (200 - 128) + (100 - 128));
    const std::uint8_t wide[] = {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80};  // no 16-bit wrap
    workingSamples(wide, 2, workingFormat(formatOf(22050, 16, 1)), out);
    // Two full-scale samples give 65,534, more than 16 bits hold.
    EXPECT_EQ(out[0], 2 * 32767);
    workingSamples(wide + 4, 2, workingFormat(formatOf(22050, 16, 1)), out);
    EXPECT_EQ(out[0], -2 * 32768);
}

TEST(WorkingSignal, VectorPathMatchesThePlainLoop) {
    std::mt19937 random(9);
    std::vector<std::uint8_t> bytes(40000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 96000u, 192000u, 33075u})
        for (unsigned bits : {8u, 16u})
            for (unsigned channels : {1u, 2u}) {
                const WorkingFormat f = workingFormat(formatOf(rate, bits, channels));
                // Whole groups only, less one group to leave room for starting at byte 1. With
                // one-byte frames and factor 1 that is 39,999 frames, ending exactly at the last
                // of the 40,000 bytes.
                const std::size_t frames = bytes.size() / f.step / f.factor * f.factor - f.factor;
                std::vector<std::int32_t> fast(frames / f.factor), plain(frames / f.factor);
                workingSamples(bytes.data() + 1, frames, f, fast.data());  // unaligned on purpose
                workingSamplesPortable(bytes.data() + 1, frames, f, plain.data());
                EXPECT_EQ(fast, plain) << rate << " " << bits << " " << channels;
            }
}

TEST(WorkingSignal, PiecesOfAnySizeGiveTheSameSamples) {
    std::mt19937 random(4);
    std::vector<std::uint8_t> bytes(30011);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const WorkingFormat f = workingFormat(formatOf(96000, 16, 2));
    Collect whole, pieces;
    WorkingBuilder<Collect>{f, whole}.feed(bytes.data(), bytes.size());
    WorkingBuilder<Collect> builder{f, pieces};
    for (std::size_t at = 0; at < bytes.size();) {
        // Pieces of 0 to 69 bytes cut frames and 40-byte groups anywhere, so the builder must
        // carry a partial one into the next feed.
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, random() % 70);
        builder.feed(bytes.data() + at, n);
        at += n;
    }
    EXPECT_EQ(pieces.values, whole.values);
    // A group is 10 frames of 4 bytes: 30,011 bytes make 750 values, and the 11 bytes left over
    // give none.
    EXPECT_EQ(whole.values.size(), bytes.size() / 40);
}

}  // namespace
