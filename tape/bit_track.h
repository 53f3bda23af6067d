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

// Clocks are kept as steps from the bit before, in 16 bits (a cell is a few
// hundred entries even at 192 kHz), with every 64th in full.
constexpr std::size_t kClockMark = 64;
// A step that does not fit: the clock stands in `far` instead.
constexpr std::uint16_t kFarStep = 0xFFFF;

struct BitTrack {
    std::vector<std::uint8_t> packed;   // most significant bit first
    std::size_t count = 0;
    std::vector<std::uint16_t> steps;   // per bit: its clock less the bit before's
    std::vector<std::uint32_t> marks;   // the clock of every kClockMark-th bit
    std::vector<std::uint32_t> marksFar;  // how many far clocks come before it
    std::vector<std::uint32_t> far;     // clocks whose step is kFarStep
    std::uint32_t lastClock = 0;

    void bit(std::size_t clock, unsigned bit) {
        if (count % 8 == 0) packed.push_back(0);
        packed.back() = static_cast<std::uint8_t>(packed.back() | (bit & 1u) << (7 - count % 8));
        const auto c = static_cast<std::uint32_t>(clock);
        if (count % kClockMark == 0) {
            marks.push_back(c);
            marksFar.push_back(static_cast<std::uint32_t>(far.size()));
            steps.push_back(0);
        } else if (c - lastClock < kFarStep) {
            steps.push_back(static_cast<std::uint16_t>(c - lastClock));
        } else {
            steps.push_back(kFarStep);
            far.push_back(c);
        }
        lastClock = c;
        ++count;
    }
    void ones(std::size_t clock, std::size_t step, std::uint64_t n) {
        if (n > kSteadyOnesKept) n = kSteadyOnesKept;
        for (std::uint64_t i = 0; i < n; ++i) bit(clock + i * step, 1);
    }
    void reserve(std::size_t bits) {
        packed.reserve(bits / 8 + 1);
        steps.reserve(bits);
        marks.reserve(bits / kClockMark + 1);
        marksFar.reserve(bits / kClockMark + 1);
    }

    // The clock of bit i (i < count).
    std::uint32_t clockAt(std::size_t i) const {
        std::size_t m = i / kClockMark;
        std::uint32_t c = marks[m];
        std::size_t f = marksFar[m];
        for (std::size_t j = m * kClockMark + 1; j <= i; ++j) c = steps[j] == kFarStep ? far[f++] : c + steps[j];
        return c;
    }
};

// The clocks of a track in order, one step at a time.
struct ClockWalk {
    const BitTrack& track;
    std::size_t next = 0;  // the bit whose clock `clock` becomes at the next step
    std::uint32_t clock = 0;
    std::size_t far = 0;

    // The clock of bit `next`, then moves on; next < track.count.
    std::uint32_t step() {
        if (next % kClockMark == 0) {
            clock = track.marks[next / kClockMark];
            far = track.marksFar[next / kClockMark];
        } else {
            clock = track.steps[next] == kFarStep ? track.far[far++] : clock + track.steps[next];
        }
        ++next;
        return clock;
    }
};
