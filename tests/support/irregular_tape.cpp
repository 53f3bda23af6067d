/*
 * Draws a tape image as a signal whose timing, pulse shape and level stray from the regular as the
 * settings ask, and reads those settings from key=value words. The bytes first become a list of
 * times in tape seconds, pulses at the lower bauds and whole cycles at 1500; these are then scaled
 * by speed and added into a buffer of silence, and band limits, dips, hiss and inversion follow in
 * that order. All timing draws and dip lengths come from one seeded generator, so adding or moving
 * a draw changes everything random after it for the same seed.
 */
#include "tests/support/irregular_tape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnit = 16.0 / 44100;  // castool's 1 at 1500 baud; a 0 is two

struct Draw {
    const Irregular& how;
    std::mt19937 random;
    // An empty range gives `lo` without using up a random number.
    double uniform(double lo, double hi) { return hi > lo ? std::uniform_real_distribution<double>(lo, hi)(random) : lo; }
    // A chance of 0 draws nothing, so a setting that is off leaves the random sequence of the
    // others alone.
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(random) < p; }
};

// One pulse's shape at x in [0, 1) of its width.
double pulseAt(PulseForm form, double x) {
    switch (form) {
    case PulseForm::Square: return x < 0.5 ? 1 : -1;
    case PulseForm::Sine: return std::sin(2 * kPi * x);
    // Flat wherever the sine is beyond 0.4, which it first reaches at x of about 0.065.
    case PulseForm::Clipped: return std::clamp(2.5 * std::sin(2 * kPi * x), -1.0, 1.0);
    case PulseForm::ThreeLobe: {
        const double third = x * 3;
        // Three half sines in turn: full height up, full height down, then a weaker one up at 0.4.
        return third < 1 ? std::sin(kPi * third) : third < 2 ? -std::sin(kPi * (third - 1)) : 0.4 * std::sin(kPi * (third - 2));
    }
    // Up to 1 in the first tenth, then a straight fall through 0 at x = 0.55 to -1 at the end.
    case PulseForm::Sawtooth: return x < 0.1 ? x / 0.1 : 1 - 2 * (x - 0.1) / 0.9;
    }
    return 0;
}

// Model I: where each pulse lies, in tape seconds.
std::vector<double> pulseTimes(const Bytes& tape, const Irregular& how, Draw& draw, double& end) {
    // bitRate, when set, replaces the rate that goes with the baud.
    const double nominal = 1.0 / (how.bitRate > 0 ? how.bitRate : how.baud);
    std::size_t leader = 0;
    while (leader < tape.size() && tape[leader] == 0) ++leader;
    // The bit just after the sync byte: with two zero bytes before 0xA5 it is 24. 0 stands for no
    // sync byte and turns the pause below off.
    const std::size_t syncEnd = leader < tape.size() && tape[leader] == 0xA5 ? (leader + 1) * 8 : 0;
    // A negative syncPause asks for the default, so 0 can mean no pause at all.
    const double pause = how.syncPause >= 0 ? how.syncPause : how.baud == 500 ? 0.001 : 0;
    std::vector<double> pulses;
    double t = 0;
    const std::size_t cells = tape.size() * 8;
    for (std::size_t k = 0; k < cells; ++k) {
        double cell = how.cellHi > 0 ? draw.uniform(how.cellLo, how.cellHi) : nominal;
        // The ramp overrides a drawn cell within the leader. It runs in a straight line and
        // reaches the nominal cell at the first bit after the leader: from 5 ms to 4 ms over 512
        // bits, bit 256 is 4.5 ms long.
        if (how.leaderRampFrom > 0 && k < leader * 8)
            cell = how.leaderRampFrom + (nominal - how.leaderRampFrom) * static_cast<double>(k) / (leader * 8.0);
        const double toData = how.clockToDataHi > 0 ? draw.uniform(how.clockToDataLo, how.clockToDataHi) : cell / 2;
        // Moves one pulse early or late and leaves t alone, so the pulses after it keep their
        // places. Moved pulses may end up out of order, which does no harm as the drawing only
        // adds them up.
        auto moved = [&](double at) {
            if (!draw.chance(how.displaceChance)) return at;
            const double by = draw.uniform(how.displaceLo, how.displaceHi);
            return draw.chance(0.5) ? at + by : at - by;
        };
        pulses.push_back(moved(t));
        if (tape[k / 8] >> (7 - k % 8) & 1) pulses.push_back(moved(t + toData));
        t += cell;
        // The stretch and the gaps go into t, so unlike a moved pulse they push back everything
        // that follows.
        if (k % 8 == 7 && how.byteStretch > 0) t += draw.uniform(0, how.byteStretch);
        if (draw.chance(how.gapChance)) t += draw.uniform(how.gapLo, how.gapHi);
        if (how.gapEvery8 > 0 && k % 8 == 7) t += how.gapEvery8;
        if (syncEnd && k + 1 == syncEnd) t += pause;
    }
    // Handed back so that the caller can size the signal.
    end = t;
    return pulses;
}

