// The page in a browser: a Web Worker opened from disk has no shared
// memory, so the programs run on the one thread, and no file has a second
// handle (there is no /proc).
#include "platform/platform.h"

std::FILE* openAgain(std::FILE*) { return nullptr; }

struct Thread {};

Thread* startThread(void (*)(void*), void*) { return nullptr; }

void joinThread(Thread*) {}

std::size_t processorCount() { return 1; }

bool readingAgainIsDear() { return true; }
