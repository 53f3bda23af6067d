// tapewren-write as a user runs it: what it writes comes back exactly
// through the converter and checks good, at every rate and size; a listing
// comes back as it was typed; bad input writes nothing; the signal is
// castool's and survives a playback chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/e2e/files_after.h"
#include "tests/e2e/process.h"
#include "tests/support/level1_tape.h"
#include "wav/sound_file.h"

namespace {

// True only when the shell reports status zero, so in a chain joined by && one failing step fails
// the whole command, as does a shell that cannot be started.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The bytes as a string, so that a mismatch is shown as readable text.
std::string textOf(const Bytes& b) { return {b.begin(), b.end()}; }

// A machine-code block of n bytes that is not all alike.
Bytes code(std::size_t n) {
    // The product alone would repeat after 256 bytes. Mixing in i >> 3 stretches that to 2048, so
    // a block put back 256 bytes out of place does not compare equal. Byte 1 is 97 hex; byte 8 is
    // B8 with 1 mixed in, B9.
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>((i * 151) ^ (i >> 3)));
    return b;
}

std::string basicText(std::size_t lines) {
    std::string t;
    for (std::size_t i = 1; i <= lines; ++i) t += std::to_string(10 * i) + " PRINT \"LINE " + std::to_string(i) + "\"\n";
    return t;
}

TEST(Write, WhatItWritesComesBackExactlyAtEveryRateAndSize) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    // The programs of every kind: BASIC, machine code, machine code with an
    // entry address; 16 to 16,000 bytes.
    const Bytes basic = basicMemory(parseBasicText(basicText(40)));
    // The block at 41FE is the one with an entry address: its first two bytes are that address,
    // and the code proper follows from 4200.
    const Bytes kinds[] = {level1Tape(0x4200, basic), level1Tape(0x4000, code(16)), level1Tape(0x41FE, code(2000))};
    Bytes side;
    // Laid end to end, the three images make one side of tape, so each run also shows that a
    // program is found behind another.
    for (const Bytes& k : kinds) side.insert(side.end(), k.begin(), k.end());
    ASSERT_TRUE(writeFileBytes(dir + "/side.cas", side));
    // One recording to make and read back: expected is the CAS image the converter must give,
    // extra holds options that only this input needs.
    struct Case {
        std::uint32_t rate;
        unsigned bits;
        std::string input;
        Bytes expected;
        std::vector<std::string> extra;
    };
    std::vector<Case> cases;
    // Six rates by two sample sizes make twelve cases from the CAS image; the two machine-code
    // cases below bring them to fourteen.
    for (const std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 96000u})
        for (const unsigned bits : {8u, 16u}) cases.push_back({rate, bits, "side.cas", side, {}});
    ASSERT_TRUE(writeFileBytes(dir + "/big.bin", code(16000)));
    // 16,000 bytes are 3E80 hex, so loaded at 4000 the block ends at 7E80, still below the 8000
    // where memory stops.
    const Bytes big = level1Tape(0x4000, code(16000));
    cases.push_back({44100, 16, "big.bin", big, {"--start", "4000"}});
    // The address is hexadecimal with or without 0x: both cases expect the block at 4000 hex.
    cases.push_back({8000, 8, "big.bin", big, {"--start", "0x4000"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bits, " + c.input);
        std::vector<std::string> args = c.extra;
        // The cases share one directory and one output name, so from the second on out.wav exists,
        // and without --force the run would be refused with exit code 2.
        args.insert(args.end(), {"--force", "--rate", std::to_string(c.rate), "--bits", std::to_string(c.bits), c.input,
                                 "out.wav"});
        // The program runs in the scratch directory, which is why its arguments are bare file
        // names while the test's own reads and writes put dir in front.
        const ProcessResult w = runProgram(TAPEWREN_WRITE_EXE, args, {dir});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        // These two are ASSERTs because the comparisons after them would otherwise look at a file
        // left by the case before.
        ASSERT_EQ(runProgram(TAPEWREN_EXE, {"out.wav", "out.cas"}, {dir}).exitCode, 0);
        EXPECT_TRUE(readFileBytes(dir + "/out.cas") == c.expected) << "the converter's image differs";
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"out.wav"}, {dir});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // side.cas holds three programs and big.bin makes one; the summary's wording changes with
        // the count, \"1 program\" against \"3 programs\".
        const std::size_t n = c.input == "side.cas" ? 3 : 1;
        EXPECT_NE(r.out.find("out.wav: " + std::to_string(n) + (n == 1 ? " program, 1 good" : " programs, 3 good")),
                  std::string::npos) << r.out;
    }
    // The same programs as a CAS image: the checker's own extracts, one after another.
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"side.cas", "copy.cas"}, {dir}).exitCode, 0);
    EXPECT_TRUE(readFileBytes(dir + "/copy.cas") == side);
    removeTree(dir);
}

