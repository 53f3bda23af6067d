// Recordings written by an independent encoder, MAME's castool, come back
// as the bytes it was given. castool writes Level II tapes (500 baud); the
// same pulses at half the rate are a 250-baud Level I recording, so the
// header's sample rate and byte rate are halved.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <string>

#include "tests/e2e/process.h"
#include "tests/support/level1_tape.h"
#include "tests/support/tape_synth.h"

namespace {

void halveRate(Bytes& wav) {
    for (std::size_t at : {24u, 28u}) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(wav[at + i]) << (8 * i);
        v /= 2;
        for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// castool's recording of the bytes `cas`, as a 250-baud recording dir/wavName.
bool recordWithCastool(const std::string& dir, const Bytes& cas, const std::string& wavName) {
    if (!writeFileBytes(dir + "/in.cas", cas) ||
        !run("castool convert trs80l2 '" + dir + "/in.cas' '" + dir + "/l2.wav' >/dev/null 2>&1"))
        return false;
    Bytes wav = readFileBytes(dir + "/l2.wav");
    if (wav.size() <= 44) return false;
    halveRate(wav);
    return writeFileBytes(dir + "/" + wavName, wav);
}

class Interop : public testing::Test {
protected:
    void SetUp() override {
        if (!toolOnPath("castool")) GTEST_SKIP() << "skipped: castool (mame-tools) is not installed";
        dir = makeScratchDir();
        ASSERT_FALSE(dir.empty());
        Bytes payload;
        for (int i = 0; i < 300; ++i) payload.push_back(static_cast<std::uint8_t>((i * 131) ^ (i >> 2)));
        tape = tapeImage(payload, 64);
        ASSERT_TRUE(writeFileBytes(dir + "/in.cas", tape));
        ASSERT_TRUE(run("castool convert trs80l2 '" + dir + "/in.cas' '" + dir + "/l2.wav' >/dev/null 2>&1"));
        Bytes wav = readFileBytes(dir + "/l2.wav");
        ASSERT_GT(wav.size(), 44u);
        halveRate(wav);
        ASSERT_TRUE(writeFileBytes(dir + "/tape.wav", wav));
    }
    void TearDown() override {
        if (!dir.empty()) removeTree(dir);
    }

    void expectConverts(const std::string& wav) {
        const ProcessResult r = runProgram(TAPEWREN_EXE, {wav, "out.cas"}, {dir});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFileBytes(dir + "/out.cas"), tape);
    }

    std::string dir;
    Bytes tape;
};

TEST_F(Interop, CastoolRecordingConverts) { expectConverts("tape.wav"); }

TEST_F(Interop, CastoolRecordingAfterSoxConverts) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    struct Variant {
        const char* name;
        const char* soxArgs;
    };
    const Variant variants[] = {
        {"u8.wav", "-b 8 -e unsigned-integer"},
        {"stereo.wav", "-c 2"},
        {"r44.wav", "-r 44100"},
        {"r96.wav", "-r 96000"},
        {"mix.wav", "-b 8 -e unsigned-integer -c 2 -r 44100"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(run("cd '" + dir + "' && sox -V1 -D tape.wav " + v.soxArgs + " " + v.name));
        expectConverts(v.name);
    }
}

// The README's commands that turn other recordings into ones the converter
// takes, run as written there on a recording made by the test recorder:
// first what the tools make by default is shown refused, then the command
// makes it convert.
class ReadmeRecipes : public testing::Test {
protected:
    void SetUp() override {
        dir = makeScratchDir();
        ASSERT_FALSE(dir.empty());
        Bytes payload;
        for (int i = 0; i < 40; ++i) payload.push_back(static_cast<std::uint8_t>(i * 29 + 3));
        tape = tapeImage(payload, 16);
        ASSERT_TRUE(writeFileBytes(dir + "/tape.wav", waveFile({22050, 16, 1}, synthesiseSamples(tape, {22050, 16, 1}))));
    }
    void TearDown() override {
        if (!dir.empty()) removeTree(dir);
    }
    bool sh(const std::string& command) { return run("cd '" + dir + "' && " + command + " >/dev/null 2>&1"); }
    ProcessResult convert(const std::string& wav) { return runProgram(TAPEWREN_EXE, {wav, "out.cas"}, {dir}); }
    void expectConverts(const std::string& wav) {
        const ProcessResult r = convert(wav);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readFileBytes(dir + "/out.cas"), tape);
    }

    std::string dir;
    Bytes tape;
};

