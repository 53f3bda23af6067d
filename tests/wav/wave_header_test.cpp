/*
 * Pins down which byte sequences readWaveHeader accepts, which outcome it gives for the others,
 * and when isWaveSignature recognises the start of a file. Most cases begin with a valid 44-byte
 * header held as HeaderPieces, change a piece or two, turn the result into bytes with build and
 * pass them through read, which wraps them in an in-memory source. Sizes written into the header
 * are independent of the bytes that follow, so a case can claim gigabytes without carrying them.
 */
#include "wav/wave_header.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tape_synth.h"

namespace {

// A header assembled from pieces, so that each case changes one thing.
struct HeaderPieces {
    std::string riffTag = "RIFF";
    // Written as it stands, not computed from the pieces: 1000 is more than the 44 bytes built,
    // and well above the limit of 36 that the cases below probe.
    std::uint32_t riffSize = 1000;
    std::string beforeWave;  // whole chunks passed over before "WAVE"
    std::string formType = "WAVE";
    std::string fmtTag = "fmt ";
    std::uint32_t fmtSize = 16;
    std::string fmtBody;  // defaults to a PCM body of fmtSize bytes
    std::string between;  // bytes between the fmt body and the data header
    std::string dataTag = "data";
    std::uint32_t dataSize = 4;
};

// Low byte first, as RIFF stores numbers: 1000 is 0x3E8 and gives E8 03 00 00. The braces list
// four chars, so zero bytes stay in the string.
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// The literal needs its explicit length of 18, since it holds zero bytes that would otherwise end
// it early. A smaller size cuts fields off the end.
std::string pcmBody(std::size_t size) {
    // 2 channels, 22050 Hz, 88200 bytes/s, block 4, 16 bits, cbSize 0
    std::string body("\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00\x00\x00", 18);
    body.resize(size, '\0');
    return body;
}

Bytes build(const HeaderPieces& p) {
    // The default body stops at 18 bytes even when fmtSize claims 20 or 40, so those cases carry
    // less than they announce. A custom fmtBody is used whole and does not adjust fmtSize; the two
    // must be kept in step by the case.
    const std::string body = p.fmtBody.empty() ? pcmBody(std::min<std::size_t>(p.fmtSize, 18)) : p.fmtBody;
    const std::string s = p.riffTag + le32(p.riffSize) + p.beforeWave + p.formType + p.fmtTag +
                          le32(p.fmtSize) + body + p.between + p.dataTag + le32(p.dataSize);
    return Bytes(s.begin(), s.end());
}

WaveHeader read(const Bytes& bytes, MemoryReader* readerOut = nullptr) {
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    // Copied only after the parse, so that the caller sees how far the reader advanced.
    if (readerOut) *readerOut = reader;
    return header;
}

TEST(ReadWaveHeader, CanonicalHeaderFillsTheFormatAndStopsAtTheSamples) {
    Bytes file = build({});
    // Four sample bytes follow the header, so a final position of 44 shows that reading stopped
    // there and not at the end of the input.
    file.insert(file.end(), {1, 2, 3, 4});
    MemoryReader reader{};
    const WaveHeader h = read(file, &reader);
    ASSERT_EQ(h.outcome, HeaderOutcome::Ok);
    EXPECT_EQ(h.format.wFormatTag, 1);
    EXPECT_EQ(h.format.nChannels, 2);
    EXPECT_EQ(h.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(h.format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(h.format.nBlockAlign, 4);
    EXPECT_EQ(h.format.wBitsPerSample, 16);
    EXPECT_EQ(h.dataSize, 4u);
    EXPECT_EQ(reader.pos, 44u);
}

TEST(ReadWaveHeader, ShortFmtBodyLeavesLaterFieldsZero) {
    HeaderPieces p;
    // Six bytes cover the tag, the channel count and 22 56, the low half of the rate. The missing
    // upper half is zero in the full header too, so the rate still reads 22050.
    p.fmtSize = 6;
    const WaveHeader h = read(build(p));
    ASSERT_EQ(h.outcome, HeaderOutcome::Ok);
    EXPECT_EQ(h.format.nChannels, 2);
    EXPECT_EQ(h.format.nSamplesPerSec, 0x5622u);  // two of its four bytes
    EXPECT_EQ(h.format.nBlockAlign, 0);
    EXPECT_EQ(h.format.wBitsPerSample, 0);
}

TEST(ReadWaveHeader, OutcomesOfOddHeaders) {
    struct Case {
        const char* what;
        HeaderPieces pieces;
        HeaderOutcome outcome;
    };
    // Each case gets a fresh set of defaults, so no change leaks into the next one.
    auto with = [](auto change) {
        HeaderPieces p;
        change(p);
        return p;
    };
    const std::string skipped = "JUNK" + le32(4) + "abcd";
    // The RIFF size must exceed 36, which is what a canonical header holds after that field: 4 for
    // "WAVE", 8 + 16 for the fmt chunk and 8 for the data header. Hence 36 fails and 37 passes.
    const Case cases[] = {
        {"fmt of 18 bytes", with([](HeaderPieces& p) { p.fmtSize = 18; }), HeaderOutcome::Ok},
        {"fmt of 0 bytes", with([](HeaderPieces& p) { p.fmtSize = 0; }), HeaderOutcome::Ok},
        {"fmt of 20 bytes", with([](HeaderPieces& p) { p.fmtSize = 20; }), HeaderOutcome::FmtTooLarge},
        {"fmt of 40 bytes", with([](HeaderPieces& p) { p.fmtSize = 40; }), HeaderOutcome::FmtTooLarge},
        {"non-PCM tag", with([](HeaderPieces& p) { p.fmtBody = "\xFE\xFF" + pcmBody(16).substr(2); }),
         HeaderOutcome::Ok},
        {"RIFF size 36", with([](HeaderPieces& p) { p.riffSize = 36; }), HeaderOutcome::NotProper},
        {"RIFF size 37", with([](HeaderPieces& p) { p.riffSize = 37; }), HeaderOutcome::Ok},
        {"RIFX", with([](HeaderPieces& p) { p.riffTag = "RIFX"; }), HeaderOutcome::NotProper},
        {"lower-case riff", with([](HeaderPieces& p) { p.riffTag = "riff"; }), HeaderOutcome::NotProper},
        {"LIST between fmt and data",
         with([&](HeaderPieces& p) { p.between = "LIST" + le32(4) + "INFO"; }), HeaderOutcome::NotProper},
        {"fact instead of data", with([](HeaderPieces& p) { p.dataTag = "fact"; }), HeaderOutcome::NotProper},
        {"data before fmt", with([](HeaderPieces& p) { p.fmtTag = "data"; }), HeaderOutcome::NotProper},
        {"chunk before WAVE", with([&](HeaderPieces& p) { p.beforeWave = skipped; }), HeaderOutcome::Ok},
        // remaining must exceed s + 36: 1000 > 4 + 36 holds, 40 does not.
        {"chunk before WAVE, RIFF too small",
         with([&](HeaderPieces& p) { p.beforeWave = skipped; p.riffSize = 40; }), HeaderOutcome::NotProper},
        {"skip far past the end",
         with([](HeaderPieces& p) { p.beforeWave = "JUNK" + le32(0xFFFFFFFF); p.riffSize = 0xFFFFFFFF; }),
         HeaderOutcome::NotProper},
        {"4 GiB data", with([](HeaderPieces& p) { p.dataSize = 0xFFFFFFFF; }), HeaderOutcome::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(build(c.pieces)).outcome, c.outcome);
    }
}

TEST(ReadWaveHeader, EveryCutInsideTheHeaderIsNotProper) {
    const Bytes full = build({});
    // The uncut 44 bytes must pass first; otherwise the loop would prove nothing about the cuts.
    ASSERT_EQ(read(full).outcome, HeaderOutcome::Ok);
    for (std::size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        EXPECT_EQ(read(Bytes(full.begin(), full.begin() + len)).outcome, HeaderOutcome::NotProper);
    }
}

// The text is 64 bytes long, so it is refused for its content and not for being shorter than a
// header.
TEST(ReadWaveHeader, TextFileIsNotProper) {
    const std::string text = "10 PRINT \"HELLO\"\n20 GOTO 10\nand some more text to pass 44 bytes\n";
    EXPECT_EQ(read(Bytes(text.begin(), text.end())).outcome, HeaderOutcome::NotProper);
}

TEST(IsWaveSignature, RiffThenAnySizeThenWave) {
    // The two strings with size bytes of FF or 00 are given explicit lengths, as a zero byte would
    // end a plain literal. The first is exactly 12 bytes, the shortest input accepted here.
    const struct {
        std::string bytes;
        bool recording;
    } cases[] = {
        {std::string("RIFF\xff\xff\xff\xffWAVE", 12), true},
        {std::string("RIFF\0\0\0\0WAVEfmt ", 16), true},
        {"RIFF1234WAV", false},        // too short
        {"RIFF1234AVI ", false},       // another RIFF form
        {"riff1234WAVE", false},       // tags are case-sensitive
        {"RIFX1234WAVE", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(isWaveSignature(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.recording);
    }
}

}  // namespace
