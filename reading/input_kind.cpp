/*
 * Tells a file's kind from the tags and byte patterns at its start, and words the advice that goes
 * with it: what the file is, and a sox or ffmpeg command line naming the user's own file. The kind
 * that sniffInput settles on is what inputKindText and conversionHint switch on, while waveAdvice
 * walks a WAV file's chunks by itself. Commands are only built as text here, none is run. No state
 * is kept between calls.
 */
#include "reading/input_kind.h"

#include <cctype>
#include <cstring>

#include "paths/command_line.h"
#include "platform/platform.h"

namespace {

// The length is checked before the bytes are compared, so a file too short to hold the tag simply
// does not match, and callers need no size test of their own.
bool tagAt(const std::uint8_t* bytes, std::size_t count, std::size_t at, const char* tag) {
    const std::size_t n = std::strlen(tag);
    return at + n <= count && std::memcmp(bytes + at, tag, n) == 0;
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// Printable ASCII, blanks and line ends, or UTF-8, in every byte seen.
bool looksLikeText(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F)) continue;
        // Turns away the remaining control bytes, zero among them, as well as stray continuation
        // bytes and leads that UTF-8 never uses. A single such byte makes the whole buffer no
        // text.
        if (c < 0xC2 || c > 0xF4) return false;
        const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A character cut off by the end of the buffer still passes, since only the first bytes of
        // a file may be given. For 0xE2 as the last byte, length is 3 and neither k is checked.
        for (std::size_t k = 1; k < length; ++k)
            if (i + k < count && (bytes[i + k] & 0xC0) != 0x80) return false;
        i += length - 1;
    }
    return true;
}

// A name as a shell takes it: in double quotes when it holds anything but
// letters, digits and . _ - / \ :
std::string quoted(const std::string& name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || std::strchr("._-/\\:", c) != nullptr) || u >= 0x80) return "\"" + name + "\"";
    }
    return name;
}

// The converted file's name: beside the input, as NAME.wav, or NAME-16bit.wav
// when the input already has the extension.
std::string convertedName(const std::string& name) {
    const PathParts parts = splitPath(name, isAnsiLeadByte);
    const std::string base = parts.baseName.empty() ? "tape" : parts.baseName;
    return parts.drive + parts.directory + base + (asciiLower(parts.extension) == ".wav" ? "-16bit.wav" : ".wav");
}

// The README's recipes, with the file's own names: sox to 16 bits, and
// ffmpeg to a WAV with no metadata chunk.
std::string soxCommand(const std::string& type, const std::string& name) {
    // `type` is either empty or ends in a blank, as in "-t mp3 ", because the file name follows it
    // directly.
    return "sox " + type + quoted(name) + " -b 16 " + quoted(convertedName(name));
}
std::string ffmpegCommand(const std::string& name) {
    return "ffmpeg -i " + quoted(name) + " -map_metadata -1 -fflags +bitexact -c:a pcm_s16le " + quoted(convertedName(name));
}

// sox's name of a container, for a file whose extension does not say it.
const char* soxType(InputKind kind) {
    switch (kind) {
        case InputKind::Mp3: return "mp3";
        case InputKind::Flac: return "flac";
        case InputKind::Ogg: return "ogg";
        case InputKind::Aiff: return "aiff";
        case InputKind::Wave64: return "w64";
        default: return nullptr;
    }
}

}  // namespace

// The container tags are tried before the text check because most are printable themselves: a
// buffer holding just "OggS" would otherwise pass as text. What matches nothing falls through to
// Image, so that answer means unrecognised, not confirmed.
InputKind sniffInput(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return InputKind::Empty;
    // Without an ID3 tag, an MP3 frame opens with eleven set bits: 0xFF 0xFB passes, as 0xFB &
    // 0xE0 is 0xE0. A run of 0xFF bytes is kept out by the last test.
    if (tagAt(bytes, count, 0, "ID3") || (count >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && bytes[1] != 0xFF))
        return InputKind::Mp3;
    if (tagAt(bytes, count, 0, "fLaC")) return InputKind::Flac;
    if (tagAt(bytes, count, 0, "OggS")) return InputKind::Ogg;
    if (tagAt(bytes, count, 0, "FORM") && (tagAt(bytes, count, 8, "AIFF") || tagAt(bytes, count, 8, "AIFC")))
        return InputKind::Aiff;
    if (tagAt(bytes, count, 0, "riff") && tagAt(bytes, count, 24, "wave")) return InputKind::Wave64;
    if (tagAt(bytes, count, 0, "RF64") || tagAt(bytes, count, 0, "BW64")) return InputKind::Rf64;
    if (tagAt(bytes, count, 4, "ftyp")) return InputKind::Mp4;
    // "WAVE" is not looked for, so a plain WAV file given here would also come out as OtherRiff:
    // the caller has to tell those apart first.
    if (tagAt(bytes, count, 0, "RIFF")) return InputKind::OtherRiff;
    // A CAS image opens with leader bytes: zeros, never text.
    if (looksLikeText(bytes, count)) return InputKind::Text;
    return InputKind::Image;
}