TEST_F(ReadmeRecipes, SoxMakesFlacA16BitWav) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    ASSERT_TRUE(sh("sox tape.wav in.flac"));
    ASSERT_TRUE(sh("sox in.flac -b 16 out.wav"));
    expectConverts("out.wav");
}

TEST_F(ReadmeRecipes, SoxMakesAnExtensible24BitWavA16BitOne) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    ASSERT_TRUE(sh("sox tape.wav -b 24 in24.wav"));
    EXPECT_EQ(convert("in24.wav").exitCode, 2);  // extra data in the fmt header
    ASSERT_TRUE(sh("sox in24.wav -b 16 out.wav"));
    expectConverts("out.wav");
}

TEST_F(ReadmeRecipes, FfmpegDropsTheMetadataChunk) {
    if (!toolOnPath("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
    ASSERT_TRUE(sh("ffmpeg -nostdin -i tape.wav -metadata title=Side in.wav"));
    const ProcessResult refused = convert("in.wav");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("is not a proper WAV file!"), std::string::npos);
    ASSERT_TRUE(sh("ffmpeg -i in.wav -map_metadata -1 -fflags +bitexact -c:a pcm_s16le out.wav </dev/null"));
    expectConverts("out.wav");
}

TEST_F(ReadmeRecipes, SoxInvertsARecording) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    ASSERT_TRUE(sh("sox tape.wav in.wav vol -1"));
    ASSERT_TRUE(sh("sox in.wav out.wav vol -1"));
    expectConverts("out.wav");
}

}  // namespace

