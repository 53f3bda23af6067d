// Any recording libsndfile reads, brought to 16 bits as sox brings it.
#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "wav/sound_file.h"
#include "wav/sound_samples.h"

// Frames decoded at a time: memory stays small whatever the file's length.
constexpr std::size_t kBlockFrames = 8192;
// The most bytes of samples a WAV's data chunk can state.
constexpr std::uint64_t kMostWaveData = 0xFFFFFFFFu;

struct SoundStream {
    RandomAccess access;
    SF_VIRTUAL_IO io{};
    SNDFILE* file = nullptr;
    SoundFormat format;
    bool floating = false;  // decoded as float: float files and the coded ones
    unsigned kept = 0;      // channels handed on
    std::uint64_t dataBytes = 0;  // of the 16-bit frames handed on
    std::uint64_t served = 0;     // bytes of them handed on so far
    std::uint64_t framesRead = 0;
    bool lengthKnown = true;
    bool noisy = false;  // its decoder prints to standard error
    bool unfinished = false;  // an Ogg stream without its last page
    std::uint64_t stated = 0;  // frames the header states, where more than the file holds
    bool ended = false;
    bool failed = false;
    std::uint64_t failedAt = 0;
    std::string why;
    bool rewound = false;  // read again: `first` holds what the first reading showed
    SoundState first;
    std::vector<std::int32_t> ints;
    std::vector<double> doubles;
    std::vector<std::uint8_t> packed;  // converted frames not yet handed on
    std::size_t packedAt = 0;
};

namespace {

// mpg123 prints its notes on a damaged frame to standard error itself; the
// report names the damage instead.
struct QuietDecoding {
    int saved;
    explicit QuietDecoding(bool quiet) : saved(quiet ? muteStandardError() : -1) {}
    ~QuietDecoding() { restoreStandardError(saved); }
    QuietDecoding(const QuietDecoding&) = delete;
    QuietDecoding& operator=(const QuietDecoding&) = delete;
};

sf_count_t ioLength(void* user) { auto* s = static_cast<SoundStream*>(user); return s->access.size(s->access.context); }
sf_count_t ioSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<SoundStream*>(user);
    return s->access.seek(s->access.context, offset, whence);
}
sf_count_t ioRead(void* into, sf_count_t count, void* user) {
    auto* s = static_cast<SoundStream*>(user);
    return count <= 0 ? 0 : static_cast<sf_count_t>(s->access.read(s->access.context, into, static_cast<std::size_t>(count)));
}
sf_count_t ioWrite(const void* bytes, sf_count_t count, void* user) {
    auto* s = static_cast<SoundStream*>(user);
    if (!s->access.write || count <= 0) return 0;
    return static_cast<sf_count_t>(s->access.write(s->access.context, bytes, static_cast<std::size_t>(count)));
}
sf_count_t ioTell(void* user) { auto* s = static_cast<SoundStream*>(user); return s->access.tell(s->access.context); }

std::string containerName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_RF64: return "RF64";
        case SF_FORMAT_W64: return "Wave64";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_OGG:
            return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Ogg Opus"
                   : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS ? "Ogg Vorbis" : "Ogg";
        case SF_FORMAT_MPEG:
            return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III ? "MP3" : "MPEG audio";
        default: break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    return "a sound file";
}

// Bits of each stored sample, and how it is held.
void sampleKind(int format, SampleKind& kind, unsigned& bits) {
    kind = SampleKind::Integer;
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: bits = 8; return;
        case SF_FORMAT_PCM_16: bits = 16; return;
        case SF_FORMAT_PCM_24: bits = 24; return;
        case SF_FORMAT_PCM_32: bits = 32; return;
        case SF_FORMAT_FLOAT: kind = SampleKind::Float; bits = 32; return;
        case SF_FORMAT_DOUBLE: kind = SampleKind::Float; bits = 64; return;
        default: kind = SampleKind::Coded; bits = 0; return;
    }
}

// Ogg states no length: a stream's last page is marked, and a file cut
// short lacks it. Looked for in the file's last pages; the place in the
// file is kept.
constexpr std::size_t kOggTail = 1u << 16;   // the largest page is 65,307 bytes
constexpr std::uint8_t kOggLastPage = 0x04;  // header_type flag: end of stream

bool oggLastPageThere(const RandomAccess& access) {
    const std::int64_t size = access.size(access.context), here = access.tell(access.context);
    if (size < 27 || here < 0) return true;
    const std::int64_t from = size > static_cast<std::int64_t>(kOggTail + 27) ? size - static_cast<std::int64_t>(kOggTail + 27) : 0;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    bool found = false, last = false;
    if (access.seek(access.context, from, SEEK_SET) == from &&
        access.read(access.context, tail.data(), tail.size()) == tail.size())
        for (std::size_t at = tail.size() - 27 + 1; at-- > 0;)
            if (tail[at] == 'O' && tail[at + 1] == 'g' && tail[at + 2] == 'g' && tail[at + 3] == 'S' && tail[at + 4] == 0) {
                found = true;
                last = (tail[at + 5] & kOggLastPage) != 0;
                break;
            }
    access.seek(access.context, here, SEEK_SET);
    return !found || last;
}

