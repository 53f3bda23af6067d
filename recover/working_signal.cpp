/*
 * Reduces PCM frames to int32 sums, one for each group of format.factor frames with their
 * channels. workingFormat derives that factor from the recording's rate, and groupsOf turns it
 * into a group count, a sample width and samples per group. From these, workingSamples picks the
 * build's vector kernel or falls back to the portable loops, which give the same sums. Nothing is
 * kept between calls, so pieces must be cut at group boundaries, as WorkingBuilder does.
 */
#include "recover/working_signal.h"

#include "recover/working_sums_simd128.h"
#include "recover/working_sums_sse2.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A little-endian 16-bit sample; a plain load where the processor is little-endian too.
inline int sample16(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // The narrowing to 16 bits restores the sign: bytes FF FF make 65535, then -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Channels are added too, so each working sample is the plain sum of the
// group's `count` samples: a reduction simple enough for the compiler to
// vectorise, with the count fixed where it is common.
template <bool wide, std::size_t fixed>
void groupSums(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    const std::size_t k = fixed ? fixed : count;
    for (std::size_t g = 0; g < groups; ++g) {
        // 32 bits hold 65536 samples even if each is -32768.
        std::int32_t sum = 0;
        if constexpr (wide) {
            const std::uint8_t* p = bytes + 2 * g * k;
            for (std::size_t i = 0; i < k; ++i) sum += sample16(p + 2 * i);
        } else {
            const std::uint8_t* p = bytes + g * k;
            for (std::size_t i = 0; i < k; ++i) sum += p[i];
            // Unsigned 8-bit samples rest at 128, taken off once per group: 130, 126, 128, 140 sum
            // to 524, less 512 gives 12.
            sum -= static_cast<std::int32_t>(128 * k);
        }
        out[g] = sum;
    }
}

template <bool wide>
void sumsOf(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    switch (count) {
        case 1: groupSums<wide, 1>(bytes, groups, count, out); break;
        case 2: groupSums<wide, 2>(bytes, groups, count, out); break;
        case 4: groupSums<wide, 4>(bytes, groups, count, out); break;
        case 8: groupSums<wide, 8>(bytes, groups, count, out); break;
        case 16: groupSums<wide, 16>(bytes, groups, count, out); break;
        default: groupSums<wide, 0>(bytes, groups, count, out); break;
    }
}

}  // namespace

WorkingFormat workingFormat(const WaveFormat& format, std::uint32_t most) {
    const FrameLayout layout = frameLayout(format);
    // The division rounds down: 44100 Hz with `most` 9600 gives factor 4 and a rate of 11025. The
    // factor is never below 1, so dividing by it is defined.
    const std::uint32_t factor = format.nSamplesPerSec > most ? format.nSamplesPerSec / most : 1;
    return {layout, frameStep(layout), factor, static_cast<double>(format.nSamplesPerSec) / factor};
}

namespace {

// Each working sample sums `samples` samples of one width: the group's frames and channels.
struct Groups {
    std::size_t count;
    bool wide;
    std::size_t samples;
};

Groups groupsOf(std::size_t frames, const WorkingFormat& format) {
    const bool wide = format.layout == FrameLayout::Mono16 || format.layout == FrameLayout::Stereo16;
    const bool stereo = format.layout == FrameLayout::Stereo8 || format.layout == FrameLayout::Stereo16;
    // Ten stereo frames at factor 4 make 2 groups of 8 samples; the last 2 frames are left out.
    return {frames / format.factor, wide, format.factor * (stereo ? 2u : 1u)};
}

}  // namespace

void workingSamples(const std::uint8_t* frames, std::size_t count, const WorkingFormat& format, std::int32_t* out) {
#if TAPEWREN_HAS_SSE2_SUMS
    const Groups g = groupsOf(count, format);
    // The kernel loads samples in eights and one four, in native byte order; of a group of 6 it
    // would sum only 4.
    if (g.wide && g.samples % 4 == 0 && std::endian::native == std::endian::little) {
        groupSums16Sse2(frames, g.count, g.samples, out);
        return;
    }
#elif TAPEWREN_HAS_SIMD128_SUMS
    const Groups g = groupsOf(count, format);
    // WebAssembly memory is little-endian by definition, so byte order needs no test here.
    if (g.wide && g.samples % 4 == 0) {
        groupSums16Simd128(frames, g.count, g.samples, out);
        return;
    }
#endif
    workingSamplesPortable(frames, count, format, out);
}

void workingSamplesPortable(const std::uint8_t* frames, std::size_t count, const WorkingFormat& format,
                            std::int32_t* out) {
    const Groups g = groupsOf(count, format);
    if (g.wide) sumsOf<true>(frames, g.count, g.samples, out);
    else sumsOf<false>(frames, g.count, g.samples, out);
}
