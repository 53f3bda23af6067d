// Arbitrary bytes through the checker's reading: as a CAS image, and, when
// they open like a WAV file, as a recording. Every input ends in a report;
// a recording's bits must be the converter's, and every program found must
// stand where the stream holds its sync byte.
#include <cstdint>
#include <cstdlib>

#include "reading/report_text.h"
#include "reading/damage.h"
#include "reading/findings.h"
#include "reading/input_kind.h"
#include "level1/listing_text.h"
#include "reading/recovered.h"
#include "tape/format_check.h"
#include "tape/highspeed_signal.h"
#include "tape/sync_framer.h"
#include "tests/support/memory_sink.h"
#include "tests/support/reference.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

// Larger declared data chunks are passed over: the fuzzer has little memory.
constexpr std::uint32_t kMaxDataSize = 1u << 20;

void checkReport(const FileReport& report, const BitView& bits) {
    for (const CheckedProgram& c : report.programs) {
        const Program& p = c.program;
        // A Level II or Model III program: its sync byte, and the bits its bytes take.
        if (c.baud != kLevel1Baud) {
            const bool high = c.baud == kHighSpeedBaud;
            if (p.syncBit + 8 > bits.count || byteAt(bits, p.syncBit) != (high ? kHighSpeedSync : kSyncByte)) std::abort();
            if (p.endBit != p.syncBit + 8 + (high ? kHighSpeedFrameBits : 8) * c.level2Bytes.size() || p.endBit > bits.count)
                std::abort();
            if (isGood(c) && c.level2.bytes != c.level2Bytes.size()) std::abort();
            continue;
        }
        if (p.syncBit + 8 > bits.count || byteAt(bits, p.syncBit) != kSyncByte) std::abort();
        if (p.endBit > bits.count || p.endBit < p.syncBit + 8) std::abort();
        if (p.status == ProgramStatus::Good && (!p.checksumArrived || p.memory.size() != programLength(p)))
            std::abort();
        if (programImage(p).size() != 256 + p.headerBytes + p.memory.size() + p.checksumArrived) std::abort();
    }
    if (textReport(report, true).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What the first bytes say, and the recipe for a WAV file: within the bytes given.
    if (sniffInput(data, size) == InputKind::Empty && size != 0) std::abort();
    waveAdvice(data, size, "fuzz.wav");
    // As a listing to write: what reads is a complete program that fits.
    const ListingText text = readListingText(std::string(data, data + size), kBasicStart);
    if (text.error.empty() &&
        (!parseListing(text.memory.data(), text.memory.size()).complete || kBasicStart + text.memory.size() > kMemoryTop))
        std::abort();
    const Bytes image(data, data + size);
    checkReport(imageFindings("fuzz.cas", image), {image.data(), image.size() * 8});

    MemoryReader reader{data, size, 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    if (header.outcome != HeaderOutcome::Ok || checkFormat(header.format) != FormatCheck::Ok) return 0;
    if (header.dataSize > kMaxDataSize) return 0;
    const std::size_t at = reader.pos < size ? static_cast<std::size_t>(reader.pos) : size;
    const RecordingBits bits = decodeRecordingBits(source, header);
    if (bits.outcome != BitsOutcome::Ok) return 0;
    const BitView view{bits.track.packed.data(), bits.track.count};
    FileReport report = recordingFindings("fuzz.wav", bits);
    checkReport(report, view);

    // Every recovery method over the same samples: what they find merges
    // into a report that still holds together.
    MemoryReader again{data, size, 0};
    ByteSource second = memorySource(again);
    readWaveHeader(second);
    const std::vector<MethodTrack> tracks = recoverTracks(second, header);
    for (const MethodTrack& t : tracks)
        if (t.doubtful.size() != t.bits.count || t.bits.steps.size() != t.bits.count) std::abort();
    mergeRecovered(report, tracks, header.format.nSamplesPerSec);
    for (const CheckedProgram& c : report.programs)
        if (!c.method.empty() && !c.doubtful && !passesForRecovered(c.program)) std::abort();
    // Stretches no program accounts for, and the faults of each bad program
    // from the samples read again.
    std::vector<const BitTrack*> all{&bits.track};
    for (const MethodTrack& t : tracks) all.push_back(&t.bits);
    addUnread(report, all, header.format.nSamplesPerSec);
    for (std::size_t i = 1; i < report.unread.size(); ++i)
        if (report.unread[i].from < report.unread[i - 1].to) std::abort();
    MemoryReader third{data, size, 0};
    placeFaults(report, bits.track, bits.timed, header, -int{bits.edges.pulseThreshold}, [&](ByteSource& s) {
        third = {data, size, 0};
        s = memorySource(third);
        return readWaveHeader(s).outcome == HeaderOutcome::Ok;
    });
    for (const CheckedProgram& c : report.programs) {
        if (c.faults.size() > kMostFaults) std::abort();
        for (std::size_t i = 1; i < c.faults.size(); ++i)
            if (c.faults[i].frame < c.faults[i - 1].frame) std::abort();
    }
    if (textReport(report, true).empty()) std::abort();

    // The same bits through the framer give the converter's image.
    if (bits.track.count >= kSteadyOnesKept) return 0;
    Bytes replayed;
    auto framer = memoryFramer(replayed);
    for (std::size_t i = 0; i < view.count; ++i) pushBit(*framer, bitAt(view, i));
    flushFramer(*framer);
    if (replayed != referenceConversion(Bytes(data + at, data + size), header.dataSize, header.format).image)
        std::abort();
    return 0;
}
