// A Level II or Model III program in the checker's JSON.
#pragma once

#include <string>

#include "reading/tape_report.h"

// The fields after "index" and "seconds": baud, type, name, addresses, status, and so on.
std::string level2Json(const CheckedProgram& c, bool list);
