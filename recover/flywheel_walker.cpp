#include "recover/flywheel_walker.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <cstring>

#include "tape/level1_signal.h"

namespace {

// Parts of a cell, from its clock pulse: the next clock pulse is looked for
// this far either side of where it is due, the data pulse in the middle
// window, the noise in the quiet part after it.
constexpr double kClockReach = 0.09;
constexpr double kDataFrom = 0.42, kDataTo = 0.58;
constexpr double kQuietFrom = 0.7, kQuietTo = 0.78;
// A clock pulse stands this many times above its cells' noise (12 dB).
constexpr double kStandOut = 4;
// A clock pulse lies at most this far below the ones before it (30 dB): a
// dropout's are, hiss in a gap is not.
constexpr double kFarBelow = 0.03;
// A data pulse reaches half the height of the last clock pulses.
constexpr double kDataHalf = 0.5;
// A decision's margin under which its bit is in doubt.
constexpr double kSureMargin = 0.5;
// Below this likeness to the learnt pulse a peak is no pulse (a click).
constexpr double kLikeness = 0.55;
// How much of a data pulse's margin counts in a coasted cell, and for a peak
// shaped unlike a pulse; a coasted cell where nothing stands out at all is
// hardly known.
// Clock pulses either side of a cell this far apart in height: the level steps within it.
constexpr double kLevelStep = 0.25;
constexpr double kCoastedSure = 0.5, kCoastedQuietSure = 0.2, kUnshapedSure = 0.3;
// Clock pulses whose shape is learnt, at the start of each lock.
constexpr unsigned kLearnClocks = 32;
// Clock pulses and quiet parts the local decisions look back over.
constexpr std::size_t kHeightsKept = 3, kNoisesKept = 5;
// Cells coasted through in a row before the clock is let go (a gap, the end).
constexpr unsigned kMostCoasted = 64;
// Leader cells measured at each lock, and how closely their spacings agree.
constexpr unsigned kLeaderMeasured = 4;
constexpr double kLeaderAgree = 0.08;
// A leader's clock pulses stand this many times above the rest of their cells (6 dB).
constexpr double kLeaderStandOut = 2;
// Cells after a clock pulse found out of its place that tell its clock from the one due.
constexpr unsigned kRephaseCells = 6;
// Working samples a cell needs for the walk's windows: a recording of 2 kHz.
constexpr double kFewestCellSamples = 8;
// Places in a window at most: a fifth of a cell is about 8.
constexpr std::size_t kMostPlaces = 32;
// How fast the cell's length follows the clock pulses' spacing, and how far it may go.
constexpr double kPeriodGain = 1.0 / 16, kPeriodLow = 0.8, kPeriodHigh = 1.25;

}  // namespace

double FlywheelWalker::Recent::median() const { return middle; }

void FlywheelWalker::Recent::sort() {
    if (count == 0) {
        middle = 0;
        return;
    }
    // A handful of values: sorted by insertion.
    double v[kRecentKept];
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t j = i;
        for (; j > 0 && v[j - 1] > values[i]; --j) v[j] = v[j - 1];
        v[j] = values[i];
    }
    middle = v[count / 2];
}

void FlywheelWalker::Recent::keep(double value, std::size_t most) {
    if (count == most) {
        std::copy(values + 1, values + count, values);
        --count;
    }
    values[count++] = value;
    sort();
}

namespace {

}  // namespace

FlywheelWalker::FlywheelWalker(double workingRate, std::uint32_t frames, const PulseFlags* hunt, const PulseSpeed& s)
    : rate(workingRate), factor(frames), pulses(hunt), speed(s), period(workingRate * s.cellSeconds), base(period),
      nominal(period) {}

std::size_t FlywheelWalker::position() const {
    if (base < kFewestCellSamples) return SIZE_MAX;
    return locked ? std::max<std::size_t>(current.at, 3) - 2 : hunt;
}

void FlywheelWalker::filter(const SignalWindow& w, std::size_t from, std::size_t count, float* rises,
                            float* outs) const {
    for (std::size_t i = 0; i < count + kShapeTaps - 1; ++i)
        rises[i] = static_cast<float>(w.valueOf<Stream::Rise>(from - 1 + i));
    if (shapeNorm == 0) {
        for (std::size_t i = 0; i < count; ++i) outs[i] = rises[i + 1];
        return;
    }
    // Tap by tap over every place at once: no sum waits on the one before.
    for (std::size_t i = 0; i < count; ++i) outs[i] = taps[0] * rises[i];
    for (std::size_t k = 1; k < kShapeTaps; ++k)
        for (std::size_t i = 0; i < count; ++i) outs[i] += taps[k] * rises[i + k];
}

