// A damaged tape told as it is: damage made at known places in a program's
// data is placed within 40 ms before and 80 ms after where it starts; a
// program buried under noise is accounted for; the pictures show it, as a
// browser draws them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "tests/e2e/process.h"
#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"

namespace {

// A BASIC program of 60 lines: 1,670 bytes, about a minute of tape.
Bytes longProgram(int n) {
    std::vector<BasicLine> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back({static_cast<std::uint16_t>(10 * (i + 1)),
                         "PRINT \"PROGRAM " + std::to_string(n) + " LINE " + std::to_string(i) + "\""});
    return level1Tape(0x4200, basicMemory(lines));
}

// Noise over [at, at + seconds), band-limited as a tape's is.
void noiseBurst(Signal& s, double rate, double at, double seconds, double level, unsigned seed) {
    Signal n(static_cast<std::size_t>(seconds * rate));
    addNoise(n, rate, level, seed, 4000);
    const auto first = static_cast<std::size_t>(at * rate);
    for (std::size_t i = 0; i < n.size() && first + i < s.size(); ++i) s[first + i] += n[i];
}

// castool's pulses as it draws them (no band limit of ours) or ours
// through a worn tape's band, played at `speed` and sampled at `rate`.
Playback playback(bool castool, double speed, double rate) {
    Playback pb;
    pb.rate = rate;
    pb.speed = speed;
    pb.castool = castool;
    if (castool) pb.bandwidthHz = 0;
    return pb;
}

struct Damage {
    const char* name;
    double seconds;
    double factor;  // the level within it; negative: a burst of noise that loud
    const char* kind;
    const char* status;
};

const Damage kDamage[] = {
    {"silence of 40 ms", 0.04, 0, "silence", "bits lost"},
    {"silence of 150 ms", 0.15, 0, "silence", "bits lost"},
    {"dropout to 3 % for 100 ms", 0.1, 0.03, "dropout", "bits lost"},
    {"dropout to 3 % for 300 ms", 0.3, 0.03, "dropout", "bits lost"},
    // Noise may make the walk lose or gain a cell as well.
    {"noise for 60 ms", 0.06, -0.2, "noise", nullptr},
};

// The same at every speed, the burst half as loud: castool's square lobes,
// resampled to 22,050 Hz, rise over two samples, and a louder burst sets the
// converter's one threshold over them for the whole side.
const Damage kDamageAtSpeed[] = {
    {"silence of 150 ms", 0.15, 0, "silence", "bits lost"},
    {"dropout to 3 % for 100 ms", 0.1, 0.03, "dropout", "bits lost"},
    {"noise for 60 ms", 0.06, -0.1, "noise", nullptr},
};

std::string readText(const std::string& path) {
    const Bytes b = readFileBytes(path);
    return {b.begin(), b.end()};
}

double jsonNumber(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9.]+)"))) return -1;
    return std::stod(m[1]);
}

std::string jsonText(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": \"([^\"]*)\""))) return "";
    return m[1];
}

// The damage of the table at each place, on a tape played as `pb` says.
// Bytes of the bad programs given back, and of them all.
struct SalvageCount {
    std::size_t given = 0, bytes = 0;
};

// The salvage of a bad program, extracted as `image` at its full length:
// every byte outside "unread_bytes" is the tape's own.
void expectSalvage(const std::string& json, const Bytes& image, const Bytes& tape, SalvageCount& count) {
    const std::size_t sync = 255, header = 5;  // leader bytes of both, then the sync byte and addresses
    const std::size_t length = tape.size() - sync - header - 1;
    count.bytes += length + 1;
    std::vector<bool> unread(length + 1, false);
    const std::size_t at = json.find("\"unread_bytes\": [");
    if (at == std::string::npos) return;  // nothing given back: no byte claimed
    ASSERT_EQ(image.size(), tape.size()) << "the salvage keeps the program's full length";
    std::regex run("\\{\"from\": ([0-9]+), \"to\": ([0-9]+)\\}");
    const std::string runs = json.substr(at, json.find(']', at) - at);
    for (std::sregex_iterator it(runs.begin(), runs.end(), run), end; it != end; ++it)
        for (std::size_t k = std::stoul((*it)[1]); k < std::stoul((*it)[2]) && k <= length; ++k) unread[k] = true;
    for (std::size_t k = 0; k <= length; ++k) {
        if (unread[k]) continue;
        ++count.given;
        // A wrong byte outside the marks is as bad as a false good.
        EXPECT_EQ(image[sync + header + k], tape[sync + header + k]) << "byte " << k << " is not the tape's";
    }
}

