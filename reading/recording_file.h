// A file read as a recording: the converter's header rules and its reader
// for the WAV files it reads as meant, the sound library (as their 16-bit
// WAV) for every other recording, then the exact decoding with the recovery
// methods and the level profile riding along.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "reading/damage.h"
#include "reading/input_kind.h"
#include "reading/level_profile.h"
#include "reading/tape_report.h"
#include "reading/tape_bits.h"
#include "recover/recovery.h"
#include "wav/sound_file.h"
#include "wav/wave_header.h"

struct CheckedRecording {
    FileReport report;
    WaveHeader header{};
    RecordingBits bits;
    std::vector<MethodTrack> methods;     // with --recover
    std::optional<LevelProfile> profile;  // with --picture or --html
};

struct RecordingRead {
    bool isRecording = false;  // a WAV by its first bytes, or a file the sound library reads
    CheckedRecording recording;
    SoundOpen sound;       // read through the sound library
    SampleRewind rewind;   // the samples again from the first
};

// A report of a file that was refused or could not be read.
FileReport unreadableFile(const std::string& name, FileKind kind, const std::string& why);

// The file whose first `count` bytes are `start` (read from it already), of
// the kind they tell, as a recording; not one when it is neither a WAV nor
// anything the sound library reads. With `profileColumns`, the level profile
// of the side is gathered too, that many columns across. With `shareCores`,
// a WAV file on disk on a processor with a core to spare, the recovery
// methods read it on a thread of their own while the exact decoding reads,
// and are stopped where they are not needed: the report is the same.
RecordingRead readRecording(const std::string& name, std::FILE* file, const std::uint8_t* start, std::size_t count,
                            InputKind kind, bool recover, std::size_t profileColumns, bool shareCores = true);

// The file again from its start, past its header (read and accepted before).
bool readFromStart(std::FILE* file, ByteSource& source);

// The recovery methods' tracks of a WAV file that the converter's reader
// reads, from its start, as the thread beside the exact decoding reads
// them: part `part` of `parts` of those methods (in the page, each part by
// an instance of the checker of its own); none for any other file.
std::optional<std::vector<MethodTrack>> tracksOfFile(std::FILE* file, unsigned part = 0, unsigned parts = 1);
