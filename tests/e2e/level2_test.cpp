// Level II tapes at 500 baud and Model III ones at 1500 as castool records
// them, played at speeds 0.97 to 1.03 and resampled by sox: each kind of
// program is found, named, listed and extracted as the bytes castool was
// given, alone and on a side that mixes it with Level I.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "level2/listing.h"
#include "level2/program.h"
#include "level2/tape_image.h"
#include "tests/e2e/process.h"
#include "tests/support/level1_tape.h"

namespace {

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

Bytes withLeader(const Bytes& afterSync, unsigned baud = 500) { return level2Image(afterSync, 255, baud); }

Bytes basicProgram(std::uint16_t loadAt) {
    std::vector<Level2Line> lines;
    const char* typed[] = {"CLS", "FOR I=1 TO 10:PRINT I;\"TOTAL\";:NEXT", "IF A THEN 10 ELSE 20 ' LOOP", "GOTO 10"};
    for (unsigned i = 0; i < 4; ++i) lines.push_back({static_cast<std::uint16_t>(10 * (i + 1)), tokenizeLine(typed[i])});
    return level2BasicBytes('A', lines, loadAt);
}

Bytes systemProgram() {
    std::vector<SystemLoad> blocks;
    for (const std::uint16_t a : {0x5200, 0x5300}) {
        Bytes data(a == 0x5200 ? 256 : 40);
        for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k * 7 + a);
        blocks.push_back({a, data});
    }
    return systemBytes("GALAXY", blocks, 0x5200);
}

Bytes sourceProgram() {
    Bytes b{kBasicMark, 'H', 'E', 'L', 'L', 'O', ' '};
    for (const char* line : {"00100 \tORG\t7000H", "00110 \tLD\tA,1", "00120 \tEND"}) {
        for (int k = 0; k < 5; ++k) b.push_back(static_cast<std::uint8_t>(line[k] | 0x80));
        for (const char* c = line + 5; *c; ++c) b.push_back(static_cast<std::uint8_t>(*c));
        b.push_back(kSourceLineEnd);
    }
    b.push_back(kSourceEnd);
    return b;
}

class Level2Tapes : public testing::Test {
protected:
    void SetUp() override {
        if (!toolOnPath("castool") || !toolOnPath("sox")) GTEST_SKIP() << "skipped: castool (mame-tools) or sox is not installed";
        dir = makeScratchDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!dir.empty()) removeTree(dir);
    }
    ProcessResult check(const std::vector<std::string>& args) { return runProgram(TAPEWREN_CHECK_EXE, args, {dir}); }
    std::string dir;
};