template <std::size_t N>
void breaksWhereDamaged(const std::string& dir, const Playback& pb, const Damage (&damage)[N],
                        const std::vector<double>& places, int& within, int& cases, SalvageCount& salvage) {
    const Bytes tape = longProgram(9);
    const double rate = pb.rate;
    Signal clean = playTape(tape, pb, 0.3);
    // A recorder's filters: its coupling and its worn high end.
    highpass(clean, rate, 60);
    lowpass(clean, rate, 7000);
    {
        for (const Damage& d : damage)
            for (const double at : places) {
                SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(at) + " s, " + std::to_string(rate) + " Hz, " +
                             (pb.castool ? "castool's" : "our") + " pulses at speed " + std::to_string(pb.speed));
                Signal s = clean;
                if (d.factor < 0) noiseBurst(s, rate, at, d.seconds, -d.factor, 3);
                else dropout(s, rate, at, d.seconds, d.factor);
                ASSERT_TRUE(writeFileBytes(dir + "/d.wav", agedWav(s, rate)));
                std::remove((dir + "/d-1-bad.cas").c_str());
                const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "--json", "--extract", ".", "d.wav"}, {dir});
                EXPECT_EQ(r.exitCode, 1);
                expectSalvage(r.out, readFileBytes(dir + "/d-1-bad.cas"), tape, salvage);
                const double breaks = jsonNumber(r.out, "breaks_at");
                ++cases;
                within += breaks >= at - 0.04 && breaks <= at + 0.08;
                EXPECT_GE(breaks, at - 0.04) << r.out;
                EXPECT_LE(breaks, at + 0.08) << r.out;
                if (d.status) EXPECT_EQ(jsonText(r.out, "status"), d.status) << r.out;
                else EXPECT_TRUE(jsonText(r.out, "status") == "bad checksum" || jsonText(r.out, "status") == "bits lost" ||
                                 jsonText(r.out, "status") == "bits gained") << r.out;
                // The fault the break is placed at comes first in the list:
                // of noise, the burst or a cell it threw out of step.
                const std::size_t faults = r.out.find("\"faults\"");
                ASSERT_NE(faults, std::string::npos) << r.out;
                const std::string first = jsonText(r.out.substr(faults), "kind");
                if (std::string(d.kind) == "noise") {
                    EXPECT_TRUE(first == "noise" || first == "timing" || first == "extra pulse") << r.out;
                } else {
                    EXPECT_EQ(first, d.kind) << r.out;
                }
            }
    }
}

TEST(Damage, EachBreakLiesWhereTheTapeIsDamaged) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    int within = 0, cases = 0;
    SalvageCount salvage;
    for (const double rate : {44100.0, 22050.0}) {
        Playback pb;
        pb.rate = rate;
        breaksWhereDamaged(dir, pb, kDamage, {12.0, 15.33, 41.71}, within, cases, salvage);
    }
    std::printf("breaks within the window: %d of %d; bytes given back: %zu of %zu\n", within, cases, salvage.given,
                salvage.bytes);
    removeTree(dir);
}

// The same on castool's pulses and ours, played 3 % slow to 3 % fast, at
// 22,050 to 48,000 Hz: the cells the breaks are judged by are the tape's own.
TEST(Damage, EachBreakLiesWhereTheTapeIsDamagedAtEverySpeed) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    int within = 0, cases = 0;
    SalvageCount salvage;
    for (const bool castool : {true, false})
        for (const double speed : {0.97, 0.99, 1.01, 1.03})
            for (const double rate : {22050.0, 44100.0, 48000.0}) {
                breaksWhereDamaged(dir, playback(castool, speed, rate), kDamageAtSpeed, {15.33, 41.71}, within, cases,
                                   salvage);
            }
    std::printf("breaks within the window: %d of %d; bytes given back: %zu of %zu\n", within, cases, salvage.given,
                salvage.bytes);
    // Of the programs that stay bad, three bytes in four at least are given
    // back: after a burst of noise or a dropout whose cells do not fall
    // whole, nothing more is vouched for.
    EXPECT_GE(4 * salvage.given, 3 * salvage.bytes);
    removeTree(dir);
}

