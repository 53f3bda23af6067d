// Recordings read through the sound library come to the converter's 16
// bits exactly as sox brings them (sox -D in -b 16 out.wav), and a damaged
// file says where its data breaks off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/support/tape_synth.h"
#include "wav/sound_file.h"
#include "wav/sound_samples.h"

namespace {

// The two stages settle halves differently. From floating point a half goes away from zero: half a
// 32-bit step gives 1, and its negative -1. From 32 to 16 bits a half goes upwards: 5.5 steps give
// 6, but -5.5 give -5. Values beyond full scale stop at the limits, and 0x7FFF8000, which would
// round up to 32768, stays at 32767.
TEST(SoxRounding, EachSampleAsSoxWritesIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double in;
        std::int32_t out;
    } floats[] = {{0, 0},           {1.0, INT32_MAX},      {-1.0, INT32_MIN},      {1.5, INT32_MAX},
                  {-1.5, INT32_MIN}, {0.5 / 2147483648.0, 1}, {-0.5 / 2147483648.0, -1}, {0.25, 1 << 29},
                  {nan, 0}};
    for (const auto& f : floats) EXPECT_EQ(floatTo32(f.in), f.out) << f.in;
    const struct {
        std::int32_t in;
        std::int16_t out;
    } ints[] = {{0, 0},          {32767, 0},          {32768, 1},          {-32768, 0},         {-32769, -1},
                {5 * 65536 + 32768, 6}, {-5 * 65536 - 32768, -5}, {0x7FFF7FFF, 32767}, {0x7FFF8000, 32767},
                {INT32_MAX, 32767}, {INT32_MIN, -32768}};
    for (const auto& i : ints) EXPECT_EQ(sample32To16(i.in), i.out) << i.in;
    // Two channels of four kept, little-endian.
    const std::int32_t frames[] = {1 << 16, 2 << 16, 3 << 16, 4 << 16, -(1 << 16), -(2 << 16), 0, 0};
    // Two frames of two kept channels at two bytes each fill exactly 8 bytes. The third and fourth
    // channels, 3 and 4 in the first frame, must not appear.
    std::uint8_t out[8];
    packFrames16(frames, 2, 4, 2, out);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 0, 2, 0, 0xFF, 0xFF, 0xFE, 0xFF}));
}

