/*
 * Parses a WAV header from a source that only moves forward, taking RIFF, WAVE, fmt and data in
 * that order and stopping at the first thing that does not fit. On success the source stands at
 * the first sample byte, so samples can be read straight on. After a refusal it stays wherever
 * parsing stopped, since nothing is put back.
 */
#include "wav/wave_header.h"

#include <cstring>

namespace {

constexpr std::size_t kChunkHeaderSize = 8;
// Largest fmt body: the 18-byte WAVEFORMATEX, cbSize included.
constexpr std::uint32_t kMaxFmtSize = 18;
// Smallest RIFF size still refused: "WAVE" plus the fmt and data headers
// of a canonical file with nothing after them.
constexpr std::uint32_t kMinRiffSize = 36;

struct ChunkHeader {
    std::uint8_t tag[4];
    std::uint32_t size;
};

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool readExactly(ByteSource& source, std::uint8_t* into, std::size_t count) {
    return source.read(source.context, into, count) == count;
}

bool readChunkHeader(ByteSource& source, ChunkHeader& header) {
    std::uint8_t bytes[kChunkHeaderSize];
    if (!readExactly(source, bytes, sizeof bytes)) return false;
    std::memcpy(header.tag, bytes, 4);
    header.size = le32(bytes + 4);
    return true;
}

// The array type admits only literals of four characters; their closing zero is not compared.
bool tagIs(const std::uint8_t* tag, const char (&literal)[5]) {
    return std::memcmp(tag, literal, 4) == 0;
}

WaveFormat parseFormat(const std::uint8_t* body) {
    WaveFormat format;
    format.wFormatTag = le16(body + 0);
    format.nChannels = le16(body + 2);
    format.nSamplesPerSec = le32(body + 4);
    format.nAvgBytesPerSec = le32(body + 8);
    format.nBlockAlign = le16(body + 12);
    format.wBitsPerSample = le16(body + 14);
    format.cbSize = le16(body + 16);
    return format;
}

}  // namespace

WaveHeader readWaveHeader(ByteSource& source) {
    // Starts as NotProper, so the early returns below refuse without setting anything.
    WaveHeader result{HeaderOutcome::NotProper, WaveFormat{}, 0};

    ChunkHeader riff;
    if (!readChunkHeader(source, riff) || !tagIs(riff.tag, "RIFF") || riff.size <= kMinRiffSize)
        return result;
    std::uint64_t remaining = riff.size;

    // Chunks before the form type are passed over.
    for (;;) {
        std::uint8_t tag[4];
        if (!readExactly(source, tag, sizeof tag)) return result;
        if (tagIs(tag, "WAVE")) break;
        std::uint8_t sizeBytes[4];
        if (!readExactly(source, sizeBytes, sizeof sizeBytes)) return result;
        const std::uint64_t skipped = le32(sizeBytes);
        if (!source.skip(source.context, skipped)) return result;
        // The sum is 64-bit and cannot wrap, and this test must come before the subtraction to
        // keep remaining from going below zero. With 100 remaining, a chunk of 20 leaves 72, while
        // one of 64 is refused because 64 + 36 reaches 100.
        if (remaining <= skipped + kMinRiffSize) return result;
        remaining -= skipped + kChunkHeaderSize;
    }

    ChunkHeader fmt;
    if (!readChunkHeader(source, fmt) || !tagIs(fmt.tag, "fmt ")) return result;
    // Must precede the read, as body has room for just kMaxFmtSize bytes.
    if (fmt.size > kMaxFmtSize) {
        result.outcome = HeaderOutcome::FmtTooLarge;
        return result;
    }
    // Zeroed because a shorter fmt chunk is accepted: a 16-byte one leaves cbSize at 0 instead of
    // indeterminate.
    std::uint8_t body[kMaxFmtSize] = {};
    if (!readExactly(source, body, fmt.size)) return result;

    ChunkHeader data;
    // Unlike before WAVE, no other chunk is passed over here: data has to follow fmt directly.
    if (!readChunkHeader(source, data) || !tagIs(data.tag, "data")) return result;

    result.outcome = HeaderOutcome::Ok;
    result.format = parseFormat(body);
    result.dataSize = data.size;
    return result;
}

bool isWaveSignature(const std::uint8_t* bytes, std::size_t count) {
    // The count is tested first, so short input is refused before its bytes are looked at. Bytes 4
    // to 7, the RIFF size, are not judged.
    return count >= kWaveSignatureSize && tagIs(bytes, "RIFF") && tagIs(bytes + 8, "WAVE");
}

// Any outcome but FmtTooLarge gets the second text, Ok included, so ask only about a refused
// header.
const char* headerRefusal(HeaderOutcome outcome) {
    return outcome == HeaderOutcome::FmtTooLarge ? "extra data in the fmt header!" : "is not a proper WAV file!";
}