// What is given back of a program that stays bad is never wrong outside
// its marks: crackle at 10, 30 and 50 clicks a second and white noise 12 dB
// below the pulses, on castool's pulses and ours, 3 % slow and fast, with
// recovery as by default. Every cell under a fault, damage or doubt, is
// marked.
TEST(Damage, SalvageIsNeverWrongOutsideItsMarks) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes tape = longProgram(4);
    SalvageCount salvage;
    int bad = 0, cases = 0;
    struct Fault {
        const char* name;
        double crackles;  // a second; 0: white noise instead
    };
    for (const Fault f : {Fault{"crackle 10/s", 10}, Fault{"crackle 30/s", 30}, Fault{"crackle 50/s", 50}, Fault{"noise 12 dB", 0}})
        for (const bool castool : {true, false})
            for (const double speed : {0.97, 1.03}) {
                SCOPED_TRACE(std::string(f.name) + (castool ? ", castool's" : ", our") + " pulses at " + std::to_string(speed));
                const Playback pb = playback(castool, speed, speed < 1 ? 22050 : 44100);
                Signal sig = playTape(tape, pb, 0.3);
                if (f.crackles > 0) crackle(sig, pb.rate, f.crackles, 0.3 * pb.amplitude, 1.5 * pb.amplitude, 7);
                else addNoise(sig, pb.rate, pb.amplitude / 4, 11);
                ASSERT_TRUE(writeFileBytes(dir + "/s.wav", agedWav(sig, pb.rate)));
                std::remove((dir + "/s-1-bad.cas").c_str());
                const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--json", "--extract", ".", "s.wav"}, {dir});
                ++cases;
                if (r.exitCode == 0) continue;  // read good: nothing to salvage
                ++bad;
                if (std::getenv("SALVAGE_SHOW")) std::printf("%s\n", r.out.c_str());
                expectSalvage(r.out, readFileBytes(dir + "/s-1-bad.cas"), tape, salvage);
            }
    std::printf("salvage: %d of %d recordings stay bad; bytes given back unmarked: %zu of %zu\n", bad, cases,
                salvage.given, salvage.bytes);
    removeTree(dir);
}

