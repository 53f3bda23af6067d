// The checker's command line:
// tapewren-check [--exact] [--takes] [--picture] [--html FILE] [--list] [--extract DIR] [--json] FILE...
#pragma once

#include <string>
#include <vector>

struct CheckOptions {
    bool help = false;
    bool version = false;
    bool list = false;
    bool json = false;
    bool extract = false;
    bool recover = true;   // --exact: only what the exact decoding reads
    bool recoverAsked = false;  // --recover, which is the default
    bool picture = false;
    bool takes = false;  // the files are takes of one side
    std::string extractDir;
    std::string html;  // --html FILE: the report as a page too
    std::vector<std::string> files;
    std::string error;  // a usage error in words, or empty
};

// Options and names in any order; "--" makes every later argument a name.
CheckOptions parseCheckOptions(const std::vector<std::string>& args);

extern const char kCheckUsage[];
// The few lines after a usage error: within a console of 80 columns.
extern const char kCheckBrief[];
