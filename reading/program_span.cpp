#include "reading/program_span.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "level1/bit_view.h"
#include "level1/program.h"
#include "tape/level1_signal.h"

namespace {

// A leader read back from its sync byte: at most kLeaderOnes ones (hiss) in
// any kLeaderWindow bits, and no gap in the pulses longer than kLeaderGap s.
constexpr unsigned kLeaderWindow = 16;
constexpr int kLeaderOnes = 2;
constexpr double kLeaderGap = 0.1;
// Leader cells whose spacing gives a program's bit rate.
constexpr std::size_t kRateCells = 64;

}  // namespace

Span programSpan(const BitTrack& track, const Program& p, std::uint32_t rate) {
    if (track.count == 0 || rate == 0) return {0, 0};
    const BitView view{track.packed.data(), track.count};
    // Back over the leader's zero bits, and the odd 1 that hiss makes in it,
    // up to a gap in the pulses.
    std::size_t first = std::min(p.syncBit, track.count - 1);
    std::uint32_t clock = track.clockAt(first);
    unsigned recent = 0;  // the last kLeaderWindow bits back, as ones
    for (std::size_t i = first; i > 0; --i) {
        const std::uint32_t before = track.clockAt(i - 1);
        if (clock - before > kLeaderGap * rate) break;
        clock = before;
        recent = (recent << 1 | bitAt(view, i - 1)) & ((1u << kLeaderWindow) - 1);
        if (std::popcount(recent) > kLeaderOnes) break;
        if (bitAt(view, i - 1) == 0) first = i - 1;
    }
    const std::size_t last = std::min(std::max(p.endBit, p.syncBit + 1), track.count) - 1;
    return {static_cast<double>(track.clockAt(first)) / rate, static_cast<double>(track.clockAt(last)) / rate + kSignalCellSeconds};
}

std::size_t cellsEnd(const BitTrack& track, std::size_t from, std::uint32_t rate) {
    if (from >= track.count) return track.count;
    ClockWalk clocks{track, from / kClockMark * kClockMark};
    std::uint32_t before = 0;
    for (std::size_t i = clocks.next; i < track.count; ++i) {
        const std::uint32_t clock = clocks.step();
        if (i > from && clock - before > kLeaderGap * rate) return i;
        before = clock;
    }
    return track.count;
}

double leaderBitRate(const BitTrack& track, std::size_t syncBit, std::uint32_t rate) {
    if (syncBit < 9 || syncBit > track.count || rate == 0) return 0;
    const std::size_t from = syncBit > kRateCells + 1 ? syncBit - kRateCells - 1 : 0;
    std::vector<std::uint32_t> spacings;
    ClockWalk clocks{track, from / kClockMark * kClockMark};
    std::uint32_t before = 0;
    for (std::size_t i = clocks.next; i < syncBit; ++i) {
        const std::uint32_t clock = clocks.step();
        if (i > from) spacings.push_back(clock - before);
        before = clock;
    }
    if (spacings.size() < 8) return 0;
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2), spacings.end());
    const double middle = spacings[spacings.size() / 2];
    // The mean of the spacings near the median: a fraction of a frame counts.
    double sum = 0;
    std::size_t n = 0;
    for (const std::uint32_t d : spacings)
        if (std::fabs(d - middle) <= 0.1 * middle) {
            sum += d;
            ++n;
        }
    return n ? rate / (sum / static_cast<double>(n)) : 0;
}
