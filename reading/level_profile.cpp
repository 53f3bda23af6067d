#include "reading/level_profile.h"

#include <algorithm>
#include <cstdlib>

#include "tape/level1_signal.h"

// A block is one Level I cell, in which a clock pulse always stands.
LevelProfile levelProfile(FrameLayout layout, std::uint64_t frameCount, std::uint32_t rate, std::size_t columns) {
    columns = std::max<std::size_t>(1, columns);
    const std::uint64_t perColumn = std::max<std::uint64_t>(1, (frameCount + columns - 1) / columns);
    const auto perBlock = static_cast<std::uint64_t>(kSignalCellSeconds * rate);
    return {layout, frameStep(layout), perColumn, std::clamp<std::uint64_t>(perBlock, 1, perColumn), {}, {}};
}

void LevelProfile::see(const std::uint8_t* bytes, std::size_t count) {
    const bool wide = layout == FrameLayout::Mono16 || layout == FrameLayout::Stereo16;
    auto take = [&](const std::uint8_t* f) {
        const int v = wide ? static_cast<std::int16_t>(f[0] | f[1] << 8) : (f[0] - 128) * 256;
        const std::size_t column = static_cast<std::size_t>(frame / framesPerColumn);
        if (column >= levels.size()) {
            levels.resize(column + 1, 0);
            lows.resize(column + 1, 1 << 30);
        }
        levels[column] = std::max(levels[column], std::abs(v));
        blockPeak = std::max(blockPeak, std::abs(v));
        if (++frame % framesPerBlock == 0) {
            lows[column] = std::min(lows[column], blockPeak);
            blockPeak = 0;
        }
    };
    while (count > 0 && !partial.empty()) {
        partial.push_back(*bytes++);
        --count;
        if (partial.size() == step) {
            take(partial.data());
            partial.clear();
        }
    }
    std::size_t i = 0;
    for (; i + step <= count; i += step) take(bytes + i);
    partial.assign(bytes + i, bytes + count);
}
