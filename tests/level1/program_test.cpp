// Level I blocks read from bit streams: every check of the format, and the
// hunt for every program at any bit offset.
#include "level1/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/level1_tape.h"

namespace {

const Bytes kBasic = basicMemory({{10, "PRINT \"HELLO\""}, {20, "GOTO 10"}});
// It holds an A5, the sync byte's value, as ordinary data, which must not be taken for the start
// of another program.
const Bytes kCode = {0x3E, 0x01, 0xC9, 0x00, 0xA5, 0xFF};

// The view is made from a pointer and a count of bits, so the bytes have to outlive it; a
// temporary is good only within the same expression.
BitView viewOf(const Bytes& bytes) { return {bytes.data(), bytes.size() * 8}; }

// The bytes shifted right by `bits` zero bits (0 to 7), so that every byte
// of the stream straddles a byte boundary.
Bytes shifted(const Bytes& bytes, unsigned bits) {
    // One byte more than came in, to take the bits pushed out of the last one.
    Bytes out(bytes.size() + 1, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Added with |= because the byte before has already left its low bits here. 00 A5 shifted
        // by 3 becomes 00 14 A0.
        out[i] |= static_cast<std::uint8_t>(bytes[i] >> bits);
        if (bits) out[i + 1] = static_cast<std::uint8_t>(bytes[i] << (8 - bits));
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The program whose sync byte follows `leader` zero bytes.
Program readAfterLeader(const Bytes& tape, std::size_t leader) { return readProgram(viewOf(tape), leader * 8); }

TEST(ReadProgram, EachCheckOfTheFormat) {
    struct Case {
        const char* name;
        Bytes tape;
        ProgramStatus status;
        ProgramType type;
        std::size_t arrived;
    };
    Bytes flipped = level1Tape(kBasicStart, kBasic, 4);
    // Past 4 leader bytes, the sync byte and 4 address bytes, this is the fourth byte of memory:
    // the header stays sound and only the sum can tell.
    flipped[4 + 1 + 4 + 3] ^= 0x10;
    Bytes noEnd = basicMemory({{10, "PRINT 1"}});
    // The line end goes before the tape is made, so the checksum fits the shortened memory and the
    // listing is the only thing wrong.
    noEnd.pop_back();
    const Bytes whole = level1Tape(kBasicStart, kBasic, 4);
    // Cutting 10 bytes takes the checksum and 9 of memory. Seven bytes are the leader, the sync
    // and half of the header. Addresses come high byte first, start then end, with the end one
    // past the last byte: six bytes from 7FFA end at 8000 exactly and fit, from 7FFC they would
    // end at 8002.
    const Case cases[] = {
        {"good BASIC", whole, ProgramStatus::Good, ProgramType::Basic, kBasic.size()},
        {"good machine code", level1Tape(0x4000, kCode, 4), ProgramStatus::Good, ProgramType::MachineCode, 6},
        {"video memory is memory too", level1Tape(0x3C00, kCode, 4), ProgramStatus::Good, ProgramType::MachineCode, 6},
        {"up to the top of 16 KiB", level1Tape(0x8000 - 6, kCode, 4), ProgramStatus::Good, ProgramType::MachineCode, 6},
        {"one bit flipped", flipped, ProgramStatus::BadChecksum, ProgramType::Basic, kBasic.size()},
        {"listing line without 0x0D", level1Tape(kBasicStart, noEnd, 4), ProgramStatus::BadListing,
         ProgramType::Basic, noEnd.size()},
        {"checksum byte missing", Bytes(whole.begin(), whole.end() - 1), ProgramStatus::CutShort, ProgramType::Basic,
         kBasic.size()},
        {"memory cut", Bytes(whole.begin(), whole.end() - 10), ProgramStatus::CutShort, ProgramType::Basic,
         kBasic.size() - 9},
        {"header cut", Bytes(whole.begin(), whole.begin() + 7), ProgramStatus::CutShort, ProgramType::Unknown, 0},
        {"end before start", cat({Bytes(4, 0), {0xA5, 0x42, 0x00, 0x41, 0xF0}}), ProgramStatus::NotAProgram,
         ProgramType::Unknown, 0},
        {"no bytes at all", cat({Bytes(4, 0), {0xA5, 0x42, 0x00, 0x42, 0x00, 0x00}}), ProgramStatus::NotAProgram,
         ProgramType::Unknown, 0},
        {"into ROM", level1Tape(0x0100, kCode, 4), ProgramStatus::NotAProgram, ProgramType::Unknown, 0},
        {"past 16 KiB of RAM", level1Tape(0x7FFC, kCode, 4), ProgramStatus::NotAProgram, ProgramType::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // readProgram is told where the sync byte is, here bit 32, so these cases test the reading
        // alone and not the hunt.
        const Program p = readAfterLeader(c.tape, 4);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.memory.size(), c.arrived);
    }
}

TEST(ReadProgram, FiguresOfAGoodAndABadBlock) {
    const Program good = readAfterLeader(level1Tape(kBasicStart, kBasic, 4), 4);
    EXPECT_EQ(good.start, 0x4200);
    EXPECT_EQ(good.end, 0x4200 + kBasic.size());
    EXPECT_EQ(good.memory, kBasic);
    EXPECT_TRUE(good.checksumArrived);
    EXPECT_EQ(good.checksumStored, good.checksumComputed);
    ASSERT_EQ(good.listing.lines.size(), 2u);
    EXPECT_EQ(good.listing.lines[1].number, 20);
    EXPECT_EQ(good.listing.lines[1].text, "GOTO 10");
    // One past the checksum's last bit: 4 + 1 + 4 + 26 + 1 bytes are 288 bits.
    EXPECT_EQ(good.endBit, (4 + 1 + 4 + kBasic.size() + 1) * 8);

    Bytes tape = level1Tape(0x4000, {1, 2, 3}, 4);  // sum 6: checksum FA
    // Only the stored checksum is changed, so the computed one must still come from the memory.
    tape.back() = 0x3C;
    const Program bad = readAfterLeader(tape, 4);
    EXPECT_EQ(bad.checksumStored, 0x3C);
    EXPECT_EQ(bad.checksumComputed, 0xFA);
}

TEST(ReadProgram, EntryAddressOfABlockAt41FE) {
    const Program p = readAfterLeader(level1Tape(kEntryVectorStart, {0x00, 0x4A, 0xC9}, 4), 4);
    EXPECT_EQ(p.type, ProgramType::MachineCode);
    // Stored low byte first, unlike the addresses in the header: 00 4A is 4A00.
    EXPECT_EQ(entryAddress(p), 0x4A00);
    // At 4000 the same two bytes are plain code, and -1 says there is no entry address.
    EXPECT_EQ(entryAddress(readAfterLeader(level1Tape(0x4000, {0x00, 0x4A}, 4), 4)), -1);
}

struct Found {
    std::size_t syncBit;
    ProgramStatus status;
};

// image tells findPrograms that the bits are a CAS image, which may open without a full leader;
// false means bits from anywhere.
std::vector<Found> hunt(const Bytes& stream, bool image) {
    std::vector<Found> found;
    for (const Program& p : findPrograms(viewOf(stream), image).programs) found.push_back({p.syncBit, p.status});
    return found;
}

TEST(FindPrograms, EveryProgramAtEveryBitOffset) {
    const Bytes a = level1Tape(kBasicStart, kBasic, 8);
    const Bytes b = level1Tape(0x4000, kCode, 8);
    // Stray bits between the two shift the second off the first's boundary.
    for (unsigned first = 0; first < 8; ++first) {
        for (unsigned second = 0; second < 8; ++second) {
            SCOPED_TRACE(testing::Message() << "offsets " << first << " and " << second);
            // b is shifted by itself and then again with everything else, so its offset is the sum
            // of both. The stray bytes in front and between end in a 1 bit, which keeps them out
            // of the leaders.
            const Bytes stream = cat({Bytes{0xFF, 0x13}, shifted(cat({a, Bytes{0x5B}, shifted(b, second)}), first)});
            const std::vector<Found> found = hunt(stream, false);
            ASSERT_EQ(found.size(), 2u);
            EXPECT_EQ(found[0].syncBit, (2 + 8) * 8 + first);
            // a is 40 bytes, so the second sync byte is at bit 408 plus both shifts, up to 422
            // when each is 7.
            EXPECT_EQ(found[1].syncBit, (2 + a.size() + 1 + 8) * 8 + first + second);
            EXPECT_EQ(found[0].status, ProgramStatus::Good);
            EXPECT_EQ(found[1].status, ProgramStatus::Good);
        }
    }
}

TEST(FindPrograms, ASyncByteCountsOnlyAfterALeader) {
    // No leader of its own: the sync byte comes first, and each stream below puts its own zeros in
    // front.
    const Bytes program = level1Tape(0x4000, kCode, 0);
    // Three zero bytes (24 bits) are no leader; four are.
    EXPECT_TRUE(hunt(cat({{0xFF}, Bytes(3, 0), program}), false).empty());
    EXPECT_EQ(hunt(cat({{0xFF}, Bytes(4, 0), program}), false).size(), 1u);
    // A CAS image may open with its sync byte, or with a leader shorter than four bytes.
    EXPECT_TRUE(hunt(program, false).empty());
    EXPECT_EQ(hunt(program, true).size(), 1u);
    EXPECT_EQ(hunt(cat({Bytes(2, 0), program}), true).size(), 1u);
    // The 1 bit in front means the zeros do not reach back to the image's beginning, and eight of
    // them are too few for a leader elsewhere.
    EXPECT_TRUE(hunt(cat({{0x01, 0x00}, program}), true).empty());
}

TEST(FindPrograms, AGoodProgramsBytesHideNoFalseProgram) {
    // Its memory holds a leader and a sync byte of its own: ordinary data.
    const Bytes inner = cat({Bytes(6, 0), {0xA5, 0x40, 0x00, 0x40, 0x02, 1, 2, 0xFD}});
    // The inner block would pass every check: 1 and 2 add up to 3, whose checksum is FD. One
    // result therefore shows that the hunt goes on behind a good program, not inside it.
    const std::vector<Found> found = hunt(cat({level1Tape(0x5000, inner, 8), Bytes(8, 0)}), false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, ProgramStatus::Good);
}

TEST(FindPrograms, AFalseOrDamagedHeaderHidesNothingBehindIt) {
    // A header whose length would swallow the next program, a checksum gone
    // bad, then a good program: each is found.
    const Bytes swallowing = cat({Bytes(4, 0), {0xA5, 0x40, 0x00, 0x7F, 0x00, 0x12, 0x34}});
    Bytes damaged = level1Tape(0x4000, kCode, 6);
    // Byte 8 is the low half of the start address, which turns 4000 into 4001. Five bytes are then
    // read as memory and the sixth, FF, as the checksum, where the sum gives 53.
    damaged[8] ^= 0x01;
    const Bytes good = level1Tape(kBasicStart, kBasic, 6);
    const std::vector<Found> found = hunt(cat({swallowing, damaged, good}), false);
    ASSERT_EQ(found.size(), 3u);
    // 4000 to 7F00 asks for 16,128 bytes and the stream ends long before that. The hunt must then
    // go back to just behind this header, not to the end of what it claimed.
    EXPECT_EQ(found[0].status, ProgramStatus::CutShort);
    EXPECT_EQ(found[1].status, ProgramStatus::BadChecksum);
    EXPECT_EQ(found[2].status, ProgramStatus::Good);
    // 11 and 18 bytes come before, then a leader of 6: bit 280.
    EXPECT_EQ(found[2].syncBit, (swallowing.size() + damaged.size() + 6) * 8);
}

TEST(FindPrograms, NothingInNoiseZerosOrOnes) {
    EXPECT_TRUE(hunt({}, true).empty());
    EXPECT_TRUE(hunt(Bytes(1000, 0), true).empty());
    EXPECT_TRUE(hunt(Bytes(1000, 0xFF), false).empty());
    // Sync bytes without a leader in front of them.
    EXPECT_TRUE(hunt(Bytes(9, 0xA5), false).empty());
}

TEST(FindPrograms, StopsAfterTheMostProgramsASideCouldHold) {
    Bytes stream;
    const Bytes bad = cat({Bytes(4, 0), {0xA5, 0x00, 0x00, 0x00, 0x00}});
    // <= puts in one more than the limit. Headers that are not programs count towards it too, so
    // nine bytes apiece are enough.
    for (std::size_t i = 0; i <= kMostPrograms; ++i) stream.insert(stream.end(), bad.begin(), bad.end());
    const ProgramHunt found = findPrograms(viewOf(stream), false);
    EXPECT_EQ(found.programs.size(), kMostPrograms);
    EXPECT_TRUE(found.stoppedEarly);
    // With exactly kMostPrograms left the limit is reached but nothing lies beyond it, and that is
    // not stopping early.
    stream.resize(stream.size() - bad.size());
    EXPECT_FALSE(findPrograms(viewOf(stream), false).stoppedEarly);
}

TEST(FirstSyncPattern, WhereALoaderLocksOn) {
    // Eight zero bits and the three of the shift come before the pattern.
    EXPECT_EQ(firstSyncPattern(viewOf(shifted({0x00, 0xA5}, 3))), 11u);
    EXPECT_EQ(firstSyncPattern(viewOf({0xA5})), 0u);
    // Without the pattern the answer is the number of bits, 16, one past the last position.
    EXPECT_EQ(firstSyncPattern(viewOf({0x5A, 0x00})), 16u);
    // 5A 5A is 0101 1010 0101 1010, which reads A5 from bit 4 on.
    EXPECT_EQ(firstSyncPattern(viewOf({0x5A, 0x5A})), 4u);
}

TEST(ProgramImage, LeaderSyncAndTheBlockAsItArrived) {
    const Bytes tape = level1Tape(kBasicStart, kBasic, 3);
    const Program p = readAfterLeader(tape, 3);
    // Read behind 3 leader bytes, written with 255: the leader is made anew, whatever length the
    // tape had.
    EXPECT_EQ(programImage(p), level1Tape(kBasicStart, kBasic, 255));
    const Program cut = readAfterLeader(Bytes(tape.begin(), tape.end() - 4), 3);
    const Bytes image = programImage(cut);
    // A cut program's image ends where its bytes ended: no filling up, and no checksum made for
    // it.
    EXPECT_EQ(image, cat({Bytes(255, 0), Bytes(tape.begin() + 3, tape.end() - 4)}));
}

}  // namespace
