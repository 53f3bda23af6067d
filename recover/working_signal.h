// The signal the recovery methods work on: each group of frames summed into
// one full-width value (channels added, 8-bit samples centred, no 16-bit
// wrap), at a working rate near 11 kHz. Summing is a short low-pass as well;
// pulses, a fifth of a millisecond wide, keep two samples or more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/edge_signal.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

// The rate a recording is brought down to, at most: a whole number of frames per sample.
constexpr std::uint32_t kWorkingRate = 11025;

struct WorkingFormat {
    FrameLayout layout;
    unsigned step;        // bytes per frame
    std::uint32_t factor;  // frames per working sample
    double rate;          // working samples per second
};

WorkingFormat workingFormat(const WaveFormat& format);

// One working sample per `factor` whole frames of `frames` (count frames):
// writes count / factor values to `out`.
void workingSamples(const std::uint8_t* frames, std::size_t count, const WorkingFormat& format, std::int32_t* out);

// Reads the data chunk from the source (at its first sample byte) and hands
// the working samples to sink.take(values, count), a chunk at a time. The
// frames the file holds are read; none are made up for a cut file.
template <typename Sink>
void readWorkingSignal(ByteSource& source, std::uint64_t dataBytes, const WorkingFormat& format, Sink& sink);

// Bytes read per chunk.
constexpr std::size_t kWorkingChunk = 1u << 20;

template <typename Sink>
void readWorkingSignal(ByteSource& source, std::uint64_t dataBytes, const WorkingFormat& format, Sink& sink) {
    const std::size_t group = format.step * format.factor;
    // A whole number of groups per read; what is left of a group waits for the next.
    const std::size_t chunk = kWorkingChunk / group * group;
    std::vector<std::uint8_t> buffer(chunk);
    std::vector<std::int32_t> out(chunk / group);
    std::uint8_t* const bytes = buffer.data();
    std::int32_t* const values = out.data();
    std::size_t held = 0;
    std::uint64_t consumed = 0;
    while (consumed < dataBytes) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(chunk - held, dataBytes - consumed));
        const std::size_t got = source.read(source.context, bytes + held, ask);
        consumed += got;
        held += got;
        const std::size_t groups = held / group;
        if (groups) {
            workingSamples(bytes, groups * format.factor, format, values);
            sink.take(values, groups);
        }
        const std::size_t used = groups * group;
        for (std::size_t i = used; i < held; ++i) bytes[i - used] = bytes[i];
        held -= used;
        if (got < ask) break;
    }
}
