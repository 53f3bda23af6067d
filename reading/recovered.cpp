#include "reading/recovered.h"

#include <algorithm>
#include <string>

#include "level1/header_repair.h"
#include "reading/program_span.h"
#include "tape/level1_signal.h"

namespace {

// Programs closer than this overlap: the same place on the tape.
constexpr double kSamePlace = 0.1;

struct Candidate {
    Program program;
    std::size_t method;  // its place in kRecoveryMethods
    double from, to;     // seconds
    Span span;
    // Read with the addresses its bytes bear out, the header's own beside
    // them; the memory bytes under a doubt of the method's.
    bool repaired = false;
    std::uint16_t headerStart = 0, headerEnd = 0;
    std::vector<UnreadRun> doubts = {};
};

// Runs of memory bytes (the checksum last) with a bit the method doubts.
std::vector<UnreadRun> doubtedBytes(const Program& p, const MethodTrack& t) {
    std::vector<UnreadRun> runs;
    const std::size_t first = p.syncBit + 8 * (1 + kHeaderBytes);
    for (std::size_t k = 0; k <= p.memory.size(); ++k) {
        bool doubt = false;
        for (std::size_t b = first + 8 * k; b < first + 8 * k + 8 && b < t.doubtful.size(); ++b) doubt |= t.doubtful[b] != 0;
        if (!doubt) continue;
        if (!runs.empty() && runs.back().to == k) ++runs.back().to;
        else runs.push_back({k, k + 1});
    }
    return runs;
}

double secondsAt(const BitTrack& bits, std::size_t bit, std::uint32_t rate) {
    if (bits.count == 0) return 0;
    return static_cast<double>(bits.clockAt(std::min(bit, bits.count - 1))) / rate;
}

bool overlaps(double from, double to, double otherFrom, double otherTo) {
    return from <= otherTo + kSamePlace && otherFrom <= to + kSamePlace;
}

}  // namespace

bool sameProgram(const Program& a, const Program& b) {
    return a.start == b.start && a.end == b.end && a.memory == b.memory && a.checksumStored == b.checksumStored;
}

bool passesForRecovered(const Program& p) {
    return p.status == ProgramStatus::Good && (p.type != ProgramType::Basic || looksTyped(p.listing));
}

Program chooseDoubtfulBits(const Program& p, const MethodTrack& track) {
    if (p.status != ProgramStatus::BadChecksum) return p;
    // Doubtful bits in the memory and checksum bytes; the header fixes the length and is left alone.
    const std::size_t first = p.syncBit + 8 * (1 + kHeaderBytes);
    const std::size_t bytes = p.memory.size() + 1;
    std::vector<std::size_t> doubts;  // from the first memory byte's first bit
    for (std::size_t i = p.syncBit; i < p.endBit && i < track.doubtful.size(); ++i) {
        if (!track.doubtful[i]) continue;
        if (i < first || (i - first) / 8 >= bytes) return p;
        doubts.push_back(i - first);
    }
    // More bits in doubt than may be tried: the wrong ones are likely among
    // those left, while every try is still a chance for a wrong pass.
    if (doubts.empty() || doubts.size() > kMostChosenBits) return p;
    Program chosen = p;
    int passing = 0;
    for (unsigned choice = 1; choice < (1u << doubts.size()); ++choice) {
        Program trial = p;
        for (std::size_t k = 0; k < doubts.size(); ++k) {
            if (!(choice >> k & 1)) continue;
            const std::size_t byte = doubts[k] / 8;
            std::uint8_t& b = byte < p.memory.size() ? trial.memory[byte] : trial.checksumStored;
            b ^= static_cast<std::uint8_t>(0x80 >> (doubts[k] % 8));
        }
        checkProgram(trial);
        if (!passesForRecovered(trial)) continue;
        chosen = trial;
        ++passing;
    }
    return passing == 1 ? chosen : p;
}

