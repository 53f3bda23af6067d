// Files told by their first bytes, and the conversion each is given.
#include "reading/input_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies by iterators, so zero bytes inside the string are kept and a char such as '\xFF' becomes
// 255 whether or not char is signed.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(InputKind, EachContainerByItsFirstBytes) {
    struct Case {
        // A std::string built with an explicit length can hold zero bytes, as the AIFF and MP4
        // cases need.
        std::string bytes;
        InputKind kind;
    };
    // Some literals are split after a hex escape, since the A of AIFC or the f of ftyp would
    // otherwise be read as more hex digits. Four 0xFF bytes must not pass for MP3, though they
    // start like its frames, and Cyrillic in UTF-8 is still text.
    const Case cases[] = {
        {"", InputKind::Empty},
        {"ID3\x04", InputKind::Mp3},
        {"\xFF\xFB\x90\x64", InputKind::Mp3},
        {"fLaC", InputKind::Flac},
        {"OggS", InputKind::Ogg},
        {std::string("FORM\0\0\0\x10" "AIFC", 12), InputKind::Aiff},
        // The riff GUID, a 64-bit size, the wave GUID.
        {std::string("riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\0\0", 16) + std::string(8, '\x10') + "wave",
         InputKind::Wave64},
        {"RF64", InputKind::Rf64},
        {std::string("\0\0\0\x20" "ftypM4A ", 12), InputKind::Mp4},
        {"RIFF\x10\0\0\0AVI ", InputKind::OtherRiff},
        {"10 PRINT \"HI\"\r\n20 GOTO 10\n", InputKind::Text},
        {"Кассета 1\n", InputKind::Text},
        {std::string(64, '\0') + "\xA5\x42", InputKind::Image},
        {"\xFF\xFF\xFF\xFF", InputKind::Image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<std::uint8_t> b = bytesOf(c.bytes);
        EXPECT_EQ(sniffInput(b.data(), b.size()), c.kind);
    }
}

TEST(InputKind, TheConversionNamesTheFileAndLeavesItWhole) {
    // A plain name goes into the command bare; the path below is quoted because it holds a space.
    EXPECT_EQ(conversionHint(InputKind::Mp3, "side.mp3"), "convert it first: sox side.mp3 -b 16 side.wav");
    // A WAV name: the type said, and a new name, so that the input is not written over.
    EXPECT_EQ(conversionHint(InputKind::Flac, "tapes/a b.wav"),
              "convert it first: sox -t flac \"tapes/a b.wav\" -b 16 \"tapes/a b-16bit.wav\"");
    // Text has no conversion, so the answer has no command and doesn't use the name.
    EXPECT_EQ(conversionHint(InputKind::Text, "x.wav"), "nothing on it can be read as a tape");
}

// A canonical header's first bytes with a fmt chunk of `fmt` and then `next`.
std::vector<std::uint8_t> waveStart(const std::vector<std::uint8_t>& fmt, const std::string& next) {
    // The length of 16 keeps the zeros in the size field. That size stays 0x40 whatever follows,
    // so it doesn't match the real length.
    std::vector<std::uint8_t> b = bytesOf(std::string("RIFF\x40\0\0\0WAVEfmt ", 16));
    // The low byte of a little-endian 32-bit size, with three zeros after it, so the fmt chunk
    // must be under 256 bytes; 16 and 40 are used here.
    b.push_back(static_cast<std::uint8_t>(fmt.size()));
    b.insert(b.end(), {0, 0, 0});
    b.insert(b.end(), fmt.begin(), fmt.end());
    const std::vector<std::uint8_t> n = bytesOf(next);
    b.insert(b.end(), n.begin(), n.end());
    return b;
}

TEST(InputKind, AWaveFileGetsTheRecipeThatFitsIt) {
    // PCM, one channel, 44100 Hz (0xAC44), 88200 bytes a second, 2 bytes a frame, 16 bits.
    const std::vector<std::uint8_t> pcm16 = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    std::vector<std::uint8_t> float32 = pcm16, pcm24 = pcm16, extensible(40, 0);
    // Offset 0 is the format tag and offset 14 the bit depth. The other fields keep their 16-bit
    // values, so the advice must come from these two.
    float32[0] = 3;
    float32[14] = 32;
    pcm24[14] = 24;
    // This one is 24-bit too, yet the finding must name the layout: the tag comes before the
    // depth.
    extensible[0] = 0xFE, extensible[1] = 0xFF, extensible[14] = 24;
    struct Case {
        std::vector<std::uint8_t> bytes;
        // Empty when the file needs no advice, and then the tool is empty as well.
        const char* finding;
        const char* tool;
    };
    const Case cases[] = {
        {waveStart(pcm16, std::string("data\x10\0\0\0", 8)), "", ""},
        {waveStart(pcm16, std::string("LIST\x04\0\0\0INFOdata", 16)), "it holds a LIST chunk before its samples", "ffmpeg"},
        {waveStart(float32, "data"), "its samples are floating point", "sox"},
        {waveStart(pcm24, "data"), "its samples are 24-bit", "sox"},
        {waveStart(extensible, "data"), "its samples are in the extensible layout", "sox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finding);
        const WaveAdvice a = waveAdvice(c.bytes.data(), c.bytes.size(), "in.wav");
        EXPECT_EQ(a.finding, c.finding);
        // The tool is the command's first word. For an empty command find gives npos, and substr
        // then returns the empty string.
        EXPECT_EQ(a.command.substr(0, a.command.find(' ')), c.tool);
    }
    // A size that runs past the bytes read is no reason to read further.
    std::vector<std::uint8_t> lying = waveStart(pcm16, "JUNK\xFF\xFF\xFF\xFF");
    // The chunk claims 4,294,967,295 bytes in a buffer of 44, and is still named from its header.
    EXPECT_EQ(waveAdvice(lying.data(), lying.size(), "in.wav").finding, "it holds a JUNK chunk before its samples");
}

}  // namespace
