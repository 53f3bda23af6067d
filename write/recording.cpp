#include "write/recording.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "tape/level1_signal.h"
#include "tape/highspeed_signal.h"
#include "tape/level2_signal.h"
#include "tape/sync_framer.h"

namespace {

// A lobe of one sample (500 baud at 11,025 Hz) slips between the samples a
// machine takes of its input once a tape runs a little fast: two at least.
constexpr std::uint64_t kLeastLobeSamples = 2;

// Bytes gathered before they go to the sink.
constexpr std::size_t kBufferBytes = 1u << 20;

// Least significant byte first, as WAV wants: 44100 in 4 bytes gives 44 AC 00 00. Higher bytes of
// the value are dropped.
void le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// At -6 dB the gain is 0.501: 64 in 8 bits, and 16422 in 16 bits, cut to 16383. The lower bound of
// 1 keeps a pulse from rounding away to silence.
int peakForLevel(double levelDb, unsigned bits) {
    const double gain = std::pow(10.0, levelDb / 20);
    if (bits == 8) return std::clamp(static_cast<int>(std::lround(127 * gain)), 1, 127);
    return std::clamp(static_cast<int>(std::lround(32767 * gain)), 1, 16383);
}

const PulseShape kLevel1Pulses{250, kSignalDataSeconds, kSignalLobeSeconds, 0};
const PulseShape kLevel2Pulses{kLevel2Baud, kLevel2DataSeconds, kLevel2LobeSeconds, kLevel2SyncPauseSeconds};

namespace {

// The cell after which the pause comes: the sync byte's last, after a leader of zero bytes.
std::uint64_t pauseAfterCell(const std::uint8_t* bytes, std::size_t count, const PulseShape& shape) {
    if (shape.syncPauseSeconds <= 0) return 0;
    std::size_t i = 0;
    while (i < count && bytes[i] == 0) ++i;
    return i < count && bytes[i] == kSyncByte ? std::uint64_t{i + 1} * 8 : 0;
}

}  // namespace

// Rounded to the nearest sample. At 44100 and 250 baud a cell is 176.4 samples, so cells start at
// 0, 176, 353 and 529, and the error never adds up.
std::uint64_t cellsSamples(std::uint64_t cells, std::uint32_t rate, unsigned baud) {
    // A cell of 1 / baud s: rate / baud samples, exact in integers.
    return (cells * rate + baud / 2) / baud;
}

std::uint64_t secondsSamples(double seconds, std::uint32_t rate) {
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

std::uint64_t pulsesSamples(const std::uint8_t* bytes, std::size_t count, std::uint32_t rate, const PulseShape& shape) {
    const std::uint64_t cells = cellsSamples(std::uint64_t{count} * 8, rate, shape.baud);
    return cells + (pauseAfterCell(bytes, count, shape) ? secondsSamples(shape.syncPauseSeconds, rate) : 0);
}

std::uint8_t* SignalWriter::room(std::size_t count, bool silent) {
    const std::size_t width = format.bits == 8 ? 1 : 2;
    if (buffer.size() + count * width > kBufferBytes && !buffer.empty()) {
        failed |= !sink.write(sink.context, buffer.data(), buffer.size());
        buffer.clear();
    }
    const std::size_t at = buffer.size();
    // Silence: 128 in 8 bits, 0 in 16; room to be written over needs none.
    if (buffer.capacity() < at + count * width) buffer.reserve(std::max(kBufferBytes, at + count * width));
    buffer.resize(at + count * width, silent && format.bits == 8 ? 128 : 0);
    samples += count;
    return buffer.data() + at;
}

// A square from `at`: `high` samples at the peak, then down to `length` at
// the negative peak. A pulse is two lobes so, a 1500-baud cycle its halves.
void SignalWriter::square(std::uint8_t* at, std::uint64_t high, std::uint64_t length) const {
    // The caller must have room for length samples. In 16 bits the low byte goes first: -16383 is
    // stored as 01 C0.
    for (std::uint64_t n = 0; n < length; ++n) {
        const int v = n < high ? format.peak : -format.peak;
        if (format.bits == 8) {
            at[n] = static_cast<std::uint8_t>(128 + v);
        } else {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            at[2 * n] = static_cast<std::uint8_t>(u & 0xFF);
            at[2 * n + 1] = static_cast<std::uint8_t>(u >> 8);
        }
    }
}

void SignalWriter::silence(std::uint64_t count) {
    while (count > 0) {
        // At most half the buffer's bytes in samples, so a chunk fits it at 2 bytes each; room's
        // fill is already silence.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferBytes / 2));
        room(n);
        count -= n;
    }
}

void SignalWriter::tape(const std::uint8_t* bytes, std::size_t count, const PulseShape& shape) {
    const std::uint32_t rate = format.rate;
    const std::size_t width = format.bits == 8 ? 1 : 2;
    const auto lobe = std::max<std::uint64_t>(kLeastLobeSamples, secondsSamples(shape.lobeSeconds, rate));
    const std::uint64_t data = secondsSamples(shape.dataSeconds, rate);
    const std::uint64_t cells = std::uint64_t{count} * 8;
    const std::uint64_t pauseAfter = pauseAfterCell(bytes, count, shape);
    // A cell is one of few lengths (rate / baud, rounded either way), and a 0
    // or a 1: each drawn once, then copied.
    struct Drawn {
        std::size_t length;
        unsigned bit;
        std::vector<std::uint8_t> samples;
    };
    std::vector<Drawn> drawn;
    const auto cellOf = [&](std::size_t length, unsigned bit) -> const std::vector<std::uint8_t>& {
        for (const Drawn& d : drawn)
            if (d.length == length && d.bit == bit) return d.samples;
        std::vector<std::uint8_t> cell(length * width, format.bits == 8 ? 128 : 0);
        const std::uint64_t clockLobe = std::min<std::uint64_t>(lobe, length / 2);
        square(cell.data(), clockLobe, 2 * clockLobe);
        if (bit && data + 2 * lobe <= length) square(cell.data() + data * width, lobe, 2 * lobe);
        drawn.push_back({length, bit, std::move(cell)});
        return drawn.back().samples;
    };
    for (std::uint64_t k = 0; k < cells; ++k) {
        if (pauseAfter && k == pauseAfter) silence(secondsSamples(shape.syncPauseSeconds, rate));
        // Each cell from its own index: a side of any length keeps time.
        const auto length =
            static_cast<std::size_t>(cellsSamples(k + 1, rate, shape.baud) - cellsSamples(k, rate, shape.baud));
        const std::vector<std::uint8_t>& cell = cellOf(length, bytes[k / 8] >> (7 - k % 8) & 1u);
        std::memcpy(room(length, false), cell.data(), cell.size());
    }
}

namespace {

// A 1's cycle is this many samples at kCycleRate; a 0's twice as many.
constexpr std::uint64_t kShortCycle = 16, kCycleRate = 44100;

// The byte after which the pause comes: the first sync byte after the leader.
std::size_t syncIndex(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count && bytes[i] == kHighSpeedLeader) ++i;
    // count stands for "no sync byte right after the leader", and then no pause is made.
    return i < count && bytes[i] == kHighSpeedSync ? i : count;
}

// The sample at which the cycle after `units` 1's cycles' worth of bits starts.
std::uint64_t unitsSamples(std::uint64_t units, std::uint32_t rate) {
    return (units * kShortCycle * rate + kCycleRate / 2) / kCycleRate;
}

}  // namespace

std::uint64_t cyclesSamples(const std::uint8_t* bytes, std::size_t count, std::uint32_t rate) {
    std::uint64_t units = 0;
    // A byte costs 8 units and one more for each 0 bit: 0x55 is 12 units, or 192 samples at 44100.
    for (std::size_t i = 0; i < count; ++i) units += 8 + (8 - static_cast<unsigned>(std::popcount(bytes[i])));
    return unitsSamples(units, rate) + (syncIndex(bytes, count) < count ? secondsSamples(kHighSpeedPauseSeconds, rate) : 0);
}

void SignalWriter::cycles(const std::uint8_t* bytes, std::size_t count) {
    const std::uint32_t rate = format.rate;
    const std::size_t sync = syncIndex(bytes, count);
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (int k = 7; k >= 0; --k) {
            const std::uint64_t length = (bytes[i] >> k & 1u) ? 1 : 2;
            const std::uint64_t from = unitsSamples(units, rate), to = unitsSamples(units + length, rate);
            units += length;
            const auto n = static_cast<std::size_t>(to - from);
            // An odd cycle gives its extra sample to the high half: 17 samples are 9 high and 8
            // low.
            square(room(n), (n + 1) / 2, n);
            // The pause follows the sync byte's last bit and is not counted in units, just as
            // cyclesSamples adds it apart.
            if (i == sync && k == 0) silence(secondsSamples(kHighSpeedPauseSeconds, rate));
        }
}

bool SignalWriter::finish() {
    if (!buffer.empty()) failed |= !sink.write(sink.context, buffer.data(), buffer.size());
    buffer.clear();
    return !failed;
}

std::vector<std::uint8_t> waveHeader(const SignalFormat& format, std::uint64_t samples) {
    const unsigned bytesPerSample = format.bits == 8 ? 1 : 2;
    const std::uint64_t data = samples * bytesPerSample;
    std::vector<std::uint8_t> h;
    for (const char c : std::string_view("RIFF")) h.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36.
    le(h, 36 + data, 4);
    for (const char c : std::string_view("WAVEfmt ")) h.push_back(static_cast<std::uint8_t>(c));
    le(h, 16, 4);
    le(h, 1, 2);  // PCM
    le(h, 1, 2);  // mono
    le(h, format.rate, 4);
    le(h, std::uint64_t{format.rate} * bytesPerSample, 4);
    le(h, bytesPerSample, 2);
    le(h, format.bits, 2);
    for (const char c : std::string_view("data")) h.push_back(static_cast<std::uint8_t>(c));
    le(h, data, 4);
    return h;
}