// FLAC holds the very samples the WAV would: in 16 bits the same, in 24
// each one 256 times as large.
TEST(Write, FlacHoldsTheWavsSamples) {
    if (!soundLibraryPresent()) GTEST_SKIP() << "skipped: built without libsndfile";
    // sox decodes the FLAC, so the samples are judged by a reader other than the program under
    // test.
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes side = level1Tape(0x4200, basicMemory(parseBasicText(basicText(30))));
    ASSERT_TRUE(writeFileBytes(dir + "/side.cas", side));
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--rate", "48000", "side.cas", "side.wav"}, {dir}).exitCode, 0);
    // The WAV is made once, in 16 bits, and serves as the measure for both FLAC sizes.
    const Bytes wav = readFileBytes(dir + "/side.wav");
    for (const char* bits : {"16", "24"}) {
        SCOPED_TRACE(std::string(bits) + " bits");
        // --force is for the second pass, which finds the 16-bit side.flac still there.
        const ProcessResult w = runProgram(TAPEWREN_WRITE_EXE, {"--force", "--rate", "48000", "--bits", bits, "side.cas",
                                                                "side.flac"}, {dir});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        // The same length is expected in both passes: the sample size changes nothing about the
        // playing time.
        EXPECT_EQ(w.out, "side.flac: 1 program, 0:26.3 of tape\n");
        // The raw copy is 24-bit for either FLAC, which brings 16-bit samples to the same scale,
        // 256 times as large, so one comparison serves both. soxi -p tells the sample size the
        // FLAC itself has.
        ASSERT_TRUE(run("cd '" + dir + "' && sox side.flac -t raw -e signed -b 24 flac.raw && soxi -p side.flac > bits"));
        EXPECT_EQ(textOf(readFileBytes(dir + "/bits")), std::string(bits) + "\n");
        const Bytes raw = readFileBytes(dir + "/flac.raw");
        // A raw sample takes 3 bytes, a WAV sample 2 after a 44-byte header. Equal counts also
        // keep the index k below inside raw.
        ASSERT_EQ(raw.size() / 3, (wav.size() - 44) / 2);
        bool same = true;
        for (std::size_t i = 0; i + 44 < wav.size() && same; i += 2) {
            // Low byte first. The cast to 16 bits brings in the sign before the scaling: bytes 00
            // 80 are -32768, and times 256 that is -8388608.
            const std::int32_t expected = static_cast<std::int16_t>(wav[44 + i] | wav[45 + i] << 8) * 256;
            // i counts WAV bytes and k raw bytes: i = 4 is sample 2, which starts at raw byte 6.
            const std::size_t k = i / 2 * 3;
            // The three bytes go into the upper 24 bits so that their sign bit becomes bit 31, and
            // the shift back by 8 spreads it. Bytes 00 00 80 give 80000000 hex, then -8388608, the
            // value expected of the WAV's 00 80.
            const std::int32_t got = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw[k] << 8 | raw[k + 1] << 16 |
                                                                                          raw[k + 2] << 24)) >> 8;
            same = got == expected;
        }
        EXPECT_TRUE(same) << "the FLAC's samples differ from the WAV's";
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"side.flac"}, {dir});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    // The sample size is judged against the output's kind: 8 is right for a WAV only, 24 for a
    // FLAC only, and 16 does for both.
    const ProcessResult eight = runProgram(TAPEWREN_WRITE_EXE, {"--bits", "8", "side.cas", "e.flac"}, {dir});
    EXPECT_EQ(eight.exitCode, 2);
    EXPECT_EQ(eight.err, "tapewren-write: e.flac: a FLAC recording is 16 or 24 bits\n");
    const ProcessResult wide = runProgram(TAPEWREN_WRITE_EXE, {"--bits", "24", "side.cas", "w.wav"}, {dir});
    EXPECT_EQ(wide.exitCode, 2);
    EXPECT_EQ(wide.err, "tapewren-write: w.wav: --bits 24 is for NAME.flac; a WAV recording is 8 or 16 bits\n");
    // A refused size must not leave even an empty file behind.
    EXPECT_FALSE(fileExists(dir + "/e.flac") || fileExists(dir + "/w.wav"));
    removeTree(dir);
}

