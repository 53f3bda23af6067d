// tapewren-check: what is on a Level I tape, and will it load.
#include <string>
#include <vector>

#include "check/check_driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    prepareConsole();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = runCheck(args, hasOwnConsole());
    waitIfOwnConsole();
    return code;
}
