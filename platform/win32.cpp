#include <windows.h>
#include <io.h>

#include "platform/platform.h"

void showMessage(MessageKind kind, const std::string& caption, const std::string& text) {
    const UINT style = kind == MessageKind::Error ? MB_ICONERROR : MB_OK;
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

bool isAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// The C runtime's fopen shares the file for reading and writing with others.
std::FILE* openInput(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool pathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool namesAreCaseSensitive() { return false; }

std::FILE* createOutput(const std::string& path) { return std::fopen(path.c_str(), "w+b"); }

namespace {

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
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
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::size_t got = 0;
    // Disk files only: a pipe or device could block.
    if (GetFileType(file) == FILE_TYPE_DISK) {
        while (got < count) {
            DWORD n = 0;
            if (!ReadFile(file, into + got, static_cast<DWORD>(count - got), &n, nullptr) || n == 0) break;
            got += n;
        }
    }
    CloseHandle(file);
    return got;
}

void adviseLargeBuffer(void*, std::size_t) {}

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
        if ((c != '\\' && c != '/') || at == 0 || path[at - 1] == ':') continue;
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void prepareConsole() { SetConsoleOutputCP(CP_UTF8); }

void waitIfOwnConsole() {
    DWORD processes[2];
    // Only this process on its console: Windows made it when the program started.
    if (GetConsoleProcessList(processes, 2) != 1) return;
    std::fputs("\nPress Enter to close this window.", stdout);
    std::fflush(stdout);
    std::getchar();
}