// A recording as input: its programs as the checker reads them, written
// anew; a damaged one writes nothing.
TEST(Write, ARecordingsProgramsAreWrittenAnew) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes a = level1Tape(0x4200, basicMemory(parseBasicText(basicText(12)))), b = level1Tape(0x4000, code(300));
    // The image the recording started from is also what must come back from each aged copy.
    Bytes side = a;
    side.insert(side.end(), b.begin(), b.end());
    ASSERT_TRUE(writeFileBytes(dir + "/side.cas", side));
    // The hiss below is made at this same rate, because sox -m mixes only recordings of one rate.
    // Its -R keeps the noise the same from run to run, so the outcome does not vary.
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--rate", "22050", "side.cas", "side.wav"}, {dir}).exitCode, 0);
    // Hiss and a lower level: the exact decoding still reads it.
    ASSERT_TRUE(run("cd '" + dir + "' && sox -R -V1 side.wav old.wav gain -9 && "
                    "sox -R -V1 -n -r 22050 -c 1 -b 16 hiss.wav synth 40 whitenoise vol 0.01 && "
                    "sox -R -V1 -m old.wav hiss.wav -b 16 aged.wav"));
    std::vector<std::string> inputs = {"aged.wav"};
    // The FLAC is made from aged.wav itself, hiss included, so both inputs must give the same two
    // programs. Without the sound library only the WAV is tried.
    if (soundLibraryPresent()) {
        ASSERT_TRUE(run("cd '" + dir + "' && sox aged.wav -b 24 aged.flac"));
        inputs.push_back("aged.flac");
    }
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in);
        // The second input writes over the first one's new.cas, hence --force.
        const ProcessResult w = runProgram(TAPEWREN_WRITE_EXE, {"--force", in, "new.cas"}, {dir});
        EXPECT_EQ(w.exitCode, 0) << w.err;
        EXPECT_EQ(w.out, "new.cas: 2 programs\n");
        EXPECT_TRUE(readFileBytes(dir + "/new.cas") == side);
    }
    // Cut inside the second program: it is bad, and nothing is written.
    const Bytes aged = readFileBytes(dir + "/aged.wav");
    // The header goes along unchanged and still promises the full length. The product is taken
    // first: 7 / 10 by itself would be 0 in whole numbers.
    ASSERT_TRUE(writeFileBytes(dir + "/cut.wav", Bytes(aged.begin(), aged.begin() + aged.size() * 7 / 10)));
    const ProcessResult cut = runProgram(TAPEWREN_WRITE_EXE, {"cut.wav", "cut.cas"}, {dir});
    // 1, not 2: the file was read as a recording, and it is a program in it that is not whole.
    EXPECT_EQ(cut.exitCode, 1);
    // Searched for rather than compared whole, because the checker's report stands in front of it
    // on the error stream.
    EXPECT_NE(cut.err.find("tapewren-write: cut.wav: the recording has a problem; tapewren-check --extract may get more "
                           "of it back\n"), std::string::npos) << cut.err;
    // In the checker's own words, where it breaks and why.
    const ProcessResult checked = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "cut.wav"}, {dir});
    // tapewren-check prints its report as output while tapewren-write gives it as an error, so
    // one's out is held against the start of the other's err.
    EXPECT_EQ(cut.err.substr(0, checked.out.size()), checked.out);
    EXPECT_FALSE(fileExists(dir + "/cut.cas"));
    removeTree(dir);
}

