// measure [--any-status] RUNS COMMAND [ARGS...]
// Runs the command once to warm up, then RUNS times with its output sent to
// /dev/null, and prints the median wall time in seconds and the largest
// peak resident set in KiB. A run fails unless the command exits 0, or
// exits at all with --any-status (a checker's verdict is its exit code).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool anyStatus = false;

bool runOnce(char** argv, double& seconds, long& peakKib) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKib = usage.ru_maxrss;
    return WIFEXITED(status) && (anyStatus || WEXITSTATUS(status) == 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--any-status") == 0) {
        anyStatus = true;
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure [--any-status] RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    double seconds = 0;
    long peak = 0;
    if (!runOnce(argv + 2, seconds, peak)) {
        std::fprintf(stderr, "measure: %s failed\n", argv[2]);
        return 1;
    }
    std::vector<double> times;
    long maxPeak = 0;
    for (int i = 0; i < runs; ++i) {
        if (!runOnce(argv + 2, seconds, peak)) return 1;
        times.push_back(seconds);
        maxPeak = std::max(maxPeak, peak);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f %ld\n", times[times.size() / 2], maxPeak);
    return 0;
}
