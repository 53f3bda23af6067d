/*
 * Turns decoded tracks into a flat run of bytes and back, every number with its lowest byte first
 * whatever the machine. trackBytes writes a block: the mark, the number of tracks, then each
 * track's fields; tracksFromBytes reads them in the same order, so the two sides must change
 * together. Blocks may stand one after another and are read as one list. One failed check refuses
 * the whole input, not just its track.
 */
#include "recover/track_bytes.h"

namespace {

// Marks the start of each block of tracks, and its layout's version.
constexpr std::uint32_t kTrackBytesMark = 0x544B5231;  // "TKR1"

struct Writer {
    std::vector<std::uint8_t> out;
    void number(std::uint64_t v, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    template <typename T>
    void array(const std::vector<T>& values) {
        number(values.size(), 8);
        for (const T v : values) number(v, sizeof(T));
    }
};

// After the first failed read, number gives 0 and takes nothing more, so a caller may read many
// fields and test ok once at the end.
struct Reader {
    const std::uint8_t* at;
    std::size_t left;
    bool ok = true;
    std::uint64_t number(unsigned bytes) {
        if (!ok || left < bytes) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= std::uint64_t{at[i]} << (8 * i);
        at += bytes;
        left -= bytes;
        return v;
    }
    template <typename T>
    std::vector<T> array() {
        const std::uint64_t n = number(8);
        // Checked before anything is allocated: a length the bytes cannot hold fails.
        if (!ok || n > left / sizeof(T)) {
            ok = false;
            return {};
        }
        std::vector<T> values(static_cast<std::size_t>(n));
        for (T& v : values) v = static_cast<T>(number(sizeof(T)));
        return values;
    }
};

// One track, from its method's place on; none where its arrays do not hold
// the bits they count, or a far step has no clock.
std::optional<MethodTrack> readTrack(Reader& r) {
    // The method is stored as its index in kRecoveryMethods: reordering that table changes what
    // bytes already written mean.
    const std::uint64_t method = r.number(1);
    if (!r.ok || method >= kMethodCount) return std::nullopt;
    MethodTrack t{&kRecoveryMethods[method], {}, {}};
    t.bits.count = static_cast<std::size_t>(r.number(8));
    t.bits.lastClock = static_cast<std::uint32_t>(r.number(4));
    t.bits.packed = r.array<std::uint8_t>();
    t.bits.steps = r.array<std::uint16_t>();
    t.bits.marks = r.array<std::uint32_t>();
    t.bits.marksFar = r.array<std::uint32_t>();
    t.bits.far = r.array<std::uint32_t>();
    t.doubtful = r.array<std::uint8_t>();
    const std::size_t n = t.bits.count;
    // For 10 bits this asks for 2 packed bytes and 10 steps; doubtful may also be empty.
    if (!r.ok || t.bits.packed.size() != (n + 7) / 8 || t.bits.steps.size() != n ||
        t.bits.marks.size() != (n + kClockMark - 1) / kClockMark || t.bits.marksFar.size() != t.bits.marks.size() ||
        (!t.doubtful.empty() && t.doubtful.size() != n))
        return std::nullopt;
    // Every far step has its clock, and each mark counts those before it.
    std::size_t far = 0;
    for (std::size_t b = 0; b < n; ++b) {
        // A bit at a mark is not counted as a far step, whatever its step holds.
        if (b % kClockMark == 0) {
            if (t.bits.marksFar[b / kClockMark] != far) return std::nullopt;
        } else if (t.bits.steps[b] == kFarStep) {
            ++far;
        }
    }
    if (far != t.bits.far.size()) return std::nullopt;
    return t;
}

}  // namespace

std::vector<std::uint8_t> trackBytes(const std::vector<MethodTrack>& tracks) {
    Writer w;
    w.number(kTrackBytesMark, 4);
    w.number(tracks.size(), 4);
    for (const MethodTrack& t : tracks) {
        // A method outside the table, such as kLevel2Flywheel, has no index to store, so the
        // result is empty for all the tracks.
        if (t.method < kRecoveryMethods || t.method >= kRecoveryMethods + kMethodCount) return {};
        w.number(static_cast<std::uint64_t>(t.method - kRecoveryMethods), 1);
        w.number(t.bits.count, 8);
        w.number(t.bits.lastClock, 4);
        w.array(t.bits.packed);
        w.array(t.bits.steps);
        w.array(t.bits.marks);
        w.array(t.bits.marksFar);
        w.array(t.bits.far);
        w.array(t.doubtful);
    }
    return w.out;
}

std::optional<std::vector<MethodTrack>> tracksFromBytes(const std::uint8_t* bytes, std::size_t size) {
    // Empty input is trackBytes' failure; even a list of no tracks gives 8 bytes.
    if (size == 0) return std::nullopt;
    Reader r{bytes, size};
    std::vector<MethodTrack> tracks;
    while (r.left > 0) {
        if (r.number(4) != kTrackBytesMark) return std::nullopt;
        const std::uint64_t count = r.number(4);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::optional<MethodTrack> t = readTrack(r);
            if (!t) return std::nullopt;
            tracks.push_back(std::move(*t));
        }
        // A count cut short reads as 0 and skips the loop, so only this test catches it.
        if (!r.ok) return std::nullopt;
    }
    return tracks;
}
