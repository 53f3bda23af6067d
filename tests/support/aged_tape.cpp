/*
 * Turns the bytes of a tape image into a sampled signal, spoils that signal in the ways old tapes
 * and recorders do, and packs the result as WAV. Drawing comes first: pulse or cycle times are
 * worked out in tape seconds, mapped to playback seconds by speed and wobble, then added into a
 * buffer of silence. The fault functions change that buffer in place and keep its length, so tests
 * can chain them in any order, though the order shapes the result: noise added before a low-pass
 * is dulled by it, noise added after is not. Writing as WAV clips to full scale, so it belongs
 * last.
 */
#include "tests/support/aged_tape.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kCell = 0.004;   // one bit cell at 250 baud
constexpr double kLobe = 0.00025; // each lobe of a pulse
constexpr double kPi = 3.14159265358979323846;

}  // namespace

namespace {

// A 1500-baud image played: a square cycle a bit, a 1 of 16 samples at
// 44,100 Hz and a 0 of 32, the pause after the sync byte 0x7F, at speed.
Signal playCycles(const Bytes& tape, const Playback& pb, double leadSeconds) {
    constexpr double kShort = 16.0 / 44100, kPause = 44.0 / 44100;
    // Index of the first byte that is not leader. That byte gets the pause after it whatever its
    // value; an image of nothing but 0x55 gets none.
    std::size_t sync = 0;
    while (sync < tape.size() && tape[sync] == 0x55) ++sync;
    auto playedAt = [&](double tapeTime) {
        double t = tapeTime / pb.speed;
        // The integral of a speed error of wobbleDepth * cos, so the shift stays bounded instead
        // of growing along the tape: depth 0.03 at 0.5 Hz moves an edge by at most 0.03 / 3.14,
        // about 9.5 ms. A depth below 1 keeps time running forwards, and wobbleHz must not be 0
        // when the depth is positive.
        if (pb.wobbleDepth > 0)
            t -= pb.wobbleDepth / (2 * kPi * pb.wobbleHz) * std::sin(2 * kPi * pb.wobbleHz * t);
        return leadSeconds + t;
    };
    double t = 0;
    std::vector<double> edges;  // a cycle's start, its middle, its end
    for (std::size_t i = 0; i < tape.size(); ++i)
        for (int k = 7; k >= 0; --k) {
            const double length = (tape[i] >> k & 1) ? kShort : 2 * kShort;
            edges.push_back(t);
            edges.push_back(t + length / 2);
            t += length;
            edges.push_back(t);
            // The pause moves t only, after the cycle's end is stored, so the gap stays silent and
            // all later cycles shift by it.
            if (i == sync && k == 0) t += kPause;
        }
    Signal s(static_cast<std::size_t>((playedAt(t) + 0.3) * pb.rate), 0.0);
    // Edges come in threes, one group a bit.
    for (std::size_t e = 0; e + 2 < edges.size(); e += 3) {
        const double a = playedAt(edges[e]) * pb.rate, m = playedAt(edges[e + 1]) * pb.rate, b = playedAt(edges[e + 2]) * pb.rate;
        // Neighbouring cycles share the sample their border falls in, so both must add to it. With
        // a border at 100.25, sample 100 takes 0.25 of the old cycle's low half and 0.75 of the
        // new one's high half: +0.5 of the amplitude.
        for (auto n = static_cast<std::size_t>(a); n < static_cast<std::size_t>(b) + 1 && n < s.size(); ++n) {
            // Each sample the mean of the square over it.
            const double lo = static_cast<double>(n), hi = lo + 1;
            const double up = std::max(0.0, std::min(hi, m) - std::max(lo, a)), down = std::max(0.0, std::min(hi, b) - std::max(lo, m));
            s[n] += pb.amplitude * (up - down);
        }
    }
    // Two one-pole passes make the slope twice as steep as one; a bandwidth of 0 leaves the edges
    // as drawn.
    if (pb.bandwidthHz > 0) {
        lowpass(s, pb.rate, pb.bandwidthHz);
        lowpass(s, pb.rate, pb.bandwidthHz);
    }
    return s;
}

}  // namespace