void mergeRecovered(FileReport& report, const std::vector<MethodTrack>& tracks, std::uint32_t rate) {
    std::vector<Candidate> candidates;
    for (const MethodTrack& t : tracks) {
        const BitView view{t.bits.packed.data(), t.bits.count};
        for (const Program& found : findPrograms(view, false).programs) {
            const Program p = choosesBits(*t.method) ? chooseDoubtfulBits(found, t) : found;
            const std::size_t method = static_cast<std::size_t>(t.method - kRecoveryMethods);
            if (passesForRecovered(p)) {
                candidates.push_back({p, method, secondsAt(t.bits, p.syncBit, rate), secondsAt(t.bits, p.endBit - 1, rate),
                                      programSpan(t.bits, p, rate)});
                continue;
            }
            const RepairedHeader r = repairHeader(p, view, cellsEnd(t.bits, p.syncBit, rate));
            if (!r.found || !passesForRecovered(r.program)) continue;
            const Program& q = r.program;
            candidates.push_back({q, method, secondsAt(t.bits, q.syncBit, rate), secondsAt(t.bits, q.endBit - 1, rate),
                                  programSpan(t.bits, q, rate), true, p.start, p.end, doubtedBytes(q, t)});
        }
    }
    // Where the exact decoding's programs lie.
    std::vector<double> exactTo;
    for (const CheckedProgram& c : report.programs) {
        const Program& p = c.program;
        const double bits = static_cast<double>(p.endBit - p.syncBit);
        exactTo.push_back(c.place.seconds + bits * kSignalCellSeconds);
    }

    std::vector<CheckedProgram> recovered;
    std::vector<bool> replaced(report.programs.size(), false);
    // Where the converter's image of a recovered program goes wrong: the
    // first byte at which the exact decoding's bad program differs from it.
    const auto placeExactBreak = [](CheckedProgram& c, const CheckedProgram& exact) {
        const Program& e = exact.program;
        const Program& r = c.program;
        std::size_t byte = 0;
        if (e.headerBytes == kHeaderBytes && e.start == r.start && e.end == r.end) {
            while (byte < r.memory.size() && byte < e.memory.size() && e.memory[byte] == r.memory[byte]) ++byte;
        }
        // Sync byte, 4 header bytes, then the memory, a cell of the converter's a bit.
        const std::size_t bits = byte == 0 && e.headerBytes < kHeaderBytes ? 8 : 8 + 8 * kHeaderBytes + 8 * byte;
        c.exactBreakAt = exact.place.seconds + static_cast<double>(bits) * kSignalCellSeconds;
        c.exactBreakBit = e.syncBit + bits;
        c.exactProgram = e;
        c.exactBreakByte = byte;
        c.exactBreakLine = lineHolding(r.listing, byte);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.from < b.from; });
    for (std::size_t i = 0; i < candidates.size();) {
        // A cluster: candidates at one place.
        std::size_t j = i + 1;
        double to = candidates[i].to;
        while (j < candidates.size() && overlaps(candidates[j].from, candidates[j].to, candidates[i].from, to)) {
            to = std::max(to, candidates[j].to);
            ++j;
        }
        const double from = candidates[i].from;
        // A header read with other addresses only where no method reads it whole.
        const bool whole = std::any_of(candidates.begin() + static_cast<std::ptrdiff_t>(i),
                                       candidates.begin() + static_cast<std::ptrdiff_t>(j),
                                       [](const Candidate& c) { return !c.repaired; });
        bool exactGood = false;
        for (std::size_t k = 0; k < report.programs.size(); ++k) {
            CheckedProgram& e = report.programs[k];
            if (!overlaps(from, to, e.place.seconds, exactTo[k])) continue;
            // The exact decoding's own program with its header read so stands, its faults placed.
            if (!whole && e.headerRepaired) exactGood = true;
            if (!isGood(e)) continue;
            exactGood = true;
            // The first reading stands; a method that reads other bytes here is named.
            for (std::size_t n = i; n < j && e.disagreeing.empty() && e.baud == kLevel1Baud; ++n)
                if (!candidates[n].repaired && !sameProgram(candidates[n].program, e.program))
                    e.disagreeing = kRecoveryMethods[candidates[n].method].name;
        }
        if (!exactGood) {
            // Each program the methods give here once, named by the first method, in their order, that gave it.
            std::vector<const Candidate*> distinct;
            for (std::size_t k = i; k < j; ++k) {
                const Candidate& c = candidates[k];
                if (whole && c.repaired) continue;
                auto same = std::find_if(distinct.begin(), distinct.end(),
                                         [&](const Candidate* d) { return sameProgram(d->program, c.program); });
                if (same == distinct.end()) distinct.push_back(&c);
                else if (c.method < (*same)->method) *same = &c;
            }
            const std::size_t first = recovered.size();
            for (const Candidate* d : distinct) {
                recovered.push_back({d->program, {d->from, 0}, kRecoveryMethods[d->method].name, distinct.size() > 1,
                                     d->span});
                if (!d->repaired) continue;
                CheckedProgram& c = recovered.back();
                c.headerRepaired = true;
                c.headerStart = d->headerStart;
                c.headerEnd = d->headerEnd;
                c.salvage.memory = d->program.memory;
                c.salvage.memory.push_back(d->program.checksumStored);
                c.salvage.unread = d->doubts;
            }
            bool placed = false;
            for (std::size_t k = 0; k < report.programs.size(); ++k) {
                if (isGood(report.programs[k]) || !overlaps(from, to, report.programs[k].place.seconds, exactTo[k]))
                    continue;
                replaced[k] = true;
                if (placed || report.programs[k].baud != kLevel1Baud) continue;
                for (std::size_t n = first; n < recovered.size(); ++n) placeExactBreak(recovered[n], report.programs[k]);
                placed = true;
            }
        }
        i = j;
    }

    std::vector<CheckedProgram> merged;
    for (std::size_t k = 0; k < report.programs.size(); ++k) {
        if (replaced[k]) continue;
        merged.push_back(report.programs[k]);
    }
    merged.insert(merged.end(), recovered.begin(), recovered.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const CheckedProgram& a, const CheckedProgram& b) { return a.place.seconds < b.place.seconds; });
    report.programs = std::move(merged);
    if (!report.programs.empty()) report.problem.clear();
}

void sayNoneRecovered(FileReport& report, const std::vector<MethodTrack>& tracks) {
    if (!report.programs.empty() || tracks.empty()) return;
    std::vector<std::string> names;
    for (const MethodTrack& t : tracks)
        if (std::find(names.begin(), names.end(), t.method->name) == names.end()) names.push_back(t.method->name);
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    report.problem += "; no recovery method found one either (" + text + ")";
}
