// Pulse thresholds for the recovery methods, one per bucket (a nominal bit
// cell) of the recording, from each bucket's steepest value. Each rule is a
// plain function over a whole recording's peaks, and a tracker gives the
// same bucket by bucket as the peaks arrive, a few tens of cells behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recover/bucket_array.h"

// Buckets on each side of a cell that its threshold looks at: a few tens
// of cells in all, so that one click, a loud passage or a dropout blinds
// only its own stretch.
constexpr std::size_t kThresholdReach = 16;

enum class ThresholdRule {
    SteepestSoFar,  // a quarter of the steepest peak from the start to kThresholdReach ahead
    Following,      // a quarter of the steepest peak within kThresholdReach
    Median,         // half the median peak within kThresholdReach
    Least,          // a quarter of the least peak of the bucket and its neighbours
    ClickLevel,     // kClickTimes the median: from here a peak is a click
};

// The converter's rule in full width, never blinded by what comes later: a
// quarter of the steepest value so far (and a little ahead).
std::vector<std::int32_t> steepestSoFarThresholds(const std::vector<std::int32_t>& peaks);
// A quarter of the steepest value within kThresholdReach buckets.
std::vector<std::int32_t> followingThresholds(const std::vector<std::int32_t>& peaks);
// Half the median of the bucket peaks within kThresholdReach buckets: a
// cell's pulses stand at about the median, and a handful of extreme values
// (clicks) do not move it.
std::vector<std::int32_t> medianThresholds(const std::vector<std::int32_t>& peaks);
// A quarter of the least of the bucket's own peak and its two neighbours':
// in a program every cell holds a clock pulse, so this follows a dropout from
// its first cell on, and a click, one high peak, does not lift it.
std::vector<std::int32_t> leastThresholds(const std::vector<std::int32_t>& peaks);
// Three times the median peak within kThresholdReach buckets: no pulse of a
// tape stands three times above the others, a click does.
std::vector<std::int32_t> clickLevels(const std::vector<std::int32_t>& peaks);

std::vector<std::int32_t> thresholdsOf(ThresholdRule rule, const std::vector<std::int32_t>& peaks);

// One rule's thresholds as the peaks arrive: `out` holds every bucket whose
// threshold is known, the same values as the plain function's.
struct ThresholdTracker {
    ThresholdRule rule;
    BucketArray<std::int32_t> out = {};

    // The first `count` of `peaks` are the finished buckets; `complete`: all
    // of the recording's. Reads the peaks from kThresholdReach + 1 before
    // out.size() on.
    template <typename Peaks>
    void advance(const Peaks& peaks, std::size_t count, bool complete);

    // Median: the medians themselves, from which the click levels come too.
    BucketArray<std::int32_t> medians = {};

    std::vector<std::int32_t> sorted = {};  // the median's window, in order
    // Following: candidates for the window's steepest, in a ring.
    std::vector<std::size_t> best = std::vector<std::size_t>(2 * kThresholdReach + 2);
    std::size_t bestFirst = 0, bestCount = 0;
    std::size_t first = 0, last = 0;        // the window [first, last) of peaks taken in
    std::int32_t steepest = 0;              // SteepestSoFar: of peaks [0, last)
};

// A peak this many times the median of the cells around it is a click: a
// pulse of a tape, even a wobbling or worn one, stays within twice the others.
constexpr int kClickTimes = 3;

// kClickTimes a median: from here a peak is a click.
std::int32_t clickLevel(std::int32_t median);
