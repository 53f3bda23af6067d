// The page's other instances of the checker: each reads part of the
// recovery methods' tracks of one recording beside the first instance (as
// a thread reads them all natively) and writes them as bytes for it.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "platform/platform.h"
#include "reading/recording_file.h"
#include "recover/track_bytes.h"

// 0: written; 1: not a recording the converter's reader reads; 2: a file
// that could not be opened or written.
extern "C" EMSCRIPTEN_KEEPALIVE int checkTracks(const char* path, const char* out, unsigned part, unsigned parts) {
    std::FILE* file = openInput(path);
    if (!file) return 2;
    const std::optional<std::vector<MethodTrack>> tracks = tracksOfFile(file, part, parts);
    std::fclose(file);
    if (!tracks) return 1;
    const std::vector<std::uint8_t> bytes = trackBytes(*tracks);
    std::FILE* o = createOutput(out);
    if (!o) return 2;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), o) == bytes.size();
    return std::fclose(o) == 0 && written ? 0 : 2;
}
