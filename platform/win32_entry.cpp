// The GUI entry: the start-up code hands over the command tail and turns
// the returned code into the process exit code.
#include <windows.h>

#include "app/run_driver.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int) {
    return RunDriver(commandTail ? commandTail : "");
}