// The same through lossy codecs at 64 kbit/s, which smear the pulses: a
// program a dropout leaves bad gives back bytes, none wrong outside the marks.
TEST(Damage, LossySalvageIsNeverWrongOutsideItsMarks) {
    if (!toolOnPath("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes tape = longProgram(6);
    Playback pb;
    Signal sig = playTape(tape, pb, 0.3);
    dropout(sig, pb.rate, 31.29, 0.1, 0.0);
    ASSERT_TRUE(writeFileBytes(dir + "/base.wav", agedWav(sig, pb.rate)));
    SalvageCount salvage;
    for (const char* codec : {"libmp3lame", "libopus", "libvorbis", "aac"}) {
        SCOPED_TRACE(codec);
        const std::string coded = "cd '" + dir + "' && ffmpeg -v quiet -y -i base.wav -c:a " + codec +
                                  " -b:a 64k lossy.mka && ffmpeg -v quiet -y -i lossy.mka -ar 44100 -sample_fmt s16 s.wav";
        if (std::system(coded.c_str()) != 0) {
            std::printf("%s: not in this ffmpeg; skipped\n", codec);
            continue;
        }
        std::remove((dir + "/s-1-bad.cas").c_str());
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--json", "--extract", ".", "s.wav"}, {dir});
        if (std::getenv("SALVAGE_SHOW")) std::printf("%s\n", r.out.c_str());
        if (r.exitCode == 0) continue;
        expectSalvage(r.out, readFileBytes(dir + "/s-1-bad.cas"), tape, salvage);
    }
    std::printf("lossy salvage: bytes given back unmarked: %zu of %zu\n", salvage.given, salvage.bytes);
    removeTree(dir);
}

// dir/dip.wav: a long program with a dropout to 3 % at `at` seconds.
bool writeDip(const std::string& dir, int program, double at, double seconds) {
    const Playback pb;
    Signal s = playTape(longProgram(program), pb, 0.3);
    dropout(s, pb.rate, at, seconds, 0.03);
    return writeFileBytes(dir + "/dip.wav", agedWav(s, pb.rate));
}

TEST(Damage, TheTextSaysWhereAndWhy) {
    const std::string dir = makeScratchDir();
    ASSERT_TRUE(writeDip(dir, 3, 34.0, 0.1));
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "dip.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("  bits lost at 0:34\\.0 \\(4 bytes short\\), breaks at 0:3[34]\\.[0-9]{3}: "
                                                    "the level falls to 3 % for 100 ms; bytes [0-9,]+-[0-9,]+ \\(lines? [0-9-]+\\)[^\\n]* unread\\n")))
        << r.out;
    // By default the program is given back, and the line says where the
    // converter's image of it breaks, in the first byte it lost, and why:
    // the dip.
    const ProcessResult back = runProgram(TAPEWREN_CHECK_EXE, {"dip.wav"}, {dir});
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_TRUE(std::regex_search(back.out, std::regex("checksum OK, recovered: [a-z ,]+ \\(the converter's image breaks at "
                                                       "0:3[34]\\.[0-9], byte [0-9,]+, line [0-9]+: the level falls to 3 % "
                                                       "for [0-9]+ ms; use --extract\\)\n")))
        << back.out;
    // The same recording stopped at 20 s: cut short, where its pulses stop.
    Bytes cut = readFileBytes(dir + "/dip.wav");
    const std::uint32_t data = 20 * 44100 * 2;
    cut.resize(44 + data);
    for (int i = 0; i < 4; ++i) cut[40 + i] = static_cast<std::uint8_t>(data >> (8 * i));
    ASSERT_TRUE(writeFileBytes(dir + "/cut.wav", cut));
    const ProcessResult stopped = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "cut.wav"}, {dir});
    EXPECT_TRUE(std::regex_search(stopped.out, std::regex("  cut short \\([0-9]+ of 1,670 bytes arrived\\), breaks at "
                                                          "0:(19\\.9|20\\.0)[0-9]{2}: the pulses stop here")))
        << stopped.out;
    // Through a pipe the samples cannot be read again: the cells alone tell of the gap.
    const Bytes wav = readFileBytes(dir + "/dip.wav");
    const ProcessResult piped = runThroughFifo(TAPEWREN_CHECK_EXE, dir, "pipe.wav", std::string(wav.begin(), wav.end()), {"--exact"});
    EXPECT_NE(piped.out.find("bits lost at 0:34.0 (4 bytes short), breaks at 0:3"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find(": no pulses read for 100 ms; bytes 793-796 (line 290) unread\n"), std::string::npos) << piped.out;
    removeTree(dir);
}

// Three programs; noise over the second from its leader to the third.
Signal sideOfThree(double noise, bool burstOnly) {
    Playback pb;
    Signal side;
    double starts[3];
    for (int k = 0; k < 3; ++k) {
        const std::vector<BasicLine> lines = {{10, "PRINT \"SIDE " + std::to_string(k) + "\""}, {20, "GOTO 10"}};
        Signal p = playTape(level1Tape(0x4200, basicMemory(lines)), pb, 2.0);
        starts[k] = static_cast<double>(side.size()) / pb.rate;
        side.insert(side.end(), p.begin(), p.end());
    }
    Signal n(side.size());
    if (burstOnly) {
        noiseBurst(side, pb.rate, starts[1] + 1.9, 8.5, 1.2, 8);
    } else {
        addNoise(n, pb.rate, noise, 7);
        const auto from = static_cast<std::size_t>((starts[1] + 1.5) * pb.rate);
        const auto to = static_cast<std::size_t>(starts[2] * pb.rate);
        for (std::size_t i = from; i < to; ++i) side[i] += n[i];
    }
    return side;
}

