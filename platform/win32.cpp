/*
 * Carries out the platform interface with the Win32 API and the C runtime. Streams arrive as FILE
 * pointers, and functions that need the system's handle get it through _get_osfhandle. openInput,
 * createOutput and makeDirectories leave the code of a failure in lastError, which lastSystemError
 * turns into UTF-8 text. Paths go to the ANSI calls, while console text goes out as UTF-16. A
 * thread from startThread must be given to joinThread, and the value from muteStandardError to
 * restoreStandardError, since each holds resources until then.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

void showMessage(MessageKind kind, const std::string& caption, const std::string& text) {
    // MB_OK is zero, so the error icon alone still comes with the one OK button.
    const UINT style = kind == MessageKind::Error ? MB_ICONERROR : MB_OK;
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

bool isAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

namespace {

// The Windows error of the last call of this interface that failed.
DWORD lastError = 0;

// The error the C runtime's last failing call left: GetLastError holds the
// system's own code, more telling than errno's.
void keepError() {
    lastError = GetLastError();
    // A zero means the runtime failed without the system setting a code. It would be worded as
    // success, so a real error code takes its place.
    if (lastError == 0) lastError = ERROR_ACCESS_DENIED;
}

}  // namespace

// The C runtime's fopen shares the file for reading and writing with others.
std::FILE* openInput(const std::string& path) {
    // Cleared first, so that keepError cannot pick up a code left by some earlier call.
    SetLastError(0);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) keepError();
    return file;
}

bool pathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The search yields the entry's stored name, so "tapes\guess.WAV" becomes "tapes\guess.wav". The
// folder part keeps the spelling it was given, and a path that is not found comes back unchanged.
std::string nameOnDisk(const std::string& path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return path;
    FindClose(search);
    const std::size_t slash = path.find_last_of("/\\:");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + found.cFileName;
}

std::FILE* standardInput() {
    // In text mode the runtime would turn CR LF into LF and take a byte 0x1A for the end of input,
    // which would spoil binary data.
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

bool namesAreCaseSensitive() { return false; }

std::FILE* createOutput(const std::string& path) {
    SetLastError(0);
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (!file) keepError();
    return file;
}

void reserveFileSpace(std::FILE* file, std::uint64_t bytes) {
    FILE_ALLOCATION_INFO info{};
    // AllocationSize is signed, so the request is capped at its largest value. Only the allocation
    // is set, not the end of the file: an output that ends up shorter gets no padding.
    info.AllocationSize.QuadPart = static_cast<LONGLONG>(std::min<std::uint64_t>(bytes, 0x7FFFFFFFFFFFFFFFull));
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (bytes > 0 && handle != INVALID_HANDLE_VALUE)
        (void)SetFileInformationByHandle(handle, FileAllocationInfo, &info, sizeof info);
}

namespace {

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    // The file index comes in two 32-bit halves and is unique only within one volume, so all three
    // numbers must match.
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// Volume serial number and file index identify a file whatever its spelling:
// letter case, ".\", short names, hard links.
bool isSameFile(std::FILE* open, const std::string& path) {
    const auto openHandle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open)));
    BY_HANDLE_FILE_INFORMATION opened;
    if (openHandle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(openHandle, &opened)) return false;
    // No access rights asked: only the identity is read.
    const HANDLE named = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(named, &info) && sameIdentity(opened, info);
    CloseHandle(named);
    return same;
}

std::size_t readFileStart(const std::string& path, unsigned char* into, std::size_t count) {
    // All sharing is granted, so a file that another program is still writing can be opened,
    // provided that program shares it for reading.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::size_t got = 0;
    // Disk files only: a pipe or device could block.
    if (GetFileType(file) == FILE_TYPE_DISK) {
        while (got < count) {
            DWORD n = 0;
            // Success with zero bytes is how ReadFile reports the end of the file.
            if (!ReadFile(file, into + got, static_cast<DWORD>(count - got), &n, nullptr) || n == 0) break;
            got += n;
        }
    }
    CloseHandle(file);
    return got;
}

void adviseLargeBuffer(void*, std::size_t) {}

std::FILE* openAgain(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return nullptr;
    // ReOpenFile gives a new file object with a position of its own; a duplicated handle would
    // share the position of the first, and two readers would disturb each other.
    const HANDLE again = ReOpenFile(handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (again == INVALID_HANDLE_VALUE) return nullptr;
    // Ownership moves up a step at a time: the descriptor takes over the handle, then the stream
    // takes over the descriptor. On failure only the newest owner is closed, as closing the handle
    // as well would close it twice.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(again), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(again);
        return nullptr;
    }
    std::FILE* opened = _fdopen(fd, "rb");
    if (!opened) _close(fd);
    return opened;
}

// Allocated by startThread and freed by joinThread. It must outlive the thread, which reads work
// and context from it.
struct Thread {
    HANDLE handle;
    void (*work)(void*);
    void* context;
};

namespace {

DWORD WINAPI runThread(LPVOID argument) {
    Thread& t = *static_cast<Thread*>(argument);
    t.work(t.context);
    return 0;
}

}  // namespace

Thread* startThread(void (*work)(void*), void* context) {
    Thread* t = new Thread{nullptr, work, context};
    // The new thread may run before this assignment is done, so work and context are set
    // beforehand and runThread does not touch handle.
    t->handle = CreateThread(nullptr, 0, runThread, t, 0, nullptr);
    if (t->handle) return t;
    delete t;
    return nullptr;
}

void joinThread(Thread* thread) {
    if (!thread) return;
    // The wait must come before the delete, since the thread may still be using the structure;
    // closing the handle neither stops the thread nor waits for it.
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

bool readingAgainIsDear() { return false; }

void waitForInput(std::size_t) {}

bool tracksReadBeside(const std::string&) { return false; }

std::optional<std::vector<std::uint8_t>> tracksFromBeside(const std::string&) { return std::nullopt; }

std::size_t processorCount() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    std::size_t n = 0;
    // Each round clears the lowest set bit: 1011 becomes 1010, then 1000, then 0, so n is 3.
    for (; process; process &= process - 1) ++n;
    return n;
}

std::uint64_t fileSize(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size;
    // The tests run in this order so that only a valid disk handle is asked for its size. The
    // caller cannot tell an empty file from an unknown size, as both give 0.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
        size.QuadPart < 0)
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool isRegularFile(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

bool makeDirectories(const std::string& path) {
    // A drive ("C:") or a share's name opens the path; folders follow.
    for (std::size_t at = 0; at < path.size(); ++at) {
        const char c = path[at];
        // A double-byte character's trail byte is never a separator.
        if (isAnsiLeadByte(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        // Each other separator ends a folder to be made first: "C:\a\b" makes "C:\a" here and the
        // whole path after the loop. A separator at the start or right after a colon marks a root,
        // which is not made.
        if ((c != '\\' && c != '/') || at == 0 || path[at - 1] == ':') continue;
        if (!CreateDirectoryA(path.substr(0, at).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            lastError = GetLastError();
    }
    DWORD failed = 0;
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) failed = GetLastError();
    // What stands at the path decides, not the calls before: an upper folder may refuse creation
    // and still exist, and ERROR_ALREADY_EXISTS also comes for a plain file. That last case leaves
    // failed at 0 and ends as ERROR_DIRECTORY.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    lastError = failed ? failed : attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
    return false;
}

std::string lastSystemError() {
    wchar_t* text = nullptr;
    // The system allocates the buffer, which LocalFree releases below. Inserts are ignored because
    // some messages hold placeholders such as %1, and no arguments are passed for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, lastError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        // The first call only measures, the second fills. Passing n, which leaves out the closing
        // zero, keeps a zero byte from ending up in the string.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    }
    if (text) LocalFree(text);
    // The system's text ends in a full stop and a line end.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(lastError) : out;
}

// GetConsoleMode succeeds only on a console, so a stream redirected to a file or pipe gets the
// UTF-8 bytes unchanged. On a console the stream is flushed first, to keep earlier text ahead of
// what bypasses it.
bool writeText(std::FILE* stream, const std::string& text) {
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // A console: UTF-16, past the C runtime's code page conversion.
    std::fflush(stream);
    // MultiByteToWideChar treats a length of zero as an error, so empty text is settled before it.
    if (text.empty()) return true;
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

bool isTerminal(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void prepareConsole() { SetConsoleOutputCP(CP_UTF8); }

bool hasOwnConsole() {
    // Room for two is enough: with more processes the call returns how many there are, and with no
    // console it returns 0, so neither is mistaken for 1.
    DWORD processes[2];
    // Only this process on its console: Windows made it when the program started.
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitIfOwnConsole() {
    if (!hasOwnConsole()) return;
    writeText(stdout, "\nPress Enter to close this window.");
    std::getchar();
}

bool seekFile(std::FILE* file, std::int64_t offset, int whence) { return _fseeki64(file, offset, whence) == 0; }

std::int64_t tellFile(std::FILE* file) { return _ftelli64(file); }

int muteStandardError() {
    std::fflush(stderr);
    const int saved = _dup(2);
    const int null = _open("NUL", _O_WRONLY);
    // All three steps must work; otherwise whatever was opened is closed again, and standard error
    // stays as it was.
    if (saved < 0 || null < 0 || _dup2(null, 2) < 0) {
        if (null >= 0) _close(null);
        if (saved >= 0) _close(saved);
        return -1;
    }
    // Descriptor 2 now refers to the null device by itself, so this one is no longer needed.
    _close(null);
    return saved;
}

void restoreStandardError(int saved) {
    // A failed mute gives -1, so its result can be passed here without a test.
    if (saved < 0) return;
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
}
