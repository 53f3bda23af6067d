// Recordings aged the ways real tapes and recorders age them, through the
// exact decoding and then every recovery method: each program comes back
// exact, with every check of the format holding, and none is ever reported
// good with wrong bytes.
#include "reading/report_text.h"
#include "reading/recovered.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "reading/findings.h"
#include "reading/recording_file.h"
#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"
#include "level2/listing.h"
#include "level2/program.h"
#include "level2/tape_image.h"

namespace {

// The exact report, then recovery, all from memory.
FileReport checkRecovering(const Bytes& wav) {
    // The source reads through this reader, so its position is the one state shared by the two
    // passes below: the exact decoding runs it to the end, and it must be set back before the
    // samples can be read again.
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    EXPECT_EQ(header.outcome, HeaderOutcome::Ok);
    FileReport report = recordingFindings("aged.wav", decodeRecordingBits(source, header));
    // A report with no programs starts as not good, so a recording in which the exact decoding
    // found nothing goes on to recovery too, not just one with a damaged program.
    bool allGood = !report.programs.empty();
    for (const CheckedProgram& c : report.programs) allGood &= isGood(c);
    if (allGood) return report;
    // Back to the first byte, then through the header once more: the second call's result is not
    // needed, only its effect of leaving the source at the first sample, where recoverTracks takes
    // over. Without it recovery would begin at the end of the data.
    reader.pos = 0;
    readWaveHeader(source);
    mergeRecovered(report, recoverTracks(source, header), header.format.nSamplesPerSec);
    return report;
}

// The same seed gives the same bytes on any platform, as the standard fixes what mt19937 yields
// and the remainder is taken directly instead of through a library distribution. Tests call this
// again with the seed to get the bytes to compare with. The eight lines are numbered 10 to 80,
// rising, as the check on recovered listings demands.
Bytes programMemory(unsigned seed) {
    std::mt19937 random(seed);
    const char* words[] = {"PRINT \"HELLO\"", "P.A*B", "GOTO 10", "IF A>5 T.100", "FOR I=1 TO 20", "N.I",
                           "INPUT A", "A=A+1", "END", "REM TAPE"};
    std::vector<BasicLine> lines;
    for (int i = 0; i < 8; ++i) lines.push_back({static_cast<std::uint16_t>(10 * (i + 1)), words[random() % 10]});
    return basicMemory(lines);
}

// The leader of 64 bytes is relied on elsewhere: kDataAt counts it in seconds, and cellOf and the
// scrambling test skip 65 bytes for the leader and the sync byte. A change here must be made there
// as well.
Bytes programTape(unsigned seed) { return level1Tape(kBasicStart, programMemory(seed), 64); }

// The tapes of programs 1 to n one after another.
Bytes programsTape(unsigned n) {
    // The tapes are joined as bytes, so no silence lies between programs: the last cell of one is
    // followed at once by the 64 leader bytes of the next.
    Bytes side;
    for (unsigned seed = 1; seed <= n; ++seed) {
        const Bytes t = programTape(seed);
        side.insert(side.end(), t.begin(), t.end());
    }
    return side;
}

// One way of ageing a tape. The playback is handed to make when it is called, not captured, so
// that a test can change speed, rate or pulse shape in a copy and the damage still scales with the
// rate and amplitude actually used.
struct Aged {
    std::string name;
    std::function<Signal(const Playback&, const Bytes&)> make;
    Playback playback = {};
    unsigned bits = 16;
};

// When the data starts: the lead, the leader and the sync byte.
constexpr double kDataAt = 0.3 + (64 + 1) * 8 * 0.004;

// The list that the rate tests run through: 60 faults, each built from a fresh playing of the
// tape. The names are more than labels, as ReadAgainTheFlywheelGivesBackItsFaults picks its
// recordings by them.
std::vector<Aged> agedRecordings() {
    std::vector<Aged> r;
    auto plain = [](const Playback& p, const Bytes& t) { return playTape(t, p); };
    r.push_back({"clean", plain});
    r.push_back({"inverted", [](const Playback& p, const Bytes& t) { Signal s = playTape(t, p); invert(s); return s; }});
    for (double db : {40.0, 34.0, 28.0}) {
        Aged a{"inverted steep-edged pulses, noise " + std::to_string(int(db)) + " dB",
               [db](const Playback& p, const Bytes& t) {
                   Signal s = playTape(t, p);
                   invert(s);
                   // Levels in decibels are turned into a factor of the pulse height: 40 dB below
                   // gives 0.01, 34 dB gives 0.02 and 28 dB about 0.04. The fixed seed makes the
                   // noise repeat from run to run.
                   addNoise(s, p.rate, p.amplitude * std::pow(10, -db / 20), 21);
                   return s;
               }};
        a.playback.decaying = true;
        a.playback.bandwidthHz = 0;
        r.push_back(a);
    }
    r.push_back({"mains hum", [](const Playback& p, const Bytes& t) { Signal s = playTape(t, p); addHum(s, p.rate, 0.3); return s; }});
    r.push_back({"DC offset", [](const Playback& p, const Bytes& t) { Signal s = playTape(t, p); addDc(s, 0.3); return s; }});
    // The rate tests multiply these by a speed of their own, so the range covered is wider than it
    // looks: 0.90 played at 0.97 is 0.873, and 1.10 played at 1.03 is 1.133.
    for (double speed : {0.94, 0.97, 1.03, 1.06, 0.90, 1.10}) {
        Aged a{"speed " + std::to_string(speed), plain};
        a.playback.speed = speed;
        r.push_back(a);
    }
    Aged wobble{"slow wobble", plain};
    wobble.playback.wobbleDepth = 0.04;
    r.push_back(wobble);
    Aged worn{"worn, band-limited", plain};
    worn.playback.bandwidthHz = 2000;
    r.push_back(worn);
    r.push_back({"band-limited and phase-shifted", [](const Playback& p, const Bytes& t) {
                     Signal s = playTape(t, p);
                     lowpass(s, p.rate, 2500);
                     highpass(s, p.rate, 400);
                     return s;
                 }});
    for (double db : {20.0, 26.0, 32.0}) {
        for (unsigned bits : {16u, 8u}) {
            // At 32 dB down the factor is 0.025, so even a pulse of full scale would be about 3
            // steps high in 8 bits (0.025 x 128). That level is therefore tried in 16 bits alone,
            // which leaves five quiet recordings.
            if (bits == 8 && db > 26) continue;
            Aged q{"quiet -" + std::to_string(int(db)) + " dB " + std::to_string(bits) + "-bit",
                   [db](const Playback& p, const Bytes& t) { Signal s = playTape(t, p); scale(s, std::pow(10, -db / 20)); return s; }};
            q.bits = bits;
            r.push_back(q);
        }
    }
    // At 0.1 s the click falls in the 0.3 s of lead, before the first leader pulse, so no bit is
    // touched; what it can upset is a level or threshold taken from the recording as a whole.
    for (double k : {1.5, 3.0, 5.0, 8.0})
        r.push_back({"click before the leader x" + std::to_string(k), [k](const Playback& p, const Bytes& t) {
                         Signal s = playTape(t, p);
                         addClick(s, p.rate, 0.1, k * p.amplitude);
                         return s;
                     }});
    for (double k : {2.0, 4.0, 8.0})
        for (double at : {0.5, 1.7})
            r.push_back({"click in the data x" + std::to_string(k) + " at " + std::to_string(at),
                         [k, at](const Playback& p, const Bytes& t) {
                             Signal s = playTape(t, p);
                             // Times in the data are counted from kDataAt, which holds for a tape
                             // at speed 1. Off speed the data starts elsewhere, and the click
                             // still lands at this time but on another bit.
                             addClick(s, p.rate, kDataAt + at, k * p.amplitude);
                             return s;
                         }});
    r.push_back({"clipped", [](const Playback& p, const Bytes& t) { Signal s = playTape(t, p); clip(s, 4, 0.9); return s; }});
    for (double level : {0.9, 0.97}) {
        Aged hot{"near full scale " + std::to_string(level), plain};
        hot.playback.amplitude = level;
        hot.playback.bandwidthHz = 0;
        r.push_back(hot);
    }
    for (double db : {30.0, 24.0, 18.0, 12.0})
        r.push_back({"white noise " + std::to_string(int(db)) + " dB", [db](const Playback& p, const Bytes& t) {
                         Signal s = playTape(t, p);
                         addNoise(s, p.rate, p.amplitude * std::pow(10, -db / 20), 11);
                         return s;
                     }});
    for (double db : {30.0, 24.0, 18.0})
        r.push_back({"hiss " + std::to_string(int(db)) + " dB", [db](const Playback& p, const Bytes& t) {
                         Signal s = playTape(t, p);
                         addNoise(s, p.rate, p.amplitude * std::pow(10, -db / 20), 12, 3000);
                         return s;
                     }});
    // At 4 ms a cell these lengths take in about 7, 25 and 50 cells, so the longest dropout covers
    // some six bytes in a row.
    for (double factor : {0.1, 0.33})
        for (double seconds : {0.03, 0.1, 0.2})
            r.push_back({"dropout to " + std::to_string(factor) + " for " + std::to_string(seconds) + " s",
                         [factor, seconds](const Playback& p, const Bytes& t) {
                             Signal s = playTape(t, p);
                             dropout(s, p.rate, kDataAt + 0.8, seconds, factor);
                             return s;
                         }});
    // What old tapes do, at the magnitudes measured on aged recordings: dips
    // of the level with the deck's hiss on the tape (it falls with them),
    // crackle over the whole program, a level control pulled down by a
    // click, mild clicks in the data, loud clicks seconds away.
    const struct {
        double factor, seconds;
        int dips;
    } dips[] = {{0.05, 0.4, 1}, {0.05, 0.1, 3}, {0.1, 0.2, 2}, {0.2, 0.05, 8}, {0.3, 0.02, 8}};
    for (const auto& d : dips)
        r.push_back({"dropouts to " + std::to_string(d.factor) + " for " + std::to_string(d.seconds) + " s, " +
                         std::to_string(d.dips) + " of them, under hiss",
                     [d](const Playback& p, const Bytes& t) {
                         Signal s = playTape(t, p);
                         // The hiss must go in before the dips, since dropout scales whatever the
                         // signal holds by then. Added afterwards it would keep its full level
                         // inside a dip and the pulses there would be buried far deeper than on a
                         // tape.
                         addNoise(s, p.rate, p.amplitude * std::pow(10, -27 / 20.0), 14, 3000);
                         // The dips are spread evenly over three seconds of data, starting 0.2 s
                         // in: three of them begin 1 s apart, eight of them 0.375 s apart.
                         for (int k = 0; k < d.dips; ++k)
                             dropout(s, p.rate, kDataAt + 0.2 + k * 3.0 / d.dips, d.seconds, d.factor);
                         return s;
                     }});
    for (double perSecond : {10.0, 30.0, 50.0})
        r.push_back({"crackle, " + std::to_string(int(perSecond)) + " clicks a second of 0.3 to 1.5 times the pulses",
                     [perSecond](const Playback& p, const Bytes& t) {
                         Signal s = playTape(t, p);
                         crackle(s, p.rate, perSecond, 0.3 * p.amplitude, 1.5 * p.amplitude, 15);
                         return s;
                     }});
    for (double db : {6.0, 9.0})
        r.push_back({"level control pulled down " + std::to_string(int(db)) + " dB by a click",
                     [db](const Playback& p, const Bytes& t) {
                         Signal s = playTape(t, p);
                         // The level is pulled down first and the click added after it at the same
                         // moment, so the click keeps its height of twice the pulses while what
                         // follows it is lowered.
                         levelControl(s, p.rate, kDataAt + 0.6, db, 1.5);
                         addClick(s, p.rate, kDataAt + 0.6, 2 * p.amplitude);
                         return s;
                     }});
    r.push_back({"mild clicks in the data, 1.5 times the pulses", [](const Playback& p, const Bytes& t) {
                     Signal s = playTape(t, p);
                     // The spacing is 92.5 cells, so at speed 1 the clicks hit two different
                     // places by turns: the first lies 27.5 cells in, at the middle of a cell, the
                     // second 120 cells in, right on a clock pulse. The sign changes with each, so
                     // the upward ones fall at mid-cell and the downward ones on clock pulses.
                     for (int k = 0; k < 8; ++k) addClick(s, p.rate, kDataAt + 0.37 * k + 0.11, (k & 1 ? -1.5 : 1.5) * p.amplitude);
                     return s;
                 }});
    r.push_back({"full-scale clicks of mixed sign seconds before the program", [](const Playback& p, const Bytes& t) {
                     // Four seconds of silence are put in front, so kDataAt does not give the
                     // data's place in this recording. The three clicks, at 0.5, 1.2 and 2.0 s,
                     // all end well before the program begins; the first goes up and the other two
                     // down.
                     Signal s(static_cast<std::size_t>(4 * p.rate), 0.0);
                     const Signal program = playTape(t, p);
                     s.insert(s.end(), program.begin(), program.end());
                     for (double at : {0.5, 1.2, 2.0}) addClick(s, p.rate, at, at < 1 ? 2.4 : -2.4, 0.0004);
                     return s;
                 }});
    r.push_back({"worn tape with noise and DC", [](const Playback& p, const Bytes& t) {
                     Signal s = playTape(t, p);
                     lowpass(s, p.rate, 2500);
                     // Noise and offset are added after the lowpass, so the filter dulls the
                     // pulses and leaves the noise as it is. A level of 0.06 of the pulses is
                     // about 24 dB below them.
                     addNoise(s, p.rate, p.amplitude * 0.06, 13, 4000);
                     addDc(s, 0.2);
                     return s;
                 }});
    return r;
}

// The time of the clock pulse of the first data bit (counted from the
// sync byte's end) that holds `bit` in a tape made by programTape.
double cellOf(const Bytes& tape, unsigned bit, std::size_t from) {
    // Bits are read from the top of each byte down, past the 65 bytes of leader and sync, so a
    // tape must be at least that long or the unsigned size wraps. With from = 40 the search starts
    // at the top bit of tape[70], which lies at kDataAt + 0.16 s. The time holds for speed 1.
    for (std::size_t i = from; i < (tape.size() - 65) * 8; ++i)
        if (((tape[65 + i / 8] >> (7 - i % 8)) & 1) == bit) return kDataAt + i * 0.004;
    // With no such bit from there on, the start of the data is returned, which a caller cannot
    // tell from a hit on bit 0.
    return kDataAt;
}

// Pairs a fault with the one method that must undo it unaided. The method is found by comparing
// its name as text, so the string has to match the method table's name to the letter; with any
// other spelling no track is picked and the test fails.
struct ForItsFault {
    const char* method;
    Aged aged;
};

// Faults chosen so that the converter's cells do not give a good program and the named method
// does; EachMethodGivesBackTheProgramOfItsFault checks both halves. When a level or time here is
// changed, both must still hold.
std::vector<ForItsFault> faults() {
    std::vector<ForItsFault> f;
    Aged inverted{"inverted steep-edged pulses under noise", [](const Playback& p, const Bytes& t) {
                      Signal s = playTape(t, p);
                      invert(s);
                      addNoise(s, p.rate, p.amplitude * std::pow(10, -28 / 20.0), 21);
                      return s;
                  }};
    inverted.playback.decaying = true;
    inverted.playback.bandwidthHz = 0;
    f.push_back({"inverted polarity", inverted});
    f.push_back({"threshold following the signal", {"a click before the leader, 8 times the pulses",
                                                    [](const Playback& p, const Bytes& t) {
                                                        Signal s = playTape(t, p);
                                                        addClick(s, p.rate, 0.1, 8 * p.amplitude, 0.0003);
                                                        return s;
                                                    }}});
    f.push_back({"threshold ignoring extreme pulses", {"loud clicks between the cells of the data",
                                                       [](const Playback& p, const Bytes& t) {
                                                           Signal s = playTape(t, p);
                                                           // Steps of 0.4 s are exactly 100 cells, so the six
                                                           // clicks all lie 3.1 ms into a cell: after the
                                                           // middle, where a 1 has its pulse, and before the
                                                           // next clock pulse at 4 ms.
                                                           for (int k = 0; k < 6; ++k)
                                                               addClick(s, p.rate, kDataAt + 0.4 * k + 0.4 + 0.0031,
                                                                        2.5 * p.amplitude, 0.0002);
                                                           return s;
                                                       }}});
    // Each pulse a step up of more than half the scale, from well below the
    // middle: in 16 bits the steepest rises wrap round into falls.
    Aged hot{"recorded too hot: steep rises over half the scale", [](const Playback& p, const Bytes& t) {
                 Signal s = playTape(t, p);
                 // The offset and the height of 1.2 set below work together: a rise from -0.6 to
                 // 0.6 is about 39,300 steps of a 16-bit sample, more than the 32,767 a signed
                 // 16-bit difference can hold, and wrapped round it becomes about -26,200. Either
                 // one alone would not give this while staying inside full scale.
                 addDc(s, -0.6);
                 return s;
             }};
    hot.playback.decaying = true;
    hot.playback.bandwidthHz = 0;
    hot.playback.amplitude = 1.2;
    f.push_back({"full-width edges", hot});
    f.push_back({"smoothed against hiss", {"white noise 18 dB below the pulses", [](const Playback& p, const Bytes& t) {
                                               Signal s = playTape(t, p);
                                               addNoise(s, p.rate, p.amplitude * std::pow(10, -18 / 20.0), 11);
                                               return s;
                                           }}});
    Aged fast{"a recorder running 12 % fast", [](const Playback& p, const Bytes& t) { return playTape(t, p); }};
    // A cell of 4 ms lasts about 3.57 ms at this speed, so after seven cells a clock counting 4 ms
    // would be 3 ms behind.
    fast.playback.speed = 1.12;
    f.push_back({"cell timing from the leader", fast});
    Aged click{"a wide click in the window of a 0", [](const Playback& p, const Bytes& t) {
                   Signal s = playTape(t, p);
                   // The click lands 2.1 ms into the cell of a 0, about where a 1 would have its
                   // pulse, so it can pass for one. The search starts at bit 40 to get past the
                   // four address bytes and the first memory byte: bits in doubt are not chosen in
                   // the header.
                   addClick(s, p.rate, cellOf(t, 0, 40) + 0.0021, 5 * p.amplitude, 0.0003);
                   return s;
               }};
    // The pulses are kept low so that the click, at 5 times their height, comes to 0.75 and still
    // fits within full scale.
    click.playback.amplitude = 0.15;
    f.push_back({"click cut out", click});
    f.push_back({"clock that coasts, pulses by their shape",
                 {"three dips to 5 % under the deck's hiss", [](const Playback& p, const Bytes& t) {
                      Signal s = playTape(t, p);
                      addNoise(s, p.rate, p.amplitude * std::pow(10, -27 / 20.0), 14, 3000);
                      for (int k = 0; k < 3; ++k) dropout(s, p.rate, kDataAt + 0.2 + k, 0.1, 0.05);
                      return s;
                  }}});
    // Two cells of silence where a 1 lies: coasted through, their bits in
    // doubt, the one choice the checksum takes.
    f.push_back({"clock that coasts, pulses by their shape",
                 {"two cells of silence over a 1", [](const Playback& p, const Bytes& t) {
                      Signal s = playTape(t, p);
                      // The silence runs from 1 ms before the cell's clock pulse to 5.5 ms after
                      // it. It takes that pulse, the pulse of the 1 at mid-cell and the next clock
                      // pulse at 4 ms, and ends before the middle of the second cell at 6 ms.
                      // Searching from bit 40 again keeps the doubt out of the header.
                      dropout(s, p.rate, cellOf(t, 1, 40) - 0.001, 0.0065, 0);
                      return s;
                  }}});
    f.push_back({"all methods together", {"a dropout to a tenth for 0.1 s", [](const Playback& p, const Bytes& t) {
                                              Signal s = playTape(t, p);
                                              dropout(s, p.rate, kDataAt + 0.8, 0.1, 0.1);
                                              return s;
                                          }}});
    return f;
}

// Works in two halves. First the named method's own track must hold the program, whatever the
// other methods read; then the whole way through checkRecovering must report it as one good
// program. The first shows that the method does its work, the second that merging does not lose
// it.
TEST(Recovery, EachMethodGivesBackTheProgramOfItsFault) {
    for (const ForItsFault& f : faults()) {
        SCOPED_TRACE(f.aged.name);
        const Bytes tape = programTape(1);
        const Bytes memory = programMemory(1);
        const Bytes wav = agedWav(f.aged.make(f.aged.playback, tape), f.aged.playback.rate, f.aged.bits);
        MemoryReader reader{wav.data(), wav.size(), 0};
        ByteSource source = memorySource(reader);
        const WaveHeader header = readWaveHeader(source);
        const FileReport exact = recordingFindings("aged.wav", decodeRecordingBits(source, header));
        // The converter's cells; a tape off speed is read by the cells timed by its own clock too.
        for (const CheckedProgram& c : exact.programs)
            if (!c.timed) {
                // Programs read with cells timed by the tape's own clock are let through, as the
                // tape that runs fast may come back that way. For the rest a good one means that
                // the fault is too mild to show anything about the method.
                EXPECT_FALSE(isGood(c)) << "the exact decoding gets it already";
            }
        reader.pos = 0;
        readWaveHeader(source);
        bool found = false;
        for (const MethodTrack& t : recoverTracks(source, header)) {
            if (std::string(t.method->name) != f.method) continue;
            for (const Program& found1 : findPrograms({t.bits.packed.data(), t.bits.count}, false).programs) {
                // Done as for a real report: methods that may choose bits get their doubtful ones
                // settled by the checks before the program is judged, while the others are judged
                // as they read.
                const Program p = choosesBits(*t.method) ? chooseDoubtfulBits(found1, t) : found1;
                // Both conditions count. A program that passes the checks with other bytes does
                // not make this true, and neither does one with the right bytes that fails a
                // check.
                found |= passesForRecovered(p) && p.memory == memory;
            }
        }
        EXPECT_TRUE(found) << f.method << " does not give it back";
        const FileReport merged = checkRecovering(wav);
        ASSERT_EQ(merged.programs.size(), 1u);
        EXPECT_TRUE(isGood(merged.programs[0]));
        EXPECT_EQ(merged.programs[0].program.memory, memory);
        // An empty method with timed unset would mean that the converter's cells gave the program,
        // which the check on the exact report above has ruled out for this recording.
        EXPECT_TRUE(!merged.programs[0].method.empty() || merged.programs[0].timed);
    }
}

// Every method's every program that passes, from the recording.
std::vector<Program> passingUnderEveryMethod(const Bytes& wav) {
    // Looks at the methods' programs before any merging. In a merged report two methods that
    // disagree are both marked doubtful, and a wrong program that passed its checks would then not
    // show as good; here it does.
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    std::vector<Program> passing;
    for (const MethodTrack& t : recoverTracks(source, header))
        for (const Program& found : findPrograms({t.bits.packed.data(), t.bits.count}, false).programs) {
            const Program p = choosesBits(*t.method) ? chooseDoubtfulBits(found, t) : found;
            if (passesForRecovered(p)) passing.push_back(p);
        }
    return passing;
}

// Damage that leaves nothing to recover: part of a program, no program, or programs whose bytes no
// longer fit their checksum. The recordings go through each method alone and then through the
// merged report, and neither may yield a good program.
TEST(Recovery, NoFalseGoodUnderAnyMethod) {
    const Playback p;
    struct Case {
        std::string name;
        Signal signal;
    };
    std::vector<Case> cases;
    Signal cut = playTape(programTape(1), p);
    // Half a second of data is 125 cells, so the recording stops after the four address bytes and
    // about eleven bytes of memory, with no checksum to meet.
    cut.resize(static_cast<std::size_t>((kDataAt + 0.5) * p.rate));
    cases.push_back({"cut in the middle", cut});
    Signal noise(static_cast<std::size_t>(8 * p.rate), 0.0);
    addNoise(noise, p.rate, 0.2, 31);
    cases.push_back({"noise only", noise});
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // The bytes changed after the checksum was made, as a worn tape changes them.
        Bytes scrambled = programTape(seed);
        std::mt19937 random(seed);
        // Starts after the leader, the sync byte and the four address bytes, so the program is
        // still found at its place with its proper length, and stops short of the last byte. About
        // a third of the bytes in between get one bit turned over, and the seed decides which.
        for (std::size_t i = 65 + 4; i + 1 < scrambled.size(); ++i)
            if (random() % 3 == 0) scrambled[i] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        Signal s = playTape(scrambled, p);
        addClick(s, p.rate, kDataAt + 0.3, 3 * p.amplitude, 0.0003);  // so that bit choices are tried too
        cases.push_back({"bytes scrambled, seed " + std::to_string(seed), s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wav = agedWav(c.signal, p.rate);
        EXPECT_TRUE(passingUnderEveryMethod(wav).empty());
        for (const CheckedProgram& checked : checkRecovering(wav).programs) EXPECT_FALSE(isGood(checked));
    }
}

TEST(Recovery, ASideOfThreeProgramsWithAPopInAGap) {
    // The pop, far steeper than any pulse, blinds the converter's one
    // threshold for the whole side: the exact decoding loses all three.
    const Playback p;
    Signal side;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Signal program = playTape(programTape(seed), p, 0.5);
        side.insert(side.end(), program.begin(), program.end());
        // At this point the side holds the first program and nothing else, so the hiss goes under
        // that one alone. The programs appended later stay without it.
        if (seed == 1) addNoise(side, p.rate, 0.002, 40);  // a little hiss under the first
    }
    // A third of the side less 0.2 s puts the pop near where the first program ends. It is a rough
    // place, as the listings differ in length from seed to seed; a change to the programs or to
    // the lead between them moves it.
    addClick(side, p.rate, static_cast<double>(side.size()) / p.rate / 3 - 0.2, 2.0, 0.0005);
    const Bytes wav = agedWav(side, p.rate);
    const FileReport report = checkRecovering(wav);
    ASSERT_EQ(report.programs.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(isGood(report.programs[i])) << i;
        // An empty method would mean that the exact decoding had read the program, and then the
        // pop would not have had the effect this test is built on.
        EXPECT_FALSE(report.programs[i].method.empty()) << i;
        EXPECT_EQ(report.programs[i].program.memory, programMemory(i + 1)) << i;
    }
}

// The pass is fed in two ways: by an observer that the exact decoding hands its samples to as it
// reads, and by recoverTracks reading the recording by itself. The tracks must not depend on where
// the pieces are cut.
TEST(Recovery, RidingAlongWithTheExactDecodingGivesTheSameTracks) {
    // Longer than one read chunk, so that the pieces the pass is fed differ.
    Playback p;
    p.rate = 96000;
    Signal s = playTape(programsTape(3), p);
    addNoise(s, p.rate, 0.02, 3);
    const Bytes wav = agedWav(s, p.rate);
    // At 96,000 Hz in 16 bits a second takes 192,000 bytes, so 2 MiB is reached after about 11 s;
    // that is why three programs and this rate are used. With a shorter recording there might be
    // one piece and nothing to compare.
    ASSERT_GT(wav.size(), 2u << 20);
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    RecoveryPass pass(header);
    const SampleObserver observer = pass.observer();
    // The observer is passed by address and feeds the pass while the decoding runs, so both must
    // live through this call, and finish comes only after it.
    decodeRecordingBits(source, header, &observer);
    const std::vector<MethodTrack> along = pass.finish();
    reader.pos = 0;
    readWaveHeader(source);
    const std::vector<MethodTrack> apart = recoverTracks(source, header);
    ASSERT_EQ(along.size(), apart.size());
    for (std::size_t m = 0; m < along.size(); ++m) {
        EXPECT_EQ(along[m].bits.packed, apart[m].bits.packed) << along[m].method->name;
        EXPECT_EQ(along[m].bits.steps, apart[m].bits.steps) << along[m].method->name;
        // Two empty tracks would be equal as well; this makes sure that there was something to
        // compare.
        EXPECT_GT(along[m].bits.count, 500u);
    }
}

TEST(Recovery, LettingGoOfPassedBucketsChangesNothing) {
    // Half a minute: over seven thousand buckets.
    Playback p;
    Signal s = playTape(programsTape(8), p);
    addNoise(s, p.rate, 0.02, 4);
    addClick(s, p.rate, 12.0, 3 * p.amplitude, 0.0003);
    const Bytes wav = agedWav(s, p.rate);
    // Reads the same recording with a chosen interval for letting buckets go. An interval of 1
    // drops them as often as can be, and one of half of SIZE_MAX is never reached, so nothing is
    // dropped.
    auto tracksWith = [&](std::size_t dropEvery) {
        MemoryReader reader{wav.data(), wav.size(), 0};
        ByteSource source = memorySource(reader);
        const WaveHeader header = readWaveHeader(source);
        RecoveryPass pass(header, dropEvery);
        // The samples are taken from byte 44, the length of a plain RIFF header with one format
        // and one data chunk. The pass is fed directly here, so nothing else skips the header.
        std::vector<std::uint8_t> bytes(wav.begin() + 44, wav.end());
        // An odd piece length cuts 16-bit samples in half: the second piece starts at byte 4099,
        // in the middle of a sample. The pass has to carry the odd byte over to the next piece.
        // The last piece is cut to what is left.
        for (std::size_t at = 0; at < bytes.size(); at += 4099) pass.feed(bytes.data() + at, std::min<std::size_t>(4099, bytes.size() - at));
        return pass.finish();
    };
    const std::vector<MethodTrack> often = tracksWith(1), never = tracksWith(SIZE_MAX / 2);
    for (std::size_t m = 0; m < often.size(); ++m) {
        SCOPED_TRACE(often[m].method->name);
        EXPECT_EQ(often[m].bits.packed, never[m].bits.packed);
        EXPECT_EQ(often[m].bits.steps, never[m].bits.steps);
        EXPECT_EQ(often[m].bits.marks, never[m].bits.marks);
        EXPECT_EQ(often[m].doubtful, never[m].doubtful);
        // Half a minute at 4 ms a cell is about 7,500 bits, so this shows that the tracks run
        // through the whole side, the click at 12 s included, and did not stop early.
        EXPECT_GT(often[m].bits.count, 7000u);
    }
}

// Each fault on our pulses at speed 1, and on castool's played 3 % slow at
// 22,050 Hz, 1 % fast with wow and flutter at 44,100 Hz, 3 % fast at
// 48,000 Hz and 1 % slow at 8,000 Hz: the figures per fault and source, and
// never a program good with a wrong byte.
TEST(Recovery, RatesOnAgedRecordings) {
    // One row per take, picked by the seed less one. The count of takes for castool below has to
    // equal the number of rows, or the index runs past the end.
    const struct {
        double speed, rate, wobble;
    } kCastool[] = {{0.97, 22050, 0}, {1.01, 44100, 0.01}, {1.03, 48000, 0}, {0.99, 8000, 0}};
    for (const bool castool : {false, true}) {
        const char* source = castool ? "castool's pulses" : "our pulses";
        int total = 0, exact = 0, recovered = 0, falseGood = 0;
        for (const Aged& a : agedRecordings()) {
            int faultExact = 0, faultRecovered = 0;
            const unsigned takes = castool ? 4 : 3;
            for (unsigned seed = 1; seed <= takes; ++seed) {
                // A copy, since the speed below is multiplied into it; changed in place it would
                // build up from take to take.
                Playback pb = a.playback;
                if (castool) {
                    pb.castool = true;
                    pb.speed *= kCastool[seed - 1].speed;
                    pb.rate = kCastool[seed - 1].rate;
                    // A fault with a wobble of its own keeps it, and the take's wobble is added
                    // just where there is none, so the slow wobble recording stays what its name
                    // says.
                    if (kCastool[seed - 1].wobble > 0 && pb.wobbleDepth == 0) {
                        pb.wobbleDepth = kCastool[seed - 1].wobble;
                        pb.wobbleHz = 4;
                    }
                }
                const Bytes memory = programMemory(seed);
                const Bytes wav = agedWav(a.make(pb, programTape(seed)), pb.rate, a.bits);
                const FileReport report = checkRecovering(wav);
                ++total;
                bool back = false;
                std::string how = "lost";
                for (const CheckedProgram& c : report.programs) {
                    if (!isGood(c)) continue;
                    // A program reported good is compared byte for byte with what was put on the
                    // tape, because a good status says only that the checks hold. A wrong one is
                    // counted here even if another program in the same report is right.
                    if (c.program.memory != memory) {
                        ++falseGood;
                        how = "FALSE GOOD";
                    } else {
                        back = true;
                        how = c.method.empty() ? "exact" : c.method;
                    }
                }
                // The last good program looked at decides whether the way back counts as exact: an
                // empty method stands for the exact decoding, any name for recovery.
                exact += back && how == "exact";
                recovered += back;
                faultExact += back && how == "exact";
                faultRecovered += back;
                if (!back) std::printf("not recovered: %s, %s, program %u (%s)\n", source, a.name.c_str(), seed, how.c_str());
            }
            std::printf("%s, %s: exact %d, with recovery %d, of %u\n", source, a.name.c_str(), faultExact, faultRecovered,
                        takes);
        }
        std::printf("%s: exact decoding %d, with recovery %d, of %d programs; false good %d\n", source, exact, recovered,
                    total, falseGood);
        EXPECT_EQ(falseGood, 0) << source;
        // Compared as products so that no fraction is cut off. With 60 faults there are 180
        // programs of our pulses and 240 of castool's, so up to 9 and 12 of them may be lost. A
        // single loss is printed but fails nothing.
        EXPECT_GE(recovered * 100, total * 95) << source << ": fewer than 95 in 100 recovered";
        // Recovery has to bring back at least one program that the exact decoding did not;
        // otherwise the rate above would say nothing about the methods.
        EXPECT_LT(exact, recovered) << source;
    }
}

}  // namespace