std::size_t FlywheelWalker::best(const SignalWindow& w, std::size_t from, std::size_t to, double& height,
                                 double& like) const {
    if (to < from) to = from;
    to = std::min(to, from + kMostPlaces - 1);
    const std::size_t count = to - from + 1;
    std::array<float, kMostPlaces + kShapeTaps> rises{};
    std::array<float, kMostPlaces> outs{};
    filter(w, from, count, rises.data(), outs.data());
    std::size_t top = 0;
    for (std::size_t i = 1; i < count; ++i)
        if (outs[i] > outs[top]) top = i;
    if (shapeNorm == 0) {
        height = outs[top];
        like = 1;
        return from + top;
    }
    const auto likenessAt = [&](std::size_t i) {
        double energy = 0;
        for (std::size_t k = 0; k < kShapeTaps; ++k) energy += static_cast<double>(rises[i + k]) * rises[i + k];
        return energy > 0 ? outs[i] / std::sqrt(energy) : 0.0;
    };
    // The highest of the peaks shaped like a pulse, among the highest few;
    // else the highest of all.
    const std::size_t highest = top;
    const double highestOut = outs[top], highestLike = likenessAt(top);
    like = highestLike;
    for (std::size_t tried = 1; like < kLikeness && tried < 4; ++tried) {
        outs[top] = std::numeric_limits<float>::lowest();
        top = 0;
        for (std::size_t i = 1; i < count; ++i)
            if (outs[i] > outs[top]) top = i;
        if (outs[top] <= 0) break;
        like = likenessAt(top);
    }
    if (like >= kLikeness) {
        height = outs[top];
        return from + top;
    }
    height = highestOut;
    like = highestLike;
    return from + highest;
}

void FlywheelWalker::learn(const SignalWindow& w, std::size_t clock) {
    if (learnt >= kLearnClocks) return;
    for (std::size_t k = 0; k < kShapeTaps; ++k) shape[k] += w.valueOf<Stream::Rise>(clock - 1 + k);
    if (++learnt < kLearnClocks) return;
    double norm = 0;
    for (const double v : shape) norm += v * v;
    shapeNorm = std::sqrt(norm);
    for (std::size_t k = 0; k < kShapeTaps; ++k) taps[k] = static_cast<float>(shapeNorm > 0 ? shape[k] / shapeNorm : 0);
}

void FlywheelWalker::unlock() {
    locked = false;
    coasted = 0;
    heights = {};
    noises = {};
    learnt = 0;
    shapeNorm = 0;
    std::memset(shape, 0, sizeof shape);
    period = nominal = base;
}

namespace {

// The highest rise in [from, to), and where it lies.
std::size_t highestRise(const SignalWindow& w, std::size_t from, std::size_t to, double& height) {
    std::size_t top = from;
    height = w.valueOf<Stream::Rise>(from);
    for (std::size_t n = from + 1; n < to; ++n)
        if (w.valueOf<Stream::Rise>(n) > height) {
            height = w.valueOf<Stream::Rise>(n);
            top = n;
        }
    return top;
}

}  // namespace

bool FlywheelWalker::measureLeader(const SignalWindow& w, std::size_t clock, std::size_t end) {
    const double shortest = rate / speed.fastest, longest = rate / speed.slowest;
    const double first = w.valueOf<Stream::Rise>(clock);
    if (first <= 0) return false;
    // Leader cells are all 0: the next pulse is the next clock pulse.
    std::size_t at = clock;
    double spacing = 0;
    for (unsigned k = 0; k < kLeaderMeasured; ++k) {
        const auto from = static_cast<std::size_t>(static_cast<double>(at) + (k ? (1 - kLeaderAgree) * spacing : 0.6 * shortest));
        const auto to = static_cast<std::size_t>(static_cast<double>(at) + (k ? (1 + kLeaderAgree) * spacing : 1.05 * longest)) + 1;
        if (to >= end) return false;
        double height;
        const std::size_t next = highestRise(w, from, to, height);
        if (height < kDataHalf * first) return false;
        // Leader cells are empty between their clock pulses: in hiss, every
        // window has a highest rise, but nothing stands out of the rest.
        const double gap = static_cast<double>(next - at);
        double middle;
        highestRise(w, at + static_cast<std::size_t>(kQuietFrom * gap / 2 + 0.5),
                    at + static_cast<std::size_t>((1 - kQuietFrom / 2) * gap + 0.5), middle);
        if (kLeaderStandOut * middle > std::min(first, height)) return false;
        if (k == 0) spacing = gap;
        at = next;
    }
    nominal = period = static_cast<double>(at - clock) / kLeaderMeasured;
    return true;
}

