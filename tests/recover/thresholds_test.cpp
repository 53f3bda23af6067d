// Each threshold rule on the fault it is for, and the trackers, fed the
// peaks a piece at a time, against the plain functions.
#include "recover/thresholds.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const ThresholdRule kRules[] = {ThresholdRule::SteepestSoFar, ThresholdRule::Following, ThresholdRule::Median,
                                ThresholdRule::Least, ThresholdRule::ClickLevel};

TEST(Thresholds, TrackersGiveThePlainValuesWhateverThePieces) {
    std::mt19937 random(5);
    for (std::size_t size : {0, 1, 5, 17, 33, 34, 500}) {
        std::vector<std::int32_t> peaks(size);
        for (auto& p : peaks) p = static_cast<std::int32_t>(random() % 20000);
        for (ThresholdRule rule : kRules) {
            SCOPED_TRACE(testing::Message() << "size " << size << " rule " << static_cast<int>(rule));
            ThresholdTracker tracker{rule};
            for (std::size_t done = 0; done < size;) {
                done = std::min(size, done + 1 + random() % 40);
                tracker.advance(peaks, done, false);
                EXPECT_LE(tracker.out.size(), done > kThresholdReach ? done - kThresholdReach : 0);
            }
            tracker.advance(peaks, size, true);
            EXPECT_EQ(tracker.out.values, thresholdsOf(rule, peaks));
        }
    }
}

TEST(Thresholds, EachRuleOnItsFault) {
    // Pulses of 1000 in every cell; a click of 30000 in cell 50; from cell
    // 100 on a dropout to 100.
    std::vector<std::int32_t> peaks(200, 1000);
    peaks[50] = 30000;
    for (std::size_t b = 100; b < 200; ++b) peaks[b] = 100;
    const auto steepest = steepestSoFarThresholds(peaks);
    const auto following = followingThresholds(peaks);
    const auto median = medianThresholds(peaks);
    const auto least = leastThresholds(peaks);
    const auto clicks = clickLevels(peaks);
    // The converter's rule: blinded from the click on, never before it.
    EXPECT_EQ(steepest[33], 250);
    EXPECT_EQ(steepest[34], 7500);
    // Following: blinded within reach of the click only.
    EXPECT_EQ(following[33], 250);
    EXPECT_EQ(following[34], 7500);
    EXPECT_EQ(following[66], 7500);
    EXPECT_EQ(following[67], 250);
    // The median does not see the click; it follows a long dropout.
    EXPECT_EQ(median[50], 500);
    EXPECT_EQ(median[150], 50);
    // The least of the neighbours follows the dropout at once.
    EXPECT_EQ(least[100], 25);
    EXPECT_EQ(least[99], 25);
    EXPECT_EQ(least[50], 250);
    // Only the click stands above the click level.
    for (std::size_t b = 0; b < peaks.size(); ++b) EXPECT_EQ(peaks[b] >= clicks[b], b == 50) << b;
    // A level stretch is never a pulse: every threshold is at least 1.
    EXPECT_EQ(medianThresholds(std::vector<std::int32_t>(5, 0)), std::vector<std::int32_t>(5, 1));
}

}  // namespace