TEST(Write, AListingComesBackAsItWasTyped) {
    const std::string dir = makeScratchDir();
    const std::string typed = "10 REM \"A LISTING\"\n20 FOR I=1 TO 10\n30 P.I;\"  \";I*I\n40 NEXT I\n50 \n60 END\n";
    ASSERT_TRUE(writeFileBytes(dir + "/prog.txt", Bytes(typed.begin(), typed.end())));
    const ProcessResult w = runProgram(TAPEWREN_WRITE_EXE, {"prog.txt"}, {dir});  // one input: prog.wav beside it
    EXPECT_EQ(w.exitCode, 0) << w.err;
    // The whole output has to match, but the tenths are left open; a listing this small stays
    // under a minute.
    EXPECT_TRUE(std::regex_match(w.out, std::regex("prog\\.wav: 1 program, 0:[0-9]{2}\\.[0-9] of tape\n"))) << w.out;
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--list", "--extract", "x", "prog.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The extract takes its name from the recording: program 1 of prog.wav becomes prog-1.txt in
    // the directory given.
    EXPECT_EQ(textOf(readFileBytes(dir + "/x/prog-1.txt")), typed);
    // Edited and written again: the listing as edited.
    const std::string edited = typed + "25 GOTO 60\n";
    ASSERT_TRUE(writeFileBytes(dir + "/prog.txt", Bytes(edited.begin(), edited.end())));
    EXPECT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"prog.txt"}, {dir}).exitCode, 2);  // prog.wav exists
    EXPECT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--force", "prog.txt"}, {dir}).exitCode, 0);
    // Another directory than before, so that the first round's listing in x cannot pass for this
    // one.
    runProgram(TAPEWREN_CHECK_EXE, {"--extract", "y", "prog.wav"}, {dir});
    EXPECT_EQ(textOf(readFileBytes(dir + "/y/prog-1.txt")),
              "10 REM \"A LISTING\"\n20 FOR I=1 TO 10\n25 GOTO 60\n30 P.I;\"  \";I*I\n40 NEXT I\n50 \n60 END\n");
    removeTree(dir);
}

