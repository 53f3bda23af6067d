// tapewren-check on the recordings archives keep: one castool recording
// made by sox and ffmpeg into each container reads as its 16-bit WAV does
// (the same programs, at the same places, the same bytes extracted), a
// lossy one still reads good, and a damaged file reports the programs
// before the damage, names it, and exits 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/support/tape_synth.h"
#include "wav/sound_file.h"

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The JSON report's programs: what the decoding found, whatever the file's name.
std::string programsOf(const std::string& json) {
    const std::size_t at = json.find("\"programs\": [");
    return at == std::string::npos ? std::string() : json.substr(at);
}

// An image from its sync byte on: the leader is written anew at its usual length.
Bytes fromSync(const Bytes& image) {
    std::size_t at = 0;
    while (at < image.size() && image[at] == 0) ++at;
    return Bytes(image.begin() + at, image.end());
}

class Formats : public testing::Test {
protected:
    void SetUp() override {
        if (!soundLibraryPresent()) GTEST_SKIP() << "skipped: built without libsndfile";
        for (const char* tool : {"castool", "sox", "ffmpeg"})
            if (!toolOnPath(tool)) GTEST_SKIP() << "skipped: " << tool << " is not installed";
        dir = makeScratchDir();
        ASSERT_FALSE(dir.empty());
        // castool writes Level II's 500 baud; at half its rate the same samples are Level I's 250.
        ASSERT_TRUE(run("castool convert trs80l2 '" TAPEWREN_EXAMPLES "/hello.cas' '" + dir + "/l2.wav'"));
        Bytes wav = readFileBytes(dir + "/l2.wav");
        ASSERT_GT(wav.size(), 44u);
        for (int field : {24, 28}) {
            std::uint32_t v = wav[field] | wav[field + 1] << 8 | wav[field + 2] << 16 | static_cast<std::uint32_t>(wav[field + 3]) << 24;
            v /= 2;
            for (int i = 0; i < 4; ++i) wav[field + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        ASSERT_TRUE(writeFileBytes(dir + "/tape.wav", wav));
    }
    void TearDown() override {
        if (!dir.empty()) removeTree(dir);
    }
    ProcessResult check(const std::vector<std::string>& args) { return runProgram(TAPEWREN_CHECK_EXE, args, {dir}); }
    bool make(const std::string& command) { return run("cd '" + dir + "' && " + command); }
    std::string dir;
};

TEST_F(Formats, EachLosslessContainerReadsAsItsSixteenBitWav) {
    const struct {
        const char* name;
        const char* make;
        const char* note;
    } cases[] = {
        {"t24.wav", "sox tape.wav -b 24 t24.wav", "WAV, 24-bit, 22,050 Hz, mono"},
        {"t32.wav", "sox tape.wav -b 32 t32.wav", "WAV, 32-bit, 22,050 Hz, mono"},
        {"tf.wav", "sox tape.wav -e float -b 32 tf.wav", "WAV, 32-bit float, 22,050 Hz, mono"},
        {"td.wav", "sox tape.wav -e float -b 64 td.wav", "WAV, 64-bit float, 22,050 Hz, mono"},
        {"list.wav", "ffmpeg -v error -i tape.wav list.wav", "WAV, 16-bit, 22,050 Hz, mono"},
        {"bext.wav", "ffmpeg -v error -i tape.wav -c:a pcm_s24le -write_bext 1 bext.wav", "WAV, 24-bit, 22,050 Hz, mono"},
        {"rf64.wav", "ffmpeg -v error -i tape.wav -c:a pcm_s24le -rf64 always rf64.wav", "RF64, 24-bit, 22,050 Hz, mono"},
        {"t.w64", "sox tape.wav -b 24 -t w64 t.w64", "Wave64, 24-bit, 22,050 Hz, mono"},
        {"t.aiff", "sox tape.wav -b 24 t.aiff", "AIFF, 24-bit, 22,050 Hz, mono"},
        {"t.flac", "sox tape.wav -b 24 t.flac", "FLAC, 24-bit, 22,050 Hz, mono"},
        {"st.flac", "sox -M tape.wav tape.wav -b 24 st.flac", "FLAC, 24-bit, 22,050 Hz, stereo"},
        {"ff.flac", "ffmpeg -v error -i tape.wav -sample_fmt s32 ff.flac", "FLAC, 24-bit, 22,050 Hz, mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make(c.make));
        // sox reads no RF64: its samples are those of the WAV it was made from.
        const std::string source = std::string(c.name) == "rf64.wav" ? "tape.wav" : c.name;
        ASSERT_TRUE(make("sox -D " + source + " -b 16 ref.wav"));
        const ProcessResult r = check({"--extract", "x", c.name});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string(c.name) + ": note: " + c.note + ", read as 16-bit PCM\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(std::string(c.name) + ": 1 program, 1 good\n"), std::string::npos) << r.out;
        const ProcessResult ref = check({"--extract", "ref", "ref.wav"});
        ASSERT_EQ(ref.exitCode, 0) << ref.out;
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        EXPECT_EQ(readFileBytes(dir + "/x/" + stem + "-1.cas"), readFileBytes(dir + "/ref/ref-1.cas"));
        // The same programs at the same places, to the millisecond.
        const ProcessResult json = check({"--json", c.name}), refJson = check({"--json", "ref.wav"});
        EXPECT_EQ(programsOf(json.out), programsOf(refJson.out));
        EXPECT_NE(json.out.find("\"damage\": null"), std::string::npos);
        EXPECT_EQ(run("rm -rf '" + dir + "/x' '" + dir + "/ref'"), true);
    }
}

TEST_F(Formats, LossyRecordingsReadGood) {
    // At 22,050 Hz the coders' low-pass takes the pulses' edges; archives of
    // tapes are made at 44,100 Hz or more.
    ASSERT_TRUE(make("sox tape.wav -r 44100 -b 16 up.wav gain -3"));
    const struct {
        const char* name;
        const char* make;
        const char* container;
    } cases[] = {
        {"t.mp3", "ffmpeg -v error -i up.wav -c:a libmp3lame -b:a 128k t.mp3", "MP3"},
        {"t.ogg", "sox up.wav t.ogg", "Ogg Vorbis"},
        {"t.opus", "ffmpeg -v error -i up.wav -c:a libopus t.opus", "Ogg Opus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make(c.make));
        const ProcessResult r = check({c.name});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string(c.name) + ": note: " + c.container), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("1 program, 1 good\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// AAC at 64 kbit/s leaves coding noise between the pulses at 15 to 20 % of
// their height: the exact decoding finds no program, recovery does.
TEST_F(Formats, AacCodingNoiseIsRecovered) {
    ASSERT_TRUE(make("ffmpeg -v error -i tape.wav -c:a aac -b:a 64k t.m4a && "
                     "ffmpeg -v error -i t.m4a -c:a pcm_s16le -fflags +bitexact -map_metadata -1 aac.wav"));
    EXPECT_EQ(check({"--exact", "aac.wav"}).exitCode, 1);
    const ProcessResult r = check({"--recover", "--extract", "x", "aac.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("aac.wav: 1 program, 1 good\n"), std::string::npos) << r.out;
    EXPECT_EQ(fromSync(readFileBytes(dir + "/x/aac-1.cas")), fromSync(readFileBytes(TAPEWREN_EXAMPLES "/hello.cas")));
}

// Four Level I programs of 400 to 700 bytes written at 44,100 Hz, coded as
// constant-rate MP3: the exact decoding reads none of them good at 96 kbit/s
// and all at 192; recovery, the default, all at both (as the guide says).
TEST_F(Formats, Mp3AtEachBitRateAsTheGuideSays) {
    std::string listings;
    for (int p = 1; p <= 4; ++p) {
        std::string text;
        for (int n = 10; n <= 120 + 40 * p; n += 10) {
            text += std::to_string(n);
            text += " PRINT \"LINE ";
            text += std::to_string(n);
            text += " OF PROGRAM ";
            text += std::to_string(p);
            text += "\";";
            text += std::to_string((n * 37 + p * 11) % 1000);
            text += "\n";
        }
        std::string name = "p";
        name += std::to_string(p);
        name += ".txt";
        ASSERT_TRUE(writeFileBytes(dir + "/" + name, Bytes(text.begin(), text.end())));
        listings += name;
        listings += ' ';
    }
    ASSERT_TRUE(make(TAPEWREN_WRITE_EXE " " + listings + "side.wav"));
    ASSERT_TRUE(make("ffmpeg -v error -i side.wav -c:a libmp3lame -b:a 96k s96.mp3 && "
                     "ffmpeg -v error -i side.wav -c:a libmp3lame -b:a 192k s192.mp3"));
    const struct {
        const char* file;
        const char* exact;
    } cases[] = {{"s96.mp3", "4 programs, 0 good"}, {"s192.mp3", "4 programs, 4 good"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = c.file;
        const ProcessResult exact = check({"--exact", file});
        EXPECT_NE(exact.out.find(file + ": " + c.exact), std::string::npos) << exact.out;
        const ProcessResult recovered = check({file});
        EXPECT_EQ(recovered.exitCode, 0) << recovered.out;
        EXPECT_NE(recovered.out.find(file + ": 4 programs, 4 good"), std::string::npos) << recovered.out;
    }
}

TEST_F(Formats, DamagedFilesReportWhatCameBeforeAndNameTheDamage) {
    // A side of three programs, 44.1 kHz.
    ASSERT_EQ(runProgram(TAPEWREN_WRITE_EXE,
                         {TAPEWREN_EXAMPLES "/hello.cas", TAPEWREN_EXAMPLES "/hello.cas", TAPEWREN_EXAMPLES "/hello.cas",
                          "side.wav"},
                         {dir}).exitCode, 0);
    ASSERT_TRUE(make("sox side.wav -b 24 side.flac && sox side.wav side.ogg && "
                     "ffmpeg -v error -i side.wav -c:a libmp3lame -b:a 192k side.mp3"));
    const auto cut = [&](const std::string& from, const std::string& to) {
        const Bytes whole = readFileBytes(dir + "/" + from);
        return writeFileBytes(dir + "/" + to, Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));
    };
    ASSERT_TRUE(cut("side.flac", "cut.flac") && cut("side.ogg", "cut.ogg") && cut("side.mp3", "cut.mp3"));
    const struct {
        const char* name;
        const char* damage;
    } cases[] = {
        {"cut.flac", "; its FLAC data is damaged at 0:2"},
        {"cut.ogg", " without its stream's last page: the file is cut short\n"},
        {"cut.mp3", "; its MP3 data ends at 0:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = check({"--extract", "x", c.name});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string(c.name) + ": 1 at 0:08.6"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(c.name) + ": 2 at 0:20.2"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(": 3 at"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.damage), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");  // the decoder's own notes kept off the terminal
        const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
        EXPECT_EQ(fromSync(readFileBytes(dir + "/x/" + stem + "-1.cas")), fromSync(readFileBytes(TAPEWREN_EXAMPLES "/hello.cas")));
        const ProcessResult json = check({"--json", c.name});
        EXPECT_EQ(json.out.find("\"damage\": null"), std::string::npos) << json.out;
    }
    // A picture of the cut program reads the samples again: the sound file's rewind.
    const ProcessResult r = check({"--picture", "cut.ogg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(fileExists(dir + "/cut.svg"));
    EXPECT_TRUE(fileExists(dir + "/cut-2.svg")) << r.out;
    const ProcessResult json = check({"--json", "side.flac"});
    EXPECT_NE(json.out.find("\"format\": {\"container\": \"FLAC\", \"sample\": \"integer\", \"bits\": 24, \"rate\": 44100, "
                            "\"channels\": 1}, \"damage\": null"),
              std::string::npos)
        << json.out;
}

}  // namespace
