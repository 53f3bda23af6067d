// The writer's command line:
// tapewren-write [options] INPUT... OUT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WriteOptions {
    bool help = false;
    bool version = false;
    bool force = false;
    bool asIs = false;
    bool level2 = false;  // a listing is Level II BASIC
    bool model3 = false;  // linked at a Model III's address
    bool highSpeed = false;  // a listing or /CMD file at 1500 baud
    std::string name;     // a Level II program's; empty: from the input's name
    std::uint32_t rate = 44100;
    unsigned bits = 16;
    double levelDb = -6;
    std::uint32_t leaderBytes = 255;
    double gapSeconds = 2;
    long start = -1;  // of machine-code files; -1: none given
    long entry = -1;  // their entry address, by the 0x41FE convention
    std::vector<std::string> inputs;
    std::string out;  // empty: beside the one input, as NAME.wav
    std::string error;
};

// Options and names in any order; "--" makes every later argument a name.
// The last name is OUT when there are two or more.
WriteOptions parseWriteOptions(const std::vector<std::string>& args);

extern const char kWriteUsage[];
// The few lines after a usage error: within a console of 80 columns.
extern const char kWriteBrief[];
