/*
 * Turns sample bytes into falling pulses frame by frame, keeping its state between calls, so
 * pieces may be cut anywhere but must come in order. The channels' sum, less its running mean, is
 * tested against a level that follows earlier pulses' depth. A pulse's place is stored when it
 * starts, its steepness only when it ends.
 */
#include "tape/falling_pulses.h"

#include <algorithm>
#include <cmath>

FallDetector::FallDetector(const WaveFormat& format, FallingPulses& pulses)
    : out(pulses), width(format.wBitsPerSample == 8 ? 1 : 2), channels(format.nChannels == 2 ? 2 : 1) {
    const double rate = format.nSamplesPerSec ? format.nSamplesPerSec : 1;
    meanGain = 1 / std::max(1.0, kFallMeanSeconds * rate);
    decay = std::pow(0.5, 1 / std::max(1.0, kFallMemorySeconds * rate));
    floor = kFallFloor * 32768 * channels;
}

float FallingPulses::steepAt(std::size_t frame) const {
    const auto it = std::lower_bound(at.begin(), at.end(), static_cast<std::uint32_t>(frame));
    const auto k = static_cast<std::size_t>(it - at.begin());
    // A pulse still open has no steepness yet and reads as 0.
    return k < steep.size() ? steep[k] : 0.0f;
}

void FallDetector::take(double x) {
    mean += (x - mean) * meanGain;
    const double y = x - mean;
    const double fall = before - y;
    before = y;
    depth *= decay;
    const double level = std::max(floor, kFallLevel * depth);
    if (inPulse) {
        deepest = std::min(deepest, y);
        steepest = std::max(steepest, fall);
        // Ending at half the level stops ripple from splitting a pulse: at depth 10000 it starts
        // below -3500 and ends above -1750.
        if (y > -level / 2) {
            inPulse = false;
            depth = std::max(depth, -deepest);
            out.steep.push_back(static_cast<float>(steepest));
        }
    } else if (y < -level) {
        inPulse = true;
        deepest = y;
        // The steepest step may come just before the crossing.
        steepest = std::max(fall, lastFall);
        out.at.push_back(static_cast<std::uint32_t>(frame));
    }
    lastFall = fall;
    ++frame;
}

void FallDetector::see(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t frameBytes = width * channels;
    const auto value = [&](const std::uint8_t* f) {
        double sum = 0;
        for (unsigned c = 0; c < channels; ++c) {
            const std::uint8_t* s = f + c * width;
            // 8-bit samples are scaled to 16-bit range, so one floor fits both.
            sum += width == 1 ? (s[0] - 128) * 256.0 : static_cast<std::int16_t>(s[0] | s[1] << 8);
        }
        return sum;
    };
    while (!carry.empty() && count > 0) {
        carry.push_back(*bytes++);
        --count;
        if (carry.size() == frameBytes) {
            take(value(carry.data()));
            carry.clear();
        }
    }
    std::size_t k = 0;
    for (; k + frameBytes <= count; k += frameBytes) take(value(bytes + k));
    carry.assign(bytes + k, bytes + count);
}