TEST_F(Level2Tapes, EachKindFoundListedAndExtractedAtEverySpeed) {
    const struct {
        const char* name;
        Bytes afterSync;
        const char* line;
        const char* extension;
        const char* listing;
    } kinds[] = {
        {"BASIC, Model I", basicProgram(kModel1BasicStart), "500 baud  BASIC \"A\"  42E9-", ".bas",
         "10 CLS\n20 FOR I=1 TO 10:PRINT I;\"TOTAL\";:NEXT\n30 IF A THEN 10 ELSE 20 ' LOOP\n40 GOTO 10\n"},
        {"BASIC, Model III", basicProgram(kModel3BasicStart), "500 baud  BASIC \"A\"  43E9-", ".bas", nullptr},
        {"SYSTEM", systemProgram(), "500 baud  SYSTEM \"GALAXY\"  5200-5328  2 blocks  entry 5200  checksums OK\n", ".cmd",
         nullptr},
        {"EDTASM", sourceProgram(), "500 baud  EDTASM \"HELLO \"  3 lines  source complete", ".asm",
         "00100 \tORG\t7000H\n00110 \tLD\tA,1\n00120 \tEND\n"},
    };
    const struct {
        double speed, rate;
    } playing[] = {{1.0, 44100}, {0.97, 22050}, {1.03, 48000}, {1.01, 11025}, {0.98, 8000}};
    for (const unsigned baud : {500u, 1500u})
    for (const auto& k : kinds) {
        const Bytes cas = withLeader(k.afterSync, baud);
        ASSERT_TRUE(writeFileBytes(dir + "/in.cas", cas));
        ASSERT_TRUE(run("castool convert trs80l2 '" + dir + "/in.cas' '" + dir + "/l2.wav' >/dev/null 2>&1"));
        std::string line = k.line;
        if (baud == 1500) line.replace(0, 3, "1500");
        for (const auto& p : playing) {
            // castool's 500-baud lobes are 0.14 ms wide: at 8,000 Hz they lie
            // at the resampler's cut-off, and what is left rings between them.
            if (baud == 500 && p.rate < 11025) continue;
            SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(baud) + " baud, speed " + std::to_string(p.speed) +
                         ", " + std::to_string(p.rate) + " Hz");
            ASSERT_TRUE(run("sox '" + dir + "/l2.wav' '" + dir + "/t.wav' speed " + std::to_string(p.speed) + " rate -v " +
                            std::to_string(static_cast<int>(p.rate)) + " 2>/dev/null"));
            const ProcessResult r = check({"--extract", "out", "t.wav"});
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_NE(r.out.find(std::string("t.wav: 1 at ")), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("t.wav: 1 program, 1 good\n"), std::string::npos) << r.out;
            EXPECT_TRUE(readFileBytes(dir + "/out/t-1.cas") == cas) << "the extracted image is not castool's";
            const Bytes extra = readFileBytes(dir + "/out/t-1" + k.extension);
            EXPECT_FALSE(extra.empty()) << k.extension;
            if (k.listing) {
                EXPECT_EQ(std::string(extra.begin(), extra.end()), k.listing);
            }
            removeTree(dir + "/out");
        }
    }
}

// An assembler source keeps its TABs: --list prints them, the .asm holds
// them as bytes, --json escapes them as JSON does; another control byte is
// shown as \xHH.
TEST(Level2Images, EdtasmKeepsItsTabs) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    Bytes source = sourceProgram();
    source.insert(source.end() - 2, 0x07);  // a bell before the last line's end
    ASSERT_TRUE(writeFileBytes(dir + "/asm.cas", withLeader(source)));
    const ProcessResult list = runProgram(TAPEWREN_CHECK_EXE, {"--list", "--extract", "out", "asm.cas"}, {dir});
    EXPECT_EQ(list.exitCode, 0) << list.out << list.err;
    EXPECT_NE(list.out.find("\n00100 \tORG\t7000H\n00110 \tLD\tA,1\n00120 \tEND\\x07\n"), std::string::npos) << list.out;
    const Bytes asmFile = readFileBytes(dir + "/out/asm-1.asm");
    EXPECT_EQ(std::string(asmFile.begin(), asmFile.end()), "00100 \tORG\t7000H\n00110 \tLD\tA,1\n00120 \tEND\\x07\n");
    const ProcessResult json = runProgram(TAPEWREN_CHECK_EXE, {"--json", "--list", "asm.cas"}, {dir});
    EXPECT_NE(json.out.find("\"listing\": [\"00100 \\u0009ORG\\u00097000H\", \"00110 \\u0009LD\\u0009A,1\", "
                            "\"00120 \\u0009END\\\\x07\"]"),
              std::string::npos)
        << json.out;
    removeTree(dir);
}