// The command goes through the shell, so callers can chain steps with && and must quote paths
// themselves. True means an exit status of 0; the output is thrown away.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Writes the lowest `bytes` bytes, lowest first, and drops the rest. A negative 24-bit sample can
// thus be passed as 32 bits: -2 is 0xFFFFFFFE and goes out as FE FF FF.
void le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Takes exactly four characters without the terminator, so shorter names need their space, as in
// "fmt " and "cue ".
void tag(Bytes& out, const char* fourcc) { out.insert(out.end(), fourcc, fourcc + 4); }
void chunk(Bytes& out, const char* fourcc, const Bytes& body) {
    tag(out, fourcc);
    // The size leaves out the padding byte: a body of 33 bytes states 33 and takes up 34, which
    // keeps the next chunk on an even offset.
    le(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}

// A WAV file of the given fmt body and data, with chunks before and after
// its samples.
Bytes riffWave(const Bytes& fmt, const Bytes& data, const std::vector<std::pair<const char*, Bytes>>& before = {},
               const std::vector<std::pair<const char*, Bytes>>& after = {}) {
    // Built before the file header, because the RIFF size covers all that follows it, "WAVE"
    // included.
    Bytes body;
    tag(body, "WAVE");
    chunk(body, "fmt ", fmt);
    for (const auto& [id, b] : before) chunk(body, id, b);
    chunk(body, "data", data);
    for (const auto& [id, b] : after) chunk(body, id, b);
    Bytes file;
    tag(file, "RIFF");
    le(file, body.size(), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The 16-byte form of the fmt body; callers here pass tag 1 for integer samples and 3 for floating
// point. For 24-bit mono at 22050 Hz the byte rate is 66150 and the block alignment 3.
Bytes fmtBody(unsigned tagValue, unsigned channels, unsigned rate, unsigned bits) {
    Bytes f;
    le(f, tagValue, 2);
    le(f, channels, 2);
    le(f, rate, 4);
    le(f, std::uint64_t{rate} * channels * bits / 8, 4);
    le(f, channels * bits / 8, 2);
    le(f, bits, 2);
    return f;
}

// A tape's signal as full-resolution samples: pulses at 0.6 of full scale,
// a hiss that reaches every low bit, and exact halves of a 16-bit step,
// where rounding is decided.
std::vector<double> richSignal() {
    const Bytes tape = tapeImage({0x42, 0x00, 0x99, 0xA5, 0x5A}, 16);
    const SynthFormat format{22050, 16, 1};
    const Bytes pcm = synthesiseSamples(tape, format);
    std::vector<double> s(pcm.size() / 2);
    // A fixed seed and a generator that wraps at 32 bits give the same hiss on every run.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < s.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The hiss lies within 0.00025 of full scale either way, about 8 steps of 16 bits, and its
        // fractions of a step fill the bits below.
        const double hiss = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) / 2000;
        const auto v = static_cast<std::int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        // Every 97th sample sits halfway between two steps: v = 1000 gives 600.5 steps, which
        // rounds to 601, and v = -1000 gives -599.5, which rounds to -599. A reader that cut the
        // low bits off would give 600 and -600.
        s[i] = i % 97 == 0 ? (std::floor(v * 0.6) + 0.5) / 32768 : v * 0.6 / 32768 + hiss;
    }
    return s;
}

Bytes floatWave(const std::vector<double>& s) {
    Bytes data;
    for (const double v : s) {
        const auto f = static_cast<float>(v);
        std::uint32_t u;
        // The float goes out as its bit pattern; converting it to an integer would lose the
        // fraction.
        std::memcpy(&u, &f, 4);
        le(data, u, 4);
    }
    return riffWave(fmtBody(3, 1, 22050, 32), data);
}

Bytes int24Wave(const std::vector<double>& s, const std::vector<std::pair<const char*, Bytes>>& before,
                const std::vector<std::pair<const char*, Bytes>>& after) {
    Bytes data;
    // Full scale is 8388607, the largest 24-bit value, and le keeps the low three bytes of the
    // two's complement.
    for (const double v : s) le(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 8388607))), 3);
    return riffWave(fmtBody(1, 1, 22050, 24), data, before, after);
}

// The samples of a 16-bit WAV's data chunk.
Bytes dataChunk(const Bytes& wav) {
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        // The top byte is widened to unsigned before its shift, because 0x80 or more moved up by
        // 24 does not fit a signed int.
        const std::uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | static_cast<std::uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) return Bytes(wav.begin() + at + 8, wav.begin() + at + 8 + size);
        // Steps over the 8-byte chunk header, the body and the padding byte of an odd body.
        at += 8 + size + (size & 1);
    }
    return {};
}

struct Read {
    SoundOpen open;
    Bytes samples;
};

// The memory object belongs to the caller, so that it is still there when the returned stream is
// rewound or asked for its state. The file's bytes are not copied into it and must stay in place
// as well. When opening fails, the samples stay empty.
Read readAll(const Bytes& file, MemoryFile& memory) {
    memory = {file.data(), file.size()};
    Read r{openSound(memoryAccess(memory)), {}};
    if (r.open.outcome != SoundOutcome::Ok) return r;
    ByteSource source = soundSamples(*r.open.stream);
    std::uint8_t block[5000];  // not a whole number of frames
    // A short read is not taken as the end; only a read of 0 bytes stops the loop.
    for (std::size_t n; (n = source.read(source.context, block, sizeof block)) > 0;) r.samples.insert(r.samples.end(), block, block + n);
    return r;
}

class SoundFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!soundLibraryPresent()) GTEST_SKIP() << "skipped: built without libsndfile";
        // Made only after the skip above. TearDown runs for a skipped test too, and the empty name
        // tells it that there is nothing to remove.
        dir = makeScratchDir();
    }
    void TearDown() override {
        if (!dir.empty()) removeTree(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(SoundFiles, EveryLosslessContainerGivesSoxsSixteenBits) {
    if (!toolOnPath("sox") || !toolOnPath("ffmpeg")) GTEST_SKIP() << "skipped: sox or ffmpeg is not installed";
    // Each file is read twice, by sox into ref.wav and by soundSamples from memory, and the two
    // must match byte for byte. Dither is random, so sox has to run with -D for that to be
    // possible.
    const std::vector<double> signal = richSignal();
    // Written first, because most of the commands in the table start from float.wav or from a file
    // that an earlier row made: x24.wav must exist before the bext and RF64 rows run.
    ASSERT_TRUE(writeFileBytes(path("float.wav"), floatWave(signal)));
    // Chunks an archive's WAV holds: bext before the samples, LIST, iXML and cue after them.
    ASSERT_TRUE(writeFileBytes(path("chunks.wav"), int24Wave(signal, {{"bext", Bytes(602, 0x20)}, {"fact", {1, 0, 0, 0}}},
                                                             {{"LIST", {'I', 'N', 'F', 'O'}}, {"iXML", Bytes(33, 'x')},
                                                              {"cue ", {0, 0, 0, 0}}})));
    // Merges the mono file with itself and turns the signal upside down, so the halves come with
    // the opposite sign here: 600.5 becomes -600.5. Merging the result with itself then makes the
    // four channels of quad.wav.
    ASSERT_TRUE(run("sox -M '" + path("float.wav") + "' '" + path("float.wav") + "' -b 24 '" + path("stereo.wav") + "' vol -1"));
    ASSERT_TRUE(run("sox -M '" + path("stereo.wav") + "' '" + path("stereo.wav") + "' '" + path("quad.wav") + "'"));
    const struct {
        const char* name;
        std::string make;        // from float.wav
        const char* reference;   // the file sox reads for the expected bits (sox reads no RF64)
        unsigned channels;
    } cases[] = {
        {"float.wav", "", "float.wav", 1},
        {"chunks.wav", "", "chunks.wav", 1},
        {"x24.wav", "sox float.wav -b 24 x24.wav", "x24.wav", 1},  // WAVE_FORMAT_EXTENSIBLE
        {"x32.wav", "sox float.wav -b 32 x32.wav", "x32.wav", 1},
        {"x64.wav", "sox float.wav -e float -b 64 x64.wav", "x64.wav", 1},
        {"list.wav", "ffmpeg -v error -i float.wav list.wav", "list.wav", 1},  // ffmpeg's LIST chunk, 16 bits
        {"bext.wav", "ffmpeg -v error -i x24.wav -c:a pcm_s24le -write_bext 1 bext.wav", "x24.wav", 1},
        {"rf64.wav", "ffmpeg -v error -i x24.wav -c:a pcm_s24le -rf64 always rf64.wav", "x24.wav", 1},
        {"x.w64", "sox float.wav -b 24 -t w64 x.w64", "x.w64", 1},
        {"x.aiff", "sox float.wav -b 24 x.aiff", "x.aiff", 1},
        {"x.aifc", "sox float.wav -e float -b 32 -t aifc x.aifc", "x.aifc", 1},
        {"x24.flac", "sox float.wav -b 24 x24.flac", "x24.flac", 1},
        {"x16.flac", "sox float.wav -D -b 16 x16.flac", "x16.flac", 1},
        {"stereo.flac", "sox stereo.wav stereo.flac", "stereo.flac", 2},
        {"quad.wav", "", "stereo.wav", 2},  // the first two channels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make.empty()) {
            ASSERT_TRUE(run("cd '" + dir + "' && " + c.make));
        }
        // The remix picks the same channels that the reader keeps, the first or the first two.
        ASSERT_TRUE(run("cd '" + dir + "' && sox -D " + c.reference + " -b 16 ref.wav remix 1" +
                        (c.channels == 2 ? " 2" : "")));
        const Bytes expected = dataChunk(readFileBytes(path("ref.wav")));
        // A missing data chunk would give an empty expectation, which an empty reading would
        // match.
        ASSERT_GT(expected.size(), 1000u);
        const Bytes file = readFileBytes(path(c.name));
        MemoryFile memory{};
        const Read r = readAll(file, memory);
        ASSERT_EQ(r.open.outcome, SoundOutcome::Ok) << r.open.why;
        EXPECT_EQ(r.open.header.format.nChannels, c.channels);
        EXPECT_EQ(r.open.header.format.wBitsPerSample, 16);
        EXPECT_EQ(r.open.header.format.nSamplesPerSec, 22050u);
        // The size is that of the converted samples, not of the data in the file: a 24-bit mono
        // frame takes 3 bytes there and counts as 2. The fact chunk of chunks.wav, which states 1,
        // must not shorten it.
        EXPECT_EQ(r.open.header.dataSize, expected.size());
        // Compared as one truth value, so that a failure does not print thousands of bytes.
        EXPECT_TRUE(r.samples == expected) << "the samples differ from sox's";
        const SoundState state = soundState(*r.open.stream);
        EXPECT_FALSE(state.shortOfLength || state.failed || state.unfinished || state.cutToWave);
    }
}

TEST_F(SoundFiles, SkipsAndRewindsLandOnTheSameSamples) {
    const std::vector<double> signal = richSignal();
    const Bytes file = int24Wave(signal, {}, {});
    MemoryFile memory{};
    Read r = readAll(file, memory);
    ASSERT_EQ(r.open.outcome, SoundOutcome::Ok);
    // The furthest read ends at 6 + 30000 + 999 = 31005 bytes, so each comparison below stays
    // inside the samples.
    ASSERT_GT(r.samples.size(), 32000u);
    SoundStream& stream = *r.open.stream;
    // Within a block, across blocks, onto a block boundary (8,192 frames).
    for (const std::uint64_t skip : {0ull, 3ull, 16000ull, 16001ull, 2ull * 8192, 30000ull}) {
        // Each round starts again from the first sample, so an offset does not depend on the
        // rounds before it.
        ASSERT_TRUE(rewindSound(stream));
        ByteSource source = soundSamples(stream);
        ASSERT_TRUE(source.skip(source.context, 6));  // a few frames first, then the skip
        ASSERT_TRUE(source.skip(source.context, skip));
        std::uint8_t got[999];
        // A mono frame is 2 bytes, so a skip of 3 starts this read in the middle of a frame, at
        // byte 9, and an odd length can end it in one.
        ASSERT_EQ(source.read(source.context, got, sizeof got), sizeof got);
        EXPECT_EQ(Bytes(got, got + sizeof got), Bytes(r.samples.begin() + 6 + skip, r.samples.begin() + 6 + skip + sizeof got)) << skip;
    }
    // Past the end: reads come up short.
    ASSERT_TRUE(rewindSound(stream));
    ByteSource source = soundSamples(stream);
    // A skip beyond the end still succeeds; the missing bytes show only in the read after it.
    ASSERT_TRUE(source.skip(source.context, r.samples.size() + 10));
    std::uint8_t byte;
    EXPECT_EQ(source.read(source.context, &byte, 1), 0u);
}

TEST_F(SoundFiles, DamageIsToldFromAWholeFile) {
    if (!toolOnPath("sox")) GTEST_SKIP() << "skipped: sox is not installed";
    ASSERT_TRUE(writeFileBytes(path("x.wav"), int24Wave(richSignal(), {}, {})));
    ASSERT_TRUE(run("cd '" + dir + "' && sox x.wav x.flac && sox x.wav x.ogg && sox x.wav -b 24 x.aiff"));
    const Bytes flac = readFileBytes(path("x.flac")), ogg = readFileBytes(path("x.ogg"));
    const Bytes wav = readFileBytes(path("x.wav")), aiff = readFileBytes(path("x.aiff"));
    // STREAMINFO's 36-bit sample count, raised by 10,000: a header that lies.
    Bytes lying = flac;
    ASSERT_EQ(std::memcmp(lying.data(), "fLaC", 4), 0);
    std::uint64_t packed = 0;
    // The eight bytes from offset 18 are one big-endian number with the sample count in its lowest
    // 36 bits. Offset 18 is the 4-byte marker, the 4-byte block header and 10 bytes of block and
    // frame sizes. Adding to the whole number therefore changes the count and leaves the rate,
    // channels and bit depth above it alone.
    for (int i = 0; i < 8; ++i) packed = packed << 8 | lying[18 + i];
    packed += 10000;
    for (int i = 0; i < 8; ++i) lying[18 + i] = static_cast<std::uint8_t>(packed >> (56 - 8 * i));
    // The three flags tell the kinds of damage apart. A FLAC cut in two falls short of its stated
    // length and also breaks inside a frame, so decoding fails; the lying one decodes to its end
    // and is merely short. The cut Ogg has lost its ending and with it any length to fall short
    // of, so it counts as unfinished.
    const struct {
        const char* name;
        Bytes file;
        bool shortOfLength, failed, unfinished;
    } cases[] = {
        {"whole FLAC", flac, false, false, false},
        {"FLAC cut in two", Bytes(flac.begin(), flac.begin() + flac.size() / 2), true, true, false},
        {"FLAC that states more samples than it holds", lying, true, false, false},
        {"whole Ogg", ogg, false, false, false},
        {"Ogg cut in two", Bytes(ogg.begin(), ogg.begin() + ogg.size() / 2), false, false, true},
        // Their headers state the whole length.
        {"24-bit WAV cut in two", Bytes(wav.begin(), wav.begin() + wav.size() / 2), true, false, false},
        {"AIFF cut in two", Bytes(aiff.begin(), aiff.begin() + aiff.size() / 2), true, false, false},
        {"whole 24-bit WAV", wav, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile memory{};
        const Read r = readAll(c.file, memory);
        // A damaged file still opens. The state is asked for after readAll has read to the end,
        // since that is where the damage shows.
        ASSERT_EQ(r.open.outcome, SoundOutcome::Ok) << r.open.why;
        const SoundState state = soundState(*r.open.stream);
        EXPECT_EQ(state.shortOfLength, c.shortOfLength);
        EXPECT_EQ(state.failed, c.failed) << state.why;
        EXPECT_EQ(state.unfinished, c.unfinished);
        // The samples before the break are still handed out, and the count agrees with them at 2
        // bytes for each mono frame.
        EXPECT_EQ(state.framesRead * 2, r.samples.size());
    }
}

TEST_F(SoundFiles, WhatTheLibraryCannotReadIsRefused) {
    const Bytes notSound = {'f', 'L', 'a', 'C', 0, 0, 0, 1, 2, 3};
    // Nothing at all, a FLAC marker with no usable header behind it, and zeros that match no
    // format. In each case the outcome comes without a stream, so a caller must look at the
    // outcome before using one.
    for (const Bytes& file : {Bytes{}, notSound, Bytes(100, 0)}) {
        MemoryFile memory{};
        const Read r = readAll(file, memory);
        EXPECT_EQ(r.open.outcome, SoundOutcome::Refused);
        EXPECT_FALSE(r.open.stream);
    }
}

}  // namespace
