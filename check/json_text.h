// Text as a JSON string.
#pragma once

#include <string>

// `s` as a JSON string, after `out`.
void jsonString(std::string& out, const std::string& s);
