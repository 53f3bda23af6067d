// The page's vector kernels against the plain loops, run in the page's own
// engine (node, the same WebAssembly). The edge pass: every layout,
// full-range samples whose edges wrap and quiet ones with spikes, whose
// threshold falls word by word. The recovery methods' working samples:
// every rate's grouping, each width and channel count, from an unaligned
// start. Prints what differs; exits 0 when nothing does.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "recover/working_signal.h"
#include "tape/edge_signal.h"

namespace {

// What one kernel run leaves behind. `pass` points into the two vectors beside it, so they must
// not reallocate while the kernel writes.
struct Out {
    std::vector<std::int16_t> packed;
    std::vector<std::uint64_t> kept;
    EdgePass pass;
};

Out run(EdgeKernel kernel, const std::vector<std::uint8_t>& frames, FrameLayout layout, std::size_t entries) {
    // Room for all entries to be kept. Both kernels start from the same zeros, so map words that
    // neither of them writes still compare equal.
    Out o{std::vector<std::int16_t>(entries, 0), std::vector<std::uint64_t>(keptMapWords(entries), 0), {}};
    o.pass = {o.packed.data(), o.kept.data(), 0, 0, kEdgeStatsStart};
    kernel(frames.data(), layout, entries, o.pass);
    // Cut to what was packed only after the kernel has run, so that main's == compares results and
    // not the unused tail.
    o.packed.resize(o.pass.packedCount);
    return o;
}

}  // namespace

int main() {
    // 77 differs from the 0 and 1 returned at the end, so a caller can tell a skipped run from
    // agreement or a difference.
    if (!vectorKernelInUse()) {
        std::puts("kernel: skipped: this build has no vector kernel");
        return 77;
    }
    int failed = 0, passed = 0;
    for (FrameLayout layout : {FrameLayout::Mono8, FrameLayout::Mono16, FrameLayout::Stereo8, FrameLayout::Stereo16}) {
        for (bool quiet : {false, true}) {
            const std::size_t entries = 9 * kWordEntries + 300;
            // A fixed seed per layout and loudness: a failing case comes back with the same
            // samples on the next run.
            std::mt19937 random(static_cast<unsigned>(layout) * 2 + quiet + 1);
            // One frame more than the entries asked for. The kernels are given an entry count but
            // no buffer length, so the room they may read is settled here.
            std::vector<std::uint8_t> frames((entries + 1) * frameStep(layout));
            if (!quiet) {
                for (auto& b : frames) b = static_cast<std::uint8_t>(random());
                // 0x80 at gaps of 1 to 700 bytes: the midpoint of an 8-bit sample, or, as the high
                // byte of a 16-bit one, a value between -32768 and -32513.
                for (std::size_t i = 0; i < frames.size(); i += 1 + random() % 700) frames[i] = 0x80;
            } else {
                // Small values and spikes that grow: the threshold moves down a word at a time.
                const bool wide = layout == FrameLayout::Mono16 || layout == FrameLayout::Stereo16;
                for (std::size_t i = 0; i < frames.size(); i += wide ? 2 : 1) {
                    const unsigned r = random();
                    // Grows with the position in the buffer, from 0 to just under 30000; halfway
                    // through it is 15000.
                    const int spike = static_cast<int>(i * 30000 / frames.size());
                    // About one sample in 151 is a spike; the others lie between -32 and 31.
                    int v = r % 151 == 0 ? spike : static_cast<int>(r % 64) - 32;
                    // Division truncates towards zero, so the quiet values all become 128, and so
                    // do spikes below 256. A spike of 29999 gives 128 + 117 = 245.
                    if (!wide) v = 128 + v / 256;
                    frames[i] = static_cast<std::uint8_t>(v);
                    if (wide) frames[i + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            const Out plain = run(edgeBlocksPortable, frames, layout, entries);
            const Out vector = run(edgeBlocks, frames, layout, entries);
            // `entriesDone` is held against the count asked for, so a vector kernel that stops
            // early fails even if its output matches.
            const bool same = vector.pass.packedCount == plain.pass.packedCount && vector.packed == plain.packed &&
                              vector.kept == plain.kept && vector.pass.stats.edgeMin == plain.pass.stats.edgeMin &&
                              vector.pass.stats.edgeMax == plain.pass.stats.edgeMax &&
                              vector.pass.entriesDone == entries;
            std::printf("  %s: layout %d, %s samples: %zu of %zu entries kept%s\n", same ? "ok" : "FAILED",
                        static_cast<int>(layout), quiet ? "quiet" : "full-range", plain.pass.packedCount, entries,
                        same ? "" : ", the vector kernel differs from the plain loop");
            ++(same ? passed : failed);
        }
    }
    std::mt19937 random(9);
    std::vector<std::uint8_t> bytes(40000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    int sumsFailed = 0, sums = 0;
    for (std::uint32_t rate : {8000u, 11025u, 22050u, 44100u, 48000u, 96000u, 192000u, 33075u})
        for (unsigned bits : {8u, 16u})
            for (unsigned channels : {1u, 2u}) {
                WaveFormat format{};
                format.nChannels = static_cast<std::uint16_t>(channels);
                format.wBitsPerSample = static_cast<std::uint16_t>(bits);
                format.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
                format.nSamplesPerSec = rate;
                const WorkingFormat f = workingFormat(format);
                // Whole groups of `factor` frames, less one group to leave room for the start at
                // byte 1. With a step of 4 and a factor of 2, 40000 bytes hold 10000 frames; 9998
                // are used, ending at byte 39993.
                const std::size_t frames = bytes.size() / f.step / f.factor * f.factor - f.factor;
                std::vector<std::int32_t> fast(frames / f.factor), plain(frames / f.factor);
                workingSamples(bytes.data() + 1, frames, f, fast.data());  // unaligned on purpose
                workingSamplesPortable(bytes.data() + 1, frames, f, plain.data());
                ++sums;
                if (fast != plain) {
                    ++sumsFailed;
                    std::printf("  FAILED: working samples at %u Hz, %u-bit, %u channels differ from the plain loop\n",
                                rate, bits, channels);
                }
            }
    std::printf("  %s: working samples of %d formats as the plain loop gives them\n", sumsFailed ? "FAILED" : "ok", sums);
    // All 32 formats count as one check, beside the eight of the edge pass.
    ++(sumsFailed ? failed : passed);
    std::printf("kernel: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
