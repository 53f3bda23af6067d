// tapewren-write: Level I programs back onto tape.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "write/write_driver.h"

int main(int argc, char** argv) {
    prepareConsole();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = runWrite(args, hasOwnConsole());
    waitIfOwnConsole();
    return code;
}
