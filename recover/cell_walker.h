// The bit-cell decoding of the recovery methods: the converter's walk from
// clock pulse to clock pulse, on full-width values of one stream, with a
// threshold per bucket, cell timings fixed or measured from the clock-to-
// clock spacing, and clicks cut out. Each bit says whether its cell was
// doubtful: a click under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recover/streams.h"
#include "tape/bit_track.h"

struct WalkerConfig {
    Stream stream = Stream::Rise;
    bool measuredTiming = false;
    // Per bucket: a value from which a peak is a click, cut out (null: none cut).
    const BucketArray<std::int32_t>* clickLevels = nullptr;
    // Per bucket: whether it holds a click at all (beside clickLevels).
    const BucketArray<std::uint8_t>* clickBuckets = nullptr;
    // The samples at or above the thresholds, kept along with the window.
    const PulseFlags* pulses = nullptr;
};

// Why a bit was doubtful: a click cut out under its cell.
constexpr std::uint8_t kClickDoubt = 1;

struct CellWalker {
    WalkerConfig config;
    double rate;              // working samples per second
    std::uint32_t factor;     // frames per working sample: clocks are kept in frames
    std::size_t bucket;       // working samples per bucket
    BitTrack bits;
    std::vector<std::uint8_t> doubtful;  // per bit: kClickDoubt or 0
    std::uint64_t origin = 0;  // the frame its clocks are counted from

    CellWalker(const WalkerConfig& c, double workingRate, std::uint32_t frames, std::size_t bucketSize);

    // Decodes the cells whose windows end before `limit`; with `last`, every
    // cell whose window begins before it (the end of the recording).
    void walk(const SignalWindow& w, std::size_t limit, bool last);
    // The first place the walk may still read.
    std::size_t position() const { return pos; }

private:
    std::size_t bucketOf(std::size_t n) const;
    bool clickNear(const SignalWindow& w, std::size_t from, std::size_t to) const;
    template <Stream s>
    std::size_t firstPulse(const SignalWindow& w, std::size_t from, std::size_t to) const;
    template <Stream s>
    void walkStream(const SignalWindow& w, std::size_t limit, bool last);
    void retime();

    std::size_t pos = 1;  // the smoothed stream starts at 1
    double period;        // working samples per cell
    std::size_t windowStart = 0, windowEnd = 0, step = 1;  // from the period, or fixed
    std::size_t lastClock = 0;
    bool haveClock = false;
    // The bucket of the last place asked for, and where it starts: places
    // only move forward, so no division is needed to find the next.
    mutable std::size_t knownBucket = 0, knownStart = 0;
};
