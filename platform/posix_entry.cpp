// The console entry: the arguments become the command tail.
#include "app/command_line.h"
#include "app/run_driver.h"

int main(int argc, char** argv) { return RunDriver(joinCommandTail(argc - 1, argv + 1)); }
