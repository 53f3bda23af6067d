/*
 * Stored BASIC lines, well formed or broken off, go through parseListing, which must return the
 * whole lines and where it stopped; listingLineText then has to print them without control bytes.
 */
#include "level1/listing.h"

#include <gtest/gtest.h>

#include "tests/support/level1_tape.h"

namespace {

TEST(Listing, LinesAsStored) {
    const Bytes memory = basicMemory({{10, "P.\"HI\""}, {300, ""}, {32767, "GOTO 10"}});
    const Listing l = parseListing(memory.data(), memory.size());
    EXPECT_TRUE(l.complete);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].number, 10);
    EXPECT_EQ(l.lines[0].text, "P.\"HI\"");
    EXPECT_EQ(l.lines[1].number, 300);
    EXPECT_EQ(l.lines[1].text, "");
    EXPECT_EQ(listingLineText(l.lines[2]), "32767 GOTO 10");
}

TEST(Listing, ALineWithoutItsEndBreaksTheListing) {
    struct Case {
        Bytes memory;
        // breakAt is the offset where the unfinished line begins, not where the bytes run out:
        // after 0A 00 41 0D it is 4.
        std::size_t lines, breakAt;
    };
    const Case cases[] = {
        {{10, 0, 'A', 0x0D, 20, 0, 'B'}, 1, 4},
        {{10, 0, 'A', 0x0D, 20}, 1, 4},  // a number cut in half
        {{10, 0}, 0, 0},
        {{0x0D}, 0, 0},
    };
    for (const Case& c : cases) {
        const Listing l = parseListing(c.memory.data(), c.memory.size());
        EXPECT_FALSE(l.complete);
        EXPECT_EQ(l.lines.size(), c.lines);
        EXPECT_EQ(l.breakAt, c.breakAt);
    }
    // No bytes at all are a complete listing, not a broken one.
    EXPECT_TRUE(parseListing(nullptr, 0).complete);
}

TEST(Listing, NoTapeByteReachesTheTerminalAsACommand) {
    EXPECT_EQ(listingLineText({5, std::string("A\x1B[2J\x7F\x80\tZ")}), "5 A\\x1B[2J\\x7F\\x80\\x09Z");
}

}  // namespace