// One run of tapewren-write in a directory of its own: files are put there first, args are the
// command line, and the rest is what must be seen afterwards.
struct Case {
    const char* name;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    // 0 when it wrote or answered, 1 when a program or listing cannot go onto tape as it is, 2
    // when the command or one of its files cannot be used.
    int exitCode;
    std::string out;
    // Only the start of the error stream is compared with this, so an empty string asks nothing of
    // it; out has to match in full.
    std::string err;
    std::map<std::string, std::optional<Bytes>> after = {};  // nullopt: must not exist
};

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<Case> cases() {
    const Bytes hello = level1Tape(0x4200, basicMemory({{10, "PRINT \"HELLO\""}, {20, "GOTO 10"}}));
    Bytes bad = hello;
    // The last byte is the checksum, the memory's sum negated. The two lines add up to 1367, 57
    // hex in one byte, so A9 is right and turning the lowest bit stores A8.
    bad.back() ^= 1;
    const std::string usage =
        "Usage: tapewren-write [options] INPUT... OUT\n"
        "       tapewren-write [options] INPUT\n"
        "Writes TRS-80 programs back onto tape. 'tapewren-write --help' lists the\n"
        "options.\n";
    std::vector<Case> c;
    c.push_back({"a CAS image as a CAS image", {{"a.cas", hello}}, {"a.cas", "b.cas"}, 0, "b.cas: 1 program\n", "",
                 {{"b.cas", hello}}});
    c.push_back({"a listing with an error writes nothing", {{"p.txt", text("10 A\n20 B\nC\n")}}, {"p.txt", "p.wav"}, 1,
                 "", "tapewren-write: p.txt: line 3: no line number\n", {{"p.wav", std::nullopt}}});
    // A note goes to the error stream without changing the exit code: the image is still written.
    c.push_back({"lower case raised, with a note", {{"p.bas", text("10 print\n")}}, {"p.bas", "p.cas"}, 0,
                 "p.cas: 1 program\n",
                 "tapewren-write: p.bas: note: lower-case letters raised to upper case in 1 line, the first at line 1\n"});
    // The end address is one past the last byte: 421A less 4200 is 1A hex, the 26 bytes of the two
    // lines, 16 and 10. The sync byte is at byte 255, behind a leader of 255 zero bytes.
    c.push_back({"a bad program is refused with the checker's words", {{"bad.cas", bad}}, {"bad.cas", "o.wav"}, 1, "",
                 "bad.cas: 1 at byte 255 bit 0  BASIC  4200-421A  26 bytes  2 lines  checksum BAD (stored A8, sum gives A9)\n"
                 "bad.cas: 1 program, 0 good\n"
                 "tapewren-write: bad.cas: a program has a problem; --as-is writes the image's bits as they stand\n",
                 {{"o.wav", std::nullopt}}});
    // Here the wrong checksum has to survive: the output equals the input byte for byte, with A8
    // still at its end.
    c.push_back({"--as-is writes its bits as they stand", {{"bad.cas", bad}}, {"--as-is", "bad.cas", "o.cas"}, 0,
                 "o.cas: 1 program\n", "", {{"o.cas", bad}}});
    c.push_back({"an existing file is kept", {{"a.cas", hello}, {"o.cas", Bytes(3, 7)}}, {"a.cas", "o.cas"}, 2, "",
                 "tapewren-write: o.cas: exists (it might be someone's only recording); --force replaces it\n",
                 {{"o.cas", Bytes(3, 7)}}});
    // The same files as in the case before, so the option alone makes the difference.
    c.push_back({"--force replaces it", {{"a.cas", hello}, {"o.cas", Bytes(3, 7)}}, {"--force", "a.cas", "o.cas"}, 0,
                 "o.cas: 1 program\n", "", {{"o.cas", hello}}});
    // --force covers old outputs, not the file being read: a.cas must still hold its program
    // afterwards.
    c.push_back({"never over an input", {{"a.cas", hello}}, {"--force", "a.cas", "a.cas"}, 2, "",
                 "tapewren-write: a.cas: would overwrite an input; not written\n", {{"a.cas", hello}}});
    c.push_back({"machine code needs its address", {{"m.bin", Bytes(4, 0xC9)}}, {"m.bin", "m.cas"}, 2, "",
                 "tapewren-write: m.bin: a machine-code file needs --start ADDRESS\n"});
    // The entry address goes in front of the code, low byte first, so 4200 becomes 00 42 and the
    // block starts two bytes before --start, at 41FE.
    c.push_back({"machine code with an entry address", {{"m.bin", Bytes{0xC9}}},
                 {"--start", "4200", "--entry", "4200", "m.bin", "m.cas"}, 0, "m.cas: 1 program\n", "",
                 {{"m.cas", level1Tape(0x41FE, {0x00, 0x42, 0xC9})}}});
    // From 7FC0 to 7FFF there is room for 64 bytes; 100 would run on to 8024.
    c.push_back({"machine code that does not fit", {{"m.bin", Bytes(100, 1)}}, {"--start", "7FC0", "m.bin", "m.cas"}, 1,
                 "", "tapewren-write: m.bin: does not fit a Level I machine's memory (3C00 to 7FFF) when loaded at 7FC0\n"});
    // Twelve bytes that open like a WAV file and stop there, with no format and no samples.
    c.push_back({"a recording the converter refuses", {{"r.wav", Bytes{'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'}}},
                 {"r.wav", "o.cas"}, 2, "", "tapewren-write: r.wav: is not a proper WAV file!\n", {{"o.cas", std::nullopt}}});
    c.push_back({"a missing input, with the system's reason", {}, {"gone.cas", "o.cas"}, 2, "",
                 "tapewren-write: gone.cas: cannot be opened: No such file or directory\n"});
    c.push_back({"OUT names what it is", {{"a.cas", hello}}, {"a.cas", "o.mp3"}, 2, "",
                 "tapewren-write: o.mp3: OUT is NAME.wav or NAME.flac, a recording, or NAME.cas, a CAS image\n"});
    // One below 8000, the lowest rate written above. There is no a.cas here, yet the message is
    // about the rate: options are judged before inputs.
    c.push_back({"a rate out of range", {}, {"--rate", "7999", "a.cas", "o.wav"}, 2, "",
                 "tapewren-write: not a value for --rate: 7999\n" + usage});
    c.push_back({"--version", {}, {"--version"}, 0, "tapewren-write " TAPEWREN_VERSION "\n", ""});
    return c;
}

