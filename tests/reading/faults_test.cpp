// Faults from a program's cells and the signal under them: each kind of
// damage named, placed where it starts, and what a pipe's cells alone tell.
#include "reading/faults.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kCell = 176;  // 4 ms at 44.1 kHz

// Cells every kCell frames from frame 1000, bits alternating.
std::vector<WalkCell> steadyCells(std::size_t count) {
    std::vector<WalkCell> cells;
    for (std::size_t i = 0; i < count; ++i) cells.push_back({1000 + i * kCell, static_cast<unsigned>(i % 2)});
    return cells;
}

// A signal to measure probes in: a rise of `height` at each clock and, for
// a 1, mid-cell; quiet elsewhere; the level follows the rises.
struct Signal {
    std::vector<int> rises, levels;
    explicit Signal(std::size_t frames) : rises(frames, 0), levels(frames, 0) {}
    void pulse(std::size_t at, int height) {
        rises[at] = height;
        levels[at] = levels[at + 1] = height;
    }
};

Signal signalOf(const std::vector<WalkCell>& cells, std::size_t frames, int height) {
    Signal s(frames);
    for (const WalkCell& c : cells) {
        s.pulse(c.clock, height);
        if (c.bit) s.pulse(c.clock + kCell / 2, height);
    }
    return s;
}

std::vector<Fault> faultsOf(const std::vector<WalkCell>& cells, const Signal& s, int threshold) {
    const double period = usualPeriod(cells, kRate);
    std::vector<Probe> probes = probesFor(cells, period);
    // In two chunks that overlap, as the driver reads them.
    const std::size_t half = s.rises.size() / 2;
    const CellParts parts = cellParts(kRate, period);
    measureProbes(s.rises.data(), s.levels.data(), 0, half + parts.period + 2, threshold, parts, probes);
    measureProbes(s.rises.data() + half, s.levels.data() + half, half, s.rises.size() - half, threshold, parts, probes);
    return findFaults(cells, probes, threshold, kRate, period);
}

TEST(Faults, ACleanProgramHasNone) {
    const std::vector<WalkCell> cells = steadyCells(300);
    EXPECT_DOUBLE_EQ(usualPeriod(cells, kRate), kCell);
    EXPECT_TRUE(faultsOf(cells, signalOf(cells, 60000, 4000), 1000).empty());
}