unsigned FlywheelWalker::clocksStanding(const SignalWindow& w, double from, unsigned cells, std::size_t end) const {
    const double reach = kClockReach * period, ref = heights.median();
    unsigned standing = 0;
    for (unsigned k = 0; k < cells; ++k) {
        const double at = from + k * period;
        if (at + reach + 1 >= static_cast<double>(end)) break;
        double height, like;
        best(w, static_cast<std::size_t>(std::max(1.0, at - reach)), static_cast<std::size_t>(at + reach), height, like);
        standing += ref > 0 && height >= kDataHalf * ref && like >= kLikeness;
    }
    return standing;
}

bool FlywheelWalker::rephase(const SignalWindow& w, double due, std::size_t end, Clock& found) const {
    if (heights.count == 0) return false;
    const double reach = kClockReach * period;
    const double from = due + reach, to = due + period - reach;
    if (to + kRephaseCells * period + reach + 1 >= static_cast<double>(end)) return false;
    // The highest pulse in the rest of the cell, a few places at a time.
    double height = 0;
    std::size_t at = 0;
    for (auto n = static_cast<std::size_t>(from); n < static_cast<std::size_t>(to); n += kMostPlaces) {
        double h, like;
        const std::size_t place = best(w, n, std::min(static_cast<std::size_t>(to), n + kMostPlaces - 1), h, like);
        if (like >= kLikeness && h > height) {
            height = h;
            at = place;
        }
    }
    if (height < kDataHalf * heights.median()) return false;
    // Its clock against the one due: the clock pulses of the cells after it
    // all stand out; data pulses only where a bit is 1.
    const unsigned moved = clocksStanding(w, static_cast<double>(at) + period, kRephaseCells, end);
    const unsigned kept = clocksStanding(w, due + period, kRephaseCells, end);
    if (moved + 1 < kRephaseCells || moved <= kept) return false;
    found = {at, height, quietOf(w, at, end), true};
    return true;
}

// The cell's clock pulse near where it is due: found, or coasted through.
FlywheelWalker::Clock FlywheelWalker::clockNear(const SignalWindow& w, double due, std::size_t first,
                                                std::size_t end) const {
    Clock c;
    const double reach = kClockReach * period;
    const auto from = static_cast<std::size_t>(std::max(static_cast<double>(first), due - reach));
    const auto to = static_cast<std::size_t>(std::max(static_cast<double>(from), std::min(due + reach, end - 1.0)));
    double like;
    const std::size_t found = best(w, from, to, c.height, like);
    // It stands out of the noise of the cells before and of its own quiet
    // part, and within 30 dB of the clock pulses before it.
    const double quiet = quietOf(w, found, end);
    const double noise = noises.count == 0 ? quiet : std::min(noises.median(), quiet);
    const double before = heights.median();
    c.seen = c.height > 0 && c.height >= kStandOut * noise && (before == 0 || c.height >= kFarBelow * before);
    c.at = c.seen ? found : static_cast<std::size_t>(std::max(static_cast<double>(first), due + 0.5));
    c.quiet = quiet;
    return c;
}

double FlywheelWalker::quietOf(const SignalWindow& w, std::size_t clock, std::size_t end) const {
    const auto from = std::min(end - 1, clock + static_cast<std::size_t>(kQuietFrom * period + 0.5));
    const auto to = std::min(end - 1, clock + static_cast<std::size_t>(kQuietTo * period + 0.5));
    const std::size_t count = std::min(to - from + 1, kMostPlaces);
    std::array<float, kMostPlaces + kShapeTaps> rises{};
    std::array<float, kMostPlaces> outs{};
    filter(w, from, count, rises.data(), outs.data());
    double quiet = 0;
    for (std::size_t i = 0; i < count; ++i) quiet = std::max(quiet, static_cast<double>(std::fabs(outs[i])));
    return quiet;
}