// A CAS image holds no speed: a Level II program's structure after the sync
// byte, where Level I reads no program, is read as one; a Level I program
// at an address Level II's marks could begin stays Level I.
TEST(Level2Images, ReadByTheirStructure) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(writeFileBytes(dir + "/basic.cas", withLeader(basicProgram(kModel3BasicStart))));
    ASSERT_TRUE(writeFileBytes(dir + "/system.cas", withLeader(systemProgram())));
    ASSERT_TRUE(writeFileBytes(dir + "/level1.cas", level1Tape(0x5500, Bytes(40, 0x3C))));
    // Random bytes after the sync byte that happen to begin with 0x55: no
    // SYSTEM tape, since its structure breaks at once, and no speed of its own.
    Bytes random(255, 0);
    for (std::uint8_t b : {0xA5, 0x55, 0xAD, 0xD8, 0x74, 0x7A, 0x9F, 0xF3, 0x12, 0x99, 0x00, 0x41}) random.push_back(b);
    ASSERT_TRUE(writeFileBytes(dir + "/random.cas", random));
    const struct {
        const char* file;
        const char* line;
        int code = 0;
    } cases[] = {
        {"random.cas", "random.cas: 1 at byte 255 bit 0  not a program (addresses 55AD-D874)\n", 1},
        {"basic.cas", "basic.cas: 1 at byte 255 bit 0  500 baud  BASIC \"A\"  43E9-"},
        {"system.cas", "system.cas: 1 at byte 255 bit 0  500 baud  SYSTEM \"GALAXY\"  5200-5328  2 blocks"},
        {"level1.cas", "level1.cas: 1 at byte 255 bit 0  machine code  5500-5528  40 bytes  checksum OK\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {c.file}, {dir});
        EXPECT_EQ(r.exitCode, c.code) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
    // Written as it stands, at Level I's speed: the converter gives it back.
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--force", "--as-is", "random.cas", "random.wav"}, {dir}).exitCode, 0);
    ASSERT_EQ(runProgram(TAPEWREN_EXE, {"random.wav", "back.cas"}, {dir}).exitCode, 0);
    EXPECT_TRUE(readFileBytes(dir + "/back.cas") == random);
    removeTree(dir);
}

// What the writer puts on tape at 500 and 1500 baud, from a listing (linked
// where a Model I or a Model III links it), a /CMD file and a CAS image, at
// 8,000 to 96,000 Hz: read back good, listed as it was typed, and extracted
// as the bytes it came from.
TEST(Level2RoundTrip, WrittenCheckedListedExtracted) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const std::string listing = "10 CLS\n20 FOR I=1 TO 10:PRINT I;\"TOTAL\";:NEXT\n30 IF A THEN 10 ELSE 20 ' LOOP\n40 GOTO 10\n";
    ASSERT_TRUE(writeFileBytes(dir + "/prog.bas", Bytes(listing.begin(), listing.end())));
    // The /CMD form of the SYSTEM tape: its load records and transfer record.
    Bytes cmd;
    const Bytes system = systemProgram();
    ASSERT_TRUE(writeFileBytes(dir + "/sys.cas", withLeader(system)));
    ASSERT_EQ(runProgram(TAPEWREN_CHECK_EXE, {"--extract", "x", "sys.cas"}, {dir}).exitCode, 0);
    cmd = readFileBytes(dir + "/x/sys-1.cmd");
    ASSERT_FALSE(cmd.empty());
    ASSERT_TRUE(writeFileBytes(dir + "/galaxy.cmd", cmd));
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* line;
        const char* extension;
        Bytes extracted;
    } inputs[] = {
        {"a Model I listing", {"--level2", "prog.bas"}, "500 baud  BASIC \"P\"  42E9-", ".bas", Bytes(listing.begin(), listing.end())},
        {"a Model III listing", {"--model3", "--name", "Q", "prog.bas"}, "500 baud  BASIC \"Q\"  43E9-", ".bas",
         Bytes(listing.begin(), listing.end())},
        {"a /CMD file", {"galaxy.cmd"}, "500 baud  SYSTEM \"GALAXY\"  5200-5328  2 blocks  entry 5200  checksums OK", ".cmd",
         cmd},
        {"a CAS image", {"sys.cas"}, "500 baud  SYSTEM \"GALAXY\"", ".cas", withLeader(system)},
        {"a listing at high speed", {"--high-speed", "prog.bas"}, "1500 baud  BASIC \"P\"  43E9-", ".bas",
         Bytes(listing.begin(), listing.end())},
        {"a /CMD file at high speed", {"--high-speed", "galaxy.cmd"}, "1500 baud  SYSTEM \"GALAXY\"  5200-5328", ".cmd", cmd},
        {"a 1500-baud CAS image", {"fast.cas"}, "1500 baud  SYSTEM \"GALAXY\"", ".cas", withLeader(system, 1500)},
    };
    ASSERT_TRUE(writeFileBytes(dir + "/fast.cas", withLeader(system, 1500)));
    for (const auto& in : inputs)
        for (const char* rate : {"8000", "22050", "44100", "96000"}) {
            SCOPED_TRACE(std::string(in.name) + " at " + rate + " Hz");
            std::vector<std::string> args{"--force", "--rate", rate};
            args.insert(args.end(), in.args.begin(), in.args.end());
            args.push_back("t.wav");
            const ProcessResult w = runProgram(TAPEWREN_WRITE_EXE, args, {dir});
            ASSERT_EQ(w.exitCode, 0) << w.err;
            const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--extract", "out", "t.wav"}, {dir});
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_NE(r.out.find(in.line), std::string::npos) << r.out;
            EXPECT_TRUE(readFileBytes(dir + "/out/t-1" + in.extension) == in.extracted) << in.extension;
            removeTree(dir + "/out");
        }
    removeTree(dir);
}