TEST(Damage, AProgramBuriedUnderNoiseIsAccountedFor) {
    const std::string dir = makeScratchDir();
    struct Case {
        const char* name;
        Signal signal;
    };
    const Case cases[] = {{"noise over the middle program", sideOfThree(0.2, false)},
                          {"a loud burst over its leader and header", sideOfThree(0, true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileBytes(dir + "/side.wav", agedWav(c.signal, 44100)));
        const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--recover", "side.wav"}, {dir});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // In tape order: the first program, the pulses no program accounts for, the third.
        EXPECT_TRUE(std::regex_search(r.out, std::regex("side.wav: 1 at [0-9:.]+ .*checksum OK.*\\n"
                                                        "(side.wav: pulses from 0:[0-9]{2}\\.[0-9] to 0:[0-9]{2}\\.[0-9] "
                                                        "\\([^)]*\\): no program read\\n)+"
                                                        "side.wav: 2 at .*checksum OK.*\\n"
                                                        "(side.wav: note: a click at [0-9:.]+, [0-9]+ \u00d7 the pulses, "
                                                        "sets the converter's threshold too high\\n)?"
                                                        "side.wav: 2 programs, 2 good; [12] stretch(es)? unread\\n")))
            << r.out << r.err;
        const ProcessResult json = runProgram(TAPEWREN_CHECK_EXE, {"--recover", "--json", "side.wav"}, {dir});
        EXPECT_TRUE(std::regex_search(json.out, std::regex("\"unread\": \\[\\{\"from\": [0-9.]+, \"to\": [0-9.]+, "
                                                           "\"leader_seconds\": [0-9.]+, \"baud\": 250, \"sync_at\": [0-9.nul]+\\}(\\]|,)")))
            << json.out;
    }
    removeTree(dir);
}

// A dip inside a long leader, before a program that reads good: the leader
// before the dip is the program's own, and nothing is lost. On castool's
// pulses and ours, off speed.
TEST(Damage, ADipInTheLeaderOfAGoodProgramIsNoStretchUnread) {
    const std::string dir = makeScratchDir();
    const Bytes tape = level1Tape(0x4200, basicMemory({{10, "PRINT 1"}, {20, "GOTO 10"}}), 200);
    for (const bool castool : {false, true}) {
        SCOPED_TRACE(castool ? "castool's pulses" : "ours");
        Playback pb;
        pb.castool = castool;
        pb.speed = castool ? 1.02 : 0.98;
        pb.rate = 22050;
        Signal s = playTape(tape, pb, 0.3);
        dropout(s, pb.rate, 3.0, 0.1, 0.0);
        ASSERT_TRUE(writeFileBytes(dir + "/lead.wav", agedWav(s, pb.rate)));
        for (const char* mode : {"--exact", "--json"}) {
            const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {mode, "lead.wav"}, {dir});
            EXPECT_EQ(r.exitCode, 0) << r.out;
            EXPECT_EQ(r.out.find("no program read"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("\"unread\": [{"), std::string::npos) << r.out;
        }
    }
    removeTree(dir);
}

TEST(Damage, PicturesABrowserDraws) {
    const std::string dir = makeScratchDir();
    ASSERT_TRUE(writeDip(dir, 5, 20.0, 0.3));
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "--picture", "dip.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("dip.wav: written: dip.svg, dip-1.svg\n"), std::string::npos) << r.out;
    if (!toolOnPath("python3")) GTEST_SKIP() << "skipped: python3 is not installed to read the pictures";
    const std::string script =
        "import re, sys, xml.etree.ElementTree as E\n"
        "ns = '{http://www.w3.org/2000/svg}'\n"
        "def texts(root, cls=None): return [t.text for t in root.iter(ns + 'text') if cls is None or t.get('class') == cls]\n"
        "one = E.parse(sys.argv[1] + '/dip-1.svg').getroot()\n"
        "t = texts(one)\n"
        "assert any(x and re.match(r'breaks here, 0:(19\\.9|20\\.0)[0-9]{2}: the level falls to 3 % for 300 ms', x) for x in t), t\n"
        "axis = texts(one, 'axis')\n"
        "assert len(axis) >= 4 and all(re.match(r'\\d+:\\d\\d(\\.\\d{1,3})?$', a) for a in axis), axis\n"
        "assert all(x.endswith(' %') for x in texts(one, 'scale')) and texts(one, 'scale')\n"
        "assert '#0' not in texts(one, 'bytetext') and any(x.startswith('line ') for x in texts(one, 'bytetext'))\n"
        "assert [r for r in one.iter(ns + 'rect') if r.get('class') == 'fault']\n"
        "assert 'the break' in texts(one, 'legend') and 'fault' in texts(one, 'legend')\n"
        "side = E.parse(sys.argv[1] + '/dip.svg').getroot()\n"
        "bands = [r for r in side.iter(ns + 'rect') if r.get('class') == 'band']\n"
        "assert len(bands) == 1 and bands[0].get('fill') == '#d62728', bands\n"
        "assert texts(side, 'bandtext') == ['1 BASIC'] and texts(side, 'axis')\n"
        "assert len([l for l in side.iter(ns + 'line') if l.get('class') == 'mark']) == 1\n";
    ASSERT_TRUE(writeFileBytes(dir + "/read.py", Bytes(script.begin(), script.end())));
    EXPECT_EQ(std::system(("python3 '" + dir + "/read.py' '" + dir + "'").c_str()), 0) << readText(dir + "/dip-1.svg");

    std::string chromium;
    for (const char* name : {"chromium", "chromium-browser"})
        if (chromium.empty() && toolOnPath(name)) chromium = name;
    if (chromium.empty()) GTEST_SKIP() << "skipped: chromium is not installed to draw the pictures";
    // As root Chromium starts only without its sandbox.
    const std::string flags = std::string(geteuid() == 0 ? "--no-sandbox " : "") +
                              "--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
                              "--disable-component-update --disable-sync --hide-scrollbars --user-data-dir='" + dir +
                              "/profile' --window-size=1280,640";
    const struct {
        const char* svg;
        const char* colours;
    } pictures[] = {
        // The band of a bad program (its opacity over white), the level.
        {"dip", "dc4748 1f4e9c"},
        // The fault's shade, the samples, the threshold line, a window of a 1.
        {"dip-1", "ffdfc3 1f4e9c d62728 f2c14e"},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.svg);
        const std::string svg = dir + "/" + p.svg + ".svg", png = dir + "/" + p.svg + ".png";
        const std::string draw = "timeout 120 " + chromium + " " + flags + " --screenshot='" + png + "' 'file://" + svg +
                                 "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(draw.c_str()), 0) << draw;
        const std::string check = "python3 '" + std::string(TAPEWREN_SOURCE_DIR) + "/tests/e2e/render_check.py' '" + svg +
                                  "' '" + png + "' " + p.colours;
        EXPECT_EQ(std::system(check.c_str()), 0) << check;
    }
    removeTree(dir);
}

}  // namespace

