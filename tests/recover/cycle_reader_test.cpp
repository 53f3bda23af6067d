// Bits of one cycle each, read from castool's 1500-baud cycles played off
// speed at 8,000 to 48,000 Hz, through each fault the reader is made for:
// every bit after the sync byte exact, and none of them in doubt.
#include "recover/cycle_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "level2/tape_image.h"
#include "tests/support/aged_tape.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

constexpr double kLead = 0.3;  // seconds of silence before the leader
constexpr std::size_t kLeaderBytes = 300;

// Where the bytes after the sync byte begin, in seconds: a leader byte of
// 0x55 is four 1s (16 samples at 44,100 Hz) and four 0s (32), the sync
// byte 0x7F one 0 and seven 1s, then castool's pause of 1 ms.
double dataAt(double speed) { return kLead + ((kLeaderBytes * 192 + 144) / 44100.0 + 0.001) / speed; }

struct Read {
    std::vector<std::uint8_t> bits, doubt;
};

Read readCycles(const Bytes& wav) {
    MemoryReader reader{wav.data(), wav.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    EXPECT_EQ(header.outcome, HeaderOutcome::Ok);
    BitTrack track;
    Read r;
    CycleReader cycles(header.format, track, r.doubt);
    // In uneven pieces, as a file streams by.
    for (std::size_t at = reader.pos, piece = 1000; at < wav.size(); at += piece, piece = piece * 7 % 4093 + 2)
        cycles.see(wav.data() + at, std::min(piece, wav.size() - at));
    cycles.finish();
    for (std::size_t i = 0; i < track.count; ++i) r.bits.push_back(track.packed[i / 8] >> (7 - i % 8) & 1);
    return r;
}

std::vector<std::uint8_t> bitsOf(const Bytes& bytes) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : bytes)
        for (int k = 7; k >= 0; --k) out.push_back(b >> k & 1);
    return out;
}

// The bits after the sync byte that ends the leader, from `read`.
std::size_t afterSync(const std::vector<std::uint8_t>& bits) {
    const std::vector<std::uint8_t> sync = bitsOf({0x55, 0x55, 0x7F});
    for (std::size_t i = 0; i + sync.size() <= bits.size(); ++i)
        if (std::equal(sync.begin(), sync.end(), bits.begin() + static_cast<std::ptrdiff_t>(i))) return i + sync.size();
    return bits.size();
}

struct Fault {
    std::string name;
    std::function<void(Signal&, double rate, double data)> apply;  // `data`: where the bytes begin, in seconds
    // Hiss after the last cycle: the first rise of the hiss ends it, and
    // its bit is the hiss's.
    bool hissAfter = false;
    // At 8,000 Hz a 1's cycle is under three samples: a worn tape's rounded
    // cycles, hum's shifted halves and a click as long as a 1's half are
    // read from 22,050 Hz up.
    double lowestRate = 8000;
};