namespace {

// A recording read as the checker reads a file: from a file of its own
// (with `shareCores`, the methods on a thread of their own).
RecordingRead readFile(const Bytes& wav, bool shareCores) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    // Returns by hand after the failed check, as gtest's fatal assertions work only in functions
    // that return void. An empty result then lets the calling test go on and fail at its own
    // checks.
    if (!file) return {};
    std::fwrite(wav.data(), 1, wav.size(), file);
    // Needed between writing and reading: C allows a switch from output to input on one stream
    // only after a flush or a change of position, and the reading has to start at the first byte
    // anyway.
    std::rewind(file);
    std::uint8_t start[kSniffBytes];
    const std::size_t got = std::fread(start, 1, sizeof start, file);
    // The file already stands behind the bytes taken for sniffing, so these are handed over along
    // with their count, which is smaller than the buffer when the file is shorter. Closing comes
    // after the read and removes the temporary file.
    RecordingRead read = readRecording("aged.wav", file, start, got, sniffInput(start, got), true, 0, shareCores);
    std::fclose(file);
    return read;
}

// The methods read on a thread of their own beside the exact decoding, and
// read after it: the same tracks and the same report, on castool's pulses
// off speed and ours, damaged (the thread's tracks taken) and good (the
// thread stopped).
TEST(Recovery, AThreadOfTheirOwnReadsAsTheReadingAfter) {
    struct Take {
        const char* name;
        double speed, rate;
        bool castool;
        std::function<void(Signal&, double)> age;
    };
    const Take takes[] = {
        {"good", 1.0, 22050, false, [](Signal&, double) {}},
        {"dropout, castool 3 % slow", 0.97, 22050, true, [](Signal& s, double r) { dropout(s, r, 5.0, 0.05, 0.1); }},
        {"click, castool 2 % fast", 1.02, 48000, true, [](Signal& s, double r) { addClick(s, r, 0.1, 30000, 0.0003); }},
        {"hiss, ours", 1.0, 11025, false, [](Signal& s, double r) { addNoise(s, r, 2500, 7); }},
    };
    for (const Take& t : takes) {
        SCOPED_TRACE(t.name);
        Playback pb;
        pb.castool = t.castool;
        pb.speed *= t.speed;
        pb.rate = t.rate;
        Signal s = playTape(programTape(1), pb);
        t.age(s, pb.rate);
        const Bytes wav = agedWav(s, pb.rate);
        // Both reads start from the same bytes in separate files, so a difference can come only
        // from whether the methods run beside the exact decoding or after it.
        const RecordingRead beside = readFile(wav, true), after = readFile(wav, false);
        EXPECT_EQ(textReport(beside.recording.report, false), textReport(after.recording.report, false));
        // Must stop the test when it fails, as the loop below uses one index for both lists.
        ASSERT_EQ(beside.recording.methods.size(), after.recording.methods.size());
        for (std::size_t m = 0; m < after.recording.methods.size(); ++m) {
            EXPECT_EQ(beside.recording.methods[m].method, after.recording.methods[m].method);
            EXPECT_EQ(beside.recording.methods[m].bits.packed, after.recording.methods[m].bits.packed);
            EXPECT_EQ(beside.recording.methods[m].doubtful, after.recording.methods[m].doubtful);
        }
        // Without this two empty lists would count as equal and the damaged recordings would prove
        // nothing. The good one is left out because recovery has nothing to do there and the
        // methods may be given up.
        if (std::string(t.name) != "good") {
            EXPECT_FALSE(after.recording.methods.empty());
        }
    }
}

