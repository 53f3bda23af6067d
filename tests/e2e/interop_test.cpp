// Recordings written by an independent encoder, MAME's castool, come back
// as the bytes it was given. castool writes Level II tapes (500 baud); the
// same pulses at half the rate are a 250-baud Level I recording, so the
// header's sample rate and byte rate are halved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/process.h"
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

}  // namespace