TEST(Faults, EachKindOfDamageNamedWhereItStarts) {
    struct Case {
        const char* name;
        FaultKind kind;
        const char* text;
        long lost;
    };
    // Cells 100 to 124 lost: 25 cells, 100 ms, in every case but the last ones.
    const Case cases[] = {
        {"silence", FaultKind::Silence, "no pulses for 100 ms", 25},
        {"dropout", FaultKind::Dropout, "the level falls to 3 % for 100 ms", 25},
        {"missing clock", FaultKind::MissingClock, "a clock pulse missing", 1},
        {"noise", FaultKind::Noise, "a burst of noise for", 0},
        {"click", FaultKind::Click, "a click, 300 % of the pulses' height", 0},
        {"near threshold", FaultKind::NearThreshold, "a pulse within 10 % of the threshold", 0},
        {"extra pulse", FaultKind::ExtraPulse, "an extra pulse, read as a clock pulse", 0},
        {"timing", FaultKind::Timing, "a cell of 4.4 ms, where 4.0 ms is usual", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WalkCell> cells = steadyCells(300);
        Signal s = signalOf(cells, 60000, 4000);
        const std::size_t at = cells[100].clock;
        const std::string kind = c.name;
        if (kind == "silence" || kind == "dropout") {
            for (std::size_t i = 100; i < 125; ++i) {
                s.rises[cells[i].clock] = kind == "dropout" ? 120 : 0;
                s.rises[cells[i].clock + kCell / 2] = 0;
            }
            cells.erase(cells.begin() + 100, cells.begin() + 125);
        } else if (kind == "missing clock") {
            s.rises[cells[100].clock] = 300;
            cells.erase(cells.begin() + 100);
        } else if (kind == "noise") {
            for (std::size_t n = at; n < at + 6 * kCell; n += 7) s.rises[n] = 3000;
        } else if (kind == "click") {
            s.levels[at + 60] = 12000;
            s.rises[at + 60] = 3000;
        } else if (kind == "near threshold") {
            s.rises[at + kCell / 2] = cells[100].bit ? 1100 : 900;
        } else if (kind == "extra pulse") {
            for (std::size_t i = 101; i < cells.size(); ++i) cells[i].clock -= 14;
        } else {
            for (std::size_t i = 101; i < cells.size(); ++i) cells[i].clock += 18;
        }
        const std::vector<Fault> faults = faultsOf(cells, s, 1000);
        ASSERT_FALSE(faults.empty());
        const Fault& f = faults.front();
        EXPECT_EQ(f.kind, c.kind) << f.text;
        EXPECT_EQ(f.text.rfind(c.text, 0), 0u) << f.text;
        EXPECT_EQ(f.lostCells, c.lost);
        // Within a cell of where the damage begins.
        EXPECT_LE(f.frame, at + kCell) << f.text;
        EXPECT_GE(f.frame + kCell, at) << f.text;
        EXPECT_EQ(isDamage(f.kind), c.kind != FaultKind::NearThreshold);
    }
}

// A noisy stretch puts pulses near the threshold all along it: one fault
// for the run, which is no damage, so the break stays at the real fault.
TEST(Faults, PulsesNearTheThresholdAllAlongAreOneNoiseFault) {
    std::vector<WalkCell> cells = steadyCells(600);
    Signal s = signalOf(cells, 120000, 4000);
    // Every 20th cell from cell 100: 20 pulses near the threshold, 80 ms apart.
    for (std::size_t i = 100; i < 500; i += 20) s.rises[cells[i].clock + kCell / 2] = cells[i].bit ? 1100 : 900;
    // A clock pulse missing among them.
    s.rises[cells[301].clock] = 300;
    cells.erase(cells.begin() + 301);
    const std::vector<Fault> faults = faultsOf(cells, s, 1000);
    std::size_t near = 0;
    const Fault* noise = nullptr;
    for (const Fault& f : faults)
        if (f.kind == FaultKind::NearThreshold) {
            ++near;
            noise = &f;
        }
    ASSERT_EQ(near, 1u);
    EXPECT_EQ(noise->text.rfind("noise: 20 pulses within 15 % of the threshold from 0:00.", 0), 0u) << noise->text;
    EXPECT_FALSE(isDamage(noise->kind));
    // Two or three apart stay faults of their own.
    std::vector<WalkCell> few = steadyCells(300);
    Signal t = signalOf(few, 60000, 4000);
    for (const std::size_t i : {50u, 150u}) t.rises[few[i].clock + kCell / 2] = few[i].bit ? 1100 : 900;
    std::size_t apart = 0;
    for (const Fault& f : faultsOf(few, t, 1000)) apart += f.kind == FaultKind::NearThreshold && f.text.rfind("a pulse within", 0) == 0;
    EXPECT_EQ(apart, 2u);
}

TEST(Faults, CellsAloneTellAGapButNotWhatLayInIt) {
    std::vector<WalkCell> cells = steadyCells(300);
    cells.erase(cells.begin() + 100, cells.begin() + 125);
    const double period = usualPeriod(cells, kRate);
    const std::vector<Fault> faults = findFaults(cells, probesFor(cells, period), 1000, kRate, period);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].kind, FaultKind::Silence);
    EXPECT_EQ(faults[0].text, "no pulses read for 100 ms");
    EXPECT_EQ(faults[0].lostCells, 25);
}

TEST(Faults, TooFewCellsGiveNone) {
    EXPECT_TRUE(findFaults({}, {}, 100, kRate, 0).empty());
    EXPECT_TRUE(findFaults(steadyCells(1), {}, 100, kRate, kCell).empty());
}

}  // namespace
