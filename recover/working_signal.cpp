#include "recover/working_signal.h"

namespace {

inline int sample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// One frame as one value: channels added, 8-bit samples centred on zero.
template <FrameLayout layout>
inline int frameValue(const std::uint8_t* f) {
    switch (layout) {
        case FrameLayout::Mono8: return f[0] - 128;
        case FrameLayout::Mono16: return sample16(f);
        case FrameLayout::Stereo8: return f[0] + f[1] - 256;
        case FrameLayout::Stereo16: return sample16(f) + sample16(f + 2);
    }
    return 0;
}

template <FrameLayout layout>
void sums(const std::uint8_t* frames, std::size_t groups, std::uint32_t factor, unsigned step, std::int32_t* out) {
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint8_t* f = frames + g * factor * step;
        std::int32_t sum = 0;
        for (std::uint32_t i = 0; i < factor; ++i) sum += frameValue<layout>(f + i * step);
        out[g] = sum;
    }
}

}  // namespace

WorkingFormat workingFormat(const WaveFormat& format) {
    const FrameLayout layout = frameLayout(format);
    const std::uint32_t factor = format.nSamplesPerSec > kWorkingRate ? format.nSamplesPerSec / kWorkingRate : 1;
    return {layout, frameStep(layout), factor, static_cast<double>(format.nSamplesPerSec) / factor};
}

void workingSamples(const std::uint8_t* frames, std::size_t count, const WorkingFormat& format, std::int32_t* out) {
    const std::size_t groups = count / format.factor;
    switch (format.layout) {
        case FrameLayout::Mono8: sums<FrameLayout::Mono8>(frames, groups, format.factor, format.step, out); break;
        case FrameLayout::Mono16: sums<FrameLayout::Mono16>(frames, groups, format.factor, format.step, out); break;
        case FrameLayout::Stereo8: sums<FrameLayout::Stereo8>(frames, groups, format.factor, format.step, out); break;
        case FrameLayout::Stereo16: sums<FrameLayout::Stereo16>(frames, groups, format.factor, format.step, out); break;
    }
}
