// Recordings made by the test recorder go through the edge pass, the
// decoder and the framer and come out as the bytes that were recorded.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/reference.h"
#include "tests/support/tape_synth.h"

namespace {

Bytes decodeRecording(const Bytes& samples, const SynthFormat& sf) {
    WaveFormat f{};
    f.nChannels = static_cast<std::uint16_t>(sf.channels);
    f.wBitsPerSample = static_cast<std::uint16_t>(sf.bits);
    f.nBlockAlign = static_cast<std::uint16_t>(sf.channels * sf.bits / 8);
    f.nSamplesPerSec = sf.rate;
    return fastConversion(samples, static_cast<std::uint32_t>(samples.size()), f).image;
}

TEST(DecodeChain, RecordedBytesComeBackAtEveryLayoutAndRate) {
    Bytes payload;
    for (int i = 0; i < 256; ++i) payload.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    payload.push_back(0xA5);  // a sync byte among the data is ordinary data
    const Bytes tape = tapeImage(payload, 16);
    const SynthFormat formats[] = {
        {8000, 8, 1},   {11025, 8, 2},  {22050, 16, 1}, {44100, 16, 2},
        {48000, 8, 1},  {96000, 16, 2}, {192000, 16, 1}, {70399, 8, 2},
    };
    for (const SynthFormat& sf : formats) {
        SCOPED_TRACE(testing::Message() << sf.rate << " Hz " << sf.bits << "-bit " << sf.channels << " ch");
        EXPECT_EQ(decodeRecording(synthesiseSamples(tape, sf), sf), tape);
    }
}

}  // namespace
