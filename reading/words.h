// What a file turned out to be, a place on the tape, and the words every
// report uses for them and for file names.
#pragma once

#include <cstddef>
#include <string>

#include "text/numbers.h"

// What a file named turned out to be. Other: told by its first bytes to be
// neither recording nor image, and not read; Missing and Folder: not opened.
enum class FileKind { Recording, Image, Other, Missing, Folder };

// A place on the tape: a time in a recording, a bit in a CAS image.
struct Place {
    double seconds = 0;   // recordings
    std::size_t bit = 0;  // images
};

// "m:ss.t" for a recording, "byte B bit b" for an image.
std::string placeText(FileKind kind, const Place& place);
// A file name for the terminal: control bytes as \xHH.
std::string printableName(const std::string& name);
