// Samples of any depth brought to the 16 bits the converter reads, rounded
// and clipped exactly as sox does when it writes 16-bit PCM without dither
// (sox -D in -b 16 out.wav): each sample first as sox's own 32-bit sample,
// then rounded to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

// A float sample (full scale +-1.0) as a 32-bit sample: scaled by 2^31,
// rounded half away from zero, clipped. NaN reads as silence.
std::int32_t floatTo32(double sample);

// A 32-bit sample as 16 bits: the nearest, halves upward, clipped at the top.
inline std::int16_t sample32To16(std::int32_t sample) {
    if (sample > 0x7FFF7FFF) return 0x7FFF;
    return static_cast<std::int16_t>(((static_cast<std::uint32_t>(sample) ^ 0x80000000u) + 0x8000u) >> 16 ^ 0x8000u);
}

// Frames of `channels` 32-bit samples as little-endian 16-bit frames of the
// first `kept` channels (one or two).
void packFrames16(const std::int32_t* samples, std::size_t frames, unsigned channels, unsigned kept,
                  std::uint8_t* out);
void packFrames16(const double* samples, std::size_t frames, unsigned channels, unsigned kept, std::uint8_t* out);
