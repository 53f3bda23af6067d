// Test-side recorder: writes a Level I (250 baud) recording of given bytes.
// A clock pulse every 4 ms, a data pulse 2 ms after it for each 1 bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct SynthFormat {
    std::uint32_t rate = 44100;
    unsigned bits = 8;      // 8 (unsigned) or 16 (signed)
    unsigned channels = 1;  // 1 or 2; both channels carry the pulses
};

// The data chunk's bytes for the given tape bytes, most significant bit
// first, with a little silence before and after.
Bytes synthesiseSamples(const Bytes& tapeBytes, const SynthFormat& format);

// A canonical 44-byte-header WAV file around the samples.
Bytes waveFile(const SynthFormat& format, const Bytes& samples);

// Leader of zero bytes, the sync byte, then the payload: what a tape holds.
Bytes tapeImage(const Bytes& payload, std::size_t leaderBytes = 32);

Bytes readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const Bytes& bytes);
