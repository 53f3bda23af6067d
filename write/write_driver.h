// tapewren-write's run: the inputs read and checked, the programs laid out
// on a side, the recording or CAS image written; a message for each problem
// and the exit code.
#pragma once

#include <string>
#include <vector>

constexpr int kWriteDone = 0;
constexpr int kWriteBadInput = 1;
constexpr int kWriteFailed = 2;

// `dropped`: started on a console of its own (files dropped on its icon),
// where NAME.wav beside the input is never replaced (NAME-2.wav is written),
// and several files given alone are each written beside themselves.
int runWrite(const std::vector<std::string>& args, bool dropped = false);
