// The level of a whole recording over time, gathered as its samples are
// read: for each column of a side's picture, the largest sample (either
// sign, first channel), and the lowest of the peaks of its 4 ms blocks, in
// which a dropout shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/edge_signal.h"

// Columns across a side's picture.
constexpr std::size_t kProfileColumns = 1200;
// Frames a second looked at, at most: the rest are passed over.
constexpr std::uint32_t kProfileLookRate = 22050;

struct LevelProfile {
    FrameLayout layout;
    std::size_t step;             // bytes per frame
    std::uint64_t framesPerColumn;
    std::uint64_t framesPerBlock;
    std::size_t every;            // frames from one looked at to the next
    std::vector<int> levels;      // 16-bit scale
    std::vector<int> lows;        // the least block peak of each column
    std::uint64_t frame = 0;      // frames seen
    int blockPeak = 0;
    std::vector<std::uint8_t> partial = {};  // a frame cut between two pieces

    void see(const std::uint8_t* bytes, std::size_t count);
};

// With `columns` across the side (a side's picture: kProfileColumns).
LevelProfile levelProfile(FrameLayout layout, std::uint64_t frameCount, std::uint32_t rate,
                          std::size_t columns = kProfileColumns);
