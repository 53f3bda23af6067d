/*
 * Carries out the platform interface with stdio and POSIX calls. Most functions stand alone, but
 * openInput, createOutput and makeDirectories leave the errno of a failure in lastError, which
 * lastSystemError puts into words; a success does not clear it. Questions about an open file go to
 * fstat on its descriptor, not to its name. muteStandardError and restoreStandardError are a pair,
 * with the saved descriptor held by the caller in between.
 */
#include <sys/mman.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace {

// errno of the last call of this interface that failed.
int lastError = 0;

}  // namespace

void showMessage(MessageKind kind, const std::string& caption, const std::string& text) {
    std::FILE* stream = kind == MessageKind::Error ? stderr : stdout;
    std::fprintf(stream, "%s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stream);
}

// POSIX file names are plain bytes: no double-byte code page.
bool isAnsiLeadByte(unsigned char) { return false; }

std::FILE* openInput(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        lastError = errno;
        return nullptr;
    }
    // On Linux fopen opens a directory for reading without complaint, and only the first read
    // would fail, so the type is tested here.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        lastError = EISDIR;
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// lstat looks at a link itself, so a symbolic link whose target is gone still counts as existing;
// isDirectory follows links.
bool pathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::FILE* standardInput() { return stdin; }

std::string nameOnDisk(const std::string& path) { return path; }

bool namesAreCaseSensitive() { return true; }

std::FILE* createOutput(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (!file) lastError = errno;
    return file;
}

void reserveFileSpace(std::FILE* file, std::uint64_t bytes) {
    // posix_fallocate takes a signed length above zero, hence the range test. It also raises the
    // file's size to `bytes`, so an output that ends up shorter would keep a tail of zeros.
    if (bytes > 0 && bytes <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        (void)posix_fallocate(fileno(file), 0, static_cast<off_t>(bytes));
}

bool isSameFile(std::FILE* open, const std::string& path) {
    struct stat opened;
    struct stat named;
    if (fstat(fileno(open), &opened) != 0 || stat(path.c_str(), &named) != 0) return false;
    // Inode numbers are unique only within one device, so both must match.
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::size_t readFileStart(const std::string& path, unsigned char* into, std::size_t count) {
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t got = 0;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // A read may give fewer bytes than asked, so it is repeated until count is reached, the
        // file ends (0) or an error comes (-1).
        while (got < count) {
            const ssize_t n = read(fd, into + got, count - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    return got;
}

void adviseLargeBuffer(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Huge pages are 2 MiB; only whole ones inside the block can be advised.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // The start is rounded up and the end down: 5 MiB at address 1 MiB gives 2 MiB to 6 MiB, two
    // whole pages. A block that holds none gives last <= first and is left alone.
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

std::uint64_t fileSize(std::FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool isRegularFile(std::FILE* file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

bool makeDirectories(const std::string& path) {
    struct stat info;
    // Makes the folders from the top down: "a/b/c" gives "a", "a/b", then the whole path once no
    // slash is left. The search starts at 1 to pass over the slash of an absolute path.
    for (std::size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            lastError = errno;
            return false;
        }
        if (at == std::string::npos) break;
    }
    // mkdir also answers EEXIST for a plain file of that name, so what stands at the path decides.
    if (stat(path.c_str(), &info) != 0) {
        lastError = errno;
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        lastError = ENOTDIR;
        return false;
    }
    return true;
}

std::string lastSystemError() { return std::strerror(lastError); }

bool writeText(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void prepareConsole() {}

bool hasOwnConsole() { return false; }

void waitIfOwnConsole() {}

bool seekFile(std::FILE* file, std::int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t tellFile(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

int muteStandardError() {
    // Flushed first, so that text written before the switch still reaches the real standard error.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0) close(null);
        if (saved >= 0) close(saved);
        return -1;
    }
    close(null);
    return saved;
}

void restoreStandardError(int saved) {
    if (saved < 0) return;
    // Flushed while still muted, so that leftover notes do not appear after the switch back.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}
