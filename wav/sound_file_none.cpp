// Built without libsndfile: the converter's WAV files are all that is read.
#include "wav/sound_file.h"

// Empty but complete, so that closeSound can delete it; none is ever created here.
struct SoundStream {};

void closeSound(SoundStream* stream) { delete stream; }
bool soundLibraryPresent() { return false; }
std::string soundLibraryVersion() { return {}; }
// A default SoundOpen already says NoLibrary and holds a null stream.
SoundOpen openSound(RandomAccess) { return {}; }

ByteSource soundSamples(SoundStream&) {
    // Behaves as a source at its end: reads give nothing, while skips still succeed as ByteSource
    // promises.
    return {nullptr, [](void*, std::uint8_t*, std::size_t) -> std::size_t { return 0; },
            [](void*, std::uint64_t) { return true; }};
}

bool rewindSound(SoundStream&) { return false; }
SoundState soundState(const SoundStream&) { return {}; }

SoundHandle createFlac(RandomAccess, std::uint32_t, unsigned, std::string& why) {
    why = "this build reads and writes no FLAC (it was made without libsndfile)";
    return nullptr;
}
bool writeSound(SoundStream&, const std::uint8_t*, std::size_t) { return false; }
bool finishSound(SoundHandle, std::string& why) {
    why = "no FLAC in this build";
    return false;
}