namespace {

// A side of three programs written by castool: the checker finds each,
// extracts each byte for byte, and lists the BASIC ones as typed.
TEST(InteropCheck, CastoolSideOfThreePrograms) {
    if (!toolOnPath("castool")) GTEST_SKIP() << "skipped: castool (mame-tools) is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const std::string typedFirst = "10 PRINT \"FIRST\"\n20 FOR I=1 TO 10\n30 P.I*I\n40 NEXT I\n";
    const std::string typedThird = "100 IN.A\n110 IF A>5 T.200\n200 END\n";
    const Bytes tapes[] = {
        level1Tape(0x4200, basicMemory(parseBasicText(typedFirst))),
        level1Tape(0x41FE, {0x00, 0x50, 0x3E, 0x01, 0xC9, 0x00, 0xA5}),
        level1Tape(0x4200, basicMemory(parseBasicText(typedThird))),
    };
    Bytes side;
    for (const Bytes& t : tapes) side.insert(side.end(), t.begin(), t.end());
    ASSERT_TRUE(recordWithCastool(dir, side, "side.wav"));

    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--list", "--extract", "out", "side.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("side.wav: 3 programs, 3 good\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("entry 5000  checksum OK"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(typedFirst), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(typedThird), std::string::npos) << r.out;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFileBytes(dir + "/out/side-" + std::to_string(i + 1) + ".cas"), tapes[i]) << i;
    const Bytes listed = readFileBytes(dir + "/out/side-3.txt");
    EXPECT_EQ(std::string(listed.begin(), listed.end()), typedThird);

    // The converter's image of the same side holds the same three.
    ASSERT_EQ(runProgram(TAPEWREN_EXE, {"side.wav", "side.cas"}, {dir}).exitCode, 0);
    const ProcessResult image = runProgram(TAPEWREN_CHECK_EXE, {"side.cas"}, {dir});
    EXPECT_NE(image.out.find("side.cas: 3 programs, 3 good\n"), std::string::npos) << image.out;
    removeTree(dir);
}

}  // namespace

namespace {

// castool's recording of a side of three programs, aged by sox the ways
// tapes and recorders age them: --recover gets every program back, and
// reports none good that is not.
TEST(InteropRecover, CastoolSideAgedBySox) {
    if (!toolOnPath("castool")) GTEST_SKIP() << "skipped: castool (mame-tools) is not installed";
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes tapes[] = {
        level1Tape(0x4200, basicMemory(parseBasicText("10 PRINT \"ONE\"\n20 GOTO 10\n"))),
        level1Tape(0x4000, {0x3E, 0x01, 0xC9, 0x00, 0xA5, 0x7F}),
        level1Tape(0x4200, basicMemory(parseBasicText("100 FOR I=1 TO 9\n110 P.I\n120 N.I\n"))),
    };
    Bytes side;
    for (const Bytes& t : tapes) side.insert(side.end(), t.begin(), t.end());
    ASSERT_TRUE(recordWithCastool(dir, side, "tape.wav"));
    // The samples at 44.1 kHz, 16-bit, and one second of noise to mix in.
    ASSERT_TRUE(run("cd '" + dir + "' && sox -R -V1 tape.wav -r 44100 -b 16 base.wav vol 0.5 && "
                    "sox -R -V1 -n -r 44100 -b 16 -c 1 noise.wav synth \"$(soxi -D base.wav)\" whitenoise vol 0.04"));
    struct Variant {
        const char* name;
        const char* sox;  // made from base.wav into aged.wav
    };
    const Variant variants[] = {
        {"inverted and band-limited", "sox -R -V1 base.wav aged.wav vol -1 lowpass 2000"},
        {"a worn tape: band-limited and phase-shifted", "sox -R -V1 base.wav aged.wav lowpass 1800 highpass 300"},
        {"recorded too hot and clipped", "sox -R -V1 base.wav aged.wav vol 6"},
        {"quiet, 8-bit", "sox -R -V1 -D base.wav -b 8 aged.wav vol 0.1"},
        {"quiet, 30 dB down", "sox -R -V1 base.wav aged.wav vol 0.03"},
        {"hiss", "sox -R -V1 -m base.wav noise.wav aged.wav"},
        {"running 6 % fast", "sox -R -V1 base.wav aged.wav speed 1.06"},
        {"running 8 % slow", "sox -R -V1 base.wav aged.wav speed 0.92"},
        {"running 12 % fast", "sox -R -V1 base.wav aged.wav speed 1.12"},
        {"hiss, inverted and band-limited", "sox -R -V1 -m base.wav noise.wav -p | sox -R -V1 - -b 16 aged.wav vol -1 lowpass 2500"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(run("cd '" + dir + "' && " + v.sox + " 2>/dev/null"));
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--recover", "--extract", "out", "aged.wav"}, {dir});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("aged.wav: 3 programs, 3 good\n"), std::string::npos) << r.out;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(readFileBytes(dir + "/out/aged-" + std::to_string(i + 1) + ".cas"), tapes[i]) << i;
        run("rm -rf '" + dir + "/out'");
    }
    removeTree(dir);
}

}  // namespace

namespace {

// castool's Level II recording as it is (500 baud), and its Level I form
// with a sample rate field set at half its own: at 500 baud the Level I
// program's bytes are data to a Level II machine; at 125 baud there is no
// program, and the report says what the pulses are.
TEST(InteropCheck, OtherTapeSpeedsAreNamed) {
    if (!toolOnPath("castool")) GTEST_SKIP() << "skipped: castool (mame-tools) is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes tape = level1Tape(0x4200, basicMemory(parseBasicText("10 PRINT \"LEVEL\"\n20 GOTO 10\n")));
    ASSERT_TRUE(writeFileBytes(dir + "/in.cas", tape));
    ASSERT_TRUE(run("castool convert trs80l2 '" + dir + "/in.cas' '" + dir + "/l2.wav' >/dev/null 2>&1"));
    Bytes slow = readFileBytes(dir + "/l2.wav");
    halveRate(slow);
    halveRate(slow);
    ASSERT_TRUE(writeFileBytes(dir + "/slow.wav", slow));
    struct Case {
        const char* file;
        const char* words;
        int exitCode;
    } cases[] = {
        {"l2.wav", "l2.wav: 1 at 0:04.0  500 baud  data  31 bytes  nothing on the tape checks them\n", 0},
        {"slow.wav", "slow.wav: no program: pulses at 125 baud: a Level I rhythm at half speed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* recover : {"", "--recover"}) {
            std::vector<std::string> args{c.file};
            if (*recover) args.insert(args.begin(), recover);
            const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, args, {dir});
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
        }
    }
    removeTree(dir);
}

}  // namespace

