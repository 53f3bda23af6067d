#include "write/recording.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "tape/level1_signal.h"

namespace {

// Bytes gathered before they go to the sink.
constexpr std::size_t kBufferBytes = 1u << 20;

void le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t samplesAt(double seconds, std::uint64_t index, std::uint32_t rate) {
    // index × seconds × rate, rounded, without a running sum: no drift.
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(index) * seconds * rate));
}

}  // namespace

int peakForLevel(double levelDb, unsigned bits) {
    const double gain = std::pow(10.0, levelDb / 20);
    if (bits == 8) return std::clamp(static_cast<int>(std::lround(127 * gain)), 1, 127);
    return std::clamp(static_cast<int>(std::lround(32767 * gain)), 1, 16383);
}

std::uint64_t cellsSamples(std::uint64_t cells, std::uint32_t rate) {
    // 4 ms a cell: rate × 4 / 1000 samples, exact in integers.
    return (cells * rate * 4 + 500) / 1000;
}

std::uint64_t secondsSamples(double seconds, std::uint32_t rate) { return samplesAt(seconds, 1, rate); }

void SignalWriter::put(int value) {
    if (format.bits == 8) {
        buffer.push_back(static_cast<std::uint8_t>(128 + value));
    } else {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        buffer.push_back(static_cast<std::uint8_t>(v & 0xFF));
        buffer.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    ++samples;
    if (buffer.size() >= kBufferBytes) {
        failed |= !sink.write(sink.context, buffer.data(), buffer.size());
        buffer.clear();
    }
}

void SignalWriter::silence(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) put(0);
}

void SignalWriter::tape(const std::uint8_t* bytes, std::size_t count) {
    const std::uint32_t rate = format.rate;
    const auto lobe = std::max<std::uint64_t>(1, secondsSamples(kSignalLobeSeconds, rate));
    const std::uint64_t data = secondsSamples(kSignalDataSeconds, rate);
    const std::uint64_t cells = std::uint64_t{count} * 8;
    for (std::uint64_t k = 0; k < cells; ++k) {
        const unsigned bit = bytes[k / 8] >> (7 - k % 8) & 1u;
        const std::uint64_t length = cellsSamples(k + 1, rate) - cellsSamples(k, rate);
        for (std::uint64_t n = 0; n < length; ++n) {
            // The clock pulse at the cell's start, the data pulse of a 1 at its middle.
            const bool inClock = n < 2 * lobe;
            const bool inData = bit && n >= data && n < data + 2 * lobe;
            const std::uint64_t into = inClock ? n : n - data;
            put(inClock || inData ? (into < lobe ? format.peak : -format.peak) : 0);
        }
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
