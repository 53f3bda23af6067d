#include "check/salvage.h"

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

Salvage salvageProgram(const CheckedProgram& c, const BitTrack& track, std::uint32_t rate) {
    const Program& p = c.program;
    if (p.status == ProgramStatus::Good || p.status == ProgramStatus::NotAProgram || p.headerBytes < kHeaderBytes ||
        rate == 0 || p.syncBit >= track.count)
        return {};
    const std::size_t length = programLength(p);
    const std::size_t first = p.syncBit + 8 * (1 + kHeaderBytes);  // the first memory bit
    const std::size_t need = 8 * (length + 1);
    double period = c.bitRate > 0 ? rate / c.bitRate : rate * kSignalCellSeconds;
    std::vector<std::uint8_t> bits, doubt;
    std::vector<double> clocks;  // of each bit, placed ones between the cells around a gap
    bits.reserve(need);
    ClockWalk walk{track, p.syncBit / kClockMark * kClockMark};
    // Each cell is laid in the slot its time gives, counted from the last
    // cell in step with the one before it: cells a gap took leave slots
    // unread, and cells that noise added share a slot and are in doubt.
    double anchor = 0;         // the clock of the last cell in step
    long anchorSlot = 0, lastSlot = -1;
    std::uint32_t before = 0;
    bool afterGap = false, stepBefore = true, placeLost = false;
    const BitView view{track.packed.data(), track.count};
    const long firstSlot = static_cast<long>(first - p.syncBit), lastNeeded = firstSlot + static_cast<long>(need);
    for (std::size_t i = walk.next; i < track.count && lastSlot + 1 < lastNeeded; ++i) {
        const std::uint32_t clock = walk.step();
        if (i < p.syncBit) {
            before = clock;
            continue;
        }
        long slot = 0;
        if (i > p.syncBit) {
            const double d = static_cast<double>(clock - before);
            // A pause: the clock came half a cell late.
            if (std::fabs(d - kPauseCells * period) <= kPauseReach * period) anchor += (kPauseCells - 1) * period;
            const double cells = (clock - anchor) / period;
            slot = anchorSlot + std::lround(cells);
            // A spacing neither of whole cells nor a pause: where the cells
            // after it belong is not known for sure, and nothing after it is vouched for.
            if (std::fabs(cells - std::round(cells)) > kWholeReach && std::fabs(d - kPauseCells * period) > kPauseReach * period &&
                slot >= firstSlot)
                placeLost = true;
            if (slot > lastSlot + 1 && i <= first) return {};  // the header is in doubt: its length is not known
            // In step: two spacings in a row within a sample or two of the cell.
            const bool inStep = std::fabs(d - period) <= std::max(kInStep * period, kInStepFrames);
            if (inStep && stepBefore && slot == lastSlot + 1) {
                period += (d - period) * kFollowGain;
                anchor = clock;
                anchorSlot = slot;
            }
            stepBefore = inStep;
        } else {
            anchor = clock;
        }
        before = clock;
        if (slot <= lastSlot) {
            // A cell too many: the slot it shares is in doubt, and the places after it.
            if (slot >= firstSlot && !doubt.empty()) doubt.back() = 1;
            if (slot >= firstSlot) placeLost = true;
            continue;
        }
        if (slot > lastSlot + 1) {
            if (!doubt.empty()) doubt.back() = 1;
            afterGap = true;
        }
        for (long k = lastSlot + 1; k < slot && k < lastNeeded; ++k)
            if (k >= firstSlot) {
                bits.push_back(0);
                doubt.push_back(1);
                clocks.push_back(anchor + static_cast<double>(k - anchorSlot) * period);
            }
        lastSlot = slot;
        if (slot < firstSlot || slot >= lastNeeded) continue;
        const unsigned bit = bitAt(view, i);
        bits.push_back(static_cast<std::uint8_t>(bit));
        // After a gap the walk may read data pulses as clock pulses, every
        // bit a 1, until the first 0: those are in doubt.
        doubt.push_back(afterGap || placeLost ? 1 : 0);
        if (afterGap && bit == 0) afterGap = false;
        clocks.push_back(clock);
    }
    // Past the last cell: unread.
    while (bits.size() < need) {
        bits.push_back(0);
        doubt.push_back(1);
        clocks.push_back(clocks.empty() ? 0 : clocks.back() + period);
    }
    // Cells under damage, a cell either side.
    for (const Fault& f : c.faults) {
        if (!isDamage(f.kind)) continue;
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
    if (s.unread.empty()) return {};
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

std::vector<SalvagedLine> salvagedLines(const Program& p, const Salvage& s) {
    std::vector<SalvagedLine> lines;
    const std::size_t length = std::min(programLength(p), s.memory.size());
    for (std::size_t at = 0; at + 2 <= length;) {
        std::size_t end = at + 2;
        while (end < length && s.memory[end] != kLineEnd) ++end;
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
