#include "reading/faults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reading/words.h"
#include "tape/bit_decoder.h"
#include "tape/level1_signal.h"

namespace {

// Parts of a cell where no pulse is due: after the clock pulse's lobes and
// before the data window, and after the data pulse's lobes.
// Each pulse's lobes return with a rise of their own some 0.5 ms later, at
// most this part of a cell after the first.
constexpr double kSecondRise = 0.2;
constexpr double kQuietFrom = 0.25, kQuietTo = 0.42, kQuietAgainFrom = 0.75, kQuietAgainTo = 0.95;
// A pulse lasts about 0.3 ms: the steepest rise of a clock pulse lies this
// close to the entry the walk found.
constexpr double kPulseSeconds = 0.0003;
// Spacings this far from the usual cell are out of step.
constexpr double kOutOfStep = 0.07;
// A spacing this many cells long is a gap: pulses were not read.
constexpr double kGapCells = 1.5;
// Spacings each side of a cell that give the cell its neighbours keep.
constexpr std::size_t kNeighbourSpacings = 16;
// A clock due in a gap may lie this part of a cell either side of its place.
constexpr double kDueReach = 0.08;
// A clock pulse lower than this part of the usual height: the level falls.
constexpr double kLowLevel = 0.5;
// Gap places whose due pulses stand this far above the quiet between them
// hold weak pulses (a dropout), not silence.
constexpr double kPulsesOverQuiet = 1.5;
// A pulse this close to the threshold, as a part of it, is in doubt.
constexpr double kNearMargin = 0.15;
// A rise this steep, as a part of the usual pulse, where no pulse is due is
// something else: a click, noise.
constexpr double kQuietLoud = 0.5;
// A sample beyond this many times the usual peak level is a click.
constexpr double kClickLevel = 1.5;
// Pulses where none is due: up to this many in one cell is a click, more
// (or in neighbouring cells) is a burst of noise.
constexpr int kClickPulses = 3;

// Faults of one kind this many cells apart or closer are one.
constexpr std::size_t kJoinCells = 4;
// Pulses near the threshold, this many or more, each within this many
// seconds of the one before: the noise of the stretch, one fault.
constexpr std::size_t kNoiseRunPulses = 5;
// A 0's data window whose level reaches this part of the pulses' holds a
// pulse the threshold missed.
constexpr double kSoftPulse = 0.5;
// A 1's data pulse under this part of the clock pulses' rise is in doubt.
constexpr double kWeakData = 0.6;
constexpr double kNoiseRunGap = 2.0;

// A fault as found, before it is put in words.
struct Raw {
    FaultKind kind;
    std::size_t from, to;  // frames
    double value = 0;      // a percentage, or a cell's length in ms
    long lost = 0;
    bool measured = true;
    double usual = 4;      // the cell's usual length there, in ms
    std::size_t pulses = 0;  // near the threshold: the run of them it stands for
};

int median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

long msOf(std::size_t frames, std::uint32_t rate) {
    return std::lround(1000.0 * static_cast<double>(frames) / rate);
}

std::string words(const Raw& r, std::uint32_t rate) {
    char text[128];
    const long ms = std::max(1L, msOf(r.to - r.from, rate));
    switch (r.kind) {
        case FaultKind::Dropout:
            std::snprintf(text, sizeof text, "the level falls to %.0f %% for %ld ms", r.value, ms);
            break;
        case FaultKind::Silence:
            std::snprintf(text, sizeof text, r.measured ? "no pulses for %ld ms" : "no pulses read for %ld ms", ms);
            break;
        case FaultKind::Click:
            std::snprintf(text, sizeof text, "a click, %.0f %% of the pulses' height", r.value);
            break;
        case FaultKind::Noise: std::snprintf(text, sizeof text, "a burst of noise for %ld ms", ms); break;
        case FaultKind::MissingClock:
            if (r.lost == 1) std::snprintf(text, sizeof text, "a clock pulse missing");
            else std::snprintf(text, sizeof text, "%ld clock pulses missing", r.lost);
            break;
        case FaultKind::ExtraPulse: std::snprintf(text, sizeof text, "an extra pulse, read as a clock pulse"); break;
        case FaultKind::Timing:
            std::snprintf(text, sizeof text, "a cell of %.1f ms, where %.1f ms is usual", r.value, r.usual);
            break;
        case FaultKind::NearThreshold:
            if (r.pulses > 1) {
                const std::string from = placeText(FileKind::Recording, {static_cast<double>(r.from) / rate});
                const std::string to = placeText(FileKind::Recording, {static_cast<double>(r.to) / rate});
                std::snprintf(text, sizeof text, "noise: %zu pulses within %.0f %% of the threshold from %s to %s", r.pulses,
                              100 * kNearMargin, from.c_str(), to.c_str());
            } else {
                std::snprintf(text, sizeof text, "a pulse within %.0f %% of the threshold", r.value);
            }
            break;
    }
    return text;
}

}  // namespace