const char* inputKindText(InputKind kind) {
    switch (kind) {
        case InputKind::Image: return "";
        case InputKind::Empty: return "an empty file";
        case InputKind::Text: return "a text file";
        case InputKind::Mp3: return "an MP3 file";
        case InputKind::Flac: return "a FLAC file";
        case InputKind::Ogg: return "an Ogg file";
        case InputKind::Aiff: return "an AIFF file";
        case InputKind::Wave64: return "a Wave64 file";
        case InputKind::Rf64: return "an RF64 file";
        case InputKind::Mp4: return "an MP4 (AAC) file";
        case InputKind::OtherRiff: return "a RIFF file that holds no WAVE";
    }
    return "";
}

std::string conversionHint(InputKind kind, const std::string& name) {
    switch (kind) {
        case InputKind::Empty:
        case InputKind::Text:
        case InputKind::OtherRiff: return "nothing on it can be read as a tape";
        // These two have no name in soxType, so they go to ffmpeg.
        case InputKind::Rf64:
        case InputKind::Mp4: return "convert it first: " + ffmpegCommand(name);
        default: break;
    }
    const PathParts parts = splitPath(name, isAnsiLeadByte);
    const char* type = soxType(kind);
    // A container under a name that says otherwise needs its type named.
    std::string given = std::string("-t ") + (type ? type : "") + " ";
    const std::string ext = asciiLower(parts.extension);
    // For an MP3, "song.mp3" needs no type and gives "sox song.mp3 -b 16 song.wav"; "song.dat"
    // keeps "-t mp3 " before its name.
    if (type && (ext == std::string(".") + type || (kind == InputKind::Ogg && ext == ".opus") ||
                 (kind == InputKind::Aiff && (ext == ".aif" || ext == ".aifc"))))
        given.clear();
    return "convert it first: " + soxCommand(given, name);
}

// Expects the RIFF header to be checked already, as the walk starts at byte 12 without looking at
// it. The first finding wins. An empty result can also mean that the bytes ran out before the
// samples.
WaveAdvice waveAdvice(const std::uint8_t* bytes, std::size_t count, const std::string& name) {
    WaveAdvice advice;
    // The chunks after "WAVE", each read field by field, up to the samples.
    for (std::uint64_t at = 12; at + 8 <= count;) {
        const std::uint8_t* chunk = bytes + at;
        const std::uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) break;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below reach to byte 16 of the body; a chunk shorter than that, or
            // cut off by the buffer, ends the walk with no finding.
            if (at + 8 + 16 > count || size < 16) break;
            const std::uint8_t* body = chunk + 8;
            const unsigned tag = le16(body), bits = le16(body + 14);
            if (tag == 0xFFFE) advice.finding = "its samples are in the extensible layout";
            else if (tag == 3) advice.finding = "its samples are floating point";
            else if (bits != 8 && bits != 16) advice.finding = "its samples are " + std::to_string(bits) + "-bit";
            if (!advice.finding.empty()) {
                advice.command = soxCommand("", name);
                return advice;
            }
        } else {
            std::string tag(reinterpret_cast<const char*>(chunk), 4);
            // The tag goes into a message, so bytes that do not print become '?'.
            for (char& c : tag)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
            advice.finding = "it holds a " + tag + " chunk before its samples";
            advice.command = ffmpegCommand(name);
            return advice;
        }
        // RIFF pads a chunk of odd size with one byte that its size leaves out: size 5 moves on by
        // 14. In 64 bits, a huge size ends the loop instead of wrapping back into the buffer.
        at += 8 + std::uint64_t{size} + (size & 1);
    }
    return advice;
}
