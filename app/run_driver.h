// One conversion from start to end: exactly one message, one exit code.
#pragma once

#include <string>

#include "platform/platform.h"

enum ExitCode {
    kExitDone = 0,         // usage shown, or conversion complete
    kExitBadInput = 2,     // input missing, not a proper WAV file, or refused
    kExitBadOutput = 3,    // output cannot be created or written
    kExitNoMemory = 4,     // the buffers cannot be allocated
};

struct RunReport {
    MessageKind kind;
    std::string caption;
    std::string text;
    ExitCode code;
};

// The whole run without showing anything: what the one message says.
RunReport runConversion(const std::string& commandTail);

// The program's run function: runs, shows the message, returns the exit code.
int RunDriver(const std::string& commandTail);
