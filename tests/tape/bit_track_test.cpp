// The bit track keeps each bit's clock in a few bytes: what comes back is
// every clock as it was given, gaps of any length included.
#include "tape/bit_track.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(BitTrack, ClocksComeBackAsGiven) {
    std::mt19937 random(3);
    BitTrack track;
    std::vector<std::uint32_t> clocks;
    std::uint32_t clock = 7;
    for (int i = 0; i < 1000; ++i) {
        // Cells of a few hundred entries, and now and then a long gap.
        clock += random() % 50 == 0 ? 65535 + random() % 200000 : 300 + random() % 200;
        if (i == 500) clock += 65534;  // a step of exactly the largest that fits
        clocks.push_back(clock);
        track.bit(clock, i % 3 == 0);
    }
    ASSERT_EQ(track.count, clocks.size());
    ClockWalk walk{track};
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        EXPECT_EQ(track.clockAt(i), clocks[i]) << i;
        EXPECT_EQ(walk.step(), clocks[i]) << i;
        EXPECT_EQ((track.packed[i / 8] >> (7 - i % 8)) & 1u, i % 3 == 0 ? 1u : 0u) << i;
    }
}

}  // namespace