const char* faultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Dropout: return "dropout";
        case FaultKind::Silence: return "silence";
        case FaultKind::Click: return "click";
        case FaultKind::Noise: return "noise";
        case FaultKind::MissingClock: return "missing clock";
        case FaultKind::ExtraPulse: return "extra pulse";
        case FaultKind::Timing: return "timing";
        case FaultKind::NearThreshold: return "near threshold";
    }
    return "";
}

bool isDamage(FaultKind kind) { return kind != FaultKind::NearThreshold; }

CellParts cellParts(std::uint32_t rate, double period) {
    CellParts p;
    p.period = std::max<std::size_t>(4, static_cast<std::size_t>(period));
    // The converter's data window: where the bit of a cell is decided.
    const TimingCounts timing = timingCounts(rate);
    // The same parts of a cell of another length.
    const double scale = period / (kSignalCellSeconds * rate);
    p.windowStart = static_cast<std::size_t>(timing.windowStart * scale);
    p.windowEnd = static_cast<std::size_t>(timing.windowEnd * scale);
    p.pulse = std::max<std::size_t>(2, static_cast<std::size_t>(kPulseSeconds * rate));
    return p;
}

const Fault* faultBefore(const std::vector<Fault>& faults, double seconds) {
    const Fault* why = nullptr;
    for (const Fault& f : faults) {
        // Frames to seconds from the fault's own start.
        const double ends = f.frame ? f.seconds * static_cast<double>(f.frame + f.frames) / static_cast<double>(f.frame) : f.seconds;
        if (f.seconds > seconds + 9 * kSignalCellSeconds || ends + kWhyReach * kSignalCellSeconds < seconds) continue;
        if (!why || isDamage(f.kind) || !isDamage(why->kind)) why = &f;
    }
    return why;
}

double usualPeriod(const std::vector<WalkCell>& cells, std::uint32_t rate) {
    // The mean of the spacings near the median: a fraction of a frame
    // matters over the cells of a long gap.
    std::vector<int> spacings;
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const double d = static_cast<double>(cells[i].clock - cells[i - 1].clock);
        if (d >= 0.95 * rate / kFastestBitRate && d <= 1.05 * rate / kSlowestBitRate) spacings.push_back(static_cast<int>(d));
    }
    if (spacings.size() < 8) return cells.size() < 2 ? 0 : kSignalCellSeconds * rate;
    const double middle = median(spacings);
    double sum = 0;
    std::size_t n = 0;
    for (const int d : spacings)
        if (std::fabs(d - middle) <= kOutOfStep * middle) {
            sum += d;
            ++n;
        }
    return n ? sum / static_cast<double>(n) : middle;
}

std::vector<Probe> probesFor(const std::vector<WalkCell>& cells, double period) {
    std::vector<Probe> probes;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0 && period > 0) {
            const double d = static_cast<double>(cells[i].clock - cells[i - 1].clock);
            const long missing = std::lround(d / period) - 1;
            if (d > kGapCells * period)
                for (long k = 1; k <= missing; ++k)
                    probes.push_back({cells[i - 1].clock + static_cast<std::size_t>(static_cast<double>(k) * period), true});
        }
        probes.push_back({cells[i].clock});
    }
    return probes;
}