void FlywheelWalker::walk(const SignalWindow& w, std::size_t limit, bool last) {
    // A cell of a few samples holds no windows to look in: nothing is walked.
    if (base < kFewestCellSamples) return;
    limit = std::min(limit, w.readable());
    // Values from one sample before a place to kShapeTaps after it are read.
    const std::size_t first = w.base + 2;
    const std::size_t end = limit > kShapeTaps + 1 ? limit - kShapeTaps - 1 : 0;
    for (;;) {
        if (!locked) {
            // The hunt: the first sample at or above the threshold ignoring extreme pulses.
            std::size_t n = std::max(hunt, first);
            const std::uint8_t* flags = pulses->flags.data() - w.base;
            const std::size_t flagged = w.base + pulses->flags.size();
            while (n < end && n < flagged && !flags[n]) ++n;
            if (n + 4 >= end || n >= flagged) {
                hunt = std::max(hunt, std::min(n, end > 4 ? end - 4 : 0));
                return;
            }
            // Its steepest rise, a few samples on.
            std::size_t top = n;
            for (std::size_t k = n + 1; k < n + 4; ++k)
                if (w.valueOf<Stream::Rise>(k) > w.valueOf<Stream::Rise>(top)) top = k;
            // The leader's cells measured ahead: wait for them, unless the recording ends.
            if (!last && static_cast<double>(top) + (kLeaderMeasured + 1) * rate / speed.slowest >= static_cast<double>(end)) {
                hunt = n;
                return;
            }
            // A lock needs a leader's cells: hiss and clicks have none.
            if (!measureLeader(w, top, end)) {
                hunt = top + 1;
                continue;
            }
            locked = true;
            hunt = top + 1;
            current = {top, static_cast<double>(w.valueOf<Stream::Rise>(top)), 0, true};
            current.quiet = quietOf(w, top, end);
        }
        // The next cell's clock pulse first: the data pulse between the two
        // is weighed against both.
        const double due = static_cast<double>(current.at) + period;
        if (due + kClockReach * period + period + kShapeTaps + 2 >= static_cast<double>(end)) {
            if (!last) return;
            // The end of the recording: the last cell, against its own clock pulse.
            if (due - kClockReach * period < static_cast<double>(end)) emit(w, current, current, end);
            hunt = end;
            locked = false;
            return;
        }
        // Past the current cell's clock pulse, whatever the rate.
        Clock next = clockNear(w, due, std::max(first, current.at + 1), end);
        if (!next.seen) rephase(w, due, end, next);
        emit(w, current, next, end);
        if (current.seen) {
            heights.keep(current.height, kHeightsKept);
            learn(w, current.at);
        }
        noises.keep(current.quiet, kNoisesKept);
        if (next.seen) {
            coasted = 0;
            period = std::clamp(period + (static_cast<double>(next.at) - due) * kPeriodGain, kPeriodLow * nominal,
                                kPeriodHigh * nominal);
        } else if (++coasted > kMostCoasted) {
            hunt = next.at;
            unlock();
            continue;
        }
        current = next;
    }
}

void FlywheelWalker::emit(const SignalWindow& w, const Clock& clock, const Clock& next, std::size_t end) {
    // Against the lower of the two clock pulses around it that were seen.
    double ref = 0;
    if (clock.seen && next.seen) ref = std::min(clock.height, next.height);
    else if (clock.seen || next.seen) ref = clock.seen ? clock.height : next.height;
    else ref = heights.median();
    const double noise = noises.count == 0 ? clock.quiet : std::min(noises.median(), clock.quiet);
    const auto dataFrom = std::min(end - 1, clock.at + static_cast<std::size_t>(kDataFrom * period + 0.5));
    const auto dataTo = std::min(end - 1, clock.at + static_cast<std::size_t>(kDataTo * period + 0.5));
    double height, like;
    best(w, dataFrom, dataTo, height, like);
    const bool stands = ref > 0 && height > 0 && height >= kStandOut * noise;
    const bool shaped = like >= kLikeness;
    const unsigned bit = stands && shaped && height >= kDataHalf * ref;
    // How far the data pulse stood from half the clock pulses' height, less
    // in a coasted cell or for a peak unlike a pulse: under half of it, the
    // bit is in doubt.
    double margin = ref > 0 ? std::min(1.0, std::fabs(height / ref - kDataHalf) / kDataHalf) : 0;
    if (!stands && clock.seen && ref > 0) margin = 1;  // nothing at mid-cell of a cell whose clock stood out
    if (!clock.seen) margin *= stands ? kCoastedSure : kCoastedQuietSure;
    if (stands && !shaped && height >= kDataHalf * ref) margin *= kUnshapedSure;
    // The level steps within the cell (a dropout's edge): a data pulse high
    // against one clock pulse and low against the other may be either.
    const double higher = std::max(clock.height, next.height);
    if (clock.seen && next.seen && ref < kLevelStep * higher && height >= kDataHalf * ref && height < kDataHalf * higher)
        margin = 0;
    bits.bit(origin + clock.at * factor, bit);
    doubtful.push_back(margin < kSureMargin ? kMarginDoubt : 0);
}
