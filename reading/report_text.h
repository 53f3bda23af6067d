// The report of a file in words, from the records the stages return.
#pragma once

#include <cstddef>
#include <string>

#include "reading/tape_report.h"

// The report of one file: a line per program (with its listing after it
// when `list` is set), then a line for the file.
std::string textReport(const FileReport& file, bool list);

// The line of program `index` (from 1) of a file, as the report gives it.
std::string programText(const FileReport& file, std::size_t index, const CheckedProgram& c);
