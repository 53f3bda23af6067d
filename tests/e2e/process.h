// Runs the built program as a user would, in a scratch directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
    long peakRssKib = 0;  // the child's peak resident set, with measurePeak
    double seconds = 0;   // wall time from start to exit
};

struct ProcessOptions {
    std::string workDir;
    unsigned long addressSpaceLimit = 0;  // bytes; 0: none
    unsigned timeoutSeconds = 60;
    bool unprivileged = false;  // as root: run as the user nobody
    bool measurePeak = false;   // trace the child to read its own peak memory at exit
    std::string cgroupProcs = {};  // the child joins this memory cgroup before it starts
    std::string input = {};        // standard input from this file of workDir (else /dev/null)
};

// A memory cgroup limited to `bytes` (v1, or v2 where the memory controller
// is there), or nullopt where none can be made here (not root, no cgroups).
struct MemoryCgroup {
    std::string dir;
    std::string procs;  // the file a process joins it through
};
std::optional<MemoryCgroup> makeMemoryCgroup(unsigned long long bytes);
void removeMemoryCgroup(const MemoryCgroup& group);

ProcessResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                         const ProcessOptions& options);

// A fresh empty directory, removed with everything in it by removeTree.
std::string makeScratchDir();
void removeTree(const std::string& path);
bool fileExists(const std::string& path);
bool toolOnPath(const std::string& name);
// Whether the program was built with AddressSanitizer, which cannot run
// under an address-space limit.
bool builtWithAddressSanitizer();

// The program run on dir/name, a FIFO that another process writes `bytes`
// into as the program reads: a recording through a pipe.
ProcessResult runThroughFifo(const std::string& exe, const std::string& dir, const std::string& name,
                             const std::string& bytes, std::vector<std::string> args);
