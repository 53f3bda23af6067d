// tapewren-check --takes on several recordings of one side: a program bad
// in each take at a different place comes back merged, one bad in all of
// them at the same place stays bad, one good in any take is good, and takes
// of different tapes are never merged.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"

namespace {

// Square pulses, as a deck with a clean high end plays them: the clicks'
// rises stay within four times theirs, under the converter's threshold rule.
const Playback kPlayback = [] {
    Playback p;
    p.bandwidthHz = 0;
    return p;
}();
constexpr std::size_t kLeader = 64;
constexpr double kLead = 0.3;

Bytes programTape(const char* text) { return level1Tape(0x4200, basicMemory(parseBasicText(text)), kLeader); }

const Bytes kSide = programTape("10 PRINT \"TAKES OF ONE SIDE\"\n20 FOR I=1 TO 10\n30 PRINT I\n40 NEXT I\n50 GOTO 10\n");
const Bytes kOther = programTape("10 PRINT \"ANOTHER TAPE\"\n20 GOTO 10\n");

// Seconds into the recording of the data window of the first 0 bit of
// memory byte `byte` (after the sync byte and header) or later, past each
// byte's top bit: two top bits turned to 1 would add 256 to the sum, and
// the checksum would hold.
double zeroWindow(const Bytes& tape, std::size_t byte, bool topBit = false) {
    const std::size_t memory = kLeader + 1 + 4;
    for (std::size_t i = (memory + byte) * 8; i < tape.size() * 8; ++i)
        if ((topBit || i % 8 != 0) && !((tape[i / 8] >> (7 - i % 8)) & 1))
            return kLead + static_cast<double>(i) * 0.004 + 0.002;
    return kLead;
}

// The tape played, with a click 1.5 times the pulses in the empty data window
// of each byte given: a 0 read as a 1 there.
Bytes take(const Bytes& tape, const std::vector<std::size_t>& clickedBytes, bool topBits = false) {
    Signal s = playTape(tape, kPlayback, kLead);
    for (const std::size_t b : clickedBytes)
        addClick(s, kPlayback.rate, zeroWindow(tape, b, topBits), 1.5 * kPlayback.amplitude);
    return agedWav(s, kPlayback.rate);
}

class Takes : public testing::Test {
protected:
    void SetUp() override {
        dir = makeScratchDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!dir.empty()) removeTree(dir);
    }
    // The exact decoding's takes, unless recovery is asked for.
    ProcessResult check(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--recover") == args.end()) args.insert(args.begin(), "--exact");
        return runProgram(TAPEWREN_CHECK_EXE, args, {dir});
    }
    std::string dir;
};

TEST_F(Takes, EachBadAloneMergedGood) {
    ASSERT_TRUE(writeFileBytes(dir + "/a.wav", take(kSide, {5})));
    ASSERT_TRUE(writeFileBytes(dir + "/b.wav", take(kSide, {30})));
    ASSERT_TRUE(writeFileBytes(dir + "/c.wav", take(kSide, {5, 30})));
    // Each take alone is bad.
    for (const char* f : {"a.wav", "b.wav", "c.wav"}) {
        const ProcessResult alone = check({f});
        EXPECT_EQ(alone.exitCode, 1) << alone.out;
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* from;
    } cases[] = {
        {"two takes, damaged at different places", {"--takes", "a.wav", "b.wav"}, "merged from takes 1 and 2"},
        // The majority is wrong at each place: the clicks there put those takes' bytes in doubt.
        {"three takes, two damaged at each place", {"--takes", "a.wav", "b.wav", "c.wav"}, "merged from takes 1, 2 and 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = check(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("checksum OK, ") + c.from + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("a.wav: note: takes of one side: a.wav (1), b.wav (2)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("a.wav: 1 program, 1 good\n"), std::string::npos) << r.out;
    }
    const ProcessResult json = check({"--takes", "--json", "--extract", "out", "a.wav", "b.wav"});
    EXPECT_NE(json.out.find("\"takes\": [\"a.wav\", \"b.wav\"]"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"status\": \"good\", \"takes\": [1, 2], \"merged\": true"), std::string::npos) << json.out;
    // The merged program extracted is the side's.
    const Bytes extracted = readFileBytes(dir + "/out/a-1.cas");
    ASSERT_GT(extracted.size(), kSide.size() - kLeader);
    EXPECT_TRUE(Bytes(extracted.end() - static_cast<std::ptrdiff_t>(kSide.size() - kLeader), extracted.end()) ==
                Bytes(kSide.begin() + kLeader, kSide.end()));
}

