// Pulse thresholds for the recovery methods, one per bucket (a nominal bit
// cell) of the recording, from each bucket's steepest value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Buckets on each side of a cell that its threshold looks at: a few tens
// of cells in all, so that one click, a loud passage or a dropout blinds
// only its own stretch.
constexpr std::size_t kThresholdReach = 16;

// The converter's rule in full width: a quarter of the steepest value of
// the whole recording, for every bucket.
std::vector<std::int32_t> globalThresholds(const std::vector<std::int32_t>& peaks);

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

// Per bucket, the value from which a peak is a click and not a pulse: four
// times the median peak within kThresholdReach buckets. No pulse of a tape
// stands four times above the others.
std::vector<std::int32_t> clickLevels(const std::vector<std::int32_t>& peaks);
