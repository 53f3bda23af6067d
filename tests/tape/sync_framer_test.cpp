#include "tape/sync_framer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_sink.h"
#include "tests/support/tape_synth.h"

namespace {

Bytes frame(const std::string& bits) {
    Bytes image;
    SyncFramer framer{memorySink(image)};
    for (char b : bits) pushBit(framer, b == '1');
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

}  // namespace
