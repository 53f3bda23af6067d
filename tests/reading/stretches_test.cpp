// Stretches of pulses: a tape's steady cells are one, hiss is none, what a
// program accounts for is left out, and other rhythms are named.
#include "reading/stretches.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr std::uint32_t kRate = 44100;

// Cells from `start` seconds, `spacing` seconds apart, with the bits of `bit`.
void addCells(BitTrack& t, double start, double seconds, double spacing, unsigned (*bit)(std::size_t)) {
    const auto n = static_cast<std::size_t>(seconds / spacing);
    for (std::size_t i = 0; i < n; ++i) t.bit(static_cast<std::size_t>((start + i * spacing) * kRate), bit(i));
}
unsigned zero(std::size_t) { return 0; }
unsigned one(std::size_t) { return 1; }
unsigned mixed(std::size_t i) { return (i * 7 / 3) % 2; }

TEST(Stretches, ALeaderAndDataAreOneStretchHissIsNone) {
    BitTrack t;
    addCells(t, 1.0, 2.0, 0.004, zero);      // a leader of 2 s
    addCells(t, 3.0, 1.5, 0.004, mixed);     // data
    // Hiss: clocks at random spacings after the walk's step.
    std::mt19937 random(4);
    std::uniform_real_distribution<double> gap(0.00364, 0.0052);
    for (double at = 6.0; at < 16.0; at += gap(random)) t.bit(static_cast<std::size_t>(at * kRate), random() & 1);
    const std::vector<PulseStretch> s = mergeStretches(pulseStretches(t, kRate, {}));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].from, 1.0, 0.01);
    EXPECT_NEAR(s[0].to, 4.5, 0.01);
    EXPECT_NEAR(s[0].leaderSeconds, 2.0, 0.02);
    EXPECT_EQ(s[0].rhythm, Rhythm::LevelOne);
}

TEST(Stretches, WhatAProgramAccountsForIsLeftOut) {
    BitTrack t;
    addCells(t, 1.0, 3.0, 0.004, zero);
    addCells(t, 6.0, 0.4, 0.004, zero);  // a leader of 100 zero bits
    addCells(t, 8.0, 0.5, 0.004, mixed); // short, no leader: no stretch
    EXPECT_EQ(mergeStretches(pulseStretches(t, kRate, {})).size(), 2u);
    const std::vector<PulseStretch> s = mergeStretches(pulseStretches(t, kRate, {{0.9, 4.0}}));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].from, 6.0, 0.01);
    EXPECT_GE(s[0].leaderBits, kStretchLeaderBits);
    EXPECT_NEAR(s[0].leaderSeconds, 0.4, 0.01);
}

TEST(Stretches, OtherRhythmsAreNamed) {
    BitTrack fast, slow;
    addCells(fast, 0.5, 2.0, 0.004, one);   // 500 baud seen through 250 baud cells: every cell a 1
    addCells(slow, 0.5, 2.0, 0.008, zero);  // a clock every 8 ms
    const std::vector<PulseStretch> f = mergeStretches(pulseStretches(fast, kRate, {}));
    const std::vector<PulseStretch> s = mergeStretches(pulseStretches(slow, kRate, {}));
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(f[0].rhythm, Rhythm::Double);
    EXPECT_EQ(s[0].rhythm, Rhythm::Half);
    EXPECT_STREQ(rhythmText(Rhythm::Double), "pulses at 500 baud or faster, no sync byte read after a leader");
}

TEST(Stretches, PiecesOfSeveralTracksJoin) {
    BitTrack a, b;
    addCells(a, 1.0, 0.6, 0.004, mixed);
    addCells(b, 1.8, 0.6, 0.004, mixed);
    std::vector<PulseStretch> all = pulseStretches(a, kRate, {});
    const std::vector<PulseStretch> more = pulseStretches(b, kRate, {});
    all.insert(all.end(), more.begin(), more.end());
    const std::vector<PulseStretch> s = mergeStretches(all);
    ASSERT_EQ(s.size(), 1u);  // 0.6 s each: only together a stretch
    EXPECT_NEAR(s[0].to - s[0].from, 1.4, 0.01);
}

}  // namespace