Signal playTape(const Bytes& tape, const Playback& pb, double leadSeconds) {
    if (pb.baud == 1500) return playCycles(tape, pb, leadSeconds);
    // Where each pulse lands: tape time runs at speed, wobbling.
    std::vector<double> pulses;
    const std::size_t bits = tape.size() * 8;
    // At 500 baud, Level I's pulses at twice the rate: castool's cell is 88 samples at 44,100 Hz.
    const double scale = pb.baud == 500 ? 0.5 : 1.0;
    const double cell = (pb.castool ? kCastoolCell : kCell) * scale;
    // castool pauses after the sync byte: the first 0xA5 after the leader's zeros.
    std::size_t syncEnd = bits;
    if (pb.castool)
        for (std::size_t i = 0; i < tape.size(); ++i)
            if (tape[i] != 0) {
                if (tape[i] == 0xA5) syncEnd = (i + 1) * 8;
                // Only the first byte that is not zero counts: if it is something else, a later
                // 0xA5 is data and brings no pause.
                break;
            }
    for (std::size_t i = 0; i < bits; ++i) {
        // Worked out from the index, not summed, so rounding does not build up. With four zero
        // bytes and then 0xA5, syncEnd is 40, and every bit from 40 on is late by the pause.
        const double at = i * cell + (i >= syncEnd ? kCastoolPause * scale : 0);
        pulses.push_back(at);
        // Each bit has a clock pulse at the start of its cell; a 1 adds a data pulse halfway
        // through it.
        if ((tape[i / 8] >> (7 - i % 8)) & 1) pulses.push_back(at + cell / 2);
    }
    auto playedAt = [&](double tapeTime) {
        double t = tapeTime / pb.speed;
        if (pb.wobbleDepth > 0)
            t -= pb.wobbleDepth / (2 * kPi * pb.wobbleHz) * std::sin(2 * kPi * pb.wobbleHz * t);
        return leadSeconds + t;
    };
    // The last cell, the pause and 0.3 s of silence must fit, as the drawing loops below drop
    // whatever lies past the end.
    const double length = playedAt(bits * cell + (pb.castool ? kCastoolPause * scale : 0)) + 0.3;
    Signal s(static_cast<std::size_t>(length * pb.rate), 0.0);
    for (double p : pulses) {
        const double start = playedAt(p);
        if (pb.castool) {
            // Each sample the mean of the square lobes over it.
            const double lobe = kCastoolLobe * scale / pb.speed;
            const auto lobeArea = [&](double from, double to, std::size_t n) {
                // The part of sample n that lies between the two times, from 0 to 1; a sample
                // wholly outside gives 0.
                const double a = std::max(from, n / pb.rate), b = std::min(to, (n + 1) / pb.rate);
                return b > a ? (b - a) * pb.rate : 0.0;
            };
            const auto first = static_cast<std::size_t>(start * pb.rate);
            for (std::size_t n = first; n <= static_cast<std::size_t>((start + 2 * lobe) * pb.rate) + 1 && n < s.size(); ++n)
                s[n] += pb.amplitude * (lobeArea(start, start + lobe, n) - lobeArea(start + lobe, start + 2 * lobe, n));
            continue;
        }
        const double lobe = kLobe * (pb.baud == 500 ? 0.544 : 1.0) / pb.speed;  // 0.136 ms at 500 baud
        // These lobes start and end on whole samples, unlike castool's: 0.25 ms at 44,100 Hz is
        // 11.025 samples and is drawn as 11 or 12.
        const auto first = static_cast<std::size_t>(start * pb.rate);
        const auto middle = static_cast<std::size_t>((start + lobe) * pb.rate);
        const auto end = static_cast<std::size_t>((start + 2 * lobe) * pb.rate);
        if (pb.decaying) {
            // A step up and a return a few tenths of a millisecond long: steep one way only.
            const auto last = static_cast<std::size_t>((start + 8 * lobe) * pb.rate);
            // The time constant is 1.5 lobes, so at the cut after 8 lobes exp(-5.33), about 0.5%
            // of the height, is left. At 250 baud 8 lobes are 2 ms, half a cell, which is where a
            // data pulse would start.
            for (std::size_t n = first; n < last && n < s.size(); ++n)
                s[n] += pb.amplitude * std::exp(-static_cast<double>(n - first) / (pb.rate * 1.5 * lobe));
            continue;
        }
        for (std::size_t n = first; n < end && n < s.size(); ++n) s[n] += n < middle ? pb.amplitude : -pb.amplitude;
    }
    if (pb.bandwidthHz > 0) {
        lowpass(s, pb.rate, pb.bandwidthHz);
        lowpass(s, pb.rate, pb.bandwidthHz);
    }
    return s;
}