void measureProbes(const int* rises, const int* levels, std::size_t first, std::size_t count, int threshold,
                   const CellParts& parts, std::vector<Probe>& probes) {
    const std::size_t end = first + count;
    const auto at = std::lower_bound(probes.begin(), probes.end(), first + 1,
                                     [](const Probe& p, std::size_t f) { return p.frame < f; });
    const double P = static_cast<double>(parts.period);
    for (auto it = at; it != probes.end() && it->frame + parts.period < end; ++it) {
        Probe& p = *it;
        if (p.measured) continue;
        const std::size_t f = p.frame - first;
        auto peak = [&](std::size_t from, std::size_t to) {
            int m = rises[from];
            for (std::size_t n = from; n < to; ++n) m = std::max(m, rises[n]);
            return m;
        };
        // A clock due in a gap is looked for a little either side.
        const std::size_t reach = p.due ? static_cast<std::size_t>(kDueReach * P) : 1;
        p.clockPeak = peak(f > reach ? f - reach : 0, f + parts.pulse + (p.due ? reach : 0));
        p.dataPeak = peak(f + parts.windowStart, f + parts.windowEnd + 1);
        // Where no pulse is due, from the pulse's first rise: the walk may
        // have taken its lobes' second one as the clock.
        std::size_t q = f;
        if (!p.due && rises[f] >= threshold)
            for (std::size_t n = f > kSecondRise * P ? f - static_cast<std::size_t>(kSecondRise * P) : 0; n < f; ++n)
                if (2 * rises[n] >= rises[f]) {
                    q = n;
                    break;
                }
        p.lead = static_cast<int>(f - q);
        p.quietPeak = 0;
        p.quietPulses = 0;
        for (const auto& [a, b] : {std::pair{kQuietFrom, kQuietTo}, std::pair{kQuietAgainFrom, kQuietAgainTo}}) {
            for (std::size_t n = q + static_cast<std::size_t>(a * P); n < q + static_cast<std::size_t>(b * P); ++n) {
                p.quietPeak = std::max(p.quietPeak, rises[n]);
                p.quietPulses += rises[n] >= threshold;
            }
        }
        p.levelPeak = 0;
        for (std::size_t n = f; n < f + parts.period; ++n) p.levelPeak = std::max(p.levelPeak, std::abs(levels[n]));
        p.dataLevel = 0;
        for (std::size_t n = f + parts.windowStart; n <= f + parts.windowEnd; ++n)
            p.dataLevel = std::max(p.dataLevel, std::abs(levels[n]));
        p.measured = true;
    }
}

namespace {

// How near the threshold a cell's clock or data pulse comes.
double nearThreshold(const Probe& p, double T) {
    return std::min(std::fabs(p.dataPeak - T), std::fabs(p.clockPeak - T));
}

}  // namespace

std::vector<Fault> smearedCells(const std::vector<WalkCell>& cells, const std::vector<Probe>& probes, double period,
                                std::uint32_t rate) {
    std::vector<Fault> out;
    std::vector<int> levels, clocks;
    for (const Probe& p : probes)
        if (!p.due && p.measured) {
            levels.push_back(p.levelPeak);
            clocks.push_back(p.clockPeak);
        }
    if (levels.size() < 2 || period <= 0 || rate == 0) return out;
    const double L = std::max(1, median(levels)), H = std::max(1, median(clocks));
    std::size_t i = 0;
    for (const Probe& p : probes) {
        if (p.due || !p.measured) continue;
        while (i < cells.size() && cells[i].clock < p.frame) ++i;
        if (i == cells.size() || cells[i].clock != p.frame) continue;
        // A 0 over a pulse the threshold missed; a 1 whose pulse is far
        // weaker than the clock pulses (a codec's ringing read as one).
        const bool soft = cells[i].bit == 0 && p.dataLevel >= kSoftPulse * L;
        const bool weak = cells[i].bit == 1 && p.dataPeak < kWeakData * H;
        if (!soft && !weak) continue;
        out.push_back({p.frame, static_cast<std::size_t>(period), static_cast<double>(p.frame) / rate, FaultKind::NearThreshold,
                       soft ? "a pulse too soft for the threshold in a 0's data window" : "a data pulse far weaker than the clock pulses",
                       0});
    }
    return out;
}

