#include "tape/sync_framer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_sink.h"
#include "tests/support/tape_synth.h"

namespace {

Bytes frame(const std::string& bits) {
    Bytes image;
    auto framer = memoryFramer(image);
    for (char b : bits) pushBit(*framer, b == '1');
    flushFramer(*framer);
    return image;
}

TEST(SyncFramer, LeaderSyncAndDataBytes) {
    const std::string sync = "10100101";
    struct Case {
        std::string bits;
        Bytes image;
    };
    const Case cases[] = {
        {"", {}},
        {sync, {0xA5}},
        {std::string(16, '0') + sync, {0x00, 0x00, 0xA5}},
        {std::string(12, '0') + sync, {0x00, 0x00, 0xA5}},  // pattern completes at bit 20
        {sync + "0000000111111110" + "101", {0xA5, 0x01, 0xFE}},
        {sync + sync, {0xA5, 0xA5}},
        {std::string(20, '1'), {0x00, 0x00}},  // leader bytes are zeros whatever the bits
        // The sync pattern straddling a leader byte boundary.
        {"0000" + sync + "11110000", {0x00, 0xA5, 0xF0}},
        {"1" + sync + "1", {0x00, 0xA5}},  // completes at bit 9: one leader byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(frame(c.bits), c.image);
    }
}

// A run of ones pushed at once leaves the same bytes and the same state as
// one bit at a time: before and after the sync byte, with the pattern
// completed by the run's first ones, and runs that cross the write buffer.
TEST(SyncFramer, RunOfOnesIsTheSameAsOneBitAtATime) {
    const std::string prefixes[] = {"", "0", "1010010", "101001", "0000000000101", "10100101", "10100101110",
                                    "1010010110100101"};
    const std::uint64_t runs[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 8 * kFramerBuffer + 5, 20 * kFramerBuffer + 13};
    for (const std::string& prefix : prefixes) {
        for (std::uint64_t run : runs) {
            SCOPED_TRACE(testing::Message() << prefix << " + " << run << " ones");
            Bytes fast, slow;
            auto a = memoryFramer(fast);
            auto b = memoryFramer(slow);
            for (char c : prefix) pushBit(*a, c == '1'), pushBit(*b, c == '1');
            pushOnes(*a, run);
            for (std::uint64_t i = 0; i < run; ++i) pushBit(*b, 1);
            for (char c : std::string("0110")) pushBit(*a, c == '1'), pushBit(*b, c == '1');
            flushFramer(*a);
            flushFramer(*b);
            ASSERT_EQ(fast, slow);
            EXPECT_EQ(a->shiftRegister, b->shiftRegister);
            EXPECT_EQ(a->bitCount, b->bitCount);
            EXPECT_EQ(a->huntingSync, b->huntingSync);
        }
    }
}

}  // namespace
