// What a run must leave in its scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>

#include "tests/e2e/process.h"
#include "tests/support/tape_synth.h"

// Each file of `after` holds its bytes (nullopt: it must not exist), and
// every input not named there is unchanged: no input is ever changed.
inline void expectFilesAfter(const std::string& dir, const std::map<std::string, std::optional<Bytes>>& after,
                             const std::map<std::string, Bytes>& inputs) {
    for (const auto& [name, expected] : after) {
        SCOPED_TRACE(name);
        if (!expected) {
            EXPECT_FALSE(fileExists(dir + "/" + name));
        } else {
            EXPECT_TRUE(fileExists(dir + "/" + name));
            EXPECT_EQ(readFileBytes(dir + "/" + name), *expected);
        }
    }
    for (const auto& [name, bytes] : inputs) {
        if (after.count(name)) continue;
        EXPECT_EQ(readFileBytes(dir + "/" + name), bytes) << name;
    }
}

// A case's name as a test name: letters and digits, the rest as '_'.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}