// A 50 ms silence in the data of a tape at 500 and 1500 baud, at 22,050 to
// 48,000 Hz: the program is not called good, and it breaks where the
// silence is.
TEST(Level2Damage, TheBreakLiesWhereTheTapeIsSilent) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    std::string text;
    for (int i = 1; i <= 30; ++i) text += std::to_string(10 * i) + " PRINT \"LINE " + std::to_string(i) + "\"\n";
    ASSERT_TRUE(writeFileBytes(dir + "/p.bas", Bytes(text.begin(), text.end())));
    for (const char* speed : {"--level2", "--high-speed"})
        for (const char* rate : {"22050", "44100", "48000"}) {
            SCOPED_TRACE(std::string(speed) + " at " + rate + " Hz");
            ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--force", "--rate", rate, speed, "p.bas", "p.wav"}, {dir}).exitCode, 0);
            const ProcessResult clean = runProgram(TAPEWREN_CHECK_EXE, {"--json", "p.wav"}, {dir});
            const double sync = std::atof(clean.out.c_str() + clean.out.find("\"seconds\": ") + 11);
            Bytes wav = readFileBytes(dir + "/p.wav");
            const double hz = std::atof(rate), at = sync + 0.3;
            for (std::size_t n = 44 + 2 * static_cast<std::size_t>(at * hz); n < 44 + 2 * static_cast<std::size_t>((at + 0.05) * hz) && n + 1 < wav.size(); ++n)
                wav[n] = 0;
            ASSERT_TRUE(writeFileBytes(dir + "/d.wav", wav));
            const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--json", "d.wav"}, {dir});
            EXPECT_EQ(r.exitCode, 1) << r.out;
            // The pulses go on after the silence: bits were lost, the tape did not end.
            EXPECT_NE(r.out.find("\"status\": \"bits lost\""), std::string::npos) << r.out;
            const std::size_t b = r.out.find("\"breaks_at\": ");
            ASSERT_NE(b, std::string::npos) << r.out;
            const double breaks = std::atof(r.out.c_str() + b + 13);
            EXPECT_GE(breaks, at - 0.04) << r.out;
            EXPECT_LE(breaks, at + 0.08) << r.out;
            // Its picture is centred there, with the speed's own cells and the program's bytes.
            ASSERT_EQ(runProgram(TAPEWREN_CHECK_EXE, {"--picture", "--extract", "pic", "d.wav"}, {dir}).exitCode, 1);
            const Bytes svg = readFileBytes(dir + "/pic/d-1.svg");
            const std::string picture(svg.begin(), svg.end());
            EXPECT_NE(picture.find("breaks here, "), std::string::npos);
            EXPECT_NE(picture.find("the bytes stop, where the pulses go on"), std::string::npos);
            EXPECT_NE(picture.find(">#"), std::string::npos);
            removeTree(dir + "/pic");
        }
    removeTree(dir);
}

