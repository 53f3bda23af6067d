#include "reading/salvage.h"

#include <algorithm>
#include <cmath>

#include "level1/listing.h"
#include "tape/level1_signal.h"

namespace {

// A spacing this close to a whole number of cells keeps the cells after it in their places.
constexpr double kWholeReach = 0.3;
// A spacing in step with the cell: within this part of it, or this many frames.
constexpr double kInStep = 0.04, kInStepFrames = 1.5;
// How fast the cell follows the spacings in step.
constexpr double kFollowGain = 1.0 / 16;
// Runs of unread bytes named in the text at most.
constexpr std::size_t kRunsNamed = 8;

}  // namespace

Salvage salvageProgram(const CheckedProgram& c, const BitTrack& track, std::uint32_t rate, const std::vector<Fault>& faults) {
    const Program& p = c.program;
    if ((p.status == ProgramStatus::Good && !c.headerRepaired) || p.status == ProgramStatus::NotAProgram || p.headerBytes < kHeaderBytes ||
        rate == 0 || p.syncBit >= track.count)
        return {};
    const std::size_t length = programLength(p);
    const std::size_t first = p.syncBit + 8 * (1 + kHeaderBytes);  // the first memory bit
    // A header under a fault that its bytes do not bear out: its length,
    // and every byte's place, in doubt.
    if (!c.headerRepaired && first < track.count) {
        const std::size_t from = track.clockAt(p.syncBit + 8), to = track.clockAt(first);
        for (const Fault& f : faults)
            if (f.frame < to && f.frame + f.frames > from) return {};
    }
    const std::size_t need = 8 * (length + 1);
    double period = c.bitRate > 0 ? rate / c.bitRate : rate * kSignalCellSeconds;
    std::vector<std::uint8_t> bits, doubt;
    std::vector<double> clocks;  // of each bit, placed ones between the cells around a gap
    bits.reserve(need);
    ClockWalk walk{track, p.syncBit / kClockMark * kClockMark};
    // Each cell is laid in the slot its time gives, counted from the last
    // cell in step with the one before it. Where the cells go out of step (a
    // gap, noise), the cells after wait until the clock settles again: a 0
    // read (until then the walk may take data pulses for clock pulses), and
    // two spacings in step. The settled cell's time gives its slot, and the
    // cells that waited lie in doubt between: cells a gap took leave slots
    // unread, and cells that noise added share them.
    struct Cell {
        double clock;
        std::uint8_t bit;
    };
    std::vector<Cell> waiting;
    double anchor = 0;  // the clock of the last cell in step
    long anchorSlot = 0, lastSlot = -1;
    std::uint32_t before = 0;
    bool stepBefore = true, placeLost = false, settling = false, zeroSeen = false;
    const BitView view{track.packed.data(), track.count};
    const long firstSlot = static_cast<long>(first - p.syncBit), lastNeeded = firstSlot + static_cast<long>(need);
    // Lays a cell in `slot`, the slots it skips unread.
    const auto lay = [&](long slot, double clock, unsigned bit, bool doubtful) {
        if (slot <= lastSlot) {
            if (slot >= firstSlot && slot == lastSlot && !doubt.empty()) doubt.back() = 1;  // two cells in one slot
            return;
        }
        if (slot > lastSlot + 1 && !doubt.empty()) doubt.back() = 1;
        for (long k = std::max(lastSlot + 1, firstSlot); k < slot && k < lastNeeded; ++k) {
            bits.push_back(0);
            doubt.push_back(1);
            clocks.push_back(clock - static_cast<double>(slot - k) * period);
        }
        lastSlot = slot;
        if (slot < firstSlot || slot >= lastNeeded) return;
        bits.push_back(static_cast<std::uint8_t>(bit));
        doubt.push_back(doubtful || placeLost ? 1 : 0);
        clocks.push_back(clock);
    };
    for (std::size_t i = walk.next; i < track.count && lastSlot + 1 < lastNeeded; ++i) {
        const std::uint32_t clock = walk.step();
        if (i < p.syncBit) {
            before = clock;
            continue;
        }
        const unsigned bit = bitAt(view, i);
        if (i == p.syncBit) {
            anchor = clock;
            before = clock;
            lay(0, clock, bit, false);
            continue;
        }
        const double d = static_cast<double>(clock - before);
        before = clock;
        const bool pause = std::fabs(d - kPauseCells * period) <= kPauseReach * period;
        // A pause: the clock came half a cell late.
        if (pause && !settling) anchor += (kPauseCells - 1) * period;
        const double cells = (clock - anchor) / period;
        const long slot = anchorSlot + std::lround(cells);
        const bool whole = std::fabs(cells - std::round(cells)) <= kWholeReach;
        // In step: within a sample or two of the cell.
        const bool inStep = std::fabs(d - period) <= std::max(kInStep * period, kInStepFrames);
        const bool twoInStep = inStep && stepBefore;
        stepBefore = inStep;
        if (!settling) {
            if (slot == lastSlot + 1 && (whole || pause)) {
                if (twoInStep) {
                    period += (d - period) * kFollowGain;
                    anchor = clock;
                    anchorSlot = slot;
                }
                lay(slot, clock, bit, false);
                continue;
            }
            // Out of step: the header's length in doubt is no salvage at all.
            // (A header read with other addresses: its checksum holds them in step.)
            if (i <= first && !c.headerRepaired) return {};
            settling = true;
            zeroSeen = false;
            if (!doubt.empty()) doubt.back() = 1;
        }
        waiting.push_back({static_cast<double>(clock), static_cast<std::uint8_t>(bit)});
        if (!(zeroSeen && twoInStep)) {
            zeroSeen |= bit == 0 && waiting.size() > 1;
            continue;
        }
        // Settled: where it lies is known only when it lies a whole number of cells on.
        if (!whole || slot <= lastSlot) placeLost = true;
        for (std::size_t k = 0; k + 1 < waiting.size(); ++k)
            lay(slot - std::lround((clock - waiting[k].clock) / period), waiting[k].clock, waiting[k].bit, true);
        lay(slot, clock, bit, false);
        anchor = clock;
        anchorSlot = slot;
        waiting.clear();
        settling = false;
    }
    // Past the last cell: unread.
    while (bits.size() < need) {
        bits.push_back(0);
        doubt.push_back(1);
        clocks.push_back(clocks.empty() ? 0 : clocks.back() + period);
    }
    // Cells under a fault, a cell either side.
    for (const Fault& f : faults) {
        const double from = static_cast<double>(f.frame) - period, to = static_cast<double>(f.frame + f.frames) + period;
        for (std::size_t k = 0; k < bits.size(); ++k)
            if (clocks[k] >= from && clocks[k] <= to) doubt[k] = 1;
    }
    Salvage s;
    s.memory.assign(length + 1, 0);
    for (std::size_t k = 0; k <= length; ++k) {
        bool unread = false;
        for (unsigned b = 0; b < 8; ++b) {
            s.memory[k] = static_cast<std::uint8_t>(s.memory[k] << 1 | bits[8 * k + b]);
            unread |= doubt[8 * k + b] != 0;
        }
        if (!unread) continue;
        if (!s.unread.empty() && s.unread.back().to == k) ++s.unread.back().to;
        else s.unread.push_back({k, k + 1});
    }
    // Nothing marks where it went wrong: no byte can be vouched for.
    if (s.unread.empty() && !c.headerRepaired) return {};
    return s;
}

