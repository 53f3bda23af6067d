// tapewren-write's run: the inputs read and checked, the programs laid out
// on a side, the recording or CAS image written; a message for each problem
// and the exit code.
#pragma once

#include <string>
#include <vector>

constexpr int kWriteDone = 0;
constexpr int kWriteBadInput = 1;
constexpr int kWriteFailed = 2;

int runWrite(const std::vector<std::string>& args);