void invert(Signal& s) {
    for (double& v : s) v = -v;
}

void addClick(Signal& s, double rate, double atSeconds, double height, double seconds) {
    const auto n = static_cast<std::size_t>(atSeconds * rate);
    if (seconds > 0) {
        // The click is added to what is there, so the signal still rides on its flat top. One that
        // starts past the end changes nothing.
        for (std::size_t k = n; k < n + static_cast<std::size_t>(seconds * rate) && k < s.size(); ++k) s[k] += height;
        return;
    }
    const double ring[] = {1.0, -0.6, 0.3};
    for (std::size_t k = 0; k < 3 && n + k < s.size(); ++k) s[n + k] += height * ring[k];
}

void clip(Signal& s, double gain, double limit) {
    // The gain comes before the limit: 0.4 at gain 3 is 1.2, and a limit of 1 flattens it to 1.
    for (double& v : s) v = std::clamp(v * gain, -limit, limit);
}

void addPinkNoise(Signal& s, double level, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // White noise through three poles spread over the band: 1/f within a dB.
    Signal n(s.size());
    double b0 = 0, b1 = 0, b2 = 0, power = 0;
    for (double& v : n) {
        const double w = noise(random);
        // The poles are fixed per sample, not in hertz, which is why no rate is passed; the
        // noise's band scales with the signal's rate.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v = b0 + b1 + b2 + w * 0.1848;
        power += v * v;
    }
    const double rms = std::sqrt(power / static_cast<double>(std::max<std::size_t>(1, n.size())));
    // Dividing by the measured RMS makes `level` exact for this stretch of noise, whatever the
    // filters' gain.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += level * n[i] / rms;
}

void addNoise(Signal& s, double rate, double level, unsigned seed, double bandHz) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Signal n(s.size());
    for (double& v : n) v = noise(random);
    // The low-pass takes power away, so the noise is brought back to an RMS of 1 and `level` means
    // the same for white and band-limited noise.
    if (bandHz > 0) {
        lowpass(n, rate, bandHz);
        lowpass(n, rate, bandHz);
        double power = 0;
        for (double v : n) power += v * v;
        const double rms = std::sqrt(power / std::max<std::size_t>(1, n.size()));
        for (double& v : n) v /= rms;
    }
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += level * n[i];
}

void addHum(Signal& s, double rate, double level, double hz) {
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += level * std::sin(2 * kPi * hz * i / rate);
}

void addDc(Signal& s, double offset) {
    for (double& v : s) v += offset;
}

void dropout(Signal& s, double rate, double atSeconds, double seconds, double factor) {
    const auto from = static_cast<std::size_t>(atSeconds * rate);
    // Cut at the signal's end; a dropout that starts beyond it leaves `from` above `to` and the
    // loop does not run.
    const auto to = std::min(s.size(), static_cast<std::size_t>((atSeconds + seconds) * rate));
    for (std::size_t i = from; i < to; ++i) s[i] *= factor;
}

