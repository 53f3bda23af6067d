// The page in a browser: a Web Worker opened from disk has no shared
// memory, so the programs run on the one thread, and no file has a second
// handle (there is no /proc).
#include "platform/platform.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

std::FILE* openAgain(std::FILE*) { return nullptr; }

struct Thread {};

Thread* startThread(void (*)(void*), void*) { return nullptr; }

void joinThread(Thread*) {}

std::size_t processorCount() { return 1; }

bool readingAgainIsDear() { return true; }

// The page's worker sets Module.waitForInput where slices of the file are
// read ahead beside the work: it calls back at once where those of the
// next read are in, else once they come, the module sleeping meanwhile
// (Asyncify).
EM_JS(void, waitForSlice, (double bytes), {
    if (!Module["waitForInput"]) return;
    Module["Asyncify"] = Asyncify;
    return Asyncify.handleSleep(function(wake) { Module["waitForInput"](bytes, wake); });
});

void waitForInput(std::size_t bytes) { waitForSlice(static_cast<double>(bytes)); }

// And Module.tracksBeside where other instances read a recording's
// tracks: whether they do, and their bytes, copied here (size first) once
// they come; 0 where one failed.
EM_JS(int, tracksStarted, (const char* path), {
    return Module["tracksBeside"] && Module["tracksBeside"](UTF8ToString(path)) ? 1 : 0;
});

EM_JS(std::uint8_t*, tracksCame, (const char* path), {
    Module["Asyncify"] = Asyncify;
    return Asyncify.handleSleep(function(wake) {
        Module["tracksFromBeside"](UTF8ToString(path), function(bytes) {
            if (!bytes) return wake(0);
            var at = _malloc(bytes.length + 4);
            if (!at) return wake(0);
            HEAPU32[at >> 2] = bytes.length;
            HEAPU8.set(bytes, at + 4);
            wake(at);
        });
    });
});

bool tracksReadBeside(const std::string& path) { return tracksStarted(path.c_str()) != 0; }

std::optional<std::vector<std::uint8_t>> tracksFromBeside(const std::string& path) {
    std::uint8_t* at = tracksCame(path.c_str());
    if (!at) return std::nullopt;
    const std::uint32_t size = static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24);
    std::vector<std::uint8_t> bytes(at + 4, at + 4 + size);
    std::free(at);
    return bytes;
}
