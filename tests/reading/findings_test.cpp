// Whole sides, recorded and as the converter's CAS image, through the
// checker's own reading: every program found where it lies, the same bits
// as the converter's, and the right words when there is none.
#include "reading/report_text.h"
#include "reading/findings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tape/level1_signal.h"
#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"
#include "tests/support/memory_sink.h"
#include "tests/support/reference.h"
#include "tests/support/side.h"

namespace {

struct Checked {
    RecordingBits bits;
    FileReport report;
};

Checked checkWav(const Bytes& wav) {
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    EXPECT_EQ(header.outcome, HeaderOutcome::Ok);
    Checked c;
    c.bits = decodeRecordingBits(source, header);
    c.report = recordingFindings("side.wav", c.bits);
    return c;
}

// The converter's image of a recording.
Bytes converted(const Bytes& wav) {
    WaveFormat format{1, 1, 44100, 88200, 2, 16, 0};
    const Bytes data(wav.begin() + 44, wav.end());
    return fastConversion(data, static_cast<std::uint32_t>(data.size()), format).image;
}

const Bytes kFirst = basicMemory({{10, "PRINT \"ONE\""}, {20, "END"}});
const Bytes kSecond = {0x21, 0x00, 0x3C, 0x36, 0x2A, 0xC9};
const Bytes kThird = basicMemory({{100, "FOR I=1 TO 10"}, {110, "P.I"}, {120, "N.I"}});

Side threePrograms() {
    Side side;
    side.silence(1.0);
    side.program(level1Tape(kBasicStart, kFirst, 32));
    side.silence(0.5);
    side.program(level1Tape(0x4000, kSecond, 32));
    side.hiss(0.4, 6000, 7);  // loud enough for stray bits between the programs
    side.program(level1Tape(kBasicStart, kThird, 32));
    side.hiss(0.3, 300, 8);
    // Stray bits after the last program: the converter's image drops the
    // bits after its last whole byte, counted from its first sync byte.
    side.hiss(0.2, 9000, 9);
    return side;
}

TEST(Findings, ThreeProgramsOnASideFromTheRecordingAndFromItsImage) {
    const Bytes wav = threePrograms().wav();
    const Checked c = checkWav(wav);
    const FileReport image = imageFindings("side.cas", converted(wav));
    for (const FileReport* report : {&c.report, &image}) {
        SCOPED_TRACE(report->name);
        ASSERT_EQ(report->programs.size(), 3u);
        const Bytes* memories[] = {&kFirst, &kSecond, &kThird};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(report->programs[i].program.status, ProgramStatus::Good) << i;
            EXPECT_EQ(report->programs[i].program.memory, *memories[i]) << i;
        }
        EXPECT_EQ(report->problem, "");
        EXPECT_EQ(report->note, "");
    }
    // The first sync byte's first cell: 1 s of silence, the recorder's 20 ms,
    // 32 leader bytes of 8 cells of 4 ms.
    EXPECT_NEAR(c.report.programs[0].place.seconds, 1.0 + 0.02 + 32 * 8 * 0.004, 0.001);
    EXPECT_EQ(placeText(FileKind::Recording, c.report.programs[0].place), "0:02.0");
    EXPECT_GT(c.report.programs[2].place.seconds, c.report.programs[1].place.seconds);
}

TEST(Findings, TheCheckersBitsAreTheConvertersBits) {
    Side noisy = threePrograms();
    noisy.hiss(0.5, 9000, 3);
    noisy.pop(30000);
    for (const Side& side : {threePrograms(), noisy}) {
        const Bytes wav = side.wav();
        const Checked c = checkWav(wav);
        Bytes replayed;
        auto framer = memoryFramer(replayed);
        for (std::size_t i = 0; i < c.bits.track.count; ++i)
            pushBit(*framer, bitAt({c.bits.track.packed.data(), c.bits.track.count}, i));
        flushFramer(*framer);
        EXPECT_EQ(replayed, converted(wav));
        EXPECT_GT(replayed.size(), 100u);
    }
}

