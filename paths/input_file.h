// InFile opened as the converter opens it: the composed path, and where
// names differ by letter case and no such file exists, the same name with
// the default extension in lower case ("tape" finds tape.wav when there is
// no tape.WAV).
#pragma once

#include <cstdio>
#include <string>

#include "paths/command_line.h"

// `opened` is the path that opened, or the composed path when none did.
std::FILE* openComposedInput(const InputPath& in, std::string& opened);
