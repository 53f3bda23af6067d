/*
 * Turns the bits of a recording, or the bytes of an image, into a FileReport. Both functions wrap
 * their data in a BitView that borrows the caller's storage, let findPrograms hunt through it,
 * then look for a sync pattern ahead of the first program. A note is set only when programs were
 * found and a problem only when none were, so a report from here has at most one of the two.
 */
#include "check/findings.h"

#include "level1/program.h"

namespace {

// A steepest rise this small gives a threshold of 0: every level entry counts
// as a pulse, and the "bits" are only the silence's.
constexpr int kSilentRise = -4;

template <typename PlaceOf>
void addPrograms(FileReport& report, const ProgramHunt& hunt, PlaceOf placeOf) {
    // Each program's place is worked out from its sync bit; placeOf hides whether the file has a
    // clock.
    for (const Program& p : hunt.programs) report.programs.push_back({p, placeOf(p.syncBit)});
    report.stoppedEarly = hunt.stoppedEarly;
}

// A loader hunts for the first 0xA5 in any eight bits: one before the first
// program locks onto noise.
std::size_t falseSyncBefore(const BitView& bits, const FileReport& report) {
    // bits.count, one past the last bit, stands for "none", so callers test with < before placing
    // it.
    if (report.programs.empty()) return bits.count;
    const std::size_t first = firstSyncPattern(bits);
    // A match at the program's own sync bit is the real one: with syncBit 900, a match at 310 is
    // returned, one at 900 is not.
    return first < report.programs.front().program.syncBit ? first : bits.count;
}

}  // namespace

FileReport recordingFindings(const std::string& name, const RecordingBits& bits) {
    FileReport report;
    report.name = name;
    report.kind = FileKind::Recording;
    const BitTrack& track = bits.track;
    const BitView view{track.packed.data(), track.count};
    const auto placeOf = [&](std::size_t bit) {
        return Place{static_cast<double>(track.clockAt(bit)) / bits.rate, bit};
    };
    addPrograms(report, findPrograms(view, false), placeOf);

    const std::size_t falseSync = falseSyncBefore(view, report);
    if (falseSync < view.count)
        report.note = "the converter's CAS image of this recording opens at a false sync byte at " +
                      placeText(FileKind::Recording, placeOf(falseSync)) +
                      ", before program 1, and will not load: --extract writes each program's own image";
    if (report.programs.empty()) {
        // The empty track must be ruled out first, or track.count - 1 below would wrap around.
        // edgeMin is a rise held as a negative: -3 is silent and reported as 3, -4 is not silent.
        if (track.count == 0)
            report.problem = "no pulses at all (no bit cell could be read)";
        else if (bits.edges.stats.edgeMin > kSilentRise)
            report.problem = "the recording is silent (its steepest rise is " +
                             std::to_string(-int{bits.edges.stats.edgeMin}) + ")";
        else
            report.problem = "no sync byte after a leader anywhere; pulses from " +
                             placeText(FileKind::Recording, placeOf(0)) + " to " +
                             placeText(FileKind::Recording, placeOf(track.count - 1));
    }
    return report;
}

FileReport imageFindings(const std::string& name, const std::vector<std::uint8_t>& image) {
    FileReport report;
    report.name = name;
    report.kind = FileKind::Image;
    const BitView view{image.data(), image.size() * 8};
    // An image carries no clock, so the seconds stay 0 and the bit index alone tells the place.
    addPrograms(report, findPrograms(view, true), [](std::size_t bit) { return Place{0, bit}; });
    const std::size_t falseSync = falseSyncBefore(view, report);
    if (falseSync < view.count)
        report.note = "a loader finds a false sync byte at " + placeText(FileKind::Image, {0, falseSync}) +
                      ", before program 1, and loads nothing useful: --extract writes each program's own image";
    if (report.programs.empty())
        report.problem = "no sync byte after a leader anywhere in " + countText(image.size()) +
                         (image.size() == 1 ? " byte" : " bytes");
    return report;
}
