// The page in a browser: a Web Worker opened from disk has no shared
// memory, so the programs run on the one thread, and no file has a second
// handle (there is no /proc).
#include "platform/platform.h"

#include <emscripten/emscripten.h>

std::FILE* openAgain(std::FILE*) { return nullptr; }

struct Thread {};

Thread* startThread(void (*)(void*), void*) { return nullptr; }

void joinThread(Thread*) {}

std::size_t processorCount() { return 1; }

bool readingAgainIsDear() { return true; }

// The page's worker sets Module.waitForInput where slices of the file are
// read ahead beside the work: it calls back at once where the next one is
// in, else once it comes, the module sleeping meanwhile (Asyncify).
EM_JS(void, waitForSlice, (), {
    if (!Module["waitForInput"]) return;
    Module["Asyncify"] = Asyncify;
    return Asyncify.handleSleep(function(wakeUp) { Module["waitForInput"](wakeUp); });
});

void waitForInput() { waitForSlice(); }
