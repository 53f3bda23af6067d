// The checker's run: every file named is read, its programs found and
// checked, reported, and extracted when asked; returns the exit code.
#pragma once

#include <string>
#include <vector>

enum CheckExit {
    kCheckGood = 0,      // every file holds programs and all of them are good
    kCheckProblem = 1,   // a program has a problem, or a file holds none
    kCheckFailed = 2,    // a usage error, a file not read, or a file not written
};

// `dropped`: started on a console of its own (files dropped on its icon);
// given files alone, each program is then extracted beside its recording.
int runCheck(const std::vector<std::string>& args, bool dropped = false);
