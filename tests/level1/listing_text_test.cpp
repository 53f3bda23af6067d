// A listing read back into memory: the stored program, every byte of it,
// from what --list prints; the machine's own editing rules; and a clear
// error, naming the line, for what Level I cannot hold.
#include "level1/listing_text.h"

#include <gtest/gtest.h>

#include "level1/listing.h"
#include "level1/program.h"
#include "tests/support/level1_tape.h"

namespace {

std::vector<std::uint8_t> memoryOf(const std::string& text) { return readListingText(text, kBasicStart).memory; }

TEST(ListingText, EveryStoredFormReadsBackAsItWasPrinted) {
    // Lines holding every byte but the line end, as tapes may hold them: the
    // listing prints control bytes and bytes from 0x80 up as \xHH. Lower
    // case, which no Level I keyboard types, is raised (the test below).
    std::vector<BasicLine> lines;
    for (unsigned first = 0; first < 256; first += 32) {
        std::string text;
        for (unsigned b = first; b < first + 32; ++b)
            if (b != kLineEnd && !(b >= 'a' && b <= 'z')) text += static_cast<char>(b);
        lines.push_back({static_cast<std::uint16_t>(10 + first), text});
    }
    lines.push_back({32767, ""});             // an empty line is kept: "32767 "
    lines.push_back({40000 % 32768, "  A"});  // further blanks kept
    std::sort(lines.begin(), lines.end(), [](const BasicLine& a, const BasicLine& b) { return a.number < b.number; });
    const Bytes memory = basicMemory(lines);
    std::string printed;
    for (const ListingLine& l : parseListing(memory.data(), memory.size()).lines) printed += listingLineText(l) + "\n";
    const ListingText back = readListingText(printed, kBasicStart);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.memory, memory);
    EXPECT_EQ(back.raised, 0u);
}

TEST(ListingText, TheMachinesEditingRules) {
    EXPECT_EQ(memoryOf("20 GOTO 10\n10 PRINT \"A\"\n"), basicMemory({{10, "PRINT \"A\""}, {20, "GOTO 10"}}));
    EXPECT_EQ(memoryOf("10 A\n20 B\n10 C\n"), basicMemory({{10, "C"}, {20, "B"}}));  // the last one stands
    EXPECT_EQ(memoryOf("10 A\n20 B\n10\n"), basicMemory({{20, "B"}}));             // a number alone deletes
    EXPECT_EQ(memoryOf("\xEF\xBB\xBF" "10 A\r\n\r\n   \r\n20 B"), basicMemory({{10, "A"}, {20, "B"}}));
    const ListingText lower = readListingText("10 print \"hi\"\n20 GOTO 10\n30 p.i\n", kBasicStart);
    EXPECT_EQ(lower.memory, basicMemory({{10, "PRINT \"HI\""}, {20, "GOTO 10"}, {30, "P.I"}}));
    EXPECT_EQ(lower.raised, 2u);
    EXPECT_EQ(lower.firstRaised, 1u);
}

TEST(ListingText, WhatLevelICannotHoldIsAnErrorNamingTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"10 A\nPRINT\n", "line 2: no line number"},
        {"0 A\n", "line 1: line number 0 is not from 1 to 32767"},
        {"32768 A\n", "line 1: line number 32768 is not from 1 to 32767"},
        {"10 A\n\n99999999999 B\n", "line 3: line number 99999999999 is not from 1 to 32767"},
        {"10 PRINT \"\xC3\xA9\"\n", "line 1: a character Level I cannot hold (not ASCII), at column 11"},
        {"10 A\tB\n", "line 1: a character Level I cannot hold, at column 5"},
        {"10 A\\x0DB\n", "line 1: \\x0D ends a line: Level I cannot hold it in one"},
        {"\n\n", "no program line"},
        {"10\n", "no program line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ListingText t = readListingText(c.text, kBasicStart);
        EXPECT_EQ(t.error, c.error);
        EXPECT_TRUE(t.memory.empty());
    }
    // A program that does not fit below 8000 when loaded at 4200.
    std::string big;
    for (int i = 1; i <= 300; ++i) big += std::to_string(i) + " " + std::string(60, 'A') + "\n";
    EXPECT_EQ(readListingText(big, kBasicStart).error, "the program takes 18900 bytes and does not fit below 8000 when loaded at 4200");
    // A backslash that escapes nothing the listing escapes is text.
    EXPECT_EQ(memoryOf("10 A\\X41\\x4\\\n"), basicMemory({{10, "A\\X41\\X4\\"}}));
}

}  // namespace
