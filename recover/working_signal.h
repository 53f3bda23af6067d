// The signal the recovery methods work on: each group of frames summed into
// one full-width value (channels added, 8-bit samples centred, no 16-bit
// wrap), at a working rate near 10 kHz. Summing is a short low-pass as well;
// pulses, a fifth of a millisecond wide, keep two samples or more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/edge_signal.h"
#include "wav/wave_header.h"

// The rate a recording is brought down to, at most: a whole number of frames per sample.
constexpr std::uint32_t kWorkingRate = 9600;

struct WorkingFormat {
    FrameLayout layout;
    unsigned step;        // bytes per frame
    std::uint32_t factor;  // frames per working sample
    double rate;          // working samples per second
};

// At `most` working samples a second at most (kWorkingRate unless asked).
WorkingFormat workingFormat(const WaveFormat& format, std::uint32_t most = kWorkingRate);

// One working sample per `factor` whole frames of `frames` (count frames):
// writes count / factor values to `out`.
void workingSamples(const std::uint8_t* frames, std::size_t count, const WorkingFormat& format, std::int32_t* out);
// The plain loop of the same, on any processor: what the vector path is held to.
void workingSamplesPortable(const std::uint8_t* frames, std::size_t count, const WorkingFormat& format,
                            std::int32_t* out);

// Turns sample data, in pieces of any size, into working samples for
// sink.take(values, count); a group of frames cut by a piece waits for the next.
template <typename Sink>
struct WorkingBuilder {
    WorkingFormat format;
    Sink& sink;
    std::vector<std::uint8_t> carry = {};
    std::vector<std::int32_t> values = {};

    void feed(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t group = format.step * format.factor;
        if (!carry.empty()) {
            const std::size_t take = std::min(count, group - carry.size());
            carry.insert(carry.end(), bytes, bytes + take);
            bytes += take;
            count -= take;
            if (carry.size() < group) return;
            emit(carry.data(), 1);
            carry.clear();
        }
        const std::size_t groups = count / group;
        if (groups) emit(bytes, groups);
        carry.assign(bytes + groups * group, bytes + count);
    }

private:
    void emit(const std::uint8_t* bytes, std::size_t groups) {
        values.resize(groups);
        workingSamples(bytes, groups * format.factor, format, values.data());
        sink.take(values.data(), groups);
    }
};

// Bytes read per chunk where a pass reads a source of its own.
constexpr std::size_t kWorkingChunk = 1u << 20;