// googletest finds this by the type of its argument, so it has to stay in Case's namespace.
// Without it a failure would print the case as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WriteEndToEnd : public testing::TestWithParam<Case> {};

TEST_P(WriteEndToEnd, Run) {
    const Case& c = GetParam();
    const std::string dir = makeScratchDir();
    // The inputs must be in place before the program starts; structured bindings give each file's
    // name and contents.
    for (const auto& [name, bytes] : c.files) ASSERT_TRUE(writeFileBytes(dir + "/" + name, bytes));
    const ProcessResult r = runProgram(TAPEWREN_WRITE_EXE, c.args, {dir});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    // The starting files are passed along with the expected ones, since some cases are about a
    // file that must stay as it was.
    expectFilesAfter(dir, c.after, c.files);
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteEndToEnd, testing::ValuesIn(cases()), caseName<Case>);

// The written recording band-limited to 100 Hz - 5 kHz, with hiss 30 dB
// below the pulses, as a recorder and its tape give it back.
TEST(Write, ItSurvivesAPlaybackChain) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    const std::string dir = makeScratchDir();
    const Bytes tape = level1Tape(0x4200, basicMemory(parseBasicText(basicText(30))));
    ASSERT_TRUE(writeFileBytes(dir + "/p.cas", tape));
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"p.cas", "p.wav"}, {dir}).exitCode, 0);
    // This opens a single quote that each use closes after the file name: d + \"p.wav'\" makes one
    // quoted path, whatever blanks the directory has.
    const std::string d = "'" + dir + "/";
    ASSERT_TRUE(run("sox -V1 " + d + "p.wav' " + d + "band.wav' sinc 100-5000"));
    // soxi -D gives the recording's length in seconds, so the hiss lasts exactly as long. Its
    // 44,100 Hz has to match the rate tapewren-write uses when none is given, or sox could not mix
    // the two.
    ASSERT_TRUE(run("sox -V1 -n -r 44100 -c 1 -b 16 " + d + "hiss.wav' synth \"$(soxi -D " + d +
                    "p.wav')\" whitenoise vol 0.0158"));
    ASSERT_TRUE(run("sox -V1 -m " + d + "band.wav' " + d + "hiss.wav' -b 16 " + d + "played.wav'"));
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"played.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(runProgram(TAPEWREN_EXE, {"played.wav", "played.cas"}, {dir}).exitCode, 0);
    // Hearing a good program is not enough: after filter and hiss each byte of the image must be
    // as it was.
    EXPECT_TRUE(readFileBytes(dir + "/played.cas") == tape);
    removeTree(dir);
}

