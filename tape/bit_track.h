// The decoded bits kept in order, each with the entry of its cell's clock
// pulse: what a checker needs to find blocks at any bit offset and say where
// on the recording they lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A steady level that is a pulse decodes as ones to the end of the recording.
// Ones hold no sync byte, so past what the longest block could still take
// (5 + 65535 + 1 bytes after the sync byte) none is kept.
constexpr std::uint64_t kSteadyOnesKept = (5 + 65535 + 1) * 8;

struct BitTrack {
    std::vector<std::uint8_t> packed;   // most significant bit first
    std::vector<std::uint32_t> clocks;  // entry of each bit's clock pulse
    std::size_t count = 0;

    void bit(std::size_t clock, unsigned bit) {
        if (count % 8 == 0) packed.push_back(0);
        packed.back() = static_cast<std::uint8_t>(packed.back() | (bit & 1u) << (7 - count % 8));
        clocks.push_back(static_cast<std::uint32_t>(clock));
        ++count;
    }
    void ones(std::size_t clock, std::size_t step, std::uint64_t n) {
        if (n > kSteadyOnesKept) n = kSteadyOnesKept;
        for (std::uint64_t i = 0; i < n; ++i) bit(clock + i * step, 1);
    }
};