// A recording read as the checker reads a file: from a file of its own.
FileReport checkFile(const Bytes& wav) { return readFile(wav, true).recording.report; }

// A Level II BASIC program of about 750 bytes, on a tape at 500 or 1500
// baud whose data starts where the Level I ones' does: the faults of the
// aged recordings fall in its data too.
Bytes level2Tape(unsigned seed, unsigned baud, Bytes& afterSync) {
    std::mt19937 random(seed);
    const char* words[] = {"PRINT \"HELLO\"", "A=B*2", "GOTO 10", "IF A>5 THEN 100 ELSE 20", "FOR I=1 TO 20",
                           "NEXT I", "INPUT A$", "A=A+1", "END", "REM TAPE", "CLS", "POKE 15360,65"};
    std::vector<Level2Line> lines;
    for (std::uint16_t n = 10; lines.size() < 60; n += 10) lines.push_back({n, tokenizeLine(words[random() % 12])});
    afterSync = level2BasicBytes('A', lines, kModel1BasicStart);
    // Leader bytes that put the data at kDataAt: 16 ms a byte at 500 baud, 4.35 ms of 0x55 at 1500.
    const std::size_t leader = baud == 500 ? 129 : 478;
    return level2Image(afterSync, leader, baud);
}

// Each fault on Level II tapes at 500 baud (castool's pulses and ours) and
// on Model III ones at 1500 (castool's cycles), at speeds 0.97 to 1.03 and
// 22,050 to 48,000 Hz, checked from a file with recovery: the figures per
// fault, and never a program good with a wrong byte.
TEST(Recovery, RatesOnAgedLevel2Tapes) {
    // One row for each of the seeds 1 to 3. The seed thus sets the listing, the speed and the
    // sample rate together, and a fault that is lost with one seed alone may be due to any of the
    // three.
    const struct {
        double speed, rate;
    } kPlaying[] = {{0.97, 22050}, {1.01, 44100}, {1.03, 48000}};
    for (const unsigned baud : {500u, 1500u})
        for (const bool castool : {true, false}) {
            if (baud == 1500 && !castool) continue;  // ours are castool's cycles
            const std::string source = std::to_string(baud) + " baud, " + (castool ? "castool's" : "our") + " signal";
            int total = 0, good = 0, falseGood = 0;
            for (const Aged& a : agedRecordings()) {
                int faultGood = 0;
                for (unsigned seed = 1; seed <= 3; ++seed) {
                    Playback pb = a.playback;
                    pb.baud = baud;
                    pb.castool = castool;
                    pb.speed *= kPlaying[seed - 1].speed;
                    pb.rate = kPlaying[seed - 1].rate;
                    Bytes afterSync;
                    const Bytes tape = level2Tape(seed, baud, afterSync);
                    const FileReport report = checkFile(agedWav(a.make(pb, tape), pb.rate, a.bits));
                    ++total;
                    bool back = false;
                    for (const CheckedProgram& c : report.programs) {
                        // Programs count here when they were read at the baud the tape was made
                        // with.
                        if (!isGood(c) || c.baud != baud) continue;
                        if (c.level2Bytes != afterSync) {
                            ++falseGood;
                            std::size_t k = 0;
                            while (k < c.level2Bytes.size() && k < afterSync.size() && c.level2Bytes[k] == afterSync[k]) ++k;
                            // Names the first byte that differs, which tells a single wrong bit
                            // from a slip of the whole track. If one run of bytes is simply the
                            // start of the other, k equals the shorter length; the conditions then
                            // print 00 in place of reading past the end.
                            std::printf("FALSE GOOD: %s, %s, program %u: byte %zu of %zu/%zu reads %02X for %02X\n", source.c_str(), a.name.c_str(), seed, k, c.level2Bytes.size(), afterSync.size(), k < c.level2Bytes.size() ? c.level2Bytes[k] : 0, k < afterSync.size() ? afterSync[k] : 0);
                        } else {
                            back = true;
                        }
                    }
                    good += back;
                    faultGood += back;
                    if (!back) std::printf("not read: %s, %s, program %u\n", source.c_str(), a.name.c_str(), seed);
                }
                std::printf("%s, %s: %d of 3\n", source.c_str(), a.name.c_str(), faultGood);
            }
            std::printf("%s: read good %d of %d programs; false good %d\n", source.c_str(), good, total, falseGood);
            EXPECT_EQ(falseGood, 0) << source;
            // No rate is demanded for these tapes, just that something was read, so that a count
            // of no false good programs cannot come from reading nothing. The figures per fault
            // are printed for comparison.
            EXPECT_GT(good, 0) << source;
        }
}


