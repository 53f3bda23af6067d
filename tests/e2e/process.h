// Runs the built program as a user would, in a scratch directory.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1: did not exit normally
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workDir;
    unsigned long addressSpaceLimit = 0;  // bytes; 0: none
    unsigned timeoutSeconds = 60;
    bool unprivileged = false;  // as root: run as the user nobody
};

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