// A WAV or AIFF header may state more samples than the file holds; the
// library then reads what is there and says so in its log only: "data :
// 232716 (should be 155117)", " SSND : 155152 (should be 103408)". The
// frames the header states, or 0 when it states no more than are there.
std::uint64_t statedFrames(SNDFILE* file, int format, unsigned channels, unsigned bits) {
    const int major = format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF) || bits == 0) return 0;
    std::vector<char> log(1 << 14, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
    const std::string text(log.data());
    for (const char* field : {"data : ", "SSND : "}) {
        for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
            const std::size_t lineEnd = text.find('\n', at);
            const std::string line = text.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
            if (line.find("(should be") == std::string::npos) continue;
            std::uint64_t bytes = 0;
            for (std::size_t i = std::string(field).size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                bytes = bytes * 10 + static_cast<std::uint64_t>(line[i] - '0');
            if (field[0] == 'S') bytes = bytes > 8 ? bytes - 8 : 0;  // SSND's offset and block size
            return bytes / (channels * ((bits + 7) / 8));
        }
    }
    return 0;
}

// "Error : flac decoder lost sync." as words of a sentence.
std::string libraryWords(const char* text) {
    std::string words = text ? text : "";
    if (words.rfind("Error : ", 0) == 0) words.erase(0, 8);
    while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
    return words;
}

// Decodes the next block and converts it; false at the end.
bool fill(SoundStream& s) {
    s.packed.clear();
    s.packedAt = 0;
    if (s.ended) return false;
    const unsigned channels = s.format.channels;
    sf_count_t got;
    const QuietDecoding quiet(s.noisy);
    if (s.floating) {
        s.doubles.resize(kBlockFrames * channels);
        got = sf_readf_double(s.file, s.doubles.data(), kBlockFrames);
    } else {
        s.ints.resize(kBlockFrames * channels);
        got = sf_readf_int(s.file, s.ints.data(), kBlockFrames);
    }
    // The library's error stays set once a frame is found damaged: the
    // first is where the damage lies, to within a block.
    if (!s.failed && sf_error(s.file) != SF_ERR_NO_ERROR) {
        s.failed = true;
        s.why = libraryWords(sf_strerror(s.file));
        s.failedAt = s.framesRead;
    }
    if (got <= 0) {
        s.ended = true;
        return false;
    }
    s.framesRead += static_cast<std::uint64_t>(got);
    const auto frames = static_cast<std::size_t>(got);
    s.packed.resize(frames * s.kept * 2);
    if (s.floating) packFrames16(s.doubles.data(), frames, channels, s.kept, s.packed.data());
    else packFrames16(s.ints.data(), frames, channels, s.kept, s.packed.data());
    return true;
}

std::size_t samplesRead(void* context, std::uint8_t* into, std::size_t count) {
    auto& s = *static_cast<SoundStream*>(context);
    std::size_t done = 0;
    while (done < count && s.served < s.dataBytes) {
        if (s.packedAt == s.packed.size() && !fill(s)) break;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
            {count - done, s.packed.size() - s.packedAt, s.dataBytes - s.served}));
        std::copy_n(s.packed.data() + s.packedAt, n, into + done);
        s.packedAt += n;
        s.served += n;
        done += n;
    }
    return done;
}

// Whole frames are skipped by seeking; the rest is read and dropped.
bool samplesSkip(void* context, std::uint64_t count) {
    auto& s = *static_cast<SoundStream*>(context);
    const std::size_t buffered = std::min<std::uint64_t>(count, s.packed.size() - s.packedAt);
    s.packedAt += buffered;
    s.served += buffered;
    count -= buffered;
    const std::uint64_t frameBytes = 2u * s.kept;
    if (count >= frameBytes && s.served % frameBytes == 0 && !s.ended) {
        const std::uint64_t frames = count / frameBytes;
        const std::uint64_t target = s.served / frameBytes + frames;
        const QuietDecoding quiet(s.noisy);
        if ((!s.lengthKnown || target < s.format.frames) && sf_seek(s.file, static_cast<sf_count_t>(target), SEEK_SET) >= 0) {
            s.framesRead = target;
            s.served += frames * frameBytes;
            count -= frames * frameBytes;
        } else {
            s.served = s.dataBytes;  // past the end: later reads come up short
            return true;
        }
    }
    std::uint8_t drop[256];
    while (count > 0) {
        const std::size_t n = samplesRead(context, drop, static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof drop)));
        if (n == 0) break;
        count -= n;
    }
    return true;
}

}  // namespace

void closeSound(SoundStream* stream) {
    if (stream && stream->file) sf_close(stream->file);
    delete stream;
}

bool soundLibraryPresent() { return true; }

std::string soundLibraryVersion() { return sf_version_string(); }