// From a file, the flywheel runs apart over the stretches left bad, read
// again: it gives back what it gives riding along.
TEST(Recovery, ReadAgainTheFlywheelGivesBackItsFaults) {
    for (const Aged& a : agedRecordings()) {
        // Picks by name: to_string writes 0.05 as 0.050000, so the prefix takes both sets of dips
        // to that level, and the white noise makes a third recording. If the names in
        // agedRecordings change, the loop skips them silently and the test passes without checking
        // anything.
        if (a.name.rfind("dropouts to 0.05", 0) != 0 && a.name != "white noise 12 dB") continue;
        SCOPED_TRACE(a.name);
        const Bytes wav = agedWav(a.make(a.playback, programTape(2)), a.playback.rate, a.bits);
        const FileReport report = checkFile(wav);
        ASSERT_EQ(report.programs.size(), 1u) << textReport(report, false);
        EXPECT_TRUE(isGood(report.programs[0]));
        EXPECT_EQ(report.programs[0].program.memory, programMemory(2));
        EXPECT_EQ(report.programs[0].method, "clock that coasts, pulses by their shape");
    }
}

TEST(Recovery, EachChannelAloneWhereTheMixLosesIt) {
    const Playback p;
    const Bytes tape = programTape(2);
    const Signal program = playTape(tape, p);
    // A head that reads hiss alone on one side, louder than the pulses on the other.
    Signal hiss(program.size(), 0.0);
    // At 1.2 times the pulses the hiss drowns them in a mix of the two channels, while the other
    // channel by itself stays undamaged.
    addNoise(hiss, p.rate, 1.2 * p.amplitude, 41, 4000);
    for (const bool leftDead : {true, false}) {
        SCOPED_TRACE(leftDead ? "left channel dead" : "right channel dead");
        const Bytes wav = leftDead ? agedStereoWav(hiss, program, p.rate) : agedStereoWav(program, hiss, p.rate);
        const FileReport report = checkFile(wav);
        ASSERT_EQ(report.programs.size(), 1u) << textReport(report, false);
        EXPECT_TRUE(isGood(report.programs[0]));
        EXPECT_EQ(report.programs[0].program.memory, programMemory(2));
        EXPECT_EQ(report.programs[0].method, leftDead ? "right channel alone, clock that coasts"
                                                       : "left channel alone, clock that coasts");
    }
    // After a program both channels hold, one whose data only the right
    // channel holds: the channels are read again from where the mix breaks,
    // and the program stands where it lies.
    const Signal first = playTape(programTape(3), p);
    Signal left = first, right = first;
    // The sample up to which the left channel still follows the program: 0.2 s into the data,
    // which is 50 cells or about six bytes. The mix therefore finds the sync byte and the
    // addresses and breaks only after them.
    const auto data = static_cast<std::size_t>((kDataAt + 0.2) * p.rate);
    left.insert(left.end(), program.begin(), program.begin() + static_cast<std::ptrdiff_t>(data));
    // The hiss is as long as the program and is taken up from the same sample, so the left channel
    // ends at the same length as the right one.
    left.insert(left.end(), hiss.begin() + static_cast<std::ptrdiff_t>(data), hiss.end());
    right.insert(right.end(), program.begin(), program.end());
    const FileReport side = checkFile(agedStereoWav(left, right, p.rate));
    ASSERT_EQ(side.programs.size(), 2u) << textReport(side, false);
    EXPECT_TRUE(isGood(side.programs[0]));
    EXPECT_TRUE(isGood(side.programs[1]));
    EXPECT_EQ(side.programs[1].method, "right channel alone, clock that coasts");
    // A program's place is where its sync byte begins, one byte or 8 cells of 4 ms before the
    // data. The margin of 0.05 s allowed below is about 12 cells, so a place counted from the
    // start of a second reading, not of the recording, would fall far outside it.
    const double at = static_cast<double>(first.size()) / p.rate + kDataAt - 8 * 0.004;
    EXPECT_NEAR(side.programs[1].place.seconds, at, 0.05);
    // Both channels the same: the mix reads it, and no channel is read alone.
    const FileReport same = checkFile(agedStereoWav(program, program, p.rate));
    ASSERT_EQ(same.programs.size(), 1u);
    EXPECT_TRUE(same.programs[0].method.empty());
    // Nothing to read: the channels alone are tried only where they differ.
    const FileReport twins = checkFile(agedStereoWav(hiss, hiss, p.rate));
    EXPECT_TRUE(twins.programs.empty());
    EXPECT_EQ(twins.problem.find("channel alone"), std::string::npos) << twins.problem;
    Signal other = hiss;
    // A faint second noise is enough to make the channels differ, while neither holds a program.
    // Now the channels are tried alone, and the problem text has to name the method that found
    // nothing.
    addNoise(other, p.rate, 0.01, 42);
    const FileReport apart = checkFile(agedStereoWav(hiss, other, p.rate));
    EXPECT_NE(apart.problem.find("left channel alone, clock that coasts"), std::string::npos) << apart.problem;
}

}  // namespace

