// The report's words and its JSON, and the exit code, for programs of every
// status.
#include "check/report.h"
#include "reading/report_text.h"

#include <gtest/gtest.h>

#include "tests/support/level1_tape.h"

namespace {

// The reader works in bits, so both the tape's size and the start are multiplied by 8. With a
// leader of 4 zero bytes reading starts at bit 32, the first bit of the sync byte 0xA5. `leader`
// must match the number of leader bytes the tape was built with, or the start falls elsewhere.
Program programOf(const Bytes& tape, std::size_t leader) {
    return readProgram({tape.data(), tape.size() * 8}, leader * 8);
}

// A side with one good BASIC program and one machine-code program whose checksum fails. Several
// tests compare whole reports built from it, and damagedSide() adds to it, so a changed byte, time
// or rate here changes their expected strings too.
FileReport sideReport() {
    FileReport r;
    r.name = "side1.wav";
    r.kind = FileKind::Recording;
    Bytes basic;
    // 62 lines of 33 bytes and one of 65: 2,111 bytes.
    for (int i = 0; i < 63; ++i) {
        // A line takes its text plus 3 bytes: two for the number and the closing 0x0D. So 62 × 33
        // + 65 = 2,111, and from 4200 the program ends at 4A3F, one past its last byte.
        const std::string text(i < 62 ? 30 : 62, 'A');
        const Bytes line = basicMemory({{static_cast<std::uint16_t>(10 * (i + 1)), text}});
        basic.insert(basic.end(), line.begin(), line.end());
    }
    r.programs.push_back({programOf(level1Tape(0x4200, basic, 4), 4), {12.43}});
    // 2,576 bytes of 0x11 sum to 43,792, whose low byte is 0x10. The computed checksum F0 is what
    // brings that to 0 modulo 256.
    Bytes code(0x4A10 - 0x4000, 0x11);
    Bytes bad = level1Tape(0x4000, code, 4);
    // The checksum is the tape's last byte, so overwriting it leaves the addresses and data as
    // they were and makes only the stored sum disagree: 3C against F0.
    bad.back() = 0x3C;
    // 185.19 s tells cutting from rounding: the text report must say 3:05.1, where rounding would
    // give 3:05.2.
    r.programs.push_back({programOf(bad, 4), {185.19}});
    r.programs[0].bitRate = 250.4;
    r.programs[1].bitRate = 283.2;
    // A program read with `timed` set appears in the JSON as "converter_reads_it": false; the
    // first program leaves it unset and gets true.
    r.programs[1].timed = true;
    return r;
}

TEST(TextReport, ALinePerProgramThenOneForTheFile) {
    const FileReport r = sideReport();
    // The expected text below spells out F0, so a different sum stops the test here, before the
    // long string comparison.
    ASSERT_EQ(r.programs[1].program.checksumComputed, 0xF0);
    EXPECT_EQ(textReport(r, false),
              "side1.wav: 1 at 0:12.4  BASIC  4200-4A3F  2,111 bytes  63 lines  checksum OK\n"
              "side1.wav: 2 at 3:05.1  machine code  4000-4A10  2,576 bytes  checksum BAD (stored 3C, sum gives F0)\n"
              "side1.wav: 2 programs, 1 good\n");
    // One bad program is enough for exit code 1, though the other one is good.
    EXPECT_EQ(checkExitCode({r}), 1);
}

TEST(TextReport, EachProblemInWords) {
    struct Case {
        const char* name;
        Bytes tape;
        const char* line;
    };
    // Loading at 41FE puts 00 and 4A in 41FE and 41FF. Read low byte first they give the entry
    // address 4A00 that the report names.
    const Bytes tape = level1Tape(0x41FE, {0x00, 0x4A, 0xC9}, 4);
    // Without its last byte the line has a number and a text but no 0x0D. level1Tape gets the
    // bytes already shortened, so the checksum agrees and the listing alone is at fault.
    Bytes unended = basicMemory({{10, "A"}});
    unended.pop_back();
    // The full tape is 13 bytes: 4 of leader, the sync byte, 4 of header, 3 of data and the
    // checksum. Dropping two loses the checksum and one data byte, dropping one loses the checksum
    // alone, and keeping 8 leaves three header bytes. Header addresses come high byte first, so 12
    // 34 10 00 is an end below its start.
    const Case cases[] = {
        {"entry address", tape, "x.cas: 1 at byte 4 bit 0  machine code  41FE-4201  3 bytes  entry 4A00  checksum OK"},
        {"cut short", Bytes(tape.begin(), tape.end() - 2),
         "x.cas: 1 at byte 4 bit 0  machine code  41FE-4201  3 bytes  entry 4A00  cut short (2 of 3 bytes arrived)"},
        {"no checksum byte", Bytes(tape.begin(), tape.end() - 1),
         "x.cas: 1 at byte 4 bit 0  machine code  41FE-4201  3 bytes  entry 4A00  cut short (3 of 3 bytes arrived, "
         "no checksum byte)"},
        {"header cut", Bytes(tape.begin(), tape.begin() + 8), "x.cas: 1 at byte 4 bit 0  cut short (3 of 4 header bytes arrived)"},
        {"not a program", Bytes{0, 0, 0, 0, 0xA5, 0x12, 0x34, 0x10, 0x00},
         "x.cas: 1 at byte 4 bit 0  not a program (addresses 1234-1000)"},
        {"bad listing", level1Tape(0x4200, unended, 4),
         "x.cas: 1 at byte 4 bit 0  BASIC  4200-4203  3 bytes  checksum OK, listing BAD (the line at 4200 has no 0x0D)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileReport r;
        r.name = "x.cas";
        // Bit 32 is byte 4 bit 0. `kind` keeps its default, under which places are told in bytes
        // and bits, not in time.
        r.programs.push_back({programOf(c.tape, 4), {0, 32}});
        const std::string text = textReport(r, false);
        // The report goes on with a line for the file, so the comparison stops at the first line
        // break.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.line);
    }
}

TEST(TextReport, NoProgramNoteAndListing) {
    FileReport none;
    none.name = "blank.wav";
    none.kind = FileKind::Recording;
    none.problem = "the recording is silent (its steepest rise is 0)";
    EXPECT_EQ(textReport(none, false), "blank.wav: no program: the recording is silent (its steepest rise is 0)\n");
    // A file that could be read but holds no program counts as a failure, code 1, not as
    // unreadable.
    EXPECT_EQ(checkExitCode({none}), 1);

    FileReport one;
    one.name = "a\nb.cas";  // a name cannot forge a line of the report
    // The lines take 9 and 10 bytes, 19 in all, hence the end at 4213.
    const Bytes tape = level1Tape(0x4200, basicMemory({{10, "P.\"HI\""}, {20, "GOTO 10"}}), 4);
    one.programs.push_back({programOf(tape, 4), {0, 32}});
    one.note = "a note";
    // With the listing asked for, its lines follow their program without the file's name in front,
    // and the note comes before the total.
    EXPECT_EQ(textReport(one, true),
              "a\\x0Ab.cas: 1 at byte 4 bit 0  BASIC  4200-4213  19 bytes  2 lines  checksum OK\n"
              "10 P.\"HI\"\n"
              "20 GOTO 10\n"
              "a\\x0Ab.cas: note: a note\n"
              "a\\x0Ab.cas: 1 program, 1 good\n");
    // A note does not make a file bad.
    EXPECT_EQ(checkExitCode({one}), 0);
    FileReport unreadable;
    unreadable.unreadable = true;
    // The unreadable file's 2 outranks the 1 that `none` would give by itself.
    EXPECT_EQ(checkExitCode({one, none, unreadable}), 2);
    EXPECT_EQ(checkExitCode({}), 0);
}

TEST(JsonReport, TheShapeScriptsRead) {
    FileReport r = sideReport();
    // Letters outside ASCII must come through as they are, while the quotes gain a backslash.
    r.name = "Кассета \"1\".wav";
    r.format = {"FLAC", SampleKind::Integer, 24, 96000, 2, 0};
    r.damage = "its FLAC data ends at 3:10.000, short of the 3:20.000 it states";
    FileReport bad;
    bad.name = std::string("x\x01\xFF.wav");
    bad.kind = FileKind::Recording;
    bad.unreadable = true;
    bad.problem = "is not a proper WAV file!";
    const std::string json = jsonReport({r, bad}, false);
    // The bad program carries "breaks_at" and "faults" even when there is nothing to put in them
    // (null and an empty list), while the good one has neither key. Only the BASIC program has
    // "lines".
    EXPECT_EQ(json,
              "{\"files\": [\n"
              "  {\"file\": \"Кассета \\\"1\\\".wav\", \"kind\": \"recording\", \"problem\": null, \"note\": null, "
              "\"format\": {\"container\": \"FLAC\", \"sample\": \"integer\", \"bits\": 24, \"rate\": 96000, "
              "\"channels\": 2}, \"damage\": \"its FLAC data ends at 3:10.000, short of the 3:20.000 it states\", "
              "\"unread\": [], \"programs\": [\n"
              "    {\"index\": 1, \"seconds\": 12.430, \"type\": \"basic\", \"start\": 16896, \"end\": 19007, "
              "\"bytes\": 2111, \"lines\": 63, \"checksum_stored\": " +
                  std::to_string(r.programs[0].program.checksumStored) +
                  ", \"checksum_computed\": " + std::to_string(r.programs[0].program.checksumComputed) +
                  ", \"status\": \"good\", \"bit_rate\": 250, \"converter_reads_it\": true, \"baud\": 250, \"name\": null},\n"
                  "    {\"index\": 2, \"seconds\": 185.190, \"type\": \"machine code\", \"start\": 16384, \"end\": "
                  "18960, \"bytes\": 2576, \"checksum_stored\": 60, \"checksum_computed\": 240, \"status\": \"bad "
                  "checksum\", \"breaks_at\": null, \"faults\": [], \"bit_rate\": 283, \"converter_reads_it\": false, \"baud\": 250, \"name\": null}]},\n"
                  "  {\"file\": \"x\\u0001\\u00ff.wav\", \"kind\": \"recording\", \"problem\": \"is not a proper WAV "
                  "file!\", \"note\": null, \"programs\": []}\n"
                  "]}\n");
    EXPECT_EQ(jsonReport({}, false), "{\"files\": []}\n");
}

TEST(JsonReport, ListingAndImagePlaces) {
    FileReport r;
    r.name = "t.cas";
    // The text holds a quote, a backslash and another quote, so each must be escaped on its own.
    const Bytes tape = level1Tape(0x4200, basicMemory({{10, "P.\"\\\""}}), 4);
    r.programs.push_back({programOf(tape, 4), {0, 1448}});
    const std::string json = jsonReport({r}, true);
    // A program in an image is placed by "bit", where one in a recording has "seconds".
    EXPECT_NE(json.find("{\"index\": 1, \"bit\": 1448, \"type\": \"basic\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"listing\": [{\"number\": 10, \"text\": \"P.\\\"\\\\\\\"\"}]"), std::string::npos) << json;
}

// A side that lost bits in one program and a whole program's pulses
// elsewhere: every stretch in tape order, the bits lost, where it breaks.
FileReport damagedSide() {
    FileReport r = sideReport();
    // This stretch lies between the programs at 12.43 s and 185.19 s, and the next one after both,
    // so the report has to merge two lists to keep tape order.
    r.unread.push_back({40.2, 52.9, 8.1, 2025, Rhythm::LevelOne});
    // A leader of 0 s is left out of the text report but written as 0.000 in the JSON.
    r.unread.push_back({200.0, 204.0, 0, 0, Rhythm::Double});
    // The reference stays valid because nothing is added to `r.programs` after it is taken; the
    // pushes below go to the program's own faults.
    CheckedProgram& bad = r.programs[1];
    // 250 bits are 31.25 bytes, reported as 32: a byte begun counts as short.
    bad.lostCells = 250;
    bad.lostAt = 190.012;
    bad.signalRead = true;
    bad.faults.push_back({8379529, 4410, 190.012, FaultKind::Dropout, "the level falls to 3 % for 100 ms", 250});
    bad.faults.push_back({8380000, 176, 190.5, FaultKind::NearThreshold, "a pulse within 9 % of the threshold", 0});
    return r;
}

TEST(TextReport, StretchesBitsLostAndBreaks) {
    const FileReport r = damagedSide();
    // Lost bits take the place of the checksum's verdict, although the stored 3C is still wrong.
    // The text names the dropout as the break and leaves out the later near-threshold pulse, which
    // the JSON lists.
    EXPECT_EQ(textReport(r, false),
              "side1.wav: 1 at 0:12.4  BASIC  4200-4A3F  2,111 bytes  63 lines  checksum OK\n"
              "side1.wav: pulses from 0:40.2 to 0:52.9 (a leader of 8.1 s): no program read\n"
              "side1.wav: 2 at 3:05.1  machine code  4000-4A10  2,576 bytes  bits lost at 3:10.0 (32 bytes short), "
              "breaks at 3:10.012: the level falls to 3 % for 100 ms\n"
              "side1.wav: pulses from 3:20.0 to 3:24.0: pulses at 500 baud or faster, no sync byte read after a "
              "leader\n"
              "side1.wav: 2 programs, 1 good; 2 stretches unread\n");
    // A stretch alone makes a side bad.
    FileReport lost = sideReport();
    // With the bad program gone the side passes, so the 1 after the next push can come from the
    // stretch alone.
    lost.programs.pop_back();
    EXPECT_EQ(checkExitCode({lost}), 0);
    lost.unread.push_back({40.2, 52.9, 8.1, 2025, Rhythm::LevelOne});
    EXPECT_EQ(checkExitCode({lost}), 1);
    // A bad program whose signal shows nothing wrong was recorded so.
    FileReport clean = sideReport();
    // `signalRead` with no faults listed means the signal was looked at and nothing found. In
    // sideReport() it is not set, and the same line ends at the sum.
    clean.programs[1].signalRead = true;
    const std::string text = textReport(clean, false);
    EXPECT_NE(text.find("checksum BAD (stored 3C, sum gives F0); the signal shows no fault: the tape holds these bytes\n"),
              std::string::npos) << text;
}

TEST(JsonReport, UnreadStretchesFaultsAndBitsLost) {
    const std::string json = jsonReport({damagedSide()}, false);
    EXPECT_NE(json.find("\"unread\": [{\"from\": 40.200, \"to\": 52.900, \"leader_seconds\": 8.100, \"baud\": 250, "
                        "\"sync_at\": null}, {\"from\": 200.000, \"to\": 204.000, \"leader_seconds\": 0.000, \"baud\": 500, "
                        "\"sync_at\": null}]"),
              std::string::npos) << json;
    EXPECT_NE(json.find("\"status\": \"bits lost\", \"bytes_short\": 32, \"breaks_at\": 190.012, \"faults\": "
                        "[{\"seconds\": 190.012, \"sample\": 8379529, \"kind\": \"dropout\", \"text\": \"the level falls "
                        "to 3 % for 100 ms\"}, {\"seconds\": 190.500, \"sample\": 8380000, \"kind\": \"near threshold\", "
                        "\"text\": \"a pulse within 9 % of the threshold\"}]"),
              std::string::npos) << json;
}

// Where recovery read a bad program good, its break is where the two first
// differ, said by the fault nearest before: not an earlier doubt, nor an
// earlier fault the bytes came through.
TEST(TextReport, TheBreakWhereTheBytesGoWrong) {
    CheckedProgram c;
    c.faults.push_back({44100, 176, 1.0, FaultKind::NearThreshold, "a pulse within 9 % of the threshold", 0});
    c.faults.push_back({132300, 441, 3.0, FaultKind::Dropout, "the level falls to 40 % for 10 ms", 0});
    c.faults.push_back({396900, 176, 9.0, FaultKind::Click, "a click, 300 % of the pulses' height", 0});
    // With no hint the doubt at 1.0 s is passed over for the first real damage, at 3.0 s, and not
    // for the later click.
    EXPECT_EQ(breakFault(c)->text, "the level falls to 40 % for 10 ms");
    // The click at 9.0 s lies 0.03 s before the hint, nearer than the dropout.
    c.breakHint = 9.03;
    EXPECT_EQ(breakFault(c)->text, "a click, 300 % of the pulses' height");
    c.breakHint = 1.05;  // before any damage: the doubt
    EXPECT_EQ(breakFault(c)->text, "a pulse within 9 % of the threshold");
    // A fault a second before the bytes go wrong does not say why they do.
    c.breakHint = 2.0;
    // At 2.0 s the doubt is a full second back and the dropout still to come, so no fault is
    // named, yet the place of the break is still known from the hint.
    EXPECT_EQ(breakFault(c), nullptr);
    EXPECT_DOUBLE_EQ(breakSeconds(c), 2.0);
}

TEST(Places, TimesAndBitOffsets) {
    // Exact places round to the millisecond (3723.4567 gives .457), and minutes run on past 60
    // with no hours.
    EXPECT_EQ(exactPlaceText(0.0004), "0:00.000");
    EXPECT_EQ(exactPlaceText(34.0123), "0:34.012");
    EXPECT_EQ(exactPlaceText(3723.4567), "62:03.457");
    EXPECT_EQ(placeText(FileKind::Recording, {0.0}), "0:00.0");
    // Tenths are cut, not rounded, so 59.99 s cannot turn into 0:60.0.
    EXPECT_EQ(placeText(FileKind::Recording, {59.99}), "0:59.9");
    EXPECT_EQ(placeText(FileKind::Recording, {3723.45}), "62:03.4");
    EXPECT_EQ(placeText(FileKind::Image, {0, 1448}), "byte 181 bit 0");
    // The byte number is grouped by thousands like other counts; the remainder of the division by
    // 8 is the bit.
    EXPECT_EQ(placeText(FileKind::Image, {0, 8 * 12345 + 7}), "byte 12,345 bit 7");
    EXPECT_EQ(countText(0), "0");
    EXPECT_EQ(countText(999), "999");
    EXPECT_EQ(countText(1000), "1,000");
    EXPECT_EQ(countText(1234567), "1,234,567");
}

}  // namespace