namespace {

// The samples of a 16-bit mono WAV from `at` for `seconds`, times `factor`.
bool scaleSamples(Bytes& wav, double rate, double at, double seconds, double factor) {
    for (std::size_t i = 12; i + 8 <= wav.size();) {
        const std::size_t size = wav[i + 4] | wav[i + 5] << 8 | wav[i + 6] << 16 | std::size_t{wav[i + 7]} << 24;
        if (std::string(wav.begin() + static_cast<std::ptrdiff_t>(i), wav.begin() + static_cast<std::ptrdiff_t>(i + 4)) != "data") {
            i += 8 + size + (size & 1);
            continue;
        }
        const std::size_t first = i + 8 + 2 * static_cast<std::size_t>(at * rate);
        const std::size_t last = std::min(wav.size(), i + 8 + 2 * static_cast<std::size_t>((at + seconds) * rate));
        for (std::size_t n = first; n + 1 < last; n += 2) {
            const auto v = static_cast<std::int16_t>(wav[n] | wav[n + 1] << 8);
            const auto w = static_cast<std::int16_t>(std::lround(v * factor));
            wav[n] = static_cast<std::uint8_t>(w & 0xFF);
            wav[n + 1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
        }
        return true;
    }
    return false;
}

double jsonValue(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 4);
}

// castool's own recordings, played off speed by sox: found at every bit rate
// a Level I machine loads, and damaged ones placed and recovered at speeds
// 0.97 to 1.03 and 22,050 to 48,000 Hz.
TEST(InteropOffSpeed, CastoolAtEverySpeed) {
    if (!toolOnPath("castool")) GTEST_SKIP() << "skipped: castool (mame-tools) is not installed";
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    std::string text;
    for (int i = 0; i < 50; ++i) text += std::to_string(10 * (i + 1)) + " PRINT \"TOTAL\";T*" + std::to_string(i * 13) + "\n";
    const Bytes tape = level1Tape(0x4200, basicMemory(parseBasicText(text)), 128);
    ASSERT_TRUE(recordWithCastool(dir, tape, "tape.wav"));
    ASSERT_TRUE(run("cd '" + dir + "' && sox -R -V1 tape.wav -r 44100 -b 16 base.wav vol 0.5"));
    // castool's cell: 88 samples at 22,050 Hz.
    const double castoolBitRate = 22050.0 / 88;
    for (const double bitRate : {200.0, 230.0, 250.0, 280.0, 300.0, 330.0}) {
        SCOPED_TRACE(std::to_string(bitRate) + " bit/s");
        ASSERT_TRUE(run("cd '" + dir + "' && sox -R -V1 base.wav -r 44100 off.wav speed " +
                        std::to_string(bitRate / castoolBitRate) + " rate -v 44100"));
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--json", "--extract", "out", "off.wav"}, {dir});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NEAR(jsonValue(r.out, "bit_rate"), bitRate, 0.01 * bitRate) << r.out;
        if (bitRate < 205 || bitRate > 272) {
            EXPECT_NE(r.out.find("\"converter_reads_it\": false"), std::string::npos);
        }
        EXPECT_EQ(readFileBytes(dir + "/out/off-1.cas").size() - 255, tape.size() - 128) << r.out;
        run("rm -rf '" + dir + "/out'");
    }
    for (const double speed : {0.97, 0.99, 1.01, 1.03})
        for (const int rate : {22050, 44100, 48000}) {
            SCOPED_TRACE("speed " + std::to_string(speed) + ", " + std::to_string(rate) + " Hz");
            ASSERT_TRUE(run("cd '" + dir + "' && sox -R -V1 base.wav -r " + std::to_string(rate) + " s.wav speed " +
                            std::to_string(speed) + " rate -v " + std::to_string(rate)));
            const Bytes played = readFileBytes(dir + "/s.wav");
            const double at = (0.3 + 0.6 * tape.size() * 8 * 88 / 22050.0) / speed;
            // The level falls to 30 % for 30 ms: the clock that coasts gives it back.
            Bytes dipped = played;
            ASSERT_TRUE(scaleSamples(dipped, rate, at, 0.03, 0.3));
            ASSERT_TRUE(writeFileBytes(dir + "/dip.wav", dipped));
            const ProcessResult good = runProgram(TAPEWREN_CHECK_EXE, {"--recover", "dip.wav"}, {dir});
            EXPECT_EQ(good.exitCode, 0) << good.out;
            EXPECT_NE(good.out.find("dip.wav: 1 program, 1 good\n"), std::string::npos) << good.out;
            // 150 ms of silence: the break where it starts.
            Bytes silent = played;
            ASSERT_TRUE(scaleSamples(silent, rate, at, 0.15, 0));
            ASSERT_TRUE(writeFileBytes(dir + "/gap.wav", silent));
            const ProcessResult bad = runProgram(TAPEWREN_CHECK_EXE, {"--json", "gap.wav"}, {dir});
            EXPECT_EQ(bad.exitCode, 1);
            const double breaks = jsonValue(bad.out, "breaks_at");
            EXPECT_GE(breaks, at - 0.04) << bad.out;
            EXPECT_LE(breaks, at + 0.08) << bad.out;
        }
    removeTree(dir);
}

}  // namespace