// The level falls to 20 % for 30 ms (5 ms ramps) in the data, under the
// converter's threshold,, the tape
// played 3 % slow to 3 % fast, at 22,050 to 48,000 Hz, through a recorder's
// filters: the clock that coasts gives it back from castool's pulses, with
// their pause after the sync byte, as from ours.
TEST(Recovery, ADipOnEveryTapeAtEverySpeed) {
    // Forty lines with rising numbers and a changing product give a program long enough for dips
    // at 30 % and 60 % of it to fall well inside the data.
    std::vector<BasicLine> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back({static_cast<std::uint16_t>(10 * (i + 1)), "PRINT \"TOTAL\";T*" + std::to_string(i * 7)});
    const Bytes memory = basicMemory(lines);
    const Bytes tape = level1Tape(kBasicStart, memory, 128);
    int cases = 0, recovered = 0;
    for (const bool castool : {true, false})
        for (const double speed : {0.97, 0.99, 1.01, 1.03})
            for (const double rate : {22050.0, 44100.0, 48000.0})
                for (const double part : {0.3, 0.6}) {
                    SCOPED_TRACE(std::string(castool ? "castool's" : "our") + " pulses at speed " + std::to_string(speed) +
                                 ", " + std::to_string(rate) + " Hz, the dip at " + std::to_string(part));
                    Playback pb;
                    pb.rate = rate;
                    pb.speed = speed;
                    pb.castool = castool;
                    pb.amplitude = 0.2;
                    pb.bandwidthHz = castool ? 0 : pb.bandwidthHz;
                    Signal s = playTape(tape, pb, 0.3);
                    // The filters stand for the recorder and come before the dip, so the ramps of
                    // the dip keep their 5 ms and the level inside it is just 20 % of the filtered
                    // pulses.
                    highpass(s, rate, 60);
                    lowpass(s, rate, 7000);
                    // The start is where the sync byte begins, after 0.3 s of lead and 128 leader
                    // bytes of 32 ms, stretched by the speed: 4.40 s at speed 1 and about 4.52 s
                    // at 0.97. The length leaves out the lead, which is why 0.3 is added back
                    // below to get the time from sync to end.
                    const double start = 0.3 + 128 * 8 * 0.004 / speed, length = tape.size() * 8 * 0.004 / speed;
                    dip(s, rate, start + part * (length - start + 0.3), 0.03, 0.2, 0.005);
                    const FileReport report = checkRecovering(agedWav(s, rate));
                    ASSERT_EQ(report.programs.size(), 1u);
                    EXPECT_TRUE(isGood(report.programs[0])) << textReport(report, false);
                    EXPECT_EQ(report.programs[0].program.memory, memory);
                    ++cases;
                    // Counts the programs that needed a method, apart from whether they came back
                    // right. All 48 cases must be counted at the end; one read by the exact
                    // decoding would mean that the dip was too shallow to test recovery.
                    recovered += !report.programs[0].method.empty();
                }
    // The dip breaks the converter's reading: recovery gives them back.
    std::printf("recovered by a method: %d of %d\n", recovered, cases);
    EXPECT_EQ(recovered, cases);
}
