/*
 * Runs a program in a child process and hands back its exit code, output, wall time and, on
 * request, peak memory. In runProgram the child prepares its own directory, descriptors and limits
 * between fork and exec, and the parent reads the output back from two files in the work
 * directory. Their names are fixed, so runs that overlap need different work directories.
 * runThroughFifo adds a second child that feeds a FIFO, and makeMemoryCgroup creates a group whose
 * procs path can go into the options.
 */
#include "tests/e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty string. Reading to the end of the stream also
// suits /proc files, which report a size of 0.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The peak resident set of a live process, in KiB; 0 if unknown.
long peakRssKib(pid_t pid) {
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is 6 characters long; strtol skips the blanks after it and stops at the unit,
        // so "VmHWM:   5120 kB" gives 5120.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

}  // namespace

ProcessResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    // The child opens these paths after its chdir and the parent from its own directory, so
    // workDir has to be absolute for both to mean the same files.
    const std::string outPath = options.workDir + "/.stdout";
    const std::string errPath = options.workDir + "/.stderr";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!options.cgroupProcs.empty()) {
            // "0" moves the writing process itself.
            const int procs = open(options.cgroupProcs.c_str(), O_WRONLY);
            // Setup failures reach the caller as exit codes: 125 for the cgroup, 126 for the
            // directory, files or user, 127 for the exec. Joining comes first, while the child
            // still has the parent's rights.
            if (procs < 0 || write(procs, "0\n", 2) != 2) _exit(125);
            close(procs);
        }
        if (chdir(options.workDir.c_str()) != 0) _exit(126);
        // Opened before the user changes: the descriptors stay usable afterwards, though the files
        // are 0600 and belong to the original user.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(options.input.empty() ? "/dev/null" : options.input.c_str(), O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // nobody: so that file permissions apply even when the tests run as root.
        if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        if (options.addressSpaceLimit) {
            struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        // The alarm survives the exec. Death by SIGALRM is not a normal exit, so exitCode stays
        // -1.
        alarm(options.timeoutSeconds);  // a hang ends as a signal, not a stuck test
        // Traced, so that the parent can read the program's own peak memory
        // as it exits: the rusage figure would include this forked copy of
        // the test process.
        // (LeakSanitizer cannot run traced: only when asked.)
        if (options.measurePeak) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    ProcessResult result;
    int status = 0;
    if (pid < 0) return result;
    // Stops: at the exec, then at the exit, where VmHWM is the program's peak.
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) && options.measurePeak) {
        // The event sits above the low 16 bits: an exit stop gives status 0x6057f, and the shift
        // leaves 6, PTRACE_EVENT_EXIT.
        const int event = status >> 16;
        int signal = 0;
        if (event == PTRACE_EVENT_EXIT) {
            // At this stop the process still has its memory map; once it has been reaped, its
            // /proc entry is gone.
            result.peakRssKib = peakRssKib(pid);
        } else if (WSTOPSIG(status) == SIGTRAP && event == 0 && !result.peakRssKib) {
            // The exec shows up as a plain SIGTRAP. The exit stop must be requested here, and
            // signal stays 0 because passing the trap on would kill the program.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
        } else {
            signal = WSTOPSIG(status);  // the program's own signals go on to it
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

std::string makeScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tapewren-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place. An empty string tells the caller
    // that it failed.
    if (!mkdtemp(templ.data())) return {};
    return templ;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool fileExists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

bool toolOnPath(const std::string& name) {
    const std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

namespace {

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    // Flushing forces the write now, so a value the kernel refuses shows in the stream state
    // returned below.
    out.flush();
    return static_cast<bool>(out);
}

bool fileHas(const std::string& path, const std::string& word) { return slurp(path).find(word) != std::string::npos; }

}  // namespace

std::optional<MemoryCgroup> makeMemoryCgroup(unsigned long long bytes) {
    if (geteuid() != 0) return std::nullopt;
    static int serial = 0;
    const std::string name = "tapewren-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const std::string limit = std::to_string(bytes);
    // v1: the memory hierarchy of its own.
    const std::string v1 = "/sys/fs/cgroup/memory";
    if (fileExists(v1 + "/memory.limit_in_bytes") && mkdir((v1 + "/" + name).c_str(), 0755) == 0) {
        const MemoryCgroup group{v1 + "/" + name, v1 + "/" + name + "/cgroup.procs"};
        if (writeText(group.dir + "/memory.limit_in_bytes", limit)) return group;
        removeMemoryCgroup(group);
    }
    // v2: where the memory controller is handed down.
    for (const std::string base : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        // Only controllers listed here are passed to child groups; without memory, the new
        // directory would have no memory.max.
        if (!fileHas(base + "/cgroup.subtree_control", "memory")) continue;
        if (mkdir((base + "/" + name).c_str(), 0755) != 0) continue;
        const MemoryCgroup group{base + "/" + name, base + "/" + name + "/cgroup.procs"};
        if (writeText(group.dir + "/memory.max", limit)) {
            // Without swap, a process over the limit cannot escape it by being paged out. The
            // result is ignored, so the group is returned even if this write fails.
            writeText(group.dir + "/memory.swap.max", "0");
            return group;
        }
        removeMemoryCgroup(group);
    }
    return std::nullopt;
}

// A cgroup directory goes with a plain rmdir despite the files in it, but only once no process is
// left inside.
void removeMemoryCgroup(const MemoryCgroup& group) { rmdir(group.dir.c_str()); }

ProcessResult runThroughFifo(const std::string& exe, const std::string& dir, const std::string& name,
                             const std::string& bytes, std::vector<std::string> args) {
    const std::string path = dir + "/" + name;
    if (mkfifo(path.c_str(), 0600) != 0) return {};
    const pid_t writer = fork();
    if (writer == 0) {
        // Opening a FIFO for writing blocks until a reader opens it, hence the separate process;
        // the alarm ends it if the program never does.
        alarm(60);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        _exit(out && std::fclose(out) == 0 && ok ? 0 : 1);
    }
    // The bare name is enough, because runProgram changes to dir before the exec.
    args.push_back(name);
    const ProcessResult r = runProgram(exe, args, {dir});
    int status = 0;
    waitpid(writer, &status, 0);
    return r;
}