TEST(CycleReader, ReadsEachFaultItIsMadeFor) {
    std::vector<std::uint8_t> program;
    for (unsigned i = 0; i < 600; ++i) program.push_back(static_cast<std::uint8_t>(i * 37 + i / 7));
    const Bytes tape = level2Image(program, kLeaderBytes, 1500);
    const std::vector<std::uint8_t> expected = bitsOf(Bytes(tape.begin() + kLeaderBytes + 1, tape.end()));
    const Fault faults[] = {
        {"clean", [](Signal&, double, double) {}},
        // A dip read from its first cycle: the level of the cycles around it, not the recent peak.
        {"dropout to 0.1 for 30 ms", [](Signal& s, double r, double d) { dropout(s, r, d + 0.8, 0.03, 0.1); }},
        {"dropout to 0.1 for 200 ms", [](Signal& s, double r, double d) { dropout(s, r, d + 0.5, 0.2, 0.1); }},
        {"8 dips to 0.3 of 20 ms under hiss",
         [](Signal& s, double r, double d) {
             addNoise(s, r, 0.4 * std::pow(10, -27 / 20.0), 14, 3000);
             for (int k = 0; k < 8; ++k) dropout(s, r, d + 0.2 + k * 0.3, 0.02, 0.3);
         },
         true},
        // Hiss in castool's pause after the sync byte: wiggles, not cycles.
        {"white noise 24 dB down", [](Signal& s, double r, double) { addNoise(s, r, 0.4 * std::pow(10, -24 / 20.0), 7); },
         true},
        // Hum lifts one half of each cycle and lowers the other.
        {"mains hum of 0.75 times the cycles", [](Signal& s, double r, double) { addHum(s, r, 0.3); }, false, 22050},
        // A worn tape's 1s lower than its 0s, and each half drooping.
        {"worn, band-limited",
         [](Signal& s, double r, double) {
             lowpass(s, r, 2500);
             highpass(s, r, 400);
         },
         false,
         22050},
        // A click's spike against a half-cycle: no cycle of its own.
        {"clicks of twice the cycles in the data",
         [](Signal& s, double r, double d) {
             for (int k = 0; k < 6; ++k) addClick(s, r, d + 0.3 + 0.41 * k, (k & 1 ? 0.8 : -0.8));
         },
         false,
         22050},
        {"ends at its last cycle", [](Signal& s, double r, double) { s.resize(s.size() - static_cast<std::size_t>(0.3 * r)); }},
    };
    const struct {
        double speed, rate;
    } kPlaying[] = {{0.97, 22050}, {1.0, 44100}, {1.03, 48000}, {0.98, 8000}};
    for (const Fault& f : faults)
        for (const auto& p : kPlaying) {
            if (p.rate < f.lowestRate) continue;
            SCOPED_TRACE(f.name + " at " + std::to_string(p.speed) + ", " + std::to_string(int(p.rate)) + " Hz");
            Playback pb;
            pb.baud = 1500;
            pb.castool = true;
            pb.speed = p.speed;
            pb.rate = p.rate;
            Signal s = playTape(tape, pb, kLead);
            s.resize(s.size() + static_cast<std::size_t>(0.3 * p.rate), 0.0);
            f.apply(s, p.rate, dataAt(p.speed));
            const Read r = readCycles(agedWav(s, p.rate));
            const std::size_t from = afterSync(r.bits);
            ASSERT_LT(from, r.bits.size()) << "no sync byte read";
            const std::vector<std::uint8_t> got(r.bits.begin() + static_cast<std::ptrdiff_t>(from), r.bits.end());
            const std::size_t bits = expected.size() - (f.hissAfter ? 1 : 0);
            std::size_t same = 0;
            while (same < got.size() && same < bits && got[same] == expected[same]) ++same;
            EXPECT_GE(same, bits) << "bit " << same << " of " << bits << " wrong";
            std::size_t inDoubt = 0;
            for (std::size_t i = from; i < from + bits && i < r.doubt.size(); ++i) inDoubt += r.doubt[i];
            EXPECT_EQ(inDoubt, 0u);
        }
}

// A click or a cycle lost leaves its cells in doubt: the reader does not
// smooth over what it cannot read.
TEST(CycleReader, LeavesInDoubtWhatItCannotRead) {
    std::vector<std::uint8_t> program(400, 0x00);
    const Bytes tape = level2Image(program, kLeaderBytes, 1500);
    Playback pb;
    pb.baud = 1500;
    pb.castool = true;
    Signal s = playTape(tape, pb, kLead);
    const double data = dataAt(1.0);
    dropout(s, pb.rate, data + 0.5, 0.004, 0.0);         // a few cycles gone
    addClick(s, pb.rate, data + 1.2, 3 * 0.4, 0.0002);    // a click between cycles
    const Read r = readCycles(agedWav(s, pb.rate));
    const std::size_t from = afterSync(r.bits);
    ASSERT_LT(from, r.bits.size());
    std::vector<std::size_t> doubts;
    for (std::size_t i = from; i < r.doubt.size(); ++i)
        if (r.doubt[i]) doubts.push_back(i - from);
    // Zeros all through, 32 samples each: the gap near bit 690, the click near 1,650.
    const auto near = [&](double bit) {
        for (std::size_t d : doubts)
            if (std::fabs(static_cast<double>(d) - bit) < 40) return true;
        return false;
    };
    EXPECT_TRUE(near(0.5 * 44100 / 32)) << doubts.size() << " in doubt, the first " << (doubts.empty() ? 0 : doubts[0]);
    EXPECT_TRUE(near(1.2 * 44100 / 32)) << doubts.size() << " in doubt";
}

}  // namespace
