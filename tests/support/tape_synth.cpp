/*
 * Renders tape bytes as pulses in PCM samples and wraps them in a WAV header, with small file
 * helpers beside it. tapeImage puts leader and sync byte before a payload, synthesiseSamples first
 * marks the frames where a pulse is high and then writes them out in the chosen width, and
 * waveFile adds the header. The same SynthFormat must go to both of the last two, or the header
 * will not match the samples.
 */
#include "tests/support/tape_synth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint64_t kCellMicros = 4000;     // one bit cell at 250 baud
constexpr std::uint64_t kDataMicros = 2000;     // data pulse after the clock pulse
constexpr std::uint64_t kPulseMicros = 200;     // how long a pulse stays high
constexpr std::uint64_t kSilenceMicros = 20000; // before the first and after the last cell

// resize and memcpy: vector::insert trips a false -Wstringop-overflow in g++ 12.
void appendBytes(Bytes& out, const std::uint8_t* from, std::size_t count) {
    // An empty vector's data() may be null, which memcpy must not be given.
    if (count == 0) return;
    const std::size_t at = out.size();
    out.resize(at + count);
    std::memcpy(out.data() + at, from, count);
}

void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Writes exactly four characters, without the terminating zero.
void putTag(Bytes& out, const char* tag) { appendBytes(out, reinterpret_cast<const std::uint8_t*>(tag), 4); }

}  // namespace

Bytes synthesiseSamples(const Bytes& tapeBytes, const SynthFormat& format) {
    const std::uint64_t rate = format.rate;
    // Rounds down to a whole frame. Each time is counted from the start of the recording, so the
    // rounding does not add up: at 11025 Hz a cell is 44.1 frames, and cells start at 220, 264,
    // 308 and so on, each less than one frame early.
    auto frameAt = [rate](std::uint64_t micros) { return micros * rate / 1000000; };
    const std::uint64_t bits = tapeBytes.size() * 8;
    const std::uint64_t frames = frameAt(2 * kSilenceMicros + bits * kCellMicros);
    // At 44100 Hz a pulse is 8 frames; at 4000 Hz 0.8 would round to 0 and the pulse would vanish,
    // hence the minimum of 1.
    const std::uint64_t width = std::max<std::uint64_t>(1, frameAt(kPulseMicros));

    std::vector<bool> high(frames, false);
    auto pulse = [&](std::uint64_t micros) {
        const std::uint64_t start = frameAt(micros);
        for (std::uint64_t f = start; f < start + width && f < frames; ++f) high[f] = true;
    };
    for (std::uint64_t i = 0; i < bits; ++i) {
        const std::uint64_t clock = kSilenceMicros + i * kCellMicros;
        pulse(clock);
        // Bit 0 of the count is the top bit of the first byte; a 0 bit has its clock pulse alone.
        if ((tapeBytes[i / 8] >> (7 - i % 8)) & 1) pulse(clock + kDataMicros);
    }

    Bytes out;
    out.reserve(frames * format.channels * (format.bits / 8));
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < format.channels; ++c) {
            // An 8-bit pulse rises by 100 from the midpoint 128, a 16-bit one by 22000 from -2000,
            // which is stored as 0xF830.
            if (format.bits == 8)
                out.push_back(high[f] ? 228 : 128);
            else
                put16(out, high[f] ? 20000 : static_cast<unsigned>(-2000) & 0xFFFF);
        }
    }
    return out;
}

Bytes waveFile(const SynthFormat& format, const Bytes& samples) {
    const unsigned blockAlign = format.channels * (format.bits / 8);
    Bytes out;
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header make 36.
    put32(out, static_cast<std::uint32_t>(36 + samples.size()));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    // Format 1 is uncompressed PCM.
    put16(out, 1);
    put16(out, format.channels);
    put32(out, format.rate);
    put32(out, format.rate * blockAlign);
    put16(out, blockAlign);
    put16(out, format.bits);
    putTag(out, "data");
    put32(out, static_cast<std::uint32_t>(samples.size()));
    appendBytes(out, samples.data(), samples.size());
    return out;
}

Bytes tapeImage(const Bytes& payload, std::size_t leaderBytes) {
    Bytes out(leaderBytes, 0x00);
    out.push_back(0xA5);
    appendBytes(out, payload.data(), payload.size());
    return out;
}

Bytes readFileBytes(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f) return out;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) appendBytes(out, chunk, n);
    std::fclose(f);
    return out;
}

bool writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also fail
    // itself when it writes out buffered bytes.
    return std::fclose(f) == 0 && ok;
}