std::vector<Fault> findFaults(const std::vector<WalkCell>& cells, const std::vector<Probe>& probes, int threshold,
                              std::uint32_t rate, double period) {
    std::vector<Fault> out;
    if (cells.size() < 2 || period <= 0 || rate == 0) return out;
    const double P = period;
    const std::size_t cellFrames = static_cast<std::size_t>(P);
    // The probes of cells, by cell; gap probes between them.
    std::vector<const Probe*> cellProbe(cells.size(), nullptr);
    std::vector<std::vector<const Probe*>> gapProbes(cells.size());
    {
        std::size_t i = 0;
        for (const Probe& p : probes) {
            while (i < cells.size() && cells[i].clock < p.frame) ++i;
            if (i < cells.size() && cells[i].clock == p.frame) cellProbe[i] = &p;
            else if (i < cells.size()) gapProbes[i].push_back(&p);
        }
    }
    std::vector<int> clockPeaks, levelPeaks;
    for (const Probe* p : cellProbe)
        if (p && p->measured) {
            clockPeaks.push_back(p->clockPeak);
            levelPeaks.push_back(p->levelPeak);
        }
    const bool measured = clockPeaks.size() * 2 >= cells.size();
    const double H = std::max(1, median(clockPeaks));
    const double L = std::max(1, median(levelPeaks));
    const double T = std::max(1, threshold);

    std::vector<Raw> raw;
    const auto spacing = [&](std::size_t k) { return static_cast<double>(cells[k].clock - cells[k - 1].clock); };
    // The same from each pulse's first rise, where the probes found one before the clock.
    const auto leadOf = [&](std::size_t k) { return cellProbe[k] && cellProbe[k]->measured ? cellProbe[k]->lead : 0; };
    const auto pulseSpacing = [&](std::size_t k) { return spacing(k) - leadOf(k) + leadOf(k - 1); };
    // The cell each spacing is judged against: what its neighbours keep, as
    // the tape drifts; the usual cell where too few are in step.
    std::vector<double> local(cells.size(), P);
    {
        std::vector<double> near;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            near.clear();
            const std::size_t from = i > kNeighbourSpacings ? i - kNeighbourSpacings : 1;
            for (std::size_t k = from; k < cells.size() && k <= i + kNeighbourSpacings; ++k)
                if (k != i && std::fabs(spacing(k) - P) <= 0.1 * P) near.push_back(spacing(k));
            if (near.size() < kNeighbourSpacings / 2) continue;
            std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2), near.end());
            local[i] = near[near.size() / 2];
        }
    }
    const auto inStep = [&](std::size_t k) { return k >= cells.size() || std::fabs(spacing(k) - local[k]) <= kOutOfStep * local[k]; };
    // Timing: runs of spacings out of step, each as a whole.
    for (std::size_t i = 1; i < cells.size();) {
        const double Pi = local[i];
        if (std::fabs(spacing(i) - Pi) <= kOutOfStep * Pi) {
            ++i;
            continue;
        }
        // A pause between cells in step: nothing lost, nothing wrong.
        if (std::fabs(spacing(i) - kPauseCells * Pi) <= kPauseReach * Pi && (i < 2 || inStep(i - 1)) && inStep(i + 1)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        double sum = 0, longest = 0;
        // A gap stands alone; other spacings out of step are taken as a run.
        const bool gap = spacing(i) > kGapCells * Pi;
        while (j < cells.size() && std::fabs(spacing(j) - local[j]) > kOutOfStep * local[j] &&
               (j == i || (!gap && spacing(j) <= kGapCells * local[j]))) {
            sum += spacing(j);
            longest = std::max(longest, spacing(j));
            ++j;
        }
        const long count = static_cast<long>(j - i);
        const long lost = std::lround(sum / Pi) - count;
        // The walk's clock moved between the two rises of a pulse's lobes,
        // and the pulses themselves kept in step: no cell is out of its place.
        if (!gap && lost == 0) {
            bool pulsesInStep = true;
            for (std::size_t k = i; k < j; ++k) pulsesInStep &= std::fabs(pulseSpacing(k) - local[k]) <= kOutOfStep * local[k];
            if (pulsesInStep) {
                i = j;
                continue;
            }
        }
        Raw r{FaultKind::Timing, cells[i - 1].clock, cells[j - 1].clock, 0, lost, measured};
        r.usual = 1000.0 * Pi / rate;
        if (gap) {
            // Pulses not read: where were they due, and what stood there?
            r.from = cells[i - 1].clock + cellFrames / 2;
            r.to = cells[i].clock - cellFrames / 2;
            std::vector<int> due, quiet;
            for (const Probe* p : gapProbes[i])
                if (p->measured) {
                    due.push_back(p->clockPeak);
                    quiet.push_back(p->quietPeak);
                }
            const double dueLevel = median(due), quietLevel = median(quiet);
            if (!measured || due.empty()) {
                r.kind = lost <= 2 ? FaultKind::MissingClock : FaultKind::Silence;
                r.measured = false;
            } else if (dueLevel >= kLowLevel * H || (lost <= 2 && dueLevel > kPulsesOverQuiet * quietLevel)) {
                r.kind = FaultKind::MissingClock;
            } else if (dueLevel > kPulsesOverQuiet * std::max(1.0, quietLevel) && dueLevel >= 0.01 * H) {
                r.kind = FaultKind::Dropout;
                r.value = 100.0 * dueLevel / H;
            } else {
                r.kind = FaultKind::Silence;
            }
        } else if (sum / static_cast<double>(count) < Pi) {
            r.kind = FaultKind::ExtraPulse;
            r.from = cells[i].clock;
        } else {
            r.value = 1000.0 * longest / rate;
        }
        raw.push_back(r);
        i = j;
    }
    // The signal of each cell: a level that falls, something where no
    // pulse is due, a pulse close to the threshold.
    if (measured) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Probe* p = cellProbe[i];
            if (!p || !p->measured) continue;
            const std::size_t from = cells[i].clock, to = cells[i].clock + cellFrames;
            if (p->clockPeak < kLowLevel * H)
                raw.push_back({FaultKind::Dropout, from, to, 100.0 * p->clockPeak / H});
            if (p->levelPeak > kClickLevel * L && p->quietPulses <= kClickPulses)
                raw.push_back({FaultKind::Click, from, to, 100.0 * p->levelPeak / L});
            else if (p->quietPeak >= kQuietLoud * H)
                raw.push_back({p->quietPulses > kClickPulses ? FaultKind::Noise : FaultKind::Click, from, to,
                               100.0 * p->quietPeak / H});
            const double nearest = nearThreshold(*p, T);
            if (nearest <= kNearMargin * T) raw.push_back({FaultKind::NearThreshold, from, to, 100.0 * nearest / T});
        }
    }
    std::stable_sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.from < b.from; });

    // Faults of one kind in neighbouring cells are one; clicks in
    // neighbouring cells are a burst of noise.
    std::vector<Raw> merged;
    for (const Raw& r : raw) {
        bool joined = false;
        for (auto it = merged.rbegin(); it != merged.rend() && it->to + kJoinCells * cellFrames >= r.from; ++it) {
            const bool noisy = (it->kind == FaultKind::Click || it->kind == FaultKind::Noise) &&
                               (r.kind == FaultKind::Click || r.kind == FaultKind::Noise);
            if (it->kind != r.kind && !noisy) continue;
            if (noisy) it->kind = FaultKind::Noise;
            if (r.kind == FaultKind::Dropout || r.kind == FaultKind::NearThreshold)
                it->value = std::min(it->value, r.value);
            else it->value = std::max(it->value, r.value);
            it->to = std::max(it->to, r.to);
            it->lost += r.lost;
            joined = true;
            break;
        }
        if (!joined) merged.push_back(r);
    }
    // Pulses near the threshold all along a noisy stretch are its noise:
    // one fault for the run of them (whatever else lies among them), not
    // one for each.
    std::vector<Raw> runs, near;
    const auto endRun = [&]() {
        if (near.size() >= kNoiseRunPulses) {
            Raw run = near.front();
            run.to = near.back().to;
            run.pulses = near.size();
            runs.push_back(run);
        } else {
            runs.insert(runs.end(), near.begin(), near.end());
        }
        near.clear();
    };
    for (const Raw& r : merged) {
        if (r.kind != FaultKind::NearThreshold) {
            runs.push_back(r);
            continue;
        }
        if (!near.empty() && r.from > near.back().to + static_cast<std::size_t>(kNoiseRunGap * rate)) endRun();
        near.push_back(r);
    }
    endRun();
    std::stable_sort(runs.begin(), runs.end(), [](const Raw& a, const Raw& b) { return a.from < b.from; });
    for (const Raw& r : runs)
        out.push_back({r.from, r.to - r.from, static_cast<double>(r.from) / rate, r.kind, words(r, rate), r.lost});
    return out;
}