// Model III at 1500 baud: each cycle's start, high half and low half.
struct Cycle {
    double at, high, low;
};

std::vector<Cycle> cycles(const Bytes& tape, const Irregular& how, double& end) {
    const double zero = how.zeroSeconds > 0 ? how.zeroSeconds : 2 * kUnit;
    const double one = how.oneSeconds > 0 ? how.oneSeconds : kUnit;
    const double start = how.startSeconds > 0 ? how.startSeconds : zero;
    std::size_t sync = 0;
    while (sync < tape.size() && tape[sync] == 0x55) ++sync;
    // The first bit after the sync byte, or the end of the image if it is all leader, in which
    // case there are no start bits.
    const std::size_t streamFrom = sync < tape.size() ? (sync + 1) * 8 : tape.size() * 8;
    std::vector<Cycle> out;
    double t = 0;
    for (std::size_t k = 0; k < tape.size() * 8; ++k) {
        const bool bit = tape[k / 8] >> (7 - k % 8) & 1;
        // The stream runs in groups of nine, a start bit and eight data bits. With streamFrom 24
        // the start bits are 24, 33 and 42. One that is set is still drawn as a 1.
        const bool startBit = k >= streamFrom && (k - streamFrom) % 9 == 0;
        double length = bit ? one : startBit ? start : zero;
        double high = length * how.highShare;
        if (k == streamFrom && how.firstStart > 0) {
            // The line held through the pause: the high half alone, or the whole cycle, made long.
            if (how.firstStartHighOnly) high = how.firstStart - (length - high);
            else high = how.firstStart * how.highShare;
            length = how.firstStart;
        }
        out.push_back({t, high, length - high});
        t += length;
        // A long first start bit takes the place of the pause, so the two are never drawn
        // together.
        if (k + 1 == streamFrom && how.firstStart <= 0) t += 44.0 / 44100;  // the pause as castool writes it
    }
    end = t;
    return out;
}

// Four one-pole passes an edge, each about 3 dB down at its corner, so the signal there is some 12
// dB down. An edge of 0 is left out.
void steepBand(Signal& s, double rate, double low, double high) {
    for (int k = 0; k < 4; ++k) {
        if (low > 0) highpass(s, rate, low);
        if (high > 0) lowpass(s, rate, high);
    }
}

}  // namespace

Signal drawIrregular(const Bytes& tape, const Irregular& how) {
    Draw draw{how, std::mt19937(how.seed)};
    const double lead = 0.3, rate = how.rate, speed = how.speed;
    double end = 0;
    Signal s;
    // Tape time to a sample position with its fraction. At speed 1.25 and 44,100 Hz, tape second 1
    // lands at (0.3 + 0.8) * 44100 = 48510.
    auto sampleOf = [&](double tapeTime) { return (lead + tapeTime / speed) * rate; };
    if (how.baud == 1500) {
        const std::vector<Cycle> cs = cycles(tape, how, end);
        // `end` is set by the call above, so the buffer can only be sized after it. Tailless stops
        // the recording right where the last cycle ends.
        s.assign(static_cast<std::size_t>(sampleOf(end) + (how.tailless ? 0 : 0.3 * rate)), 0.0);
        for (const Cycle& c : cs) {
            const double a = sampleOf(c.at), m = sampleOf(c.at + c.high), b = sampleOf(c.at + c.high + c.low);
            for (auto n = static_cast<std::size_t>(a); n <= static_cast<std::size_t>(b) && n < s.size(); ++n) {
                // Each sample the mean of the square over it.
                const double lo = static_cast<double>(n), hi = lo + 1;
                const double up = std::max(0.0, std::min(hi, m) - std::max(lo, a));
                const double down = std::max(0.0, std::min(hi, b) - std::max(lo, m));
                s[n] += how.amplitude * (up - down);
            }
        }
    } else {
        const std::vector<double> ps = pulseTimes(tape, how, draw, end);
        // The width of the whole pulse with all its lobes, not of one lobe.
        const double width = how.pulseSeconds > 0 ? how.pulseSeconds : how.baud == 500 ? 0.00027 : 0.0005;
        s.assign(static_cast<std::size_t>(sampleOf(end) + 0.3 * rate), 0.0);
        for (const double p : ps) {
            const double a = sampleOf(p), w = width / speed * rate;
            // Eight points a sample, for pulses a few samples wide.
            for (auto n = static_cast<std::size_t>(std::max(0.0, a)); n <= static_cast<std::size_t>(a + w) && n < s.size(); ++n) {
                double sum = 0;
                for (int q = 0; q < 8; ++q) {
                    // The points sit in the middle of eighths of the sample, the first at n +
                    // 0.0625. Those outside the pulse add nothing, so its first and last samples
                    // are weighted by how much of them it covers.
                    const double x = (static_cast<double>(n) + (q + 0.5) / 8 - a) / w;
                    if (x >= 0 && x < 1) sum += pulseAt(how.form, x);
                }
                s[n] += how.amplitude * sum / 8;
            }
        }
    }
    // The band limits come before the hiss, which therefore stays white, and the dips lower the
    // signal but not the hiss, so the noise stands out more within them.
    if (how.bandLow > 0 || how.bandHigh > 0) steepBand(s, rate, how.bandLow, how.bandHigh);
    if (how.dipEvery > 0) {
        // The baud's regular cell, whatever bitRate or the drawn cells are; at 1500 baud it is
        // castool's 0.
        const double cell = how.baud == 1500 ? 2 * kUnit : 1.0 / how.baud;
        for (double at = how.dipEvery; at < static_cast<double>(s.size()) / rate; at += how.dipEvery)
            dip(s, rate, at, draw.uniform(3, 4) * cell, 0.2, cell);
    }
    // Another seed than the timing's, so the noise does not repeat the numbers drawn for the
    // pulses.
    if (how.hiss > 0) addNoise(s, rate, how.hiss, how.seed + 7);
    if (how.inverted) invert(s);
    return s;
}

