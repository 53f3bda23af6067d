/*
 * Cuts a command tail into at most two arguments and turns them into file paths, by string work
 * alone and without touching the disk. splitPath and joinPath undo each other: the four parts are
 * adjoining slices of the path, so joining them gives it back byte for byte. The input and output
 * composers split, change only the extension, and join again.
 */
#include "paths/command_line.h"

namespace {

const char kInputExtension[] = ".WAV";
const char kInputLowerExtension[] = ".wav";
const char kOutputExtension[] = ".CAS";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// An argument that begins with a quote runs to the next quote, or to the end when none follows;
// another runs to the next blank. So "my tape" out gives my tape and out, and what follows a
// second argument is ignored.
Arguments splitArguments(const std::string& tail) {
    Arguments args;
    const std::size_t len = tail.size();
    std::size_t i = 0;
    while (args.count < 2) {
        while (i < len && isBlank(tail[i])) ++i;
        if (i >= len) break;
        std::size_t start = i;
        std::size_t end;
        if (tail[i] == '"') {
            start = i + 1;
            end = tail.find('"', start);
        } else {
            end = start;
            while (end < len && !isBlank(tail[end])) ++end;
        }
        if (end == std::string::npos) end = len;
        (args.count == 0 ? args.inFile : args.outFile) = tail.substr(start, end - start);
        ++args.count;
        // The closing quote or blank is not part of the argument.
        i = end < len ? end + 1 : len;
        if (i >= len) break;
    }
    return args;
}

PathParts splitPath(const std::string& path, LeadByteTest isLeadByte) {
    PathParts parts;
    const std::size_t len = path.size();
    std::size_t driveLen = len >= 2 && path[1] == ':' ? 2 : 0;
    std::size_t componentStart = driveLen;
    std::size_t lastDot = std::string::npos;
    for (std::size_t i = driveLen; i < len; ++i) {
        const char c = path[i];
        if (isLeadByte(static_cast<unsigned char>(c)) && i + 1 < len) {
            ++i;  // its trail byte is never a separator or a dot
            continue;
        }
        if (isSeparator(c)) {
            // A dot seen so far belonged to a folder's name: "a.b/tape" has no extension.
            componentStart = i + 1;
            lastDot = std::string::npos;
        } else if (c == '.') {
            lastDot = i;
        }
    }
    const std::size_t nameEnd = lastDot == std::string::npos ? len : lastDot;
    parts.drive = path.substr(0, driveLen);
    parts.directory = path.substr(driveLen, componentStart - driveLen);
    parts.baseName = path.substr(componentStart, nameEnd - componentStart);
    parts.extension = path.substr(nameEnd);
    return parts;
}

std::string joinPath(const PathParts& parts) {
    return parts.drive + parts.directory + parts.baseName + parts.extension;
}

InputPath composeInputPath(const std::string& inFile, LeadByteTest isLeadByte) {
    InputPath result{std::string(), splitPath(inFile, isLeadByte)};
    PathParts withDefault = result.parts;
    // Only the copy gets the default. result.parts keeps the empty extension, by which
    // openComposedInput knows that none was typed. A name ending in a dot, "tape.", has the
    // extension "." and gets no default.
    if (withDefault.extension.empty()) withDefault.extension = kInputExtension;
    result.inputPath = joinPath(withDefault);
    return result;
}

std::string lowerCaseInputPath(const InputPath& in) {
    PathParts withDefault = in.parts;
    withDefault.extension = kInputLowerExtension;
    return joinPath(withDefault);
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string composeOutputPath(const PathParts& inFileParts, const std::string* outFile,
                              LeadByteTest isLeadByte) {
    PathParts parts = outFile ? splitPath(*outFile, isLeadByte) : inFileParts;
    // Without an OutFile the input's own extension is replaced, tape.wav giving tape.CAS; a given
    // OutFile keeps the one it has.
    if (!outFile || parts.extension.empty()) parts.extension = kOutputExtension;
    return joinPath(parts);
}

std::string commandTailOf(const char* commandLine) {
    const auto* p = reinterpret_cast<const unsigned char*>(commandLine);
    // Spaces and control characters: codes 1 to 32.
    auto blankOrControl = [](unsigned char c) { return c >= 1 && c <= ' '; };
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {}
        if (*p == '"') ++p;
    } else {
        while (*p && !blankOrControl(*p)) ++p;
    }
    while (blankOrControl(*p)) ++p;
    return reinterpret_cast<const char*>(p);
}

std::string joinCommandTail(int count, const char* const* arguments) {
    std::string tail;
    for (int i = 0; i < count; ++i) {
        const std::string arg = arguments[i];
        if (i > 0) tail += ' ';
        // The quotes let splitArguments read the argument back as one; without them an empty
        // argument would vanish from the tail.
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        tail += quote ? '"' + arg + '"' : arg;
    }
    return tail;
}
