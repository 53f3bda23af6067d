// Recordings in the containers archives keep (WAV of any depth, RF64,
// Wave64, AIFF, FLAC, Ogg, MP3), read through libsndfile and handed on as
// what the converter would read from their 16-bit WAV: a header of 16-bit
// PCM, and the sample bytes of at most the first two channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "wav/byte_source.h"
#include "wav/wave_header.h"

// Bytes that can be read from anywhere: containers that keep their length
// or index at the end need it.
struct RandomAccess {
    void* context;
    std::int64_t (*size)(void* context);  // -1 when unknown
    // Moves to offset from SEEK_SET, SEEK_CUR or SEEK_END; the new place, or -1.
    std::int64_t (*seek)(void* context, std::int64_t offset, int whence);
    std::size_t (*read)(void* context, void* into, std::size_t count);
    std::int64_t (*tell)(void* context);
    // Null for bytes that are only read.
    std::size_t (*write)(void* context, const void* bytes, std::size_t count) = nullptr;
};

struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
RandomAccess memoryAccess(MemoryFile& file);
// A file opened for reading (or, to write, for update); it must be a regular file.
RandomAccess fileAccess(std::FILE* file);

// How a recording holds its samples.
enum class SampleKind { Integer, Float, Coded };

struct SoundFormat {
    std::string container;  // "FLAC", "WAV", "RF64", "Wave64", "AIFF", "Ogg Vorbis", "Ogg Opus", "MP3"
    SampleKind kind = SampleKind::Integer;
    unsigned bits = 0;  // of each stored sample; 0 for a coded (lossy) one
    std::uint32_t rate = 0;
    unsigned channels = 0;
    std::uint64_t frames = 0;  // as the file states
};

enum class SoundOutcome { Ok, NoLibrary, Refused };

struct SoundStream;
void closeSound(SoundStream* stream);
struct SoundCloser {
    void operator()(SoundStream* stream) const { closeSound(stream); }
};
using SoundHandle = std::unique_ptr<SoundStream, SoundCloser>;

struct SoundOpen {
    SoundOutcome outcome = SoundOutcome::NoLibrary;
    std::string why;  // Refused: the library's words
    SoundFormat format;
    WaveHeader header{};  // the 16-bit WAV the samples are read as
    SoundHandle stream;
};

// Whether this build reads anything but the converter's WAV files.
bool soundLibraryPresent();
// The library and its version, "libsndfile-1.2.0"; empty without it.
std::string soundLibraryVersion();

// Opens a recording; `access` must outlive the stream.
SoundOpen openSound(RandomAccess access);

// The 16-bit sample bytes from the stream's start, frame after frame, up
// to the header's data size; the source is the stream's own, valid while
// it lives. A rewind starts it over.
ByteSource soundSamples(SoundStream& stream);
bool rewindSound(SoundStream& stream);

// What the first reading showed of the file's state, after the samples were
// read to their end: frames that came, and whether the data broke off or
// was damaged before the length its header states.
struct SoundState {
    std::uint64_t framesRead = 0;
    bool shortOfLength = false;  // fewer frames came than the file states
    std::uint64_t statedFrames = 0;  // as the file states them (its header's, where it claims more)
    bool failed = false;         // the library found the data damaged
    std::uint64_t failedAt = 0;  // the frame it did so at, to within a block
    std::string why;             // its words, when it did
    bool unfinished = false;     // an Ogg stream without its last page: cut short
    bool cutToWave = false;      // longer than a WAV's 4 GiB of data: read to there
};
SoundState soundState(const SoundStream& stream);

// A FLAC file of mono samples at `rate`, stored in `bits` (16 or 24) from
// the 16-bit samples given: a square pulse is the same in 24 bits, its
// steps 256 times finer. Null when it cannot be made; `why` says why.
SoundHandle createFlac(RandomAccess access, std::uint32_t rate, unsigned bits, std::string& why);
// Little-endian 16-bit samples, a whole number of them.
bool writeSound(SoundStream& stream, const std::uint8_t* samples, std::size_t bytes);
// Writes what the encoder still holds and closes the file; false when that fails.
bool finishSound(SoundHandle stream, std::string& why);
