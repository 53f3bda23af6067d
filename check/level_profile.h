// The level of a whole recording over time, gathered as its samples are
// read: the largest sample (either sign, first channel) of each column of
// a side's picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/edge_signal.h"

// Columns across a side's picture.
constexpr std::size_t kProfileColumns = 1200;

struct LevelProfile {
    FrameLayout layout;
    std::size_t step;             // bytes per frame
    std::uint64_t framesPerColumn;
    std::vector<int> levels;      // 16-bit scale
    std::uint64_t frame = 0;      // frames seen
    std::vector<std::uint8_t> partial = {};  // a frame cut between two pieces

    void see(const std::uint8_t* bytes, std::size_t count);
};

LevelProfile levelProfile(FrameLayout layout, std::uint64_t frameCount);
