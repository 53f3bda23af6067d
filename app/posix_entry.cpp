// The console entry: the arguments become the command tail. As one argument,
// --help and -h show the usage and --version the version, as Unix programs do.
#include <cstdio>
#include <cstring>

#include "paths/command_line.h"
#include "app/run_driver.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return RunDriver("");
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tapewren %s\n", TAPEWREN_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return RunDriver(joinCommandTail(argc - 1, argv + 1));
}
