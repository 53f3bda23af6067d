// What the programs need from the operating system: one message to the
// user, the ANSI code page's lead bytes, opening and identifying files,
// folders, the console, and a thread beside the main one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

enum class MessageKind {
    Plain,  // OK button, no icon
    Error,  // OK button and the error icon
};

// Shows the run's one message; returns once the user has seen it.
void showMessage(MessageKind kind, const std::string& caption, const std::string& text);

// Whether the byte opens a double-byte character in the system code page.
bool isAnsiLeadByte(unsigned char byte);

// Opens an existing file for binary reading, without denying others access;
// a directory does not open.
std::FILE* openInput(const std::string& path);

// Whether anything exists at path (a file, a directory, a device).
bool pathExists(const std::string& path);

// The name of an existing file as the folder spells it: on Windows, where
// "guess.WAV" opens guess.wav, its last part in the folder's own letter
// case; elsewhere the path as it stands.
std::string nameOnDisk(const std::string& path);

// Whether path names an existing folder.
bool isDirectory(const std::string& path);

// Standard input, set to read bytes as they are (on Windows, not text).
std::FILE* standardInput();

// Whether file names differ by letter case alone: on POSIX "tape.WAV" and
// "tape.wav" are two names, on Windows one.
bool namesAreCaseSensitive();

// Creates or truncates a file for binary writing and update.
std::FILE* createOutput(const std::string& path);

// Sets aside `bytes` on disk for a file about to be written that long, so
// that the file system allocates it at once; a hint only, never a failure.
void reserveFileSpace(std::FILE* file, std::uint64_t bytes);

// Whether path names an existing file that is the open file itself, however
// it is spelt (links, "./", letter case where the file system ignores it).
bool isSameFile(std::FILE* open, const std::string& path);

// Up to count of the first bytes of an existing regular file, without
// waiting on pipes or devices; 0 when there is no such file.
std::size_t readFileStart(const std::string& path, unsigned char* into, std::size_t count);

// A hint that a large buffer is about to be filled in one pass (on Linux,
// huge pages: far fewer page faults). Harmless where unsupported.
void adviseLargeBuffer(void* block, std::size_t bytes);

// A second handle on an open file on disk, reading from its own place, so
// that another thread reads it beside the first; nullptr where none can be had.
std::FILE* openAgain(std::FILE* file);

// A thread of its own for work(context); nullptr where none could be started.
struct Thread;
Thread* startThread(void (*work)(void* context), void* context);
// Waits for the thread to end, and frees it.
void joinThread(Thread* thread);

// The processor cores this process may run on; 1 where that cannot be told.
std::size_t processorCount();

// Whether reading a file once more costs more than working on its samples
// twice: in the page, where every read crosses into the browser.
bool readingAgainIsDear();

// Before a read of `bytes` from an input file, in order: in the page,
// where the next slice of the file may still be on its way from the
// browser, waits for it; a no-op elsewhere.
void waitForInput(std::size_t bytes);

// In the page, where other instances of the checker read the recovery
// methods' tracks of the recording at `path` beside this one (as a thread
// does natively): whether they do, and their bytes once they are done,
// waiting for them; none where one failed. Elsewhere: no, and none.
bool tracksReadBeside(const std::string& path);
std::optional<std::vector<std::uint8_t>> tracksFromBeside(const std::string& path);

// The size in bytes of an open file on disk; 0 where it cannot be told.
std::uint64_t fileSize(std::FILE* file);

// Whether an open file can be read again from its start: a file on disk,
// not a pipe or a device.
bool isRegularFile(std::FILE* file);

// Moves in a file by a 64-bit offset (fseek's long is 32 bits on Windows).
bool seekFile(std::FILE* file, std::int64_t offset, int whence);
// The place in a file; -1 when it has none (a pipe).
std::int64_t tellFile(std::FILE* file);

// Standard error sent nowhere while a library that prints its own notes
// there decodes (mpg123's "Note: Trying to resync..."); the value to give
// back to restoreStandardError, -1 when it could not be done.
int muteStandardError();
void restoreStandardError(int saved);

// Creates a folder and any missing folders above it; true when it exists
// as a folder afterwards.
bool makeDirectories(const std::string& path);

// The system's reason for the last call of this interface that failed
// (openInput, createOutput, makeDirectories), in words: "Permission denied".
std::string lastSystemError();

// Writes UTF-8 text to a standard stream: on a Windows console as UTF-16,
// so that names in any script show right; elsewhere as the bytes they are.
// False when it could not be written.
bool writeText(std::FILE* stream, const std::string& text);

// Whether a standard stream is a terminal (a console on Windows): where
// progress is worth showing.
bool isTerminal(std::FILE* stream);

// Readies the console for the report: on Windows its output code page is set
// to UTF-8, the code page the program's own strings are in.
void prepareConsole();

// Whether the program has a console of its own: on Windows, one made as it
// started, as for files dropped on its icon or a double click; never elsewhere.
bool hasOwnConsole();

// On Windows, when the program has a console of its own (a file dropped on
// its icon), waits for Enter so that the report stays on screen.
void waitIfOwnConsole();