namespace {

// A click on a header byte's cell, or the header written wrong: the
// addresses read wrong, or cannot be a program at all. The program is still
// given back at its full length, at the addresses its bytes bear out, said
// to be unsure, and no byte outside the marks is wrong.
TEST(Damage, ADamagedHeaderIsStillSalvaged) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes tape = longProgram(5);
    SalvageCount salvage;
    int cases = 0, placed = 0;
    for (const bool castool : {true, false})
        for (const double speed : {0.97, 1.03})
            for (const double height : {1.5, 0.8, 0.0})  // 0: the tape's own bit turned
            for (const int bit : {3, 13, 18, 25}) {  // 0 bits of the start's two bytes and the end's
                SCOPED_TRACE(std::string(castool ? "castool's" : "our") + " pulses at " + std::to_string(speed) +
                             ", a click on header bit " + std::to_string(bit));
                const Playback pb = playback(castool, speed, speed < 1 ? 22050 : 44100);
                Bytes written = tape;
                if (height == 0) written[256 + bit / 8] ^= static_cast<std::uint8_t>(0x80 >> bit % 8);
                Signal sig = playTape(written, pb, 0.3);
                ASSERT_TRUE(writeFileBytes(dir + "/h.wav", agedWav(sig, pb.rate)));
                const ProcessResult clean = runProgram(TAPEWREN_CHECK_EXE, {"--json", "h.wav"}, {dir});
                if (height > 0) {
                    ASSERT_EQ(clean.exitCode, 0) << clean.out;
                    const double sync = jsonNumber(clean.out, "seconds"), cell = 1 / jsonNumber(clean.out, "bit_rate");
                    addClick(sig, pb.rate, sync + (8 + bit + 0.5) * cell, height * pb.amplitude, 0.0004);
                    ASSERT_TRUE(writeFileBytes(dir + "/h.wav", agedWav(sig, pb.rate)));
                }
                std::remove((dir + "/h-1-bad.cas").c_str());
                const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--json", "--extract", ".", "h.wav"}, {dir});
                if (std::getenv("SALVAGE_SHOW")) std::printf("%d %g bit %d: %s\n", castool, speed, bit, r.out.c_str());
                ++cases;
                if (r.exitCode == 0) continue;
                EXPECT_EQ(r.exitCode, 1);
                // Its addresses are the ones it loads at, said to be unsure.
                EXPECT_EQ(jsonText(r.out, "status"), "bad header") << r.out;
                EXPECT_NE(r.out.find("\"start\": 16896, \"end\": 18566, \"bytes\": 1670"), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("\"addresses_unsure\": true"), std::string::npos) << r.out;
                placed += r.out.find("\"start\": 16896, \"end\": 18566") != std::string::npos;
                expectSalvage(r.out, readFileBytes(dir + "/h-1-bad.cas"), tape, salvage);
            }
    std::printf("damaged headers: %d of %d read at their own addresses, in doubt; bytes given back unmarked: %zu of %zu\n",
                placed, cases, salvage.given, salvage.bytes);
    removeTree(dir);
}

