/*
 * Measures how loud a recording is, column by column, while its bytes come in. levelProfile fixes
 * the sizes of columns and blocks from the expected frame count; see then keeps for each column
 * its highest peak and the lowest peak among the blocks that end in it. The frame counter and the
 * running block peak carry over between calls, so the bytes must be given in file order.
 */
#include "reading/level_profile.h"

#include <algorithm>
#include <cstdlib>

#include "tape/level1_signal.h"

// A block is one Level I cell, in which a clock pulse always stands.
LevelProfile levelProfile(FrameLayout layout, std::uint64_t frameCount, std::uint32_t rate, std::size_t columns) {
    columns = std::max<std::size_t>(1, columns);
    // Rounded up, so the columns never outnumber those asked for: 1,000 frames in 300 columns
    // gives 4 frames each and fills 250.
    const std::uint64_t perColumn = std::max<std::uint64_t>(1, (frameCount + columns - 1) / columns);
    const auto perBlock = static_cast<std::uint64_t>(kSignalCellSeconds * rate);
    // A pulse is some 0.5 ms wide: a frame in every 45 µs finds its top.
    const std::size_t every = std::max<std::size_t>(1, rate / kProfileLookRate);
    // A block is at least one frame, since it is divided by, and at most one column, so that a
    // block ends in every full column.
    return {layout, frameStep(layout), perColumn, std::clamp<std::uint64_t>(perBlock, 1, perColumn), every, {}, {}};
}

void LevelProfile::see(const std::uint8_t* bytes, std::size_t count) {
    const bool wide = layout == FrameLayout::Mono16 || layout == FrameLayout::Stereo16;
    auto take = [&](const std::uint8_t* f) {
        // Eight-bit samples are unsigned around 128 and are scaled to the 16-bit range: 0 becomes
        // -32768. Only a frame's first sample is read.
        const int v = wide ? static_cast<std::int16_t>(f[0] | f[1] << 8) : (f[0] - 128) * 256;
        const std::size_t column = static_cast<std::size_t>(frame / framesPerColumn);
        if (column >= levels.size()) {
            levels.resize(column + 1, 0);
            // Higher than any peak can be, so the first block to end here replaces it; a column
            // where none ends keeps this value.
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
    // The rest a run at a time, each within one column and one block: a
    // compare a frame, and the bookkeeping a run.
    const std::size_t frames = count / step;
    for (std::size_t done = 0; done < frames;) {
        const std::uint64_t toBlock = framesPerBlock - frame % framesPerBlock;
        const std::uint64_t toColumn = framesPerColumn - frame % framesPerColumn;
        // Both distances are at least 1, so each turn moves on. With blocks of 100 and frame at
        // 250, the run is at most 50.
        const auto run = static_cast<std::size_t>(std::min<std::uint64_t>({frames - done, toBlock, toColumn}));
        const std::uint8_t* f = bytes + done * step;
        int peak = 0;
        if (wide) {
            // The highest and the lowest, apart: a loop the compiler can widen.
            int high = 0, low = 0;
            for (std::size_t k = 0; k < run; k += every) {
                const int v = static_cast<std::int16_t>(f[k * step] | f[k * step + 1] << 8);
                high = std::max(high, v);
                low = std::min(low, v);
            }
            peak = std::max(high, -low);
        } else {
            // The raw extremes the wrong way round: the first frame looked at sets both.
            int high = 0, low = 255;
            for (std::size_t k = 0; k < run; k += every) {
                high = std::max(high, int{f[k * step]});
                low = std::min(low, int{f[k * step]});
            }
            // Scaled only once per run: a high of 200 and a low of 40 give 18,432 and 22,528, so
            // the peak is 22,528.
            peak = std::max(std::abs((high - 128) * 256), std::abs((low - 128) * 256));
        }
        // Taken before the frame counter moves, so a block that straddles two columns counts in
        // the one holding its last frame.
        const auto column = static_cast<std::size_t>(frame / framesPerColumn);
        if (column >= levels.size()) {
            levels.resize(column + 1, 0);
            lows.resize(column + 1, 1 << 30);
        }
        levels[column] = std::max(levels[column], peak);
        blockPeak = std::max(blockPeak, peak);
        frame += run;
        done += run;
        if (frame % framesPerBlock == 0) {
            lows[column] = std::min(lows[column], blockPeak);
            blockPeak = 0;
        }
    }
    partial.assign(bytes + frames * step, bytes + count);
}
