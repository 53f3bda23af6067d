// The checker's report as JSON, over the report of what was found.
#pragma once

#include <string>
#include <vector>

#include "reading/tape_report.h"

// The whole report as one JSON document.
std::string jsonReport(const std::vector<FileReport>& files, bool list);

