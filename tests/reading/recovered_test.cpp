// What recovery may count as recovered: bits in doubt chosen only when one
// choice holds every check; methods that disagree are doubtful; the
// exact decoding's good programs stay.
#include "reading/recovered.h"

#include <gtest/gtest.h>

#include "reading/report_text.h"
#include "tests/support/level1_tape.h"

namespace {

const Bytes kCode = {0x21, 0x00, 0x3C, 0x36, 0x2A, 0xC9, 0x10, 0x20};

// A method's track of the given tape bytes, a cell every 4 ms at 44,100 Hz,
// with the given bits doubtful.
MethodTrack trackOf(const Bytes& tape, const RecoveryMethod& method, std::vector<std::size_t> doubtful = {},
                    std::uint8_t why = kClickDoubt) {
    MethodTrack t{&method, {}, {}};
    for (std::size_t i = 0; i < tape.size() * 8; ++i) t.bits.bit(i * 176, (tape[i / 8] >> (7 - i % 8)) & 1);
    t.doubtful.assign(t.bits.count, 0);
    for (std::size_t i : doubtful) t.doubtful[i] = why;
    return t;
}

Program firstProgram(const MethodTrack& t) {
    return findPrograms({t.bits.packed.data(), t.bits.count}, false).programs.at(0);
}

const RecoveryMethod& kClickCut = recoveryMethod("click cut out");
const RecoveryMethod& kInverted = recoveryMethod("inverted polarity");
const RecoveryMethod& kFollowing = recoveryMethod("threshold following the signal");
const RecoveryMethod& kMedian = recoveryMethod("threshold ignoring extreme pulses");
const RecoveryMethod& kFlywheel = recoveryMethod("clock that coasts, pulses by their shape");

TEST(ChooseDoubtfulBits, OneByteUnderAClickIsChosenByTheChecksum) {
    Bytes tape = level1Tape(0x4000, kCode, 8);
    const std::size_t memoryBit = (8 + 1 + 4) * 8;  // first bit of the memory
    tape[8 + 1 + 4 + 2] ^= 0x21;                    // two bits of memory byte 2 changed under a click
    const MethodTrack t = trackOf(tape, kClickCut, {memoryBit + 16 + 2, memoryBit + 16 + 7});
    const Program bad = firstProgram(t);
    ASSERT_EQ(bad.status, ProgramStatus::BadChecksum);
    const Program chosen = chooseDoubtfulBits(bad, t);
    EXPECT_EQ(chosen.status, ProgramStatus::Good);
    EXPECT_EQ(chosen.memory, kCode);
}

TEST(ChooseDoubtfulBits, BitsInDoubtOfAnyBytesAreTried) {
    Bytes tape = level1Tape(0x4000, kCode, 8);
    const std::size_t memoryBit = (8 + 1 + 4) * 8;
    tape[8 + 1 + 4 + 2] ^= 0x01;  // bit 23 of the memory
    tape[8 + 1 + 4 + 5] ^= 0x80;  // bit 40
    // Two bytes under a click.
    MethodTrack t = trackOf(tape, kClickCut, {memoryBit + 23, memoryBit + 40});
    Program chosen = chooseDoubtfulBits(firstProgram(t), t);
    EXPECT_EQ(chosen.status, ProgramStatus::Good);
    EXPECT_EQ(chosen.memory, kCode);
    // The flywheel's bits in doubt: two wrong ones and one right, tried.
    t = trackOf(tape, kFlywheel, {memoryBit + 23, memoryBit + 40, memoryBit + 9}, kMarginDoubt);
    chosen = chooseDoubtfulBits(firstProgram(t), t);
    EXPECT_EQ(chosen.status, ProgramStatus::Good);
    EXPECT_EQ(chosen.memory, kCode);
    // A fourth bit in doubt: too many to try, and none is chosen.
    t.doubtful[memoryBit + 3] = kMarginDoubt;
    EXPECT_EQ(chooseDoubtfulBits(firstProgram(t), t).status, ProgramStatus::BadChecksum);
}

TEST(ChooseDoubtfulBits, NothingIsChosenWhereTheRightChoiceIsNotTried) {
    Bytes tape = level1Tape(0x4000, kCode, 8);
    const std::size_t memoryBit = (8 + 1 + 4) * 8;
    tape[8 + 1 + 4 + 2] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<std::size_t> doubtful;
    };
    const Case cases[] = {
        {"no doubt", {}},
        {"more bits than may be chosen, the wrong one last", {memoryBit + 16, memoryBit + 17, memoryBit + 18, memoryBit + 23}},
        {"doubt in the header", {(8 + 1) * 8 + 3}},
        {"the wrong bit in doubt", {memoryBit + 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodTrack t = trackOf(tape, kClickCut, c.doubtful);
        EXPECT_EQ(chooseDoubtfulBits(firstProgram(t), t).status, ProgramStatus::BadChecksum);
    }
}

TEST(ChooseDoubtfulBits, ABasicListingMustStillLookTyped) {
    const Bytes memory = basicMemory({{10, "PRINT 1"}, {20, "GOTO 10"}});
    EXPECT_TRUE(passesForRecovered(readProgram({level1Tape(0x4200, memory, 4).data(), 8 * 48}, 32)));
    const Bytes backwards = basicMemory({{20, "PRINT 1"}, {10, "GOTO 10"}});
    const Bytes tape = level1Tape(0x4200, backwards, 4);
    const Program p = readProgram({tape.data(), tape.size() * 8}, 32);
    EXPECT_EQ(p.status, ProgramStatus::Good);
    EXPECT_FALSE(passesForRecovered(p));  // good by the format, but lines out of order
}

FileReport exactReport(std::vector<CheckedProgram> programs) {
    FileReport r;
    r.name = "side.wav";
    r.kind = FileKind::Recording;
    r.programs = std::move(programs);
    return r;
}

TEST(MergeRecovered, AgreeingMethodsRecoverDisagreeingOnesAreDoubtful) {
    const Bytes a = level1Tape(0x4000, kCode, 8);
    Bytes other = kCode;
    other[0] = 0x22;
    const Bytes b = level1Tape(0x4000, other, 8);
    const std::uint32_t rate = 44100;
    // The exact decoding: the program at this place with a bad checksum.
    Bytes damaged = a;
    damaged[15] ^= 0x10;
    const MethodTrack exact = trackOf(damaged, kInverted);
    CheckedProgram bad{firstProgram(exact), {static_cast<double>(exact.bits.clockAt(64)) / rate, 64}};

    std::vector<MethodTrack> agree = {trackOf(a, kInverted), trackOf(a, kMedian)};
    FileReport one = exactReport({bad});
    mergeRecovered(one, agree, rate);
    ASSERT_EQ(one.programs.size(), 1u);
    EXPECT_TRUE(isGood(one.programs[0]));
    EXPECT_EQ(one.programs[0].method, kMedian.name);  // the first of the two in the methods' order
    EXPECT_EQ(one.programs[0].program.memory, kCode);

    std::vector<MethodTrack> disagree = {trackOf(a, kInverted), trackOf(b, kMedian)};
    FileReport two = exactReport({bad});
    mergeRecovered(two, disagree, rate);
    ASSERT_EQ(two.programs.size(), 2u);
    for (const CheckedProgram& c : two.programs) {
        EXPECT_TRUE(c.doubtful);
        EXPECT_FALSE(isGood(c));
    }
    EXPECT_EQ(checkExitCode({two}), 1);
}

// A recovered program says where the converter's image of it goes wrong:
// the first byte at which the exact decoding's bad program differs, and
// the BASIC line that holds it.
TEST(MergeRecovered, TheConverterImageBreaksAtTheFirstByteThatDiffers) {
    const struct {
        const char* name;
        std::uint16_t start;
        Bytes memory;
        std::size_t damaged;  // memory byte
        long line;
    } cases[] = {
        {"machine code", 0x4000, kCode, 2, -1},
        {"BASIC, the second line", 0x4200, basicMemory({{10, "PRINT 1"}, {20, "GOTO 10"}}), 12, 20},
        {"BASIC, the first line", 0x4200, basicMemory({{10, "PRINT 1"}, {20, "GOTO 10"}}), 0, 10},
    };
    const std::uint32_t rate = 44100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tape = level1Tape(c.start, c.memory, 8);
        Bytes damaged = tape;
        damaged[8 + 1 + 4 + c.damaged] ^= 0x04;
        const MethodTrack exact = trackOf(damaged, kInverted);
        const CheckedProgram bad{firstProgram(exact), {static_cast<double>(exact.bits.clockAt(64)) / rate, 64}};
        ASSERT_FALSE(isGood(bad));
        FileReport r = exactReport({bad});
        mergeRecovered(r, {trackOf(tape, kMedian)}, rate);
        ASSERT_EQ(r.programs.size(), 1u);
        const CheckedProgram& got = r.programs[0];
        EXPECT_TRUE(isGood(got));
        EXPECT_EQ(got.exactBreakByte, c.damaged);
        EXPECT_EQ(got.exactBreakLine, c.line);
        EXPECT_NEAR(got.exactBreakAt, bad.place.seconds + (8 + 32 + 8 * c.damaged) * 0.004, 1e-9);
    }
}

TEST(MergeRecovered, TheExactGoodProgramStaysAndANoneFoundSaysSo) {
    const Bytes a = level1Tape(0x4000, kCode, 8);
    const MethodTrack exact = trackOf(a, kInverted);
    CheckedProgram good{firstProgram(exact), {static_cast<double>(exact.bits.clockAt(64)) / 44100, 64}};
    Bytes other = kCode;
    other[1] = 0x77;
    FileReport r = exactReport({good});
    mergeRecovered(r, {trackOf(level1Tape(0x4000, other, 8), kFollowing)}, 44100);
    ASSERT_EQ(r.programs.size(), 1u);
    EXPECT_TRUE(r.programs[0].method.empty());
    EXPECT_EQ(r.programs[0].program.memory, kCode);
    // The first reading stands, good, and the report says that a method disagrees.
    EXPECT_TRUE(isGood(r.programs[0]));
    EXPECT_EQ(r.programs[0].disagreeing, kFollowing.name);
    EXPECT_NE(textReport(r, false).find("; recovery (threshold following the signal) reads other bytes here"), std::string::npos);
    // Agreeing, it says nothing of it.
    FileReport same = exactReport({good});
    mergeRecovered(same, {trackOf(a, kFollowing)}, 44100);
    EXPECT_TRUE(same.programs.at(0).disagreeing.empty());

    FileReport none = exactReport({});
    none.problem = "no sync byte after a leader anywhere";
    const std::vector<MethodTrack> tried{trackOf(Bytes(40, 0x5A), kInverted), trackOf(Bytes(40, 0x5A), kInverted)};
    mergeRecovered(none, tried, 44100);
    EXPECT_EQ(none.problem, "no sync byte after a leader anywhere");
    // Every method that ran, once each.
    sayNoneRecovered(none, tried);
    EXPECT_EQ(none.problem, "no sync byte after a leader anywhere; no recovery method found one either (inverted polarity)");
}

}  // namespace