// Pink noise, most of its power low: a program the exact decoding reads
// bad never breaks after its first wrong byte; where recovery reads it
// good, within two bytes of it; and it never says the tape holds those
// bytes.
TEST(Damage, PinkNoiseBreaksWhereTheBytesGoWrong) {
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    const Bytes tape = longProgram(7);
    int bad = 0, cases = 0, recovered = 0;
    for (const bool castool : {true, false})
        for (const double level : {0.25, 0.3, 0.35})
            for (const unsigned seed : {1u, 2u, 3u}) {
                SCOPED_TRACE(std::string(castool ? "castool's" : "our") + " pulses, pink noise at " + std::to_string(level) +
                             ", seed " + std::to_string(seed));
                const Playback pb = playback(castool, 1.0, 44100);
                Signal sig = playTape(tape, pb, 0.3);
                addPinkNoise(sig, level * pb.amplitude, seed);
                ASSERT_TRUE(writeFileBytes(dir + "/p.wav", agedWav(sig, pb.rate)));
                std::remove((dir + "/p-1-bad.cas").c_str());
                const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "--json", "p.wav"}, {dir});
                ++cases;
                if (r.exitCode == 0) continue;
                const ProcessResult text = runProgram(TAPEWREN_CHECK_EXE, {"--exact", "p.wav"}, {dir});
                EXPECT_EQ(text.out.find("the tape holds these bytes"), std::string::npos) << text.out;
                // The exact decoding's bytes are the converter's, from its sync byte on.
                ASSERT_EQ(runProgram(TAPEWREN_EXE, {"p.wav", "p.cas"}, {dir}).exitCode, 0);
                const Bytes image = readFileBytes(dir + "/p.cas");
                std::size_t sync = 0;
                while (sync < image.size() && image[sync] == 0) ++sync;
                std::size_t first = 0;
                while (255 + first < tape.size() && sync + first < image.size() && image[sync + first] == tape[255 + first]) ++first;
                if (255 + first == tape.size()) continue;
                ++bad;
                // The sync byte's place, then a cell each bit on.
                const double cell = 1 / 250.0 / pb.speed;
                const double wrong = jsonNumber(r.out, "seconds") + static_cast<double>(8 * first) * cell;
                const double breaks = jsonNumber(r.out, "breaks_at");
                EXPECT_LE(breaks, wrong + 16 * cell) << r.out;
                if (runProgram(TAPEWREN_CHECK_EXE, {"p.wav"}, {dir}).exitCode == 0) {
                    ++recovered;
                    EXPECT_NEAR(breaks, wrong, 16 * cell) << r.out;
                }
            }
    std::printf("pink noise: %d of %d recordings bad with --exact, %d of them read good by recovery\n", bad, cases, recovered);
    removeTree(dir);
}

}  // namespace