// Three takes of a longer program, each silent for 150 ms in another
// place, on castool's pulses and ours, off speed, through a recorder's
// filters: each byte comes from the takes whose cells hold it in its place,
// wherever their gaps lie.
TEST_F(Takes, GapsInEveryTakeMergedByPlace) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += std::to_string(10 * i) + " PRINT \"LINE " + std::to_string(i) + "\";T\n";
    const Bytes tape = level1Tape(0x4200, basicMemory(parseBasicText(text.c_str())), 128);
    const struct {
        bool castool;
        double speed, rate;
    } sources[] = {{true, 0.99, 22050}, {true, 1.03, 48000}, {false, 1.01, 44100}, {false, 0.97, 22050}};
    for (const auto& source : sources) {
        SCOPED_TRACE(std::string(source.castool ? "castool's" : "our") + " pulses at speed " + std::to_string(source.speed) +
                     ", " + std::to_string(source.rate) + " Hz");
        Playback pb;
        pb.castool = source.castool;
        pb.speed = source.speed;
        pb.rate = source.rate;
        pb.bandwidthHz = 0;
        const double data = kLead + (128 + 5) * 8 * 0.004 / source.speed;
        const double length = static_cast<double>(tape.size() - 128 - 5) * 8 * 0.004 / source.speed;
        const char* names[] = {"a.wav", "b.wav", "c.wav"};
        for (int t = 0; t < 3; ++t) {
            Signal s = playTape(tape, pb, kLead);
            highpass(s, source.rate, 60);
            lowpass(s, source.rate, 7000);
            dropout(s, source.rate, data + (0.2 + 0.3 * t) * length, 0.15, 0);
            ASSERT_TRUE(writeFileBytes(dir + "/" + names[t], agedWav(s, source.rate)));
            const ProcessResult alone = check({"--recover", names[t]});
            EXPECT_EQ(alone.exitCode, 1) << alone.out;
            EXPECT_NE(alone.out.find("unread"), std::string::npos) << alone.out;
        }
        const ProcessResult r = check({"--takes", "a.wav", "b.wav", "c.wav"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("checksum OK, merged from takes 1, 2 and 3\n"), std::string::npos) << r.out;
        const ProcessResult extracted = check({"--takes", "--extract", "out", "a.wav", "b.wav", "c.wav"});
        const Bytes cas = readFileBytes(dir + "/out/a-1.cas");
        ASSERT_GT(cas.size(), tape.size() - 128);
        EXPECT_TRUE(Bytes(cas.end() - static_cast<std::ptrdiff_t>(tape.size() - 128), cas.end()) ==
                    Bytes(tape.begin() + 128, tape.end()));
        removeTree(dir + "/out");
    }
}

TEST_F(Takes, DamagedAtTheSamePlaceItStaysBad) {
    ASSERT_TRUE(writeFileBytes(dir + "/a.wav", take(kSide, {12})));
    ASSERT_TRUE(writeFileBytes(dir + "/b.wav", take(kSide, {12})));
    const ProcessResult r = check({"--takes", "a.wav", "b.wav"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("checksum BAD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", from takes 1 and 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a.wav: 1 program, 0 good\n"), std::string::npos) << r.out;
}

TEST_F(Takes, GoodInAnyTakeIsGood) {
    ASSERT_TRUE(writeFileBytes(dir + "/a.wav", take(kSide, {7})));
    ASSERT_TRUE(writeFileBytes(dir + "/b.wav", take(kSide, {})));
    const ProcessResult r = check({"--takes", "a.wav", "b.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("checksum OK, from take 2\n"), std::string::npos) << r.out;
}

// Two top bits turned to 1 add 256 to the sum: that take's checksum holds
// over wrong bytes. Another take reads the side right: the two disagree,
// and neither is called good.
TEST_F(Takes, TwoGoodProgramsThatDifferAreBothDoubtful) {
    ASSERT_TRUE(writeFileBytes(dir + "/a.wav", take(kSide, {5, 30}, true)));
    ASSERT_TRUE(writeFileBytes(dir + "/b.wav", take(kSide, {})));
    EXPECT_EQ(check({"a.wav"}).exitCode, 0);  // the checksum's blind spot, alone
    const ProcessResult r = check({"--takes", "a.wav", "b.wav"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("checksum OK, from take 1, doubtful: the takes disagree here"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("checksum OK, from take 2, doubtful: the takes disagree here"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a.wav: 2 programs, 0 good\n"), std::string::npos) << r.out;
}

TEST_F(Takes, TakesOfDifferentTapesAreEachReported) {
    ASSERT_TRUE(writeFileBytes(dir + "/a.wav", take(kSide, {5})));
    ASSERT_TRUE(writeFileBytes(dir + "/b.wav", take(kOther, {})));
    const ProcessResult r = check({"--takes", "a.wav", "b.wav"});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.err, "tapewren-check: --takes: the files hold different programs, not takes of one side; each is "
                     "reported alone\n");
    EXPECT_NE(r.out.find("a.wav: 1 program, 0 good\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b.wav: 1 program, 1 good\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("take"), std::string::npos) << r.out;
    // Usage: two takes at least, and no picture.
    EXPECT_EQ(check({"--takes", "a.wav"}).exitCode, 2);
    EXPECT_EQ(check({"--takes", "--picture", "a.wav", "b.wav"}).exitCode, 2);
}

}  // namespace
