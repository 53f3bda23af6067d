// The POSIX systems' threads beside the main one, and a second handle on an
// open file for one of them to read.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

std::FILE* openAgain(std::FILE* file) {
    // The file's own name in /proc: a new open file, with a place of its own.
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(file));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat a, b;
    std::FILE* again = fdopen(fd, "rb");
    if (!again || fstat(fileno(file), &a) != 0 || fstat(fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
        if (again) std::fclose(again);
        else close(fd);
        return nullptr;
    }
    return again;
}

struct Thread {
    pthread_t thread;
    void (*work)(void*);
    void* context;
};

namespace {

void* runThread(void* argument) {
    Thread& t = *static_cast<Thread*>(argument);
    t.work(t.context);
    return nullptr;
}

}  // namespace

Thread* startThread(void (*work)(void*), void* context) {
    Thread* t = new Thread{{}, work, context};
    if (pthread_create(&t->thread, nullptr, runThread, t) == 0) return t;
    delete t;
    return nullptr;
}

void joinThread(Thread* thread) {
    if (!thread) return;
    pthread_join(thread->thread, nullptr);
    delete thread;
}

bool readingAgainIsDear() { return false; }

void waitForInput(std::size_t) {}

bool tracksReadBeside(const std::string&) { return false; }

std::optional<std::vector<std::uint8_t>> tracksFromBeside(const std::string&) { return std::nullopt; }

std::size_t processorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}
