// Where the decoding of a program is in doubt, and why: the level falls, the
// pulses stop, a click, a burst of noise, a clock pulse missing or one too
// many, a cell whose timing is off, a pulse close to the threshold. Found
// from the cells the converter's walk read and the signal around them, so
// that a break is placed where the tape is damaged, not where a check fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FaultKind { Dropout, Silence, Click, Noise, MissingClock, ExtraPulse, Timing, NearThreshold };

struct Fault {
    std::size_t frame = 0;  // where it starts
    std::size_t frames = 0; // how long it lasts
    double seconds = 0;
    FaultKind kind = FaultKind::NearThreshold;
    std::string text;       // "the level falls to 3 % for 100 ms"
    long lostCells = 0;     // cells the walk lost here (negative: cells it gained)
};

// Its name in the JSON report: "dropout", "missing clock", ...
const char* faultKindName(FaultKind kind);
// Whether it can explain a wrong bit by itself; a pulse near the threshold
// is a doubt, the rest are damage.
bool isDamage(FaultKind kind);

// The fault that says why the bytes go wrong at `seconds`, where a byte
// first differs: the last one that starts before its cells end and ends at most kWhyReach cells
// before it, damage before a doubt; null when none.
constexpr std::size_t kWhyReach = 24;

const Fault* faultBefore(const std::vector<Fault>& faults, double seconds);

// One cell of the converter's walk: its clock pulse's frame and its bit.
struct WalkCell {
    std::size_t clock;
    unsigned bit;
};

// What the signal shows at one place: a cell's clock pulse, or a place in a
// gap where a clock pulse was due.
struct Probe {
    std::size_t frame;
    bool due = false;    // in a gap: where a clock pulse was due
    int clockPeak = 0;   // the steepest rise at the place
    int dataPeak = 0;    // in the data window after it
    int quietPeak = 0;   // the steepest rise where no pulse is due
    int quietPulses = 0; // entries at or above the threshold there
    int levelPeak = 0;   // the largest sample, either sign, over the cell
    int dataLevel = 0;   // the same, in the data window
    int lead = 0;        // frames from the pulse's first rise to the clock the walk took
    bool measured = false;
};

// Frame counts of one cell's parts at a rate; `period` in frames.
struct CellParts {
    std::size_t period, windowStart, windowEnd, pulse;
};
CellParts cellParts(std::uint32_t rate, double period);

// Measures the probes that lie wholly in frames [first, first + count) of
// the rises (the converter's edge values, negated: a rise is positive) and
// levels (the first channel's samples, 16-bit scale). Called chunk by
// chunk; a probe is measured in the first chunk that holds all of it.
void measureProbes(const int* rises, const int* levels, std::size_t first, std::size_t count, int threshold,
                   const CellParts& parts, std::vector<Probe>& probes);

// The probes of a program's cells: one at each clock, and one at each place
// in a gap where a clock was due. `period` is the cell in frames.
std::vector<Probe> probesFor(const std::vector<WalkCell>& cells, double period);

// The cells whose bit a lossy codec's smear may have turned, as doubts of
// their own: a 0 whose data window holds a pulse too soft for the
// threshold, a 1 whose data pulse is far weaker than the clock pulses.
// A salvage marks them; the report lists none of them.
std::vector<Fault> smearedCells(const std::vector<WalkCell>& cells, const std::vector<Probe>& probes, double period,
                                std::uint32_t rate);

// The usual clock-to-clock spacing of the cells, in frames (0 when too few).
double usualPeriod(const std::vector<WalkCell>& cells, std::uint32_t rate);

// Every fault among the cells, in tape order; without measured probes (a
// recording read through a pipe) only what the cells' timing shows.
std::vector<Fault> findFaults(const std::vector<WalkCell>& cells, const std::vector<Probe>& probes, int threshold,
                              std::uint32_t rate, double period);
