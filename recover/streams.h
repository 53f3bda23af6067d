// What the recovery methods look for pulses in, from the working signal:
// the rise from each sample to the next, in full width; the fall (a
// recorder that inverts the signal); and the rise smoothed over three
// samples (1, 2, 1), which hiss, amplified by differences, needs.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "recover/bucket_array.h"

enum class Stream { Rise, Fall, SmoothRise };
constexpr std::size_t kStreams = 3;

// Samples per bucket: one nominal bit cell, 4 ms. The thresholds are taken
// from the steepest value of each bucket.
std::size_t bucketSamples(double workingRate);

// A stream's value at sample n of the working samples v: samples n - 1 to
// n + 2 are read. The smoothed rise is (1, 2, 1) over the rises at n - 1 to n + 1.
template <Stream s>
inline std::int32_t valueAt(const std::int32_t* v, std::size_t n) {
    if constexpr (s == Stream::Rise) return v[n + 1] - v[n];
    else if constexpr (s == Stream::Fall) return v[n] - v[n + 1];
    else return v[n + 2] + v[n + 1] - v[n] - v[n - 1];
}

// The working signal from absolute sample `base` on, as the streams read it.
struct SignalWindow {
    std::size_t base = 0;
    std::vector<std::int32_t> samples;

    std::size_t end() const { return base + samples.size(); }
    template <Stream s>
    std::int32_t valueOf(std::size_t n) const {
        if (s == Stream::SmoothRise && n == 0) return 0;  // the smoothed stream starts at 1
        return valueAt<s>(samples.data() - base, n);
    }
    std::int32_t value(Stream s, std::size_t n) const {
        switch (s) {
            case Stream::Rise: return valueOf<Stream::Rise>(n);
            case Stream::Fall: return valueOf<Stream::Fall>(n);
            case Stream::SmoothRise: return valueOf<Stream::SmoothRise>(n);
        }
        return 0;
    }
    // The last place `value` can be read at, plus one.
    std::size_t readable() const { return samples.size() < 3 ? base : end() - 2; }
};

// Which samples of the window are at or above a threshold in one stream:
// one byte a sample, from the window's base on, so that a walk finds the
// next pulse with a byte search. Shared by the methods that read the same
// stream with the same thresholds.
// Bytes that grow without being cleared first: every one is written before it is read.
struct ByteRun {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t count = 0, room = 0;

    std::uint8_t* data() { return bytes.get(); }
    const std::uint8_t* data() const { return bytes.get(); }
    std::size_t size() const { return count; }
    void resize(std::size_t n) {
        if (n > room) {
            room = std::max(n, 2 * room);
            std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[room]);
            if (count) std::memcpy(larger.get(), bytes.get(), count);
            bytes = std::move(larger);
        }
        count = n;
    }
    void erase(std::size_t front) {
        std::memmove(bytes.get(), bytes.get() + front, count - front);
        count -= front;
    }
};

struct PulseFlags {
    Stream stream;
    const BucketArray<std::int32_t>* thresholds;  // per bucket
    ByteRun flags = {};                           // flags[n - window base]

    // Drops the flags of samples before the window's new base.
    void dropFront(std::size_t count) { flags.erase(count); }
};

// Flags the samples of a group of PulseFlags of one stream, all flagged up
// to the same place, from there up to `upTo` (at most the window's readable end).
void extendFlags(PulseFlags* const* group, std::size_t count, const SignalWindow& w, std::size_t bucket,
                 std::size_t upTo);

// The steepest value of each stream in each bucket, over the whole recording.
struct BucketPeaks {
    std::size_t bucket = 1;
    BucketArray<std::int32_t> peaks[kStreams];
};

// Gathers BucketPeaks from the samples of a window as they arrive.
struct PeakGatherer {
    BucketPeaks& out;
    SignalWindow window;
    std::size_t next = 0;  // the next place whose values are taken

    // Takes the values of the places from `next` up to `upTo`.
    void scan(std::size_t upTo);
};
