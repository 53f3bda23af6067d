// The program's own stages (rolling window, blocks left out, steady tail,
// vector kernel) against the straightforward conversion, on recordings of
// every kind: the bytes and the three figures must be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/reference.h"
#include "tests/support/tape_synth.h"

namespace {

struct Recording {
    std::string name;
    WaveFormat format;
    Bytes data;             // what the file holds
    std::uint32_t dataSize;  // what its header declares
};

WaveFormat formatOf(std::uint32_t rate, unsigned bits, unsigned channels, unsigned blockAlign = 0) {
    WaveFormat f{};
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f.nBlockAlign = static_cast<std::uint16_t>(blockAlign ? blockAlign : channels * ((bits + 7) / 8));
    f.nSamplesPerSec = rate;
    return f;
}

Bytes tapeOf(std::size_t payloadBytes) {
    Bytes payload;
    for (std::size_t i = 0; i < payloadBytes; ++i) payload.push_back(static_cast<std::uint8_t>(i * 73 + 5));
    return tapeImage(payload, 8);
}

Recording recorded(std::string name, const SynthFormat& sf, std::size_t payloadBytes) {
    const Bytes data = synthesiseSamples(tapeOf(payloadBytes), sf);
    return {std::move(name), formatOf(sf.rate, sf.bits, sf.channels), data, static_cast<std::uint32_t>(data.size())};
}

Bytes noise(std::size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    Bytes data(bytes);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

std::vector<Recording> recordings() {
    std::vector<Recording> r;
    const unsigned layouts[][2] = {{8, 1}, {16, 1}, {8, 2}, {16, 2}};
    for (std::uint32_t rate : {275u, 300u, 549u, 550u, 8000u, 11025u, 22050u, 44100u, 48000u, 70399u, 96000u, 192000u}) {
        for (const auto& l : layouts) {
            const SynthFormat sf{rate, l[0], l[1]};
            const std::string name = std::to_string(rate) + " Hz " + std::to_string(l[0]) + "-bit " +
                                     std::to_string(l[1]) + " ch";
            Recording whole = recorded(name, sf, rate >= 44100 ? 40 : 12);
            r.push_back(whole);
            // Cut files: the header declares more than the file holds.
            Recording cut = whole;
            cut.name += ", cut, steady tail";
            cut.dataSize = whole.dataSize + 3 * rate;
            r.push_back(cut);
            // Cut inside the last cell's window, mid-frame.
            Recording inWindow = whole;
            const std::size_t frame = whole.format.nBlockAlign;
            const std::size_t lastCell = whole.data.size() - frame * (rate * 24 / 1000);
            inWindow.data.resize(lastCell - lastCell % frame + frame * (rate / 551 + 1) + frame / 2);
            inWindow.name += ", cut in the last window";
            inWindow.dataSize = whole.dataSize * 2;
            r.push_back(inWindow);
        }
    }
    // Over several read chunks, so that words and blocks span them.
    r.push_back(recorded("long 44100 Hz 16-bit stereo", {44100, 16, 2}, 700));
    r.push_back(recorded("long 22050 Hz 8-bit mono", {22050, 8, 1}, 2500));

    // A steady tail that is a pulse: the last frame's right sample far above its left.
    Recording pulseTail = recorded("steady tail that is a pulse", {11025, 8, 2}, 30);
    pulseTail.data.insert(pulseTail.data.end(), {0, 255});
    pulseTail.dataSize = static_cast<std::uint32_t>(pulseTail.data.size() + 200000);
    r.push_back(pulseTail);
    Recording pulseTail16 = recorded("16-bit steady tail that is a pulse", {22050, 16, 2}, 30);
    pulseTail16.data.insert(pulseTail16.data.end(), {0x00, 0x80, 0xFF, 0x7F});
    pulseTail16.dataSize = static_cast<std::uint32_t>(pulseTail16.data.size() + 300000);
    r.push_back(pulseTail16);

    // Odd block alignments: frames counted by nBlockAlign, read at the step.
    for (unsigned align : {3u, 5u, 6u, 7u}) {
        Recording odd = recorded("block alignment " + std::to_string(align), {22050, 16, 2}, 20);
        odd.format = formatOf(22050, align >= 6 ? 24 : 16, align >= 6 ? 2 : 1, align);
        odd.dataSize -= odd.dataSize % align == 0 ? 1 : 0;
        r.push_back(odd);
    }
    Recording threeChannels = recorded("three channels", {11025, 8, 2}, 20);
    threeChannels.format = formatOf(11025, 8, 3);
    r.push_back(threeChannels);

    r.push_back({"noise 8-bit mono", formatOf(44100, 8, 1), noise(3 << 20, 1), 3 << 20});
    r.push_back({"noise 16-bit stereo", formatOf(48000, 16, 2), noise(3 << 20, 2), 3 << 20});
    r.push_back({"noise, cut", formatOf(22050, 16, 1), noise(1 << 20, 3), 5 << 20});
    r.push_back({"silence", formatOf(44100, 8, 1), Bytes(1 << 20, 128), 1 << 20});
    r.push_back({"silence, cut", formatOf(22050, 16, 2), Bytes(4000, 0), 1 << 22});
    r.push_back({"nothing held", formatOf(11025, 8, 1), {}, 100000});
    r.push_back({"one frame", formatOf(11025, 16, 2), {1, 2, 3, 4}, 4});
    r.push_back({"two frames", formatOf(11025, 8, 1), {0, 200}, 2});

    // A loud click at the very end: the threshold falls late, after most
    // blocks were already judged against a higher one.
    for (const unsigned* l : {layouts[0], layouts[3]}) {
        Recording click = recorded("late click " + std::to_string(l[0]) + "-bit", {44100, l[0], l[1]}, 300);
        const std::size_t at = click.data.size() - 40 * click.format.nBlockAlign;
        for (std::size_t i = at; i < at + click.format.nBlockAlign; ++i)
            click.data[i] = static_cast<std::uint8_t>(l[0] == 8 ? 0 : ((i - at) % 2 ? 0x80 : 0x00));
        for (std::size_t i = at + click.format.nBlockAlign; i < at + 2 * click.format.nBlockAlign; ++i)
            click.data[i] = static_cast<std::uint8_t>(l[0] == 8 ? 255 : ((i - at) % 2 ? 0x7F : 0xFF));
        r.push_back(click);
    }
    return r;
}

TEST(Differential, FastPathsGiveTheReferenceBytesAndFigures) {
    for (const Recording& rec : recordings()) {
        SCOPED_TRACE(rec.name);
        const Conversion expected = referenceConversion(rec.data, rec.dataSize, rec.format);
        EXPECT_EQ(fastConversion(rec.data, rec.dataSize, rec.format), expected);
        EXPECT_EQ(fastConversion(rec.data, rec.dataSize, rec.format, edgeBlocksPortable), expected);
    }
}

// The recordings made for this table really do decode: it is not a table of
// empty images agreeing with each other.
TEST(Differential, TableHoldsRealTapes) {
    std::size_t decoded = 0;
    for (const Recording& rec : recordings()) {
        const Bytes image = referenceConversion(rec.data, rec.dataSize, rec.format).image;
        const Bytes tape = tapeOf(rec.format.nSamplesPerSec >= 44100 ? 40 : 12);
        if (image.size() >= tape.size() && std::equal(tape.begin(), tape.end(), image.begin())) ++decoded;
    }
    EXPECT_GE(decoded, 20u);
}

}  // namespace
