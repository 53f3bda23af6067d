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

// A leader that hiss leaves a one in every few cells, a sync byte and a
// header of no program: the stretch says where the reading stops. Data with
// as many ones as text has is no leader.
TEST(Stretches, ASyncByteAfterAHissingLeaderIsFound) {
    struct Case {
        const char* name;
        unsigned everyNth;  // a 1 in the leader every so many cells; 2: as often as data's
        bool found;
    };
    for (const Case c : {Case{"clean", 0, true}, Case{"a one in seven", 7, true}, Case{"a one in two", 2, false}}) {
        SCOPED_TRACE(c.name);
        BitTrack t;
        std::vector<unsigned> bits;
        for (int i = 0; i < 600; ++i) bits.push_back(c.everyNth && i % c.everyNth == c.everyNth - 1 ? 1 : 0);
        for (const unsigned byte : {0xA5u, 0x35u, 0xC4u, 0x0Au, 0x11u, 0x77u})
            for (int b = 7; b >= 0; --b) bits.push_back(byte >> b & 1);
        for (std::size_t i = 0; i < bits.size(); ++i) t.bit(static_cast<std::size_t>((1.0 + 0.004 * i) * kRate), bits[i]);
        std::vector<PulseStretch> s = mergeStretches(pulseStretches(t, kRate, {}));
        ASSERT_EQ(s.size(), 1u);
        findStretchSyncs(s, t, kRate);
        if (!c.found) {
            EXPECT_LT(s[0].syncSeconds, 0);
            continue;
        }
        EXPECT_NEAR(s[0].syncSeconds, 1.0 + 0.004 * 600, 0.001);
        EXPECT_TRUE(s[0].header);
        EXPECT_EQ(s[0].start, 0x35C4);
        EXPECT_EQ(s[0].end, 0x0A11);
    }
}

}  // namespace