SoundOpen openSound(RandomAccess access) {
    SoundOpen open;
    open.stream.reset(new SoundStream);
    SoundStream& s = *open.stream;
    s.access = access;
    s.io = {ioLength, ioSeek, ioRead, ioWrite, ioTell};
    SF_INFO info{};
    {
        const QuietDecoding quiet(true);
        s.file = sf_open_virtual(&s.io, SFM_READ, &info, &s);
    }
    if (!s.file || info.channels <= 0 || info.samplerate <= 0) {
        open.outcome = SoundOutcome::Refused;
        open.why = s.file ? "it holds no samples" : sf_strerror(nullptr);
        open.stream.reset();
        return open;
    }
    SoundFormat& f = s.format;
    f.container = containerName(info.format);
    sampleKind(info.format, f.kind, f.bits);
    f.rate = static_cast<std::uint32_t>(info.samplerate);
    f.channels = static_cast<unsigned>(info.channels);
    // A length the file does not state (SF_COUNT_MAX) is read to its end.
    s.lengthKnown = info.frames < SF_COUNT_MAX;
    f.frames = info.frames > 0 && s.lengthKnown ? static_cast<std::uint64_t>(info.frames) : 0;
    s.floating = f.kind != SampleKind::Integer;
    s.noisy = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    s.unfinished = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && !oggLastPageThere(access);
    s.stated = std::max(f.frames, statedFrames(s.file, info.format, f.channels, f.bits));
    // Float samples come as they are stored, full scale at 1.0.
    sf_command(s.file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    s.kept = f.channels >= 2 ? 2 : 1;
    const std::uint64_t frameBytes = 2u * s.kept;
    const std::uint64_t most = kMostWaveData / frameBytes * frameBytes;
    s.dataBytes = s.lengthKnown ? std::min(f.frames * frameBytes, most) : most;
    open.format = f;
    open.header.outcome = HeaderOutcome::Ok;
    open.header.format = {1, static_cast<std::uint16_t>(s.kept), f.rate,
                          static_cast<std::uint32_t>(f.rate * frameBytes), static_cast<std::uint16_t>(frameBytes), 16, 0};
    open.header.dataSize = static_cast<std::uint32_t>(s.dataBytes);
    open.outcome = SoundOutcome::Ok;
    return open;
}

ByteSource soundSamples(SoundStream& stream) { return {&stream, samplesRead, samplesSkip}; }

bool rewindSound(SoundStream& s) {
    // What the first reading showed stays what the file's state is.
    if (!s.rewound) {
        s.first = soundState(s);
        s.rewound = true;
    }
    const QuietDecoding quiet(s.noisy);
    if (sf_seek(s.file, 0, SEEK_SET) != 0) return false;
    s.served = 0;
    s.framesRead = 0;
    s.ended = false;
    s.packed.clear();
    s.packedAt = 0;
    return true;
}

SoundState soundState(const SoundStream& s) {
    if (s.rewound) return s.first;
    SoundState state;
    state.framesRead = s.framesRead;
    // Read to the end of what came, or of what the library offered.
    const bool readAll = s.ended || s.framesRead >= s.format.frames;
    state.shortOfLength = s.lengthKnown && readAll && s.framesRead < s.stated;
    state.statedFrames = s.stated;
    state.failed = s.failed;
    state.why = s.why;
    state.failedAt = s.failedAt;
    state.unfinished = s.unfinished;
    state.cutToWave = s.lengthKnown ? s.format.frames * 2u * s.kept > kMostWaveData : s.served == s.dataBytes;
    return state;
}

SoundHandle createFlac(RandomAccess access, std::uint32_t rate, unsigned bits, std::string& why) {
    SoundHandle stream(new SoundStream);
    SoundStream& s = *stream;
    s.access = access;
    s.io = {ioLength, ioSeek, ioRead, ioWrite, ioTell};
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | (bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    s.file = sf_open_virtual(&s.io, SFM_WRITE, &info, &s);
    if (!s.file) {
        why = libraryWords(sf_strerror(nullptr));
        return nullptr;
    }
    s.format = {"FLAC", SampleKind::Integer, bits, rate, 1, 0};
    return stream;
}

bool writeSound(SoundStream& s, const std::uint8_t* samples, std::size_t bytes) {
    const std::size_t count = bytes / 2;
    s.ints.resize(kBlockFrames);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kBlockFrames);
        // Left-justified in 32 bits, as the library takes samples of any depth.
        for (std::size_t i = 0; i < n; ++i)
            s.ints[i] = static_cast<std::int16_t>(samples[2 * (done + i)] | samples[2 * (done + i) + 1] << 8) * 65536;
        if (sf_writef_int(s.file, s.ints.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) return false;
        done += n;
    }
    return true;
}

bool finishSound(SoundHandle stream, std::string& why) {
    SoundStream& s = *stream;
    const int error = sf_error(s.file);
    const int closed = sf_close(s.file);
    s.file = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0) {
        why = libraryWords(sf_error_number(error ? error : closed));
        return false;
    }
    return true;
}
