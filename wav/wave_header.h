// The RIFF/WAVE header: "RIFF", "WAVE", a "fmt " chunk of at most 18 bytes
// and the "data" chunk header, in that order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wav/byte_source.h"

// The fmt chunk's body in the WAVEFORMATEX layout; fields a short body does
// not reach stay zero.
struct WaveFormat {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};

enum class HeaderOutcome { Ok, NotProper, FmtTooLarge };

struct WaveHeader {
    HeaderOutcome outcome;
    WaveFormat format;
    std::uint32_t dataSize;  // size field of the "data" chunk header
};

// Reads from offset 0 and, when Ok, leaves the source at the first sample byte.
WaveHeader readWaveHeader(ByteSource& source);

// What a refused header says of the input, after its name: "is not a proper WAV file!".
const char* headerRefusal(HeaderOutcome outcome);

// Bytes a file must start with to count as a WAV recording: "RIFF", the
// RIFF size, "WAVE".
constexpr std::size_t kWaveSignatureSize = 12;

// Whether a file's first bytes are those of a WAV recording, whatever follows.
bool isWaveSignature(const std::uint8_t* bytes, std::size_t count);
