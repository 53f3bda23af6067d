/*
 * Opens the composed path, then its lower-case variant, but never passes over a composed path that
 * exists and merely failed to open.
 */
#include "paths/input_file.h"

#include "platform/platform.h"

std::FILE* openComposedInput(const InputPath& in, std::string& opened) {
    opened = in.inputPath;
    std::FILE* file = openInput(in.inputPath);
    if (!file && in.parts.extension.empty() && namesAreCaseSensitive() && !pathExists(in.inputPath)) {
        const std::string lower = lowerCaseInputPath(in);
        file = openInput(lower);
        if (file) opened = lower;
    }
    return file;
}
