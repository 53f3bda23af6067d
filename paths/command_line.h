// The command tail cut into InFile and OutFile, and the paths composed from
// them with the default extensions ".WAV" and ".CAS".
#pragma once

#include <string>

struct Arguments {
    int count = 0;  // 0, 1 or 2
    std::string inFile;
    std::string outFile;  // empty unless count is 2
};

Arguments splitArguments(const std::string& commandTail);

struct PathParts {
    std::string drive;      // "C:" or empty
    std::string directory;  // up to and including the last separator
    std::string baseName;
    std::string extension;  // from the last "." of the last component, or empty
};

// Whether a byte opens a double-byte character in the ANSI code page.
using LeadByteTest = bool (*)(unsigned char);

PathParts splitPath(const std::string& path, LeadByteTest isLeadByte);
std::string joinPath(const PathParts& parts);

struct InputPath {
    std::string inputPath;
    PathParts parts;  // of InFile as given
};

InputPath composeInputPath(const std::string& inFile, LeadByteTest isLeadByte);
// The input path with the default extension in lower case, ".wav": where
// names differ by case, what a user who typed no extension most often has.
std::string lowerCaseInputPath(const InputPath& in);
// ASCII letters in lower case, other bytes as they are: for comparing
// extensions and names where letter case does not count.
std::string asciiLower(std::string text);

// Without an OutFile (nullptr) the output lies beside the input.
std::string composeOutputPath(const PathParts& inFileParts, const std::string* outFile,
                              LeadByteTest isLeadByte);

// The command tail of a whole command line: the program's name (up to its
// closing quote when it begins with one, else up to the first space or
// control character) and every space or control character after it left
// off. Bytes from 0x80 up are characters of the name or the tail, never blanks.
std::string commandTailOf(const char* commandLine);

// A command tail from an argument vector: arguments joined by single spaces,
// an empty one or one holding a blank in double quotes.
std::string joinCommandTail(int count, const char* const* arguments);
