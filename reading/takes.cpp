#include "reading/takes.h"

#include <algorithm>
#include <map>

#include "reading/recovered.h"
#include "reading/salvage.h"
#include "tape/level1_signal.h"

namespace {

// A program whose header arrived: what it is known by across takes.
bool hasHeader(const CheckedProgram& c) {
    return c.program.headerBytes == kHeaderBytes && c.program.status != ProgramStatus::NotAProgram;
}

// A Level I program by its addresses; a Level II one by its speed, kind,
// name and length.
struct Key {
    std::uint16_t start, end;
    unsigned baud;
    std::string name;
    std::size_t bytes;
    bool operator==(const Key& o) const {
        return start == o.start && end == o.end && baud == o.baud && name == o.name && bytes == o.bytes;
    }
};

std::vector<std::size_t> withHeaders(const FileReport& r) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < r.programs.size(); ++i)
        if (hasHeader(r.programs[i])) at.push_back(i);
    return at;
}

Key keyOf(const FileReport& r, std::size_t i) {
    const CheckedProgram& c = r.programs[i];
    if (c.baud == kLevel1Baud) return {c.program.start, c.program.end, c.baud, {}, 0};
    return {0, 0, c.baud, c.level2.name, c.level2Bytes.size()};
}

// Pairs (a, b) of the longest sequence of programs with equal headers, in order.
std::vector<std::pair<std::size_t, std::size_t>> align(const FileReport& a, const std::vector<std::size_t>& ia,
                                                        const FileReport& b, const std::vector<std::size_t>& ib) {
    const std::size_t n = ia.size(), m = ib.size();
    std::vector<std::vector<std::size_t>> len(n + 1, std::vector<std::size_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            len[i][j] = keyOf(a, ia[i]) == keyOf(b, ib[j]) ? len[i + 1][j + 1] + 1 : std::max(len[i + 1][j], len[i][j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (keyOf(a, ia[i]) == keyOf(b, ib[j])) pairs.push_back({ia[i++], ib[j++]});
        else if (len[i + 1][j] >= len[i][j + 1]) ++i;
        else ++j;
    }
    return pairs;
}

std::size_t reference(const std::vector<Take>& takes) {
    std::size_t best = 0;
    for (std::size_t t = 1; t < takes.size(); ++t)
        if (withHeaders(*takes[t].report).size() > withHeaders(*takes[best].report).size()) best = t;
    return best;
}

// A program at one place of the side, in each take that holds it.
struct Member {
    std::size_t take;
    const CheckedProgram* checked;
};

// Whether memory byte `k` of a take's program (its checksum at the
// program's length) is not in doubt there. Salvaged, it is where the
// salvage read it: the bytes after a gap keep their places. Else it
// arrived, no fault lies under its cells, and no bits were lost before it.
bool usable(const Member& m, const Take& take, std::size_t k) {
    const CheckedProgram& c = *m.checked;
    const Program& p = c.program;
    if (!c.salvage.memory.empty()) return k < c.salvage.memory.size() && !unreadByte(c.salvage, k);
    const std::size_t length = programLength(p);
    if (k < length ? k >= p.memory.size() : !p.checksumArrived) return false;
    if (!take.track || take.rate == 0 || take.track->count == 0) return true;
    const std::size_t bit = p.syncBit + 8 * (1 + kHeaderBytes + k);
    if (bit + 8 > take.track->count) return false;
    const double from = static_cast<double>(take.track->clockAt(bit)) / take.rate;
    const double to = static_cast<double>(take.track->clockAt(bit + 7)) / take.rate + kSignalCellSeconds;
    if (bitsLost(c) && c.lostAt >= 0 && c.lostAt <= to) return false;
    for (const Fault& f : c.faults)
        if (f.seconds <= to && f.seconds + static_cast<double>(f.frames) / take.rate >= from) return false;
    return true;
}

// Whether byte `k` came off the take at all, and what it holds there: a
// salvaged program holds every byte, its best guess where it is unread.
bool arrived(const CheckedProgram& c, std::size_t k) {
    if (!c.salvage.memory.empty()) return k < c.salvage.memory.size();
    return k < programLength(c.program) ? k < c.program.memory.size() : c.program.checksumArrived;
}

std::uint8_t byteOf(const CheckedProgram& c, std::size_t k) {
    if (!c.salvage.memory.empty()) return c.salvage.memory[k];
    return k < programLength(c.program) ? c.program.memory[k] : c.program.checksumStored;
}

// One program from the takes' bad ones: each byte as the takes not in doubt
// there give it (all of them, where every one is); where they differ, each
// value they give is tried, the majority's first. Good only when exactly one
// try passes every check.
bool mergeBytes(const std::vector<Member>& members, const std::vector<Take>& takes, Program& merged) {
    const Program& first = members.front().checked->program;
    const std::size_t length = programLength(first);
    Program base = first;
    base.memory.assign(length, 0);
    base.checksumArrived = true;
    struct Choice {
        std::size_t k;
        std::vector<std::uint8_t> values;
    };
    std::vector<Choice> choices;
    std::size_t tries = 1;
    for (std::size_t k = 0; k <= length; ++k) {
        std::map<std::uint8_t, unsigned> sure, any;
        for (const Member& m : members) {
            if (!arrived(*m.checked, k)) continue;
            ++any[byteOf(*m.checked, k)];
            if (usable(m, takes[m.take], k)) ++sure[byteOf(*m.checked, k)];
        }
        const std::map<std::uint8_t, unsigned>& votes = sure.empty() ? any : sure;
        if (votes.empty()) return false;  // no take holds this byte
        // Where the takes differ, each value they give, the majority's first.
        Choice c{k, {}};
        for (const auto& [value, count] : votes) c.values.push_back(value);
        std::stable_sort(c.values.begin(), c.values.end(),
                         [&](std::uint8_t a, std::uint8_t b) { return votes.at(a) > votes.at(b); });
        if (c.values.size() == 1) {
            (k < length ? base.memory[k] : base.checksumStored) = c.values.front();
            continue;
        }
        tries *= c.values.size();
        if (tries > kMostMergeTries) return false;
        choices.push_back(std::move(c));
    }
    int passing = 0;
    for (std::size_t t = 0; t < tries; ++t) {
        Program trial = base;
        for (std::size_t i = 0, rest = t; i < choices.size(); ++i) {
            const Choice& c = choices[i];
            (c.k < length ? trial.memory[c.k] : trial.checksumStored) = c.values[rest % c.values.size()];
            rest /= c.values.size();
        }
        checkProgram(trial);
        if (!passesForRecovered(trial)) continue;
        merged = trial;
        ++passing;
    }
    return passing == 1;
}

}  // namespace

bool sameSide(const std::vector<Take>& takes) {
    if (takes.size() < 2) return false;
    const std::size_t ref = reference(takes);
    const FileReport& r = *takes[ref].report;
    const std::vector<std::size_t> refAt = withHeaders(r);
    if (refAt.empty()) return false;
    for (std::size_t t = 0; t < takes.size(); ++t) {
        if (t == ref) continue;
        const std::vector<std::size_t> at = withHeaders(*takes[t].report);
        const std::size_t matched = align(r, refAt, *takes[t].report, at).size();
        if (matched == 0 || 2 * matched < at.size()) return false;
    }
    return true;
}

FileReport mergeTakes(const std::vector<Take>& takes) {
    const std::size_t ref = reference(takes);
    const FileReport& r = *takes[ref].report;
    const std::vector<std::size_t> refAt = withHeaders(r);
    // The side's places: the reference's programs, each with the others' that
    // match it, in its order; a program only another take read comes after
    // the place of the one before it there.
    struct Place {
        double rank;
        std::vector<Member> members;
    };
    std::vector<Place> places;
    std::map<std::size_t, std::size_t> placeOf;  // a reference program's index: its place
    for (std::size_t i = 0; i < refAt.size(); ++i) {
        places.push_back({static_cast<double>(i), {{ref, &r.programs[refAt[i]]}}});
        placeOf[refAt[i]] = i;
    }
    for (std::size_t t = 0; t < takes.size(); ++t) {
        if (t == ref) continue;
        const FileReport& other = *takes[t].report;
        const std::vector<std::size_t> at = withHeaders(other);
        std::map<std::size_t, std::size_t> matched;  // its program: the place
        for (const auto& [a, b] : align(r, refAt, other, at)) {
            places[placeOf[a]].members.push_back({t, &other.programs[b]});
            matched[b] = placeOf[a];
        }
        double after = -1, step = 0;
        for (const std::size_t b : at) {
            const auto m = matched.find(b);
            if (m != matched.end()) {
                after = places[m->second].rank;
                step = 0;
                continue;
            }
            step += 1.0 / (4 * (at.size() + 1) * takes.size());
            places.push_back({after + 0.5 + step + static_cast<double>(t) / (8 * takes.size()), {{t, &other.programs[b]}}});
        }
    }
    std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.rank < b.rank; });

    FileReport side;
    side.name = takes.front().report->name;
    side.kind = takes.front().report->kind;
    side.format = takes.front().report->format;
    for (Place& place : places) {
        std::vector<Member>& members = place.members;
        std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.take < b.take; });
        // Good in any take: good, each program once with the takes that read
        // it so; two different good ones are both doubtful.
        std::vector<CheckedProgram> goods;
        for (const Member& m : members) {
            if (!isGood(*m.checked)) continue;
            auto same = std::find_if(goods.begin(), goods.end(),
                                     [&](const CheckedProgram& g) {
                                         return sameProgram(g.program, m.checked->program) &&
                                                g.level2Bytes == m.checked->level2Bytes;
                                     });
            if (same == goods.end()) {
                goods.push_back(*m.checked);
                goods.back().takes = {static_cast<unsigned>(m.take + 1)};
                goods.back().faults.clear();
            } else {
                same->takes.push_back(static_cast<unsigned>(m.take + 1));
            }
        }
        if (!goods.empty()) {
            for (CheckedProgram& g : goods) {
                g.doubtful = goods.size() > 1;
                side.programs.push_back(std::move(g));
            }
            continue;
        }
        // Bad in every take: merged from them all, or left as the first take read it.
        CheckedProgram c = *members.front().checked;
        for (const Member& m : members) c.takes.push_back(static_cast<unsigned>(m.take + 1));
        Program merged;
        // Byte by byte for Level I, whose checksum referees the merge.
        if (members.size() > 1 && c.baud == kLevel1Baud && mergeBytes(members, takes, merged)) {
            merged.syncBit = c.program.syncBit;
            merged.endBit = c.program.endBit;
            c.program = merged;
            c.merged = true;
            c.faults.clear();
            c.faultsOmitted = 0;
            c.lostCells = 0;
            c.lostAt = -1;
            c.salvage = {};
        }
        side.programs.push_back(std::move(c));
    }
    if (side.programs.empty()) side.problem = r.problem;
    // Pulses no program accounts for: those of the take that leaves fewest.
    const FileReport* fewest = takes.front().report;
    for (const Take& t : takes)
        if (t.report->unread.size() < fewest->unread.size()) fewest = t.report;
    side.unread = fewest->unread;
    for (const Take& t : takes) {
        if (!t.report->damage.empty())
            side.damage += (side.damage.empty() ? "" : "; ") + t.report->name + ": " + t.report->damage;
    }
    return side;
}