// castool's recording of the same image and ours at the same rate: the same
// pulses in the same places, within the 0.2 % by which castool's cell (88
// samples at 22,050 Hz at 250 baud, at 44,100 Hz at 500) is shorter than
// ours. castool writes 500 baud; its Level I tape is that with the rate halved.
TEST(Write, TheSignalIsCastools) {
    if (!toolOnPath("castool")) GTEST_SKIP() << "skipped: castool (mame-tools) is not installed";
    const std::string dir = makeScratchDir();
    Bytes level2(32, 0);
    level2.push_back(0xA5);
    const Bytes system{0x55, 'T', 'E', 'S', 'T', ' ', ' ', 0x3C, 3, 0x00, 0x52, 0x3E, 0x01, 0xC9, 0x62, 0x78, 0x00, 0x52};
    level2.insert(level2.end(), system.begin(), system.end());
    const struct {
        const char* name;
        Bytes tape;
        // The rate for our recording. It makes a bit 88.2 samples long at either speed, 22050 /
        // 250 or 44100 / 500, so its sample numbers compare directly with castool's.
        const char* rate;
    } speeds[] = {{"250 baud", level1Tape(0x4000, code(40), 32), "22050"}, {"500 baud", level2, "44100"}};
    for (const auto& speed : speeds) {
        SCOPED_TRACE(speed.name);
        ASSERT_TRUE(writeFileBytes(dir + "/t.cas", speed.tape));
        ASSERT_TRUE(run("castool convert trs80l2 '" + dir + "/t.cas' '" + dir + "/c.wav' >/dev/null 2>&1"));
        // --as-is because the signal is compared, not the contents: both programs have to turn the
        // very same bits into pulses.
        ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--force", "--as-is", "--rate", speed.rate, "t.cas", "w.wav"}, {dir}).exitCode, 0);
        // Where each pulse starts and how long its lobes last, in samples.
        const auto pulses = [](const Bytes& wav, std::vector<std::size_t>& starts, std::vector<std::size_t>& lobes) {
            std::vector<int> s;
            // 16-bit samples, low byte first, from behind the 44-byte header; the bound leaves out
            // half a sample at the end.
            for (std::size_t i = 44; i + 1 < wav.size(); i += 2) s.push_back(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8));
            // A pulse starts where a positive sample follows two that are not. At i = 1 there is
            // only one sample to look back on, which the i < 2 test allows for.
            for (std::size_t i = 1; i < s.size(); ++i)
                if (s[i] > 0 && s[i - 1] <= 0 && (i < 2 || s[i - 2] <= 0)) {
                    // n runs on to the first sample that is no longer positive. With samples 0 0 5
                    // 9 4 0 the pulse starts at 2, n stops at 5 and the lobe is 3 long.
                    std::size_t n = i;
                    while (n < s.size() && s[n] > 0) ++n;
                    // Measured from the last start that was kept. Pulses of their own are at least
                    // half a bit, some 44 samples, apart, so 20 drops the swing back without
                    // losing one.
                    if (!starts.empty() && i - starts.back() < 20) continue;  // the same pulse's return
                    starts.push_back(i);
                    lobes.push_back(n - i);
                }
        };
        std::vector<std::size_t> ours, theirs, ourLobes, theirLobes;
        pulses(readFileBytes(dir + "/w.wav"), ours, ourLobes);
        pulses(readFileBytes(dir + "/c.wav"), theirs, theirLobes);
        // An ASSERT, since the loop below uses one index for all four lists.
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ourLobes[i], theirLobes[i]) << i;
            // Counted from each recording's own first pulse, so that a different silence in front
            // does not matter.
            const double a = static_cast<double>(ours[i] - ours[0]), b = static_cast<double>(theirs[i] - theirs[0]);
            // The drift grows with the distance: after 100 bits castool is at 8800 and ours at
            // 8820, 20 apart, where 2 + 26.4 are allowed. The 2 covers rounding to whole samples.
            EXPECT_NEAR(a, b, 2 + 0.003 * b) << i;
        }
    }
    // 1500 baud: castool's square cycles, a 1's 8 + 8 samples at 44,100 Hz,
    // and ours rise at the very same samples.
    Bytes high(64, 0x55);
    high.push_back(0x7F);
    for (const std::uint8_t b : {0x6E, 0x9B, 0x4D, 0xA6, 0xFF}) high.push_back(b);  // start bits and D3 D3 D3 ...
    ASSERT_TRUE(writeFileBytes(dir + "/h.cas", high));
    ASSERT_TRUE(run("castool convert trs80l2 '" + dir + "/h.cas' '" + dir + "/c.wav' >/dev/null 2>&1"));
    // No --rate: the comparison is sample for sample with castool's 44,100 Hz, so it rests on that
    // being the default.
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE, {"--force", "--as-is", "h.cas", "w.wav"}, {dir}).exitCode, 0);
    // Each step from zero or below to above zero, as a sample number. Unlike pulses, it skips
    // nothing that follows closely, because here cycles of 16 samples come one right after
    // another.
    const auto rises = [](const Bytes& wav) {
        std::vector<std::size_t> at;
        int before = 0;
        for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
            const int v = static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8);
            if (v > 0 && before <= 0) at.push_back((i - 44) / 2);
            before = v;
        }
        return at;
    };
    const std::vector<std::size_t> ours = rises(readFileBytes(dir + "/w.wav")), theirs = rises(readFileBytes(dir + "/c.wav"));
    ASSERT_EQ(ours.size(), theirs.size());
    // Two empty lists would be equal too, and the loop below would then pass without comparing
    // anything.
    ASSERT_FALSE(ours.empty());
    // No tolerance here, unlike the slower speeds: one sample off anywhere is a failure.
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i] - ours[0], theirs[i] - theirs[0]) << i;
    removeTree(dir);
}

}  // namespace