void dip(Signal& s, double rate, double atSeconds, double seconds, double factor, double rampSeconds) {
    // The ramps lie outside the stretch asked for, so the dip begins rampSeconds early; the max
    // keeps a dip near the start from giving a negative index. rampSeconds must be above 0, since
    // it divides below.
    for (std::size_t i = static_cast<std::size_t>(std::max(0.0, atSeconds - rampSeconds) * rate);
         i < s.size() && i < static_cast<std::size_t>((atSeconds + seconds + rampSeconds) * rate); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double into = std::clamp((t - (atSeconds - rampSeconds)) / rampSeconds, 0.0, 1.0);
        const double out = std::clamp((atSeconds + seconds + rampSeconds - t) / rampSeconds, 0.0, 1.0);
        // The smaller ramp gives the depth: 0 at the outer ends, 1 through the middle. With factor
        // 0.2, halfway down a ramp the gain is 1 - 0.8 * 0.5 = 0.6.
        s[i] *= 1 - (1 - factor) * std::min(into, out);
    }
}

void crackle(Signal& s, double rate, double perSecond, double low, double high, unsigned seed) {
    std::mt19937 random(seed);
    std::exponential_distribution<double> gap(perSecond);
    std::uniform_real_distribution<double> height(low, high);
    const double seconds = static_cast<double>(s.size()) / rate;
    // Exponential gaps make the clicks independent of one another, so they can bunch or even
    // overlap. The first comes after a gap too, not at time 0.
    for (double at = gap(random); at < seconds; at += gap(random)) addClick(s, rate, at, (random() & 1 ? 1 : -1) * height(random));
}

void levelControl(Signal& s, double rate, double atSeconds, double db, double seconds) {
    const auto from = static_cast<std::size_t>(atSeconds * rate);
    const auto length = static_cast<std::size_t>(seconds * rate);
    // The cut shrinks linearly in dB: with db 20 the gain is 0.1 at first, 0.316 halfway and 1 at
    // the end. A length of 0 skips the loop, and with it the division.
    for (std::size_t i = from; i < s.size() && i < from + length; ++i)
        s[i] *= std::pow(10, -db * (1 - static_cast<double>(i - from) / static_cast<double>(length)) / 20);
}

void lowpass(Signal& s, double rate, double hz) {
    // The share of the distance to the input covered in one sample. 6000 Hz at 44,100 gives 0.575,
    // so a step to 1 reads 0.575, then 0.819; a steady level passes unchanged.
    const double a = 1 - std::exp(-2 * kPi * hz / rate);
    double y = 0;
    for (double& v : s) v = y += a * (v - y);
}

void highpass(Signal& s, double rate, double hz) {
    const double a = 1 - std::exp(-2 * kPi * hz / rate);
    double low = 0;
    for (double& v : s) {
        low += a * (v - low);
        // What the low-pass follows is taken away, so a steady offset dies out and quick changes
        // stay.
        v -= low;
    }
}

void scale(Signal& s, double gain) {
    for (double& v : s) v *= gain;
}

Bytes agedWav(const Signal& s, double rate, unsigned bits) {
    Bytes data;
    for (double v : s) {
        const double c = std::clamp(v, -1.0, 1.0);
        if (bits == 8) {
            // Silence is 128 and full scale runs from 1 to 255, so both signs have the same range.
            data.push_back(static_cast<std::uint8_t>(std::lround(128 + c * 127)));
        } else {
            // Through int16_t to uint16_t keeps the two's complement bits, which go out low byte
            // first as WAV wants them.
            const auto x = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767)));
            data.push_back(static_cast<std::uint8_t>(x));
            data.push_back(static_cast<std::uint8_t>(x >> 8));
        }
    }
    return waveFile({static_cast<std::uint32_t>(rate), bits, 1}, data);
}

Bytes agedStereoWav(const Signal& left, const Signal& right, double rate) {
    Bytes data;
    // The samples interleave, left before right, until the longer channel ends.
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i)
        for (const Signal* s : {&left, &right}) {
            const double c = i < s->size() ? std::clamp((*s)[i], -1.0, 1.0) : 0.0;
            const auto x = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767)));
            data.push_back(static_cast<std::uint8_t>(x));
            data.push_back(static_cast<std::uint8_t>(x >> 8));
        }
    return waveFile({static_cast<std::uint32_t>(rate), 16, 2}, data);
}
