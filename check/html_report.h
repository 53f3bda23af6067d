// The report as one HTML file that any browser opens, with nothing else
// needed: per file, the side's level over time that zooms and pans down to
// the samples around each break and fault, with their cells, bits, bytes
// and faults drawn; a table of the programs; a click on one zooms to its
// break and marks the listing's lines it touches; the files extracted,
// linked. The data is JSON in the page, the drawing plain JavaScript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Columns of the side's level profile in the report: 20 ms each over a
// 45-minute side.
constexpr std::size_t kHtmlColumns = 135000;

// Samples around a place, for the zoomed view: a few seconds, at most
// this many samples a second.
constexpr std::uint32_t kHtmlViewRate = 11025;

struct HtmlView {
    double from = 0, rate = 0;          // seconds of the first sample, samples a second
    std::vector<std::int8_t> samples;   // full scale 127
    struct Cell {
        double at;
        unsigned bit;
    };
    std::vector<Cell> cells;
    struct Byte {
        double at;
        std::string label;  // "4F #12 line 30"
    };
    std::vector<Byte> bytes;
    struct Mark {
        double from, to;
        std::string text;
    };
    std::vector<Mark> faults;
    double mark = 0;       // the break, or the place it is about
    std::string markText;
};

struct HtmlProgram {
    std::size_t number = 0;
    std::string place, speed, kind, line;  // line: the report's words for it
    bool good = false;
    double from = 0, to = 0;  // seconds
    double breakAt = -1;
    std::string breakText;
    struct Line {
        std::string text;
        bool marked;  // a break or an unread byte touches it
    };
    std::vector<Line> listing;
    int view = -1;  // of the file's views
};

struct HtmlFile {
    std::string name, summary;
    double seconds = 0;
    std::vector<std::uint8_t> levels;  // of each column, full scale 255
    std::vector<HtmlProgram> programs;
    struct Stretch {
        double from, to;
    };
    std::vector<Stretch> unread;
    std::vector<HtmlView> views;
    struct Link {
        std::string name, href;
    };
    std::vector<Link> files;
};

std::string htmlReport(const std::vector<HtmlFile>& files);

// Where a file written into `folder` lies as seen from the page at
// `htmlPath`; both as given on the command line.
std::string htmlLink(const std::string& htmlPath, const std::string& folder, const std::string& name);
