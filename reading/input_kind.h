// What a file is, told from its first bytes, before anything that is no WAV
// recording is read as a CAS image: the containers an archive holds, a text,
// nothing at all. And, for a WAV file the converter refuses or reads
// wrongly, the one conversion that fits it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class InputKind { Image, Empty, Text, Mp3, Flac, Ogg, Aiff, Wave64, Rf64, Mp4, OtherRiff };

// Bytes worth reading before the kind is told: a WAV file's chunks up to its
// samples, most often.
constexpr std::size_t kSniffBytes = 512;

InputKind sniffInput(const std::uint8_t* bytes, std::size_t count);

// "an MP3 file"; empty for an image.
const char* inputKindText(InputKind kind);

// What to do with a file of this kind: the command that converts it, with
// the file's own name, or a plain word when no conversion helps.
std::string conversionHint(InputKind kind, const std::string& name);

// Of a WAV file, from its first bytes: what in it the converter does not
// take, and the command that converts it; empty when nothing is found.
struct WaveAdvice {
    std::string finding;  // "it holds a LIST chunk before its samples"
    std::string command;  // "ffmpeg -i x.wav ... x-16bit.wav"
};
WaveAdvice waveAdvice(const std::uint8_t* bytes, std::size_t count, const std::string& name);