// Takes of one side at 500 and 1500 baud are matched by their speed, kind,
// name and length; takes of another program are not.
TEST(Level2Takes, MatchedAtTheirSpeed) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(writeFileBytes(dir + "/a.bas", Bytes{'1', '0', ' ', 'C', 'L', 'S', '\n'}));
    ASSERT_TRUE(writeFileBytes(dir + "/b.bas", Bytes{'1', '0', ' ', 'E', 'N', 'D', ':', 'E', 'N', 'D', '\n'}));
    for (const char* speed : {"--level2", "--high-speed"}) {
        SCOPED_TRACE(speed);
        for (const char* t : {"a.bas", "b.bas"}) {
            const std::string stem(t, 1);
            for (const char* take : {"1", "2"})
                ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--force", speed, "--name", "A", t, stem + take + ".wav"}, {dir}).exitCode, 0);
        }
        const ProcessResult same = runProgram(TAPEWREN_CHECK_EXE, {"--takes", "a1.wav", "a2.wav"}, {dir});
        EXPECT_EQ(same.exitCode, 0) << same.out;
        EXPECT_NE(same.out.find("(no checksum on tape), from takes 1 and 2\n"), std::string::npos) << same.out;
        const ProcessResult other = runProgram(TAPEWREN_CHECK_EXE, {"--takes", "a1.wav", "b1.wav"}, {dir});
        EXPECT_NE(other.err.find("not takes of one side"), std::string::npos) << other.err;
    }
    removeTree(dir);
}

// A side of a Level I program, a Level II one, a Model III one at high
// speed and a Level I one again, each castool's, at one rate: reported in
// tape order with their speeds.
TEST_F(Level2Tapes, ASideThatMixesSpeedsInTapeOrder) {
    const Bytes l1 = level1Tape(0x4200, basicMemory(parseBasicText("10 PRINT \"ONE\"\n20 GOTO 10\n")));
    ASSERT_TRUE(writeFileBytes(dir + "/l1.cas", l1));
    ASSERT_TRUE(writeFileBytes(dir + "/l2.cas", withLeader(basicProgram(kModel1BasicStart))));
    ASSERT_TRUE(run("cd '" + dir + "' && castool convert trs80l2 l1.cas a.wav >/dev/null 2>&1 && "
                    "castool convert trs80l2 l2.cas b.wav >/dev/null 2>&1"));
    // Level I: castool's recording played at half its rate.
    ASSERT_TRUE(writeFileBytes(dir + "/l3.cas", withLeader(systemProgram(), 1500)));
    ASSERT_TRUE(run("cd '" + dir + "' && castool convert trs80l2 l3.cas c.wav >/dev/null 2>&1"));
    ASSERT_TRUE(run("cd '" + dir + "' && sox a.wav slow.wav speed 0.5 rate -v 44100 2>/dev/null && "
                    "sox -n -r 44100 -c 1 -b 16 gap.wav trim 0 1 && "
                    "sox slow.wav b.wav gap.wav c.wav gap.wav slow.wav side.wav 2>/dev/null"));
    const ProcessResult r = check({"--json", "side.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::size_t first = r.out.find("\"baud\": 250"), second = r.out.find("\"baud\": 500"),
                      third = r.out.find("\"baud\": 1500"), fourth = r.out.find("\"baud\": 250", third);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_LT(first, second) << r.out;
    EXPECT_LT(second, third) << r.out;
    EXPECT_NE(third, std::string::npos) << r.out;
    EXPECT_NE(fourth, std::string::npos) << r.out;
    const ProcessResult text = check({"side.wav"});
    EXPECT_NE(text.out.find("side.wav: 4 programs, 4 good\n"), std::string::npos) << text.out;
}

}  // namespace
