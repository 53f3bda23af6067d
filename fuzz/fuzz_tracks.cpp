// Arbitrary bytes as the recovery methods' tracks handed from the page's
// other instances: what is accepted is written again as one block that
// reads back as the same tracks, and every clock of every track can be
// walked without reading past its arrays.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recover/track_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::vector<MethodTrack>> tracks = tracksFromBytes(data, size);
    if (!tracks) return 0;
    const std::vector<std::uint8_t> again = trackBytes(*tracks);
    const std::optional<std::vector<MethodTrack>> back = tracksFromBytes(again.data(), again.size());
    if (!back || back->size() != tracks->size() || trackBytes(*back) != again) std::abort();
    for (const MethodTrack& t : *tracks) {
        ClockWalk walk{t.bits};
        for (std::size_t i = 0; i < t.bits.count; ++i) walk.step();
        if (t.bits.count) (void)t.bits.clockAt(t.bits.count - 1);
    }
    return 0;
}
