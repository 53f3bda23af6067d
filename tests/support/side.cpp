/*
 * Builds a cassette side by appending each part to samples in the order of the calls, until wav
 * packs them into a file. Silence, hiss and pops are centred on -2000, the level the recorder's
 * 16-bit samples have between pulses. Keep rate unchanged between calls, as the header holds just
 * one.
 */
#include "tests/support/side.h"

#include <algorithm>
#include <random>

void Side::program(const Bytes& tape) {
    const Bytes data = synthesiseSamples(tape, {rate, 16, 1});
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(data[i] | data[i + 1] << 8));
}

void Side::silence(double seconds) {
    samples.insert(samples.end(), static_cast<std::size_t>(seconds * rate), -2000);
}

void Side::hiss(double seconds, int amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-amplitude, amplitude);
    for (std::size_t i = 0, n = static_cast<std::size_t>(seconds * rate); i < n; ++i)
        samples.push_back(-2000 + noise(random));
}

void Side::pop(int height) {
    samples.push_back(-2000 + height);
    samples.push_back(-2000);
}

Bytes Side::wav() const {
    Bytes data;
    data.reserve(samples.size() * 2);
    for (int s : samples) {
        // A pop of 40000 gives the sample 38000, clamped to 32767; a bare cast would wrap it to a
        // negative value.
        const auto v = static_cast<std::uint16_t>(std::clamp(s, -32768, 32767));
        data.push_back(static_cast<std::uint8_t>(v));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return waveFile({rate, 16, 1}, data);
}