bool parseIrregular(const std::string& word, Irregular& how, std::string& error) {
    // Settings already in `how` stay unless this word sets them, so a later word for the same key
    // wins. On failure `how` is unchanged and `error` says why.
    const auto eq = word.find('=');
    if (eq == std::string::npos) {
        error = "not key=value: " + word;
        return false;
    }
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    // Handled before the number is read, as its value is a name.
    if (key == "form") {
        // The two arrays are matched by position; a new form needs its place in both, and the
        // loop's count raised.
        const PulseForm forms[] = {PulseForm::Square, PulseForm::Sine, PulseForm::Clipped, PulseForm::ThreeLobe, PulseForm::Sawtooth};
        const char* names[] = {"square", "sine", "clipped", "threelobe", "sawtooth"};
        for (int k = 0; k < 5; ++k)
            if (value == names[k]) {
                how.form = forms[k];
                return true;
            }
        error = "no such form: " + value;
        return false;
    }
    char* stop = nullptr;
    const double v = std::strtod(value.c_str(), &stop);
    // strtod stops at the first character it cannot use, so "12x" is refused. An empty value would
    // leave `stop` at the end and pass as 0, hence its own test.
    if (value.empty() || *stop) {
        error = "not a number: " + word;
        return false;
    }
    struct Field {
        const char* name;
        double Irregular::*at;
    };
    // Settings of type double only; pointers to members let one loop set them all. The others are
    // converted one by one below.
    static const Field fields[] = {
        {"bitRate", &Irregular::bitRate}, {"speed", &Irregular::speed}, {"rate", &Irregular::rate},
        {"pulseSeconds", &Irregular::pulseSeconds}, {"clockToDataLo", &Irregular::clockToDataLo},
        {"clockToDataHi", &Irregular::clockToDataHi}, {"cellLo", &Irregular::cellLo}, {"cellHi", &Irregular::cellHi},
        {"byteStretch", &Irregular::byteStretch}, {"gapChance", &Irregular::gapChance}, {"gapLo", &Irregular::gapLo},
        {"gapHi", &Irregular::gapHi}, {"gapEvery8", &Irregular::gapEvery8}, {"displaceChance", &Irregular::displaceChance},
        {"displaceLo", &Irregular::displaceLo}, {"displaceHi", &Irregular::displaceHi},
        {"leaderRampFrom", &Irregular::leaderRampFrom}, {"syncPause", &Irregular::syncPause},
        {"zeroSeconds", &Irregular::zeroSeconds}, {"oneSeconds", &Irregular::oneSeconds},
        {"startSeconds", &Irregular::startSeconds}, {"highShare", &Irregular::highShare},
        {"firstStart", &Irregular::firstStart}, {"amplitude", &Irregular::amplitude}, {"bandLow", &Irregular::bandLow},
        {"bandHigh", &Irregular::bandHigh}, {"hiss", &Irregular::hiss}, {"dipEvery", &Irregular::dipEvery}};
    for (const Field& f : fields)
        if (key == f.name) {
            how.*f.at = v;
            return true;
        }
    // Fractions are cut off, so 250.9 is baud 250. For the switches any number but 0 means on.
    if (key == "baud") how.baud = static_cast<unsigned>(v);
    else if (key == "bits") how.bits = static_cast<unsigned>(v);
    else if (key == "seed") how.seed = static_cast<unsigned>(v);
    else if (key == "inverted") how.inverted = v != 0;
    else if (key == "tailless") how.tailless = v != 0;
    else if (key == "firstStartHighOnly") how.firstStartHighOnly = v != 0;
    else {
        error = "no such setting: " + key;
        return false;
    }
    return true;
}
