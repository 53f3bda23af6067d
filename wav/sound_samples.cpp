/*
 * Turns decoded frames into packed 16-bit ones. Both packFrames16 overloads run the same pack loop
 * and differ only in the step to 32 bits: integers pass unchanged, doubles go through floatTo32.
 */
#include "wav/sound_samples.h"

#include <cmath>

std::int32_t floatTo32(double sample) {
    const double scaled = sample * 2147483648.0;
    // NaN would fail the comparisons below and reach the cast, which is undefined for it.
    if (std::isnan(scaled)) return 0;
    // The cast cuts toward zero, so a half is added outward first: -2.5 becomes -3. The limit is
    // tested before the cast, as an out-of-range one is undefined.
    if (scaled < 0) return scaled <= -2147483648.5 ? INT32_MIN : static_cast<std::int32_t>(scaled - 0.5);
    return scaled >= 2147483647.5 ? INT32_MAX : static_cast<std::int32_t>(scaled + 0.5);
}

namespace {

inline void put16(std::uint8_t* at, std::int16_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    at[0] = static_cast<std::uint8_t>(u);
    at[1] = static_cast<std::uint8_t>(u >> 8);
}

template <typename Sample, typename To32>
void pack(const Sample* samples, std::size_t frames, unsigned channels, unsigned kept, std::uint8_t* out, To32 to32) {
    // Steps over all channels but writes the first kept, so kept must not exceed channels and out
    // needs frames * kept * 2 bytes.
    for (std::size_t f = 0; f < frames; ++f, samples += channels)
        for (unsigned c = 0; c < kept; ++c, out += 2) put16(out, sample32To16(to32(samples[c])));
}

}  // namespace

void packFrames16(const std::int32_t* samples, std::size_t frames, unsigned channels, unsigned kept,
                  std::uint8_t* out) {
    pack(samples, frames, channels, kept, out, [](std::int32_t s) { return s; });
}

void packFrames16(const double* samples, std::size_t frames, unsigned channels, unsigned kept, std::uint8_t* out) {
    pack(samples, frames, channels, kept, out, floatTo32);
}