bool unreadByte(const Salvage& s, std::size_t k) {
    for (const UnreadRun& r : s.unread)
        if (k >= r.from && k < r.to) return true;
    return false;
}

namespace {

struct SalvagedLine {
    ListingLine line;
    std::size_t from, to;  // its bytes, the 0x0D included
    bool unread;
};

// Where the bytes read end: the start of an unread run that lasts to the
// program's end (the checksum after it aside), or its length.
std::size_t readEnd(const Program& p, const Salvage& s) {
    const std::size_t length = std::min(programLength(p), s.memory.size());
    if (!s.unread.empty() && s.unread.back().to >= length && s.unread.back().from < length) return s.unread.back().from;
    return length;
}

std::vector<SalvagedLine> salvagedLines(const Program& p, const Salvage& s) {
    std::vector<SalvagedLine> lines;
    const std::size_t length = std::min(programLength(p), s.memory.size());
    // No line is made up of bytes no cell gave: the listing stops where they end.
    const std::size_t last = readEnd(p, s);
    for (std::size_t at = 0; at + 2 <= last;) {
        std::size_t end = at + 2;
        while (end < last && s.memory[end] != kLineEnd) ++end;
        SalvagedLine l{{static_cast<std::uint16_t>(s.memory[at] | s.memory[at + 1] << 8),
                        std::string(s.memory.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                    s.memory.begin() + static_cast<std::ptrdiff_t>(end))},
                       at, std::min(end + 1, length), false};
        for (std::size_t k = l.from; k < l.to && !l.unread; ++k) l.unread = unreadByte(s, k);
        lines.push_back(std::move(l));
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> salvageListing(const Program& p, const Salvage& s) {
    std::vector<std::string> out;
    for (const SalvagedLine& l : salvagedLines(p, s)) {
        std::string text = listingLineText(l.line);
        if (l.unread) text.insert(text.find(' ') + 1, kUnreadMark);
        out.push_back(text);
    }
    const std::size_t length = std::min(programLength(p), s.memory.size()), last = readEnd(p, s);
    if (last < length)
        out.push_back(std::string(kListingStops) + "bytes " + countText(last) + "-" + countText(length - 1) + " unread");
    return out;
}

std::string salvageText(const Program& p, const Salvage& s) {
    const std::vector<SalvagedLine> lines =
        p.type == ProgramType::Basic ? salvagedLines(p, s) : std::vector<SalvagedLine>{};
    std::string text;
    for (std::size_t i = 0; i < s.unread.size() && i < kRunsNamed; ++i) {
        const UnreadRun& r = s.unread[i];
        text += (i ? ", " : "");
        text += r.to - r.from == 1 ? "byte " + countText(r.from) : "bytes " + countText(r.from) + "-" + countText(r.to - 1);
        long low = -1, high = -1;
        for (const SalvagedLine& l : lines)
            if (l.from < r.to && r.from < l.to) {
                if (low < 0) low = l.line.number;
                high = l.line.number;
            }
        if (low >= 0) text += low == high ? " (line " + std::to_string(low) + ")" : " (lines " + std::to_string(low) + "-" + std::to_string(high) + ")";
        if (r.to > programLength(p)) text += r.from == programLength(p) ? " (the checksum)" : " (with the checksum)";
    }
    if (s.unread.size() > kRunsNamed) text += " and " + countText(s.unread.size() - kRunsNamed) + " more runs";
    return text + " unread";
}
