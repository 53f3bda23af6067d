// Arbitrary bytes through the sound library's reading of a recording: what
// opens is read as its 16-bit WAV, decoded and reported; its samples never
// run past the length stated, a skip lands where reading would, and a
// damaged file still ends in a report.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "reading/report_text.h"
#include "reading/findings.h"
#include "reading/tape_bits.h"
#include "wav/sound_file.h"

namespace {

// The samples read at most: the fuzzer has little memory, and a file may
// state any length.
constexpr std::uint32_t kMaxDataSize = 1u << 20;

std::vector<std::uint8_t> readAll(ByteSource& source) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[4096];
    for (std::size_t n; bytes.size() < kMaxDataSize && (n = source.read(source.context, block, sizeof block)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFile memory{data, size};
    SoundOpen sound = openSound(memoryAccess(memory));
    if (sound.outcome != SoundOutcome::Ok) {
        if (sound.stream) std::abort();
        return 0;
    }
    WaveHeader header = sound.header;
    if (header.format.nBlockAlign != 2 * header.format.nChannels || header.format.wBitsPerSample != 16) std::abort();
    header.dataSize = std::min(header.dataSize, kMaxDataSize);
    ByteSource source = soundSamples(*sound.stream);
    const RecordingBits bits = decodeRecordingBits(source, header);
    const SoundState state = soundState(*sound.stream);
    if (bits.outcome == BitsOutcome::Ok) {
        FileReport report = recordingFindings("fuzz.flac", bits);
        report.format = sound.format;
        if (textReport(report, true).empty()) std::abort();
    }
    // Read again from the start: the same samples; then a skip to the middle.
    if (!rewindSound(*sound.stream)) return 0;
    source = soundSamples(*sound.stream);
    const std::vector<std::uint8_t> all = readAll(source);
    if (all.size() > sound.header.dataSize || all.size() % 2 != 0) std::abort();
    if (all.size() < 8 || !rewindSound(*sound.stream)) return 0;
    source = soundSamples(*sound.stream);
    const std::size_t half = all.size() / 2 / header.format.nBlockAlign * header.format.nBlockAlign;
    if (!source.skip(source.context, half)) std::abort();
    std::uint8_t byte = 0;
    // Coded formats seek to within a frame of their own: only whole files are held to the byte.
    if (sound.format.kind != SampleKind::Coded && !state.failed && !state.shortOfLength &&
        source.read(source.context, &byte, 1) == 1 && byte != all[half])
        std::abort();
    return 0;
}