TEST(Findings, AFalseSyncBeforeTheLeaderIsNamed) {
    // Junk bits that read 0xA5 before the leader: the converter locks onto
    // them, the checker finds the program after its leader.
    Side side;
    side.program(Bytes{0xFF, 0xA5, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x40, 0x00, 0x40, 0x02, 1, 2, 0xFD});
    const Checked c = checkWav(side.wav());
    ASSERT_EQ(c.report.programs.size(), 1u);
    EXPECT_EQ(c.report.programs[0].program.status, ProgramStatus::Good);
    EXPECT_NE(c.report.note.find("false sync byte at 0:00.0"), std::string::npos) << c.report.note;
    const FileReport image = imageFindings("side.cas", converted(side.wav()));
    ASSERT_EQ(image.programs.size(), 2u);  // the false one, from the image's start, and the real one
    EXPECT_EQ(image.programs[0].program.status, ProgramStatus::NotAProgram);
    EXPECT_EQ(image.programs[1].program.status, ProgramStatus::Good);
}

TEST(Findings, WhyARecordingHoldsNoProgram) {
    struct Case {
        const char* name;
        Side side;
        const char* problem;
    };
    Side silent;
    silent.silence(2.0);
    Side noise;
    noise.silence(1.0);
    noise.hiss(2.0, 8000, 5);
    Side junk;
    junk.silence(0.5);
    junk.program(Bytes{0x12, 0x34, 0x56});
    const Case cases[] = {
        {"silence", silent, "the recording is silent (its steepest rise is 0)"},
        {"noise", noise, "no sync byte after a leader anywhere; pulses from 0:01.0 to 0:02.9"},
        {"bytes without a leader", junk, "no sync byte after a leader anywhere; pulses from 0:00.5 to 0:00.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Checked checked = checkWav(c.side.wav());
        EXPECT_TRUE(checked.report.programs.empty());
        EXPECT_EQ(checked.report.problem, c.problem);
    }
    const FileReport image = imageFindings("x.cas", Bytes(100, 0));
    EXPECT_EQ(image.problem, "no sync byte after a leader anywhere in 100 bytes");
}

}  // namespace

// Tapes that run fast or slow, 200 to 330 bit/s as Level I machines load
// them, from our pulses and castool's, at 8,000 to 48,000 Hz: each found and
// read exactly with no option, and those the converter's windows miss named.
TEST(Findings, EveryBitRateAMachineLoads) {
    Bytes memory;
    for (int i = 0; i < 60; ++i) {
        const Bytes line = basicMemory({{static_cast<std::uint16_t>(10 * (i + 1)), "PRINT \"LINE\";" + std::to_string(i * 37)}});
        memory.insert(memory.end(), line.begin(), line.end());
    }
    const Bytes tape = level1Tape(0x4200, memory, 128);
    for (const bool castool : {false, true})
        for (const double bitRate : {200.0, 230.0, 250.0, 280.0, 300.0, 330.0})
            for (const double rate : {8000.0, 22050.0, 48000.0}) {
                SCOPED_TRACE(std::string(castool ? "castool " : "ours ") + std::to_string(bitRate) + " bit/s at " +
                             std::to_string(rate) + " Hz");
                Playback pb;
                pb.rate = rate;
                pb.castool = castool;
                pb.bandwidthHz = castool ? 0 : 6000;
                pb.speed = bitRate * (castool ? kCastoolCell : 0.004);
                Checked c = checkWav(agedWav(playTape(tape, pb), rate));
                addUnread(c.report, {&c.bits.track}, static_cast<std::uint32_t>(rate));
                ASSERT_EQ(c.report.programs.size(), 1u);
                const CheckedProgram& p = c.report.programs[0];
                EXPECT_TRUE(isGood(p));
                EXPECT_EQ(p.program.memory, memory);
                EXPECT_NEAR(p.bitRate, bitRate, 0.01 * bitRate);
                // The converter's windows read 205 to 272 bit/s; beyond them the report says so.
                if (bitRate < kConverterSlowest || bitRate > kConverterFastest) {
                    EXPECT_TRUE(p.timed);
                    EXPECT_NE(textReport(c.report, false).find(", runs at " + std::to_string(std::lround(p.bitRate)) +
                                                               " bit/s: the converter's image of it is wrong; use --extract"),
                              std::string::npos);
                }
                EXPECT_TRUE(c.report.unread.empty());
            }
}
